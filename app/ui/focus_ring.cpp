#include "ui/focus_ring.h"

#include "ui/appearance.h"
#include "ui/menu_look.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

const char *const kTarget = "zephlowFocusTarget";
const char *const kOpening = "zephlowFocusOpening";

FocusShape shapeOf(const QWidget *target)
{
    if (const auto *shaped = dynamic_cast<const FocusShaped *>(target))
        return shaped->focusShape();
    return {QRectF(target->rect()), 6};
}

// The ring lives in the panel's kind of window, a plain or a tool window:
// menus, tooltips and dialogs are windows of their own, with their own look
// for the focus, and the panel's focus waits behind them.
bool ringsIn(const QWidget *w)
{
    const Qt::WindowType type = w->window()->windowType();
    return type == Qt::Window || type == Qt::Tool;
}

// A widget held by a property, for as long as it lives.
void hold(QWidget *holder, const char *name, QWidget *held)
{
    holder->setProperty(name, QVariant::fromValue(QPointer<QWidget>(held)));
}

QWidget *held(const QWidget *holder, const char *name)
{
    return holder ? holder->property(name).value<QPointer<QWidget>>().data() : nullptr;
}

bool isTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled();
}

QAction *firstEnabled(const QMenu &menu)
{
    for (QAction *action : menu.actions())
        if (!action->isSeparator() && action->isEnabled() && action->isVisible())
            return action;
    return nullptr;
}

// Highlights the item once the menu shows: showing it resets what was active.
void highlightOnShow(QMenu &menu, QAction *current)
{
    QAction *item = current && current->isEnabled() ? current : firstEnabled(menu);
    if (!item)
        return;
    QPointer<QAction> guarded(item);
    QObject::connect(
        &menu, &QMenu::aboutToShow, &menu,
        [&menu, guarded] {
            QTimer::singleShot(0, &menu, [&menu, guarded] {
                if (guarded && menu.isVisible() && !menu.activeAction())
                    menu.setActiveAction(guarded);
            });
        },
        Qt::SingleShotConnection);
}

// After a menu closed: back to where the user was, if the pick left the focus
// nowhere in the owner's window.
// A menu opened by a click on a control without the focus goes back to that
// control too, so a ring the closing key shows is on it, not on the control
// the focus was left on (before); a pick that moved the focus keeps it.
void restoreAfterMenu(QWidget *owner, const FocusPlace &place, QWidget *scope, const QWidget *before)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && focused->isVisible() && (focused != before || !scope || !scope->isAncestorOf(owner)))
        return;
    if (owner && owner->isVisible() && owner->isEnabled()) {
        owner->setFocus(Qt::PopupFocusReason);
        return;
    }
    if (scope)
        place.restore(scope, Qt::PopupFocusReason);
}

} // namespace

void FocusRingStyle::paint(QPainter &p, const FocusShape &shape, Scheme scheme) const
{
    const qreal out = gap + width / 2;
    const QRectF r = shape.rect.adjusted(-out, -out, out, out);
    const qreal radius = std::min(shape.radius + out, std::min(r.width(), r.height()) / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::accent().at(scheme, opacity), width));
    p.drawPath(Shapes::rounded(r, radius));
    p.restore();
}

// The ring itself: a child of the window on top of everything, that takes no
// clicks and covers only the ring.
class FocusRing::Frame : public QWidget
{
public:
    explicit Frame(QWidget *window)
        : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
        connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
    }

    // The shape in the window's coordinates.
    void cover(const FocusShape &shape, const QRect &clip)
    {
        const qreal reach = FocusRingStyle().reach() + 1;
        const QRect area = shape.rect.adjusted(-reach, -reach, reach, reach).toAlignedRect() & clip;
        if (area.isEmpty()) {
            hide();
            return;
        }
        m_shape = shape;
        setGeometry(area);
        raise();
        QWidget::show();
        update();
    }

    [[nodiscard]] const FocusShape &shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(-QPointF(pos()));
        FocusRingStyle().paint(p, m_shape, PaintContext::of(this).scheme);
    }

private:
    FocusShape m_shape;
};

FocusRing::FocusRing()
{
    qApp->installEventFilter(this);
}

FocusRing &FocusRing::instance()
{
    static FocusRing *ring = new FocusRing;
    return *ring;
}

bool FocusRing::shows(Qt::FocusReason reason)
{
    if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason)
        return false;
    switch (instance().m_input) {
    case Input::keyboard:
        return true;
    case Input::pointer:
        return false;
    case Input::none:
        break;
    }
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

bool FocusRing::fromKeyboard()
{
    return instance().m_input == Input::keyboard;
}

bool FocusRing::ringed(const QWidget *widget)
{
    const FocusRing &r = instance();
    return widget && r.m_ringed && r.m_focused == widget && widget->hasFocus();
}

bool FocusRing::engaged(const QWidget *widget)
{
    const FocusRing &r = instance();
    return widget && (r.m_ringed || r.m_clicked) && r.m_focused == widget && widget->hasFocus();
}

