// The desktop's own notification settings, where a known one is installed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zephlow {

struct NotificationSettings {
    struct Command {
        QString program; // a full path found on PATH
        QStringList arguments;
        bool operator==(const Command &) const = default;
    };

    // GNOME Settings' notifications panel, else KDE System Settings'
    // notifications module; none when neither is on PATH.
    [[nodiscard]] static std::optional<Command> find(
        const std::function<QString(const QString &)> &which = {});
    // Opens them; empty when there is nothing to open.
    [[nodiscard]] static std::function<void()> opener();
};

} // namespace zephlow
