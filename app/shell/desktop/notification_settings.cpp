/*
 * Finds an installed settings program and wraps its start in a function; opener() builds on
 * find(), and an empty function tells the caller there is nothing to offer.
 */
#include "shell/desktop/notification_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace zephlow {

std::optional<NotificationSettings::Command> NotificationSettings::find(
    const std::function<QString(const QString &)> &which)
{
    const auto locate
        = which ? which : [](const QString &name) { return QStandardPaths::findExecutable(name); };
    struct Known {
        const char *program;
        const char *argument;
    };
    // Fixed programs with fixed arguments: nothing from outside reaches them.
    constexpr Known known[] = {
        { "gnome-control-center", "notifications" },
        { "systemsettings", "kcm_notifications" },
        { "systemsettings5", "kcm_notifications" },
    };
    // The order decides: with both "systemsettings" and "systemsettings5" installed, the first is
    // taken.
    for (const Known &k : known)
        if (const QString path = locate(QString::fromLatin1(k.program)); !path.isEmpty())
            return Command { path, { QString::fromLatin1(k.argument) } };
    return std::nullopt;
}

std::function<void()> NotificationSettings::opener()
{
    const std::optional<Command> command = find();
    if (!command)
        return {};
    // The command is copied into the function, so PATH is searched once, when opener() is called,
    // and not at each click.
    return [command = *command] { QProcess::startDetached(command.program, command.arguments); };
}

} // namespace zephlow
