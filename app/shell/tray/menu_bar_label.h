// What the tray item shows: which icon image, and the figure beside it.
#pragma once

#include "shell/tray/icon_images.h"

#include <QString>

#include <optional>

namespace zephlow {

class Store;

struct MenuBarLabel {
    enum class Icon { warning, animation, dotted, plain };

    // What the choice depends on.
    struct State {
        bool errors = false; // some account reports an error
        bool figures = false; // the dashboard holds period summaries
        std::optional<IconPose> frame; // the running animation's frame
        bool unread = false;
        std::optional<QString> title; // the store's menu title

        friend bool operator==(const State &, const State &) = default;
    };

    struct Look {
        Icon icon = Icon::plain;
        // The drawing for icons other than the warning.
        IconPose pose;
        // Beside the icon; empty shows none.
        QString label;
        // The widest text the label is expected to take, so the host keeps
        // its width while digits change.
        QString guide;
        QString toolTipTitle;
        QString toolTipText;

        friend bool operator==(const Look &, const Look &) = default;
    };

    [[nodiscard]] static State state(const Store &store, const std::optional<IconPose> &frame);
    [[nodiscard]] static Icon icon(const State &state);
    [[nodiscard]] static Look look(const State &state);
    // The title with every digit as a zero.
    [[nodiscard]] static QString guide(const QString &title);
    // The name the item goes by.
    [[nodiscard]] static QString name();
};

} // namespace zephlow
