// What the panel's screens ask of the desktop beyond the store: closing the
// panel, the notification server, the login item, update checks and ending
// the program. The shell fills these in; tests put fakes in their place.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace zephlow {

struct PanelServices {
    // Closes the tray's panel; the window that stands in for a missing tray
    // is the user's only one and stays.
    std::function<void()> closePanel;
    // Whether a notification server answers.
    std::function<QCoro::Task<bool>()> notificationsAllowed;
    // Plays the notification sound once.
    std::function<void()> previewSound;
    // Opens the desktop's own notification settings; empty where none is known.
    std::function<void()> openNotificationSettings;
    // Whether the program opens at login.
    std::function<bool()> launchesAtLogin;
    // Turns opening at login on or off, the changes in the order asked;
    // done gets the text of a failure, none on success, later on the UI
    // thread.
    std::function<void(bool on, std::function<void(std::optional<QString> failure)> done)> setLaunchAtLogin;
    // Whether this build offers the usage-statistics switch.
    std::function<bool()> usageStatsOffered;
    // Whether haptic feedback exists here, so its switch means something.
    std::function<bool()> hapticsOffered;
    // Whether this build checks for updates, and a check the user asked for.
    std::function<bool()> updatesAvailable;
    std::function<void()> checkForUpdates;
    // Ends the program.
    std::function<void()> quit;

    // The services of this process: quitting, and nothing else until the
    // shell gives the rest.
    [[nodiscard]] static PanelServices &shared();
};

} // namespace zephlow