void FocusRing::ring(QWidget *widget)
{
    if (widget && widget->hasFocus())
        instance().follow(widget, true);
}

void FocusRing::engage(QWidget *widget)
{
    FocusRing &r = instance();
    if (widget && widget->hasFocus() && r.m_focused == widget)
        r.m_clicked = true;
}

void FocusRing::arrive(QWidget *control, bool quiet)
{
    if (!control)
        return;
    FocusRing &r = instance();
    const bool ringed = !quiet && shows(Qt::OtherFocusReason);
    control->setFocus(Qt::OtherFocusReason);
    // In a window that is not active the focus waits for it to come up,
    // which gives it without a ring.
    const bool focused = control->hasFocus();
    if (focused) {
        r.follow(control, ringed);
        r.m_clicked = false;
    }
    r.m_arrived = ringed && focused ? nullptr : control;
}

bool FocusRing::ringInPlace(QObject *watched, const QKeyEvent &key)
{
    if (key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab)
        return false;
    if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    QWidget *arrived = m_arrived;
    if (!arrived || watched != arrived || !arrived->hasFocus() || (m_ringed && m_focused == arrived))
        return false;
    m_arrived = nullptr;
    follow(arrived, true);
    return true;
}

void FocusRing::setTarget(QWidget *focusable, QWidget *target)
{
    hold(focusable, kTarget, target);
}

void FocusRing::setOpening(QWidget *scope, QWidget *control)
{
    hold(scope, kOpening, control);
}

QWidget *FocusRing::opening(const QWidget *scope)
{
    return held(scope, kOpening);
}

void FocusRing::reshape(const QWidget *widget)
{
    FocusRing &r = instance();
    if (widget && (r.m_focused == widget || r.target() == widget))
        r.place();
}

QWidget *FocusRing::target() const
{
    if (!m_focused)
        return nullptr;
    if (QWidget *t = held(m_focused, kTarget); t && t->window() == m_focused->window())
        return t;
    return m_focused;
}

