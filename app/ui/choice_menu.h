// Menus that pick one value: only the chosen entry carries a mark. A
// checkable action would make some styles draw an empty box before every
// other entry, so the mark is the entry's icon instead.
#pragma once

#include <QColor>
#include <QString>

class QAction;
class QMenu;

namespace zephlow {

struct ChoiceMenu {
    // Adds an entry; chosen puts a checkmark in the mark's colour beside it.
    static QAction *add(QMenu &menu, const QString &title, bool chosen, const QColor &mark);
    // The chosen entry, the one a menu opens on; null without one.
    [[nodiscard]] static QAction *chosen(const QMenu &menu);
};

} // namespace zephlow
