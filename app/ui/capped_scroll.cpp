#include "ui/capped_scroll.h"

#include "ui/focus_ring.h"
#include "ui/scroll_indicator.h"
#include "ui/scroll_memory.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// A click on a control the view shows only in part (under the header above
// it, behind the bottom edge) brings it whole into view, as the keys do:
// watched once for the whole program, since controls come and go.
class ClickReveal : public QObject
{
public:
    static void watch()
    {
        static QPointer<ClickReveal> watcher;
        if (watcher)
            return;
        watcher = new ClickReveal(qApp);
        qApp->installEventFilter(watcher);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType())
            return false;
        const auto *release = static_cast<QMouseEvent *>(event);
        auto *w = static_cast<QWidget *>(watched);
        if (release->button() != Qt::LeftButton || !w->rect().contains(release->position().toPoint()))
            return false;
        // The control clicked: the widget itself or the one it is part of.
        QWidget *control = w;
        while (control && !control->isWindow() && !(control->focusPolicy() & Qt::ClickFocus))
            control = control->parentWidget();
        if (!control || control->isWindow() || !fits(control))
            return false;
        // After the click has done its work, in what it left: the control
        // may be gone with the screen it opened.
        QTimer::singleShot(0, control, [control] {
            if (control->isVisible())
                CappedScroll::reveal(control, true);
        });
        return false;
    }

private:
    using QObject::QObject;

    // A control the view can show whole: not a list as long as the view,
    // which a click leaves where the user scrolled it.
    static bool fits(const QWidget *control)
    {
        for (const QWidget *w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (const auto *area = qobject_cast<const CappedScroll *>(w))
                return area->widget() != control && control->height() <= area->viewport()->height();
        return true;
    }
};

} // namespace

CappedScroll::CappedScroll(qreal cap, const std::optional<QString> &memory, bool fills, QWidget *content,
                           QWidget *parent)
    : QScrollArea(parent)
    , m_cap(cap)
    , m_fills(fills)
{
    setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own, where it would show no ring: the keys that
    // scroll reach it from the focused control inside, which leaves them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The desktop style's scroll bar would take width from the content and
    // ignore the panel's scheme; it stays hidden and the indicator drives it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    // Screens draw on the panel; nothing here paints a background.
    viewport()->setAutoFillBackground(false);
    m_indicator = new ScrollIndicator(verticalScrollBar(), viewport());
    // The keyboard may bring the focus in from outside (Shift+Tab from the
    // footer, a place given back): what it lands on comes into view. Focus
    // a click gives comes before the click is known as the pointer's: it
    // shows no ring, and the view stays (a list the user scrolled far
    // down would go to its middle).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && FocusRing::fromKeyboard() && FocusRing::ringed(now))
            showFocus(now, true);
    });
    ClickReveal::watch();
    viewport()->installEventFilter(this);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, fills ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    if (!fills)
        setMaximumHeight(int(std::ceil(heightLimit())));
    if (memory)
        m_memory = new ScrollMemory(*memory, this);
}

bool CappedScroll::focusNextPrevChild(bool next)
{
    // The scroll area's own version brings into view the widget it last held
    // the focus in, also once the focus has left, and centres one taller
    // than the view (a long list): only a control the focus went to in here
    // comes into view, by the shape of its ring.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    showFocus(QApplication::focusWidget(), false);
    return true;
}

void CappedScroll::showFocus(QWidget *focused, bool unlessInView)
{
    QWidget *content = widget();
    if (!focused || !content || (focused != content && !content->isAncestorOf(focused)))
        return;
    const auto *shaped = dynamic_cast<const FocusShaped *>(focused);
    const QRectF shape = shaped ? shaped->focusShape().rect : QRectF(focused->rect());
    const qreal reach = FocusRingStyle().reach();
    // The ring whole, and the row the control stands in when it is a short
    // one (a switch with its title and note): what the control is about.
    QRectF r = shape.translated(QPointF(focused->mapTo(content, QPoint(0, 0))))
                   .adjusted(-reach, -reach, reach, reach);
    if (QWidget *row = focused->parentWidget(); row && row != content && content->isAncestorOf(row)
        && row->height() <= viewport()->height() / 3)
        r |= QRectF(QPointF(row->mapTo(content, QPoint(0, 0))), QSizeF(row->size()));
    // A control already in view stays where it is, as a list leaves its row.
    if (unlessInView && QRectF(viewport()->rect()).contains(r.translated(QPointF(content->pos()))))
        return;
    ensureVisible(int(r.center().x()), int(r.center().y()), int(r.width() / 2) + 1, int(r.height() / 2) + 1);
}

void CappedScroll::reveal(QWidget *focused, bool unlessInView)
{
    for (QWidget *w = focused; w && !w->isWindow(); w = w->parentWidget())
        if (auto *area = qobject_cast<CappedScroll *>(w))
            area->showFocus(focused, unlessInView);
}

void CappedScroll::revealWhole(QWidget *widget)
{
    QTimer::singleShot(0, widget, [widget] {
        for (QWidget *w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (auto *area = qobject_cast<CappedScroll *>(w)) {
                QWidget *content = area->widget();
                if (!content || !widget->isVisible())
                    continue;
                if (QLayout *layout = content->layout())
                    layout->activate();
                const QRect r(widget->mapTo(content, QPoint(0, 0)), widget->size());
                // A message already whole in view leaves the area where the
                // user has it; one out of view comes in by no more than it
                // takes, its start first when it is larger than the view. A
                // message has no focus ring to make room for.
                const auto bring = [](QScrollBar *bar, int start, int end, int page) {
                    if (start < bar->value() || end - start > page)
                        bar->setValue(start);
                    else if (end > bar->value() + page)
                        bar->setValue(end - page);
                };
                const QSize page = area->viewport()->size();
                bring(area->verticalScrollBar(), r.top(), r.bottom() + 1, page.height());
                bring(area->horizontalScrollBar(), r.left(), r.right() + 1, page.width());
            }
    });
}

qreal CappedScroll::heightLimit() const
{
    if (m_fills)
        return QWIDGETSIZE_MAX;
    return std::min(m_cap, m_height.value_or(m_cap));
}

QSize CappedScroll::sizeHint() const
{
    const QSize base = QScrollArea::sizeHint();
    if (m_fills)
        return base;
    return {base.width(), int(std::ceil(heightLimit()))};
}

bool CappedScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        measure();
    if (watched == viewport() && event->type() == QEvent::Resize)
        placeIndicator();
    return QScrollArea::eventFilter(watched, event);
}

void CappedScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    measure();
}

void CappedScroll::placeIndicator()
{
    const int w = int(std::ceil(ScrollIndicator::Style {}.hitWidth));
    m_indicator->setGeometry(viewport()->width() - w, 0, w, viewport()->height());
    m_indicator->raise();
}

void CappedScroll::measure()
{
    const QWidget *content = widget();
    if (!content)
        return;
    // The content's own height at the width it is given, not the viewport
    // height it is stretched to.
    const int width = viewport()->width();
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const qreal h = std::max({natural, content->minimumHeight(), 0});
    if (m_height == h)
        return;
    m_height = h;
    if (m_fills)
        return;
    setMaximumHeight(int(std::ceil(heightLimit())));
    updateGeometry();
}

} // namespace zephlow
