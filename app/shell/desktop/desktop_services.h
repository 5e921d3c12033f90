// The desktop's answers to the panel's services a screen may call: the
// login item, the file manager, the portal's reduced-motion setting and
// the avatar loader. The program gives them before it makes any screen;
// the running application adds the services of its tray and panel.
#pragma once

namespace zephlow {

struct DesktopServices {
    static void provide();
};

} // namespace zephlow
