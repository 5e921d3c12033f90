// Pop-up menus in the panel's scheme. The desktop's palette would draw a
// light menu over the dark panel (or a dark one over the light panel).
#pragma once

#include "ui/palette.h"

#include <QPalette>

class QMenu;
class QWidget;

namespace zephlow {

struct MenuLook {
    // A menu's colours in scheme: the floating surface, the panel's texts,
    // the accent behind the highlighted entry.
    [[nodiscard]] static QPalette palette(Scheme scheme);
    // Gives menu the scheme owner paints in as it opens, and again when the
    // scheme changes while the menu lives; without an owner, the menu's own.
    static void follow(QMenu &menu, const QWidget *owner);
    // From now on every menu of the application, its own and the toolkit's
    // (a text field's Undo, Cut, Copy and Paste), follows the scheme of the
    // widget it belongs to, as follow() with that widget as owner. Once is
    // enough; later calls do nothing.
    static void followEveryMenu();
};

} // namespace zephlow
