#include "ui/kept_focus.h"

#include "ui/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QScrollBar>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace zephlow {

namespace {

const char *const kFocusKey = "zephlowFocusKey";

bool isStopInWindow(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(w->window()) && w->isEnabled();
}

void collect(QWidget *w, QList<QWidget *> &out, QSet<QWidget *> &seen);

void collect(QLayout *layout, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *child = item->widget())
            collect(child, out, seen);
        else if (QLayout *inner = item->layout())
            collect(inner, out, seen);
    }
}

// Depth first through the layouts, so in the order the rows show; children
// no layout holds come after those it does.
void collect(QWidget *w, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    if (seen.contains(w) || w->isWindow())
        return;
    seen.insert(w);
    // A widget that hands its focus on (a scroll area's viewport) is no
    // place of its own.
    if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
        out << w;
    if (QLayout *layout = w->layout())
        collect(layout, out, seen);
    for (QObject *child : w->children())
        if (child->isWidgetType())
            collect(static_cast<QWidget *>(child), out, seen);
}

} // namespace

void setFocusKey(QWidget *control, const QString &key)
{
    control->setProperty(kFocusKey, key);
}

QString focusKey(const QWidget *control)
{
    const QString key = control->property(kFocusKey).toString();
    return key.isEmpty() ? control->objectName() : key;
}

QList<QWidget *> KeptFocus::readingOrder(QWidget *w)
{
    QList<QWidget *> order;
    QSet<QWidget *> seen;
    if (w)
        collect(w, order, seen);
    order.removeOne(w);
    return order;
}

QList<QWidget *> KeptFocus::tabStops(QWidget *w)
{
    QList<QWidget *> stops = readingOrder(w);
    stops.removeIf([](const QWidget *s) { return !isStopInWindow(s); });
    return stops;
}

KeptFocus::KeptFocus(QWidget *scope)
    : m_scope(scope)
{
    if (!scope)
        return;
    for (QWidget *w = scope->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            m_offsets << Offset{area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
        if (w->isWindow())
            break;
    }
    QWidget *focused = QApplication::focusWidget();
    m_inside = focused && (focused == scope || scope->isAncestorOf(focused));
    if (!m_inside)
        return;
    m_focused = focused;
    m_ringed = FocusRing::ringed(focused);
    m_engaged = FocusRing::engaged(focused);
    m_key = focusKey(focused);
    m_index = tabStops(scope).indexOf(focused);
    scope->setFocus(Qt::ActiveWindowFocusReason);
}

void KeptFocus::setKey(const QString &key)
{
    m_wished = m_wished || key != m_key;
    m_key = key;
}

void KeptFocus::restore(bool always)
{
    QWidget *scope = m_scope;
    if (!scope)
        return;
    if (m_inside || always) {
        // Controls a layout took in show on the next turn, as the layout
        // does: now, so the focus can go in. Those hidden on purpose stay.
        for (QWidget *w : scope->findChildren<QWidget *>())
            if (w->isHidden() && w->testAttribute(Qt::WA_LaidOut) && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow())
                w->show();
        const QList<QWidget *> stops = tabStops(scope);
        QWidget *target = nullptr;
        // A control that outlives the rebuild (an open form's field).
        if (m_inside && !m_wished && m_focused && stops.contains(m_focused.data()))
            target = m_focused;
        if (!target && !m_key.isEmpty())
            for (QWidget *w : stops)
                if (focusKey(w) == m_key) {
                    target = w;
                    break;
                }
        // Gone: the control now at its place.
        if (!target && m_inside && m_index >= 0 && !stops.isEmpty())
            target = stops[std::min(m_index, stops.size() - 1)];
        if (target) {
            // Focus for the window's sake shows no ring; the ring comes back
            // only where it was.
            target->setFocus(m_ringed ? Qt::OtherFocusReason : Qt::ActiveWindowFocusReason);
            if (m_ringed)
                FocusRing::ring(target);
            else if (m_engaged)
                FocusRing::engage(target);
        }
    }
    if (m_wished)
        return;
    for (const Offset &o : std::as_const(m_offsets))
        if (o.area) {
            o.area->horizontalScrollBar()->setValue(o.x);
            o.area->verticalScrollBar()->setValue(o.y);
        }
}

} // namespace zephlow
