/*
 * Turns the store's state and the current animation frame into what the tray item shows. state()
 * copies the inputs into a plain value; icon() picks the image from it by priority, and look()
 * adds the pose, texts and guide.
 */
#include "shell/tray/menu_bar_label.h"

#include "store/store.h"

namespace zephlow {

MenuBarLabel::State MenuBarLabel::state(const Store &store, const std::optional<IconPose> &frame)
{
    State s;
    s.errors = !store.errors().isEmpty();
    s.figures = !store.data().summaries.isEmpty();
    s.frame = frame;
    s.unread = !store.unreadEventIds().isEmpty();
    s.title = store.menuTitle();
    return s;
}

MenuBarLabel::Icon MenuBarLabel::icon(const State &state)
{
    // Errors alone do not bring up the warning: with summaries present the choice moves on to
    // frame and unread.
    if (state.errors && !state.figures)
        return Icon::warning;
    if (state.frame)
        return Icon::animation;
    if (state.unread)
        return Icon::dotted;
    return Icon::plain;
}

MenuBarLabel::Look MenuBarLabel::look(const State &state)
{
    Look look;
    look.icon = icon(state);
    switch (look.icon) {
    case Icon::animation:
        // icon() picks animation only when frame is set, so there is a value to read.
        look.pose = *state.frame;
        break;
    case Icon::dotted:
        look.pose = {0, 1, 1.0};
        break;
    case Icon::warning:
    case Icon::plain:
        break;
    }
    look.label = state.title.value_or(QString());
    look.guide = guide(look.label);
    look.toolTipTitle = name();
    look.toolTipText = look.label;
    return look;
}

QString MenuBarLabel::guide(const QString &title)
{
    QString guide = title;
    // For example $1,284 becomes $0,000, the same guide as for $9,731.
    for (QChar &c : guide)
        if (c.isDigit())
            c = u'0';
    return guide;
}

QString MenuBarLabel::name()
{
    return QStringLiteral("Zephlow");
}

} // namespace zephlow
