/*
 * An unset QT_QPA_PLATFORM reads as empty, so with DISPLAY=:0 "xcb" is written; a value such as
 * "wayland", or no DISPLAY, leaves the environment untouched.
 */
#include "shell/desktop/display_platform.h"

#include <QtGlobal>

namespace zephlow {

std::optional<QByteArray> DisplayPlatform::choice(const QByteArray &userChoice, bool hasX11Display)
{
    if (!userChoice.isEmpty() || !hasX11Display)
        return std::nullopt;
    return QByteArrayLiteral("xcb");
}

void DisplayPlatform::select()
{
    const auto chosen = choice(qgetenv("QT_QPA_PLATFORM"), !qEnvironmentVariableIsEmpty("DISPLAY"));
    if (chosen)
        qputenv("QT_QPA_PLATFORM", *chosen);
}

} // namespace zephlow
