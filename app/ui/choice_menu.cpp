/*
 * Builds menu entries and finds the chosen one again by a dynamic property on its action, so the
 * menu itself holds the choice.
 */
#include "ui/choice_menu.h"

#include "ui/symbols.h"

#include <QAction>
#include <QMenu>

namespace zephlow {

namespace {

const char *const kChosen = "zephlowChosen";

} // namespace

QAction *ChoiceMenu::add(QMenu &menu, const QString &title, bool chosen, const QColor &mark)
{
    if (!chosen)
        return menu.addAction(title);
    QAction *action = menu.addAction(Symbols::menuIcon(u"checkmark", mark), title);
    action->setProperty(kChosen, true);
    return action;
}

QAction *ChoiceMenu::chosen(const QMenu &menu)
{
    // With several entries marked, the first in menu order wins.
    for (QAction *action : menu.actions())
        if (action->property(kChosen).toBool())
            return action;
    return nullptr;
}

} // namespace zephlow