void FocusRing::follow(QWidget *focused, bool ringed)
{
    if (focused != m_focused)
        m_clicked = false;
    m_focused = focused;
    m_ringed = ringed && focused;
    m_watched.clear();
    if (m_ringed)
        for (QWidget *w = target(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            m_watched << w;
    place();
}

void FocusRing::place()
{
    QWidget *t = target();
    if (!m_ringed || !t || !t->isVisible() || !ringsIn(t)) {
        if (m_frame)
            m_frame->hide();
        return;
    }
    QWidget *window = t->window();
    if (!m_frame || m_frame->parentWidget() != window) {
        delete m_frame;
        m_frame = new Frame(window);
    }
    FocusShape shape = shapeOf(t);
    shape.rect.translate(t->mapTo(window, QPointF(0, 0)));
    // Clipped where the content scrolls, so a ring scrolled out of view
    // does not show over the chrome around it.
    QRect clip = window->rect();
    for (QWidget *w = t->isWindow() ? nullptr : t->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        const auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            clip &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    m_frame->cover(shape, clip);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_input = Input::keyboard;
        if (ringInPlace(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        m_input = Input::keyboard;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
        // Whatever the pointer does next, the ring was the keyboard's.
        m_input = Input::pointer;
        m_arrived = nullptr;
        if (m_ringed)
            follow(m_focused, false);
        // A click on the control that has the focus hands the keys to it.
        if (m_focused && watched == m_focused)
            m_clicked = true;
        break;
    case QEvent::WindowActivate:
        // A window that comes up starts without a ring.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            m_input = Input::none;
        break;
    case QEvent::FocusIn:
        // The focus inside a menu or a dialog leaves the ring where it was.
        if (watched->isWidgetType() && watched == QApplication::focusWidget()
            && ringsIn(static_cast<QWidget *>(watched))) {
            auto *w = static_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (w != m_arrived)
                m_arrived = nullptr;
            follow(w, shows(reason));
            m_clicked = reason == Qt::MouseFocusReason;
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_focused && !QApplication::focusWidget())
            follow(nullptr, false);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_ringed && watched->isWidgetType()) {
            for (const QPointer<QWidget> &w : std::as_const(m_watched))
                if (w == watched) {
                    place();
                    break;
                }
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::exec(QMenu &menu, QWidget *owner, const QPoint &pos, QAction *current)
{
    instance();
    MenuLook::follow(menu, owner);
    highlightOnShow(menu, current);
    QPointer<QWidget> guardedOwner(owner);
    QPointer<QWidget> scope(owner ? owner->window() : nullptr);
    const FocusPlace place = scope ? FocusPlace::of(scope) : FocusPlace();
    QPointer<QWidget> before = QApplication::focusWidget();
    // What the user sees may be made afresh while the menu runs (a card
    // that follows the store); a menu under the owner would go with it,
    // from inside its own run. The window stays.
    if (scope && menu.parentWidget() && menu.parentWidget() != scope)
        menu.setParent(scope, menu.windowFlags());
    menu.exec(pos);
    // After the window is active again and what the pick made shows.
    if (scope)
        QTimer::singleShot(0, scope, [guardedOwner, place, scope, before] {
            restoreAfterMenu(guardedOwner, place, scope, before);
        });
}

void FocusRing::popup(QMenu *menu, QWidget *owner, const QPoint &pos, QAction *current)
{
    instance();
    MenuLook::follow(*menu, owner);
    highlightOnShow(*menu, current);
    QPointer<QWidget> guardedOwner(owner);
    QPointer<QWidget> scope(owner ? owner->window() : nullptr);
    const FocusPlace place = scope ? FocusPlace::of(scope) : FocusPlace();
    QPointer<QWidget> before = QApplication::focusWidget();
    // After the pick's own handlers have run.
    connect(menu, &QMenu::aboutToHide, owner, [guardedOwner, place, scope, before] {
        QTimer::singleShot(0, guardedOwner, [guardedOwner, place, scope, before] {
            restoreAfterMenu(guardedOwner, place, scope, before);
        });
    });
    menu->popup(pos);
}

// FocusPlace

QList<QWidget *> FocusPlace::stops(QWidget *scope)
{
    QList<QWidget *> found;
    if (!scope)
        return found;
    QWidget *window = scope->window();
    QWidget *w = window;
    do {
        if (w != window && scope->isAncestorOf(w) && isTabStop(w))
            found << w;
        w = w->nextInFocusChain();
    } while (w && w != window);
    return readingOrder(found, scope);
}

QList<QWidget *> FocusPlace::readingOrder(QList<QWidget *> widgets, QWidget *scope)
{
    // What stands inside a scroll area is read where the area shows, in
    // the order of its content: a long list scrolled far down starts above
    // the view but comes after what stands above the view.
    struct Item {
        QRect rect;
        QWidget *widget = nullptr;
        QAbstractScrollArea *area = nullptr;
        QList<QWidget *> inside;
    };
    QList<Item> items;
    for (QWidget *w : std::as_const(widgets)) {
        QAbstractScrollArea *outer = nullptr;
        for (QWidget *p = w->parentWidget(); p && p != scope; p = p->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
                area && area->viewport() == p && scope->isAncestorOf(area))
                outer = area;
        if (!outer) {
            items << Item{QRect(w->mapTo(scope, QPoint(0, 0)), w->size()), w};
            continue;
        }
        auto it = std::find_if(items.begin(), items.end(), [outer](const Item &i) { return i.area == outer; });
        if (it == items.end()) {
            QWidget *view = outer->viewport();
            items << Item{QRect(view->mapTo(scope, QPoint(0, 0)), view->size()), nullptr, outer};
            it = items.end() - 1;
        }
        it->inside << w;
    }
    // Ties keep the order they were made in.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.rect.top() < b.rect.top(); });
    // Two stand on one line when each one's middle is within the other's
    // height: a switch beside its field, tiles side by side, however their
    // tops differ by a point or two.
    const auto middleIn = [](const QRect &r, const QRect &in) {
        const int middle = r.top() + r.height() / 2;
        return middle >= in.top() && middle <= in.bottom();
    };
    const bool back = scope->layoutDirection() == Qt::RightToLeft;
    QList<QWidget *> order;
    order.reserve(widgets.size());
    for (qsizetype start = 0; start < items.size();) {
        const QRect first = items[start].rect;
        qsizetype end = start + 1;
        while (end < items.size() && middleIn(items[end].rect, first) && middleIn(first, items[end].rect))
            ++end;
        // Each line from its leading edge: the right one in a right-to-left
        // layout.
        std::stable_sort(items.begin() + start, items.begin() + end, [back](const Item &a, const Item &b) {
            return back ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
        });
        for (qsizetype i = start; i < end; ++i) {
            if (items[i].widget)
                order << items[i].widget;
            else
                order += readingOrder(items[i].inside, items[i].area->viewport());
        }
        start = end;
    }
    return order;
}

FocusPlace FocusPlace::of(QWidget *scope)
{
    FocusPlace place;
    QWidget *focused = QApplication::focusWidget();
    if (!scope || !focused || !scope->isAncestorOf(focused))
        return place;
    place.m_widget = focused;
    place.m_index = stops(scope).indexOf(focused);
    return place;
}

bool FocusPlace::restore(QWidget *scope, Qt::FocusReason reason) const
{
    if (isEmpty() || !scope)
        return false;
    QWidget *w = m_widget;
    if (!w || !scope->isAncestorOf(w) || !isTabStop(w)) {
        // The focus may have been on a widget that is no Tab stop.
        const QList<QWidget *> now = stops(scope);
        w = m_index >= 0 && m_index < now.size() ? now[m_index] : nullptr;
    }
    if (!w)
        return false;
    w->setFocus(reason);
    return true;
}

} // namespace zephlow
