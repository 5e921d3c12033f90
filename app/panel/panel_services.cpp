#include "panel/panel_services.h"

#include "panel/haptics.h"

#include <QCoreApplication>

namespace zephlow {

namespace {

QCoro::Task<bool> allowedUntilAsked()
{
    co_return true;
}

} // namespace

PanelServices &PanelServices::shared()
{
    static PanelServices services = [] {
        PanelServices s;
        s.closePanel = [] {};
        s.notificationsAllowed = [] { return allowedUntilAsked(); };
        s.previewSound = [] {};
        s.launchesAtLogin = [] { return false; };
        s.setLaunchAtLogin = [](bool, const std::function<void(std::optional<QString>)> &done) { done(std::nullopt); };
        s.usageStatsOffered = [] { return false; };
        s.hapticsOffered = [] { return Haptics::available; };
        s.updatesAvailable = [] { return false; };
        s.checkForUpdates = [] {};
        s.quit = [] { QCoreApplication::quit(); };
        return s;
    }();
    return services;
}

} // namespace zephlow
