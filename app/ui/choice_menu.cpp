#include "ui/choice_menu.h"

#include "ui/symbols.h"

#include <QMenu>

namespace zephlow {

QAction *ChoiceMenu::add(QMenu &menu, const QString &title, bool chosen, const QColor &mark)
{
    return chosen ? menu.addAction(Symbols::menuIcon(u"checkmark", mark), title) : menu.addAction(title);
}

} // namespace zephlow
