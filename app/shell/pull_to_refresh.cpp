/*
 * Turns wheel scrolling over the panel's content into a pull that refreshes the store when it is
 * let go far enough. An event filter on the application hands wheel events to wheel(), which
 * translates them into steps for PullGesture; the gesture's output goes through apply() to the
 * indicator. The indicator's state is shared: the gesture side writes it, IndicatorView paints
 * from it by reference, and place() must follow a change to make it visible. After a release, a
 * coroutine keeps the indicator spinning until the store is done.
 */
#include "shell/pull_to_refresh.h"

#include "shell/haptics.h"
#include "store/store.h"
#include "ui/palette.h"
#include "ui/refresh_glyph.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <QCoroTimer>

namespace zephlow {

PullGesture::Output PullGesture::handle(const Step &step, bool enabled, const std::function<bool()> &atTop)
{
    using Phase = Step::Phase;
    switch (step.phase) {
    case Phase::momentum:
        // Inertia after the fingers lift never pulls.
        return {};
    case Phase::began:
        m_phaseless = false;
        // Whether a gesture may pull is settled here, at its start: a list that reaches its top
        // halfway through a scroll does not begin to pull.
        m_tracking = enabled && atTop();
        m_pull = 0;
        return {};
    case Phase::changed:
        return changed(step.dy);
    case Phase::ended:
        return ended();
    // Later phaseless steps skip the setup and add to the same pull, until pause() or ended()
    // clears m_phaseless.
    case Phase::none:
        // Without phases the first step begins a gesture and a pause ends it.
        if (!m_phaseless) {
            m_phaseless = true;
            m_tracking = enabled && atTop();
            m_pull = 0;
        }
        return changed(step.dy);
    }
    return {};
}

PullGesture::Output PullGesture::changed(qreal dy)
{
    if (!m_tracking)
        return {};
    // A gesture that first scrolls toward the end can no longer pull.
    if (m_pull == 0 && dy < 0) {
        m_tracking = false;
        return {};
    }
    // Moving back shrinks the pull but never below 0: 30 followed by -40 gives 0, and a further
    // negative step then ends the tracking above.
    m_pull = std::max<qreal>(0, m_pull + dy);
    return {m_pull, std::nullopt};
}

PullGesture::Output PullGesture::ended()
{
    Output out;
    // A tracked gesture reports a release even at a pull of 0, so the indicator is put away; an
    // untracked one reports nothing.
    if (m_tracking)
        out.release = m_pull;
    m_tracking = false;
    m_phaseless = false;
    m_pull = 0;
    return out;
}

PullGesture::Output PullGesture::pause()
{
    // A gesture with phases ends by its own end event, so a timer left over from an earlier wheel
    // turn must not cut it short.
    if (!m_phaseless)
        return {};
    return ended();
}

qreal PullIndicator::opacity(const Style &st) const
{
    if (!visible(st))
        return 0;
    if (refreshing)
        return 1;
    // Starts faint and grows with the pull: a progress of 0.5 gives 0.675, a progress of 1 full
    // opacity.
    return 0.35 + 0.65 * progress();
}

qreal PullIndicator::offset(const Style &st) const
{
    if (!visible(st))
        return st.hiddenOffset;
    if (refreshing)
        return st.refreshingOffset;
    return st.restOffset + st.travel * progress();
}

namespace {

// The disc with the arrow; takes no clicks.
class IndicatorView : public QWidget
{
public:
    IndicatorView(const PullIndicator &indicator, QWidget *parent)
        : QWidget(parent)
        , m_indicator(indicator)
        , m_glyph(this, [this](qreal degrees) {
            m_spin = degrees;
            update();
        })
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int s = int(PullIndicator::Style{}.size);
        // The 8 extra pixels leave room around the disc, which paintEvent places 4 from the left
        // and 3 from the top.
        resize(s + 8, s + 8);
    }

    void sync()
    {
        m_glyph.setSpinning(m_indicator.refreshing);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PullIndicator::Style st;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_indicator.opacity());
        const PaintContext ctx = PaintContext::of(this);
        const QRectF disc(4, 3, st.size, st.size);
        GlassSurface::paint(p, Shapes::circle(disc), ctx.scheme);
        // While refreshing, the angle comes from the glyph's animation, before that from the
        // length of the pull.
        const qreal angle = m_indicator.refreshing ? m_spin : m_indicator.rotation();
        // With the origin moved to the disc's centre, the arrow turns in place and is drawn at (0,
        // 0).
        p.translate(disc.center());
        p.rotate(angle);
        Symbols::draw(p, RefreshGlyph::symbol(), QPointF(0, 0), st.symbolSize, QFont::DemiBold,
                      ctx.color(m_indicator.armed() ? Palette::accent() : Palette::secondary()));
    }

private:
    const PullIndicator &m_indicator;
    RefreshGlyph m_glyph;
    qreal m_spin = 0;
};

} // namespace

