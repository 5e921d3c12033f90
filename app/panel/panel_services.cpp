#include "panel/panel_services.h"

#include "panel/haptics.h"
#include "shell/desktop/login_item.h"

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
        s.launchesAtLogin = [] { return LoginItem().enabled(); };
        s.setLaunchAtLogin = [](bool on) { return LoginItem().setEnabled(on); };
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
