// The windowing platform the app runs on. Placing the panel at the tray item
// needs X11 (XWayland on a Wayland session): Wayland gives clients no say
// over where their windows go.
#pragma once

#include <QByteArray>

#include <optional>

namespace zephlow {

struct DisplayPlatform {
    // The platform to ask Qt for: none to leave the user's choice (or Qt's
    // default when no X display is known) alone.
    [[nodiscard]] static std::optional<QByteArray> choice(const QByteArray &userChoice, bool hasX11Display);
    // Applies choice() to the environment; call before the application object
    // exists.
    static void select();
};

} // namespace zephlow