PullToRefresh::PullToRefresh(Store &store, QWidget *content, Sleep sleep)
    : QObject(content)
    , m_store(store)
    , m_content(content)
    , m_sleep(std::move(sleep))
{
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds length) -> QCoro::Task<void> { co_await QCoro::sleepFor(length); };
    m_pause.setSingleShot(true);
    // wheel() restarts this timer at each phaseless step, so it fires only after a gap of this
    // length, which stands in for the missing end event.
    m_pause.setInterval(pauseEnds);
    connect(&m_pause, &QTimer::timeout, this, [this] { apply(m_gesture.pause()); });
    m_view = new IndicatorView(m_indicator, content);
    m_view->hide();
    // Wheel events go to the child widget under the pointer, so a filter on the content alone
    // would miss them.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    qApp->removeEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_content) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The time stamp is compared as well because a later event can be created at the same
        // address.
        auto *wheelEvent = static_cast<QWheelEvent *>(event);
        // An ignored wheel event travels up to the parents: count it once.
        const bool seen = wheelEvent == m_lastEvent && wheelEvent->timestamp() == m_lastStamp;
        if (widget && !seen && (widget == m_content || m_content->isAncestorOf(widget))) {
            m_lastEvent = wheelEvent;
            m_lastStamp = wheelEvent->timestamp();
            wheel(wheelEvent);
        }
    }
    // The result of wheel() is not used here: the event goes on to its receiver, and a list still
    // scrolls.
    return QObject::eventFilter(watched, event);
}

bool PullToRefresh::wheel(QWheelEvent *event)
{
    PullGesture::Step step;
    using Phase = PullGesture::Step::Phase;
    switch (event->phase()) {
    case Qt::ScrollBegin:
        step.phase = Phase::began;
        break;
    case Qt::ScrollUpdate:
        step.phase = Phase::changed;
        break;
    case Qt::ScrollEnd:
        step.phase = Phase::ended;
        break;
    case Qt::ScrollMomentum:
        step.phase = Phase::momentum;
        break;
    case Qt::NoScrollPhase:
        step.phase = Phase::none;
        break;
    }
    // Pixels where the device gives them; a wheel notch (120) counts 20 points.
    step.dy = !event->pixelDelta().isNull() ? qreal(event->pixelDelta().y()) : event->angleDelta().y() / 6.0;
    const QPoint at = m_content ? m_content->mapFromGlobal(event->globalPosition().toPoint()) : QPoint();
    // No new pull begins while a refresh is running. The position check is passed as a function
    // and so runs only when a gesture starts.
    const PullGesture::Output out
        = m_gesture.handle(step, m_enabled && !m_indicator.refreshing, [this, at] { return atTop(at); });
    if (step.phase == Phase::none && m_gesture.phaseless())
        m_pause.start();
    apply(out);
    return m_gesture.tracking() || out.release.has_value();
}

bool PullToRefresh::atTop(const QPoint &point) const
{
    if (!m_content)
        return true;
    for (QAbstractScrollArea *area : m_content->findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible())
            continue;
        // Both the area and the pointer are measured in the content's coordinates. Areas elsewhere
        // in the panel have no say, but nested ones under the pointer must all be at their top.
        const QRect box(area->mapTo(m_content, QPoint(0, 0)), area->size());
        if (!box.contains(point))
            continue;
        const QScrollBar *bar = area->verticalScrollBar();
        // One step away from the minimum still counts as the top.
        if (bar && bar->value() > bar->minimum() + 1)
            return false;
    }
    return true;
}

void PullToRefresh::apply(const PullGesture::Output &out)
{
    if (out.pull)
        pulled(*out.pull);
    if (out.release)
        released(*out.release);
}

void PullToRefresh::pulled(qreal pull)
{
    // Compares with the previous pull, so this must run before the new one is stored. The tap
    // comes once on reaching the threshold, and again only after the pull has dropped below it.
    if (pull >= PullGesture::threshold && m_indicator.pull < PullGesture::threshold)
        Haptics::tap(m_store.settings(), Haptics::Pattern::levelChange);
    m_indicator.pull = pull;
    place();
}

void PullToRefresh::released(qreal pull)
{
    m_indicator.pull = 0;
    if (pull >= PullGesture::threshold && !m_indicator.refreshing) {
        m_indicator.refreshing = true;
        m_store.refresh();
        m_store.stats().capture(QStringLiteral("refresh_clicked"), {{QStringLiteral("from"), QStringLiteral("pull")}});
        // The coroutine runs on after its Task object is gone. It gets a guarded pointer and its
        // own copy of the sleep function, as this object may be deleted while it waits.
        QCoro::Task<void> task = wait(this, m_sleep);
        Q_UNUSED(task);
    }
    place();
}

QCoro::Task<void> PullToRefresh::wait(QPointer<PullToRefresh> self, Sleep sleep)
{
    // Keeps the spinner up for at least 0.7 seconds, even if the store finishes at once; with the
    // loop below it lasts about 30.7 seconds at most.
    co_await sleep(std::chrono::milliseconds(700));
    // At most 300 checks, whatever the store does.
    for (int i = 0; i < 300 && self && self->m_store.isRefreshing(); ++i)
        co_await sleep(std::chrono::milliseconds(100));
    // The object may have gone during any of the waits, so it is tested again before its members
    // are touched.
    if (!self)
        co_return;
    self->m_indicator.refreshing = false;
    self->place();
}

void PullToRefresh::place()
{
    if (!m_content)
        return;
    auto *view = static_cast<IndicatorView *>(m_view);
    view->setVisible(m_indicator.visible());
    // Taking off the 3 pixels above the disc puts the disc itself, not the view's edge, at the
    // offset.
    view->move((m_content->width() - view->width()) / 2, int(m_indicator.offset()) - 3);
    // Screens added to the content later would otherwise cover the indicator.
    view->raise();
    view->sync();
}

} // namespace zephlow
