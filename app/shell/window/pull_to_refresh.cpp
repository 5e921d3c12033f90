/*
 * Turns touchpad scrolling over the content into a pull that refreshes the store when let go far
 * enough, shown by a disc on a spring. An application event filter feeds wheel(), which maps
 * events to gesture steps; the gesture answers with a pull or a release, and apply() writes these
 * into the shared indicator state. place() then aims the view's spring at the pose that state
 * gives, and a frame timer runs until it rests. A coroutine ends the refreshing state.
 */
#include "shell/window/pull_to_refresh.h"

#include "core/quitting.h"
#include "panel/haptics.h"
#include "shell/desktop/reduce_motion.h"
#include "store/store.h"
#include "ui/palette.h"
#include "ui/refresh_glyph.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zephlow {

// Tracking is decided once, when a gesture starts: one begun while disabled or away from the top
// stays untracked to its end. atTop is called only then, and only when enabled.
PullGesture::Output PullGesture::handle(const Step &step, bool enabled, const std::function<bool()> &atTop)
{
    using Phase = Step::Phase;
    switch (step.phase) {
    case Phase::momentum:
        // Inertia after the fingers lift never pulls.
        return {};
    case Phase::began:
        m_phaseless = false;
        m_tracking = enabled && atTop();
        m_pull = 0;
        return {};
    case Phase::changed:
        return changed(step.dy);
    case Phase::ended:
        return ended();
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

// Steps of 30, -50 and 10 give pulls of 30, 0 and 10. After 30 and -50 a further -5 finds the pull
// at 0 and ends the tracking instead.
PullGesture::Output PullGesture::changed(qreal dy)
{
    if (!m_tracking)
        return {};
    // A gesture that first scrolls toward the end can no longer pull.
    if (m_pull == 0 && dy < 0) {
        m_tracking = false;
        return {};
    }
    m_pull = std::max<qreal>(0, m_pull + dy);
    return {m_pull, std::nullopt};
}

PullGesture::Output PullGesture::ended()
{
    Output out;
    if (m_tracking)
        out.release = m_pull;
    m_tracking = false;
    m_phaseless = false;
    m_pull = 0;
    return out;
}

// A timeout left over from a phaseless run does nothing once a phased gesture has begun, as that
// clears m_phaseless.
PullGesture::Output PullGesture::pause()
{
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

// While refreshing, the view turns the arrow by the glyph's spin, so the spring's rotation just
// heads for 0.
PullPose PullPose::of(const PullIndicator &indicator)
{
    return {indicator.offset(), indicator.opacity(), indicator.refreshing ? 0 : indicator.rotation()};
}

// Pose and velocity are kept, so a disc caught midway bends toward the new target without a jolt.
void PoseSpring::retarget(const PullPose &target, Spring spring)
{
    m_spring = spring;
    if (target == m_target)
        return;
    m_target = target;
    m_moving = true;
}

void PoseSpring::jump()
{
    m_pose = m_target;
    m_velocity = {0, 0, 0};
    m_moving = false;
}

bool PoseSpring::step(qreal seconds)
{
    if (!m_moving)
        return false;
    // A spring of unit mass whose undamped swing takes response seconds; the floor avoids dividing
    // by zero. Response 0.5 and damping fraction 1 give w0 of about 12.57, stiffness 158 and
    // damping 25.1.
    const qreal w0 = 2 * std::numbers::pi / std::max<qreal>(m_spring.response, 1e-3);
    const qreal stiffness = w0 * w0;
    const qreal damping = 2 * std::clamp<qreal>(m_spring.dampingFraction, 0, 1) * w0;
    // Small fixed steps keep the motion stable however late a frame comes.
    constexpr qreal kStep = 1.0 / 240;
    // The position moves by the velocity just updated. In the other order an undamped swing would
    // gain energy with each step.
    const auto advance = [&](qreal &x, qreal &v, qreal to, qreal dt) {
        v += (-stiffness * (x - to) - damping * v) * dt;
        x += v * dt;
    };
    // A 16 ms frame takes three full steps and one of about 3.5 ms. Time beyond a quarter of a
    // second is dropped, which bounds the work after a stall.
    for (qreal left = std::min<qreal>(seconds, 0.25); left > 0; left -= kStep) {
        const qreal dt = std::min(left, kStep);
        advance(m_pose.offset, m_velocity.offset, m_target.offset, dt);
        advance(m_pose.opacity, m_velocity.opacity, m_target.opacity, dt);
        advance(m_pose.rotation, m_velocity.rotation, m_target.rotation, dt);
    }
    // Speed counts as well as distance: a spring swinging through its target is near it but not at
    // rest.
    const auto still = [](qreal x, qreal v, qreal to, qreal tolerance) {
        return std::abs(x - to) < tolerance && std::abs(v) < tolerance * 10;
    };
    if (still(m_pose.offset, m_velocity.offset, m_target.offset, 0.05)
        && still(m_pose.opacity, m_velocity.opacity, m_target.opacity, 0.002)
        && still(m_pose.rotation, m_velocity.rotation, m_target.rotation, 0.2))
        jump();
    return m_moving;
}

namespace {

// The disc with the arrow; takes no clicks. It draws the pose its spring
// has reached; frames run only while that moves and the panel shows.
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
        resize(s + 8, s + 8);
        m_frames.setTimerType(Qt::PreciseTimer);
        m_frames.setInterval(16);
        connect(&m_frames, &QTimer::timeout, this, [this] {
            const qreal seconds = m_clock.restart() / 1000.0;
            if (!m_spring.step(seconds))
                m_frames.stop();
            place();
        });
    }

    [[nodiscard]] bool moving() const { return m_spring.moving(); }

    // Sends the disc toward what the indicator now says.
    void follow(Spring spring)
    {
        m_glyph.setSpinning(m_indicator.refreshing);
        m_spring.retarget(PullPose::of(m_indicator), spring);
        const QWidget *content = parentWidget();
        // With reduced motion or the content out of view the disc goes straight to its target.
        // Otherwise the clock starts only together with the timer: restarting it in mid-motion
        // would lose the time since the last frame.
        if (MotionSetting::instance().reduced() || !content || !content->isVisible()) {
            m_frames.stop();
            m_spring.jump();
        } else if (m_spring.moving() && !m_frames.isActive()) {
            m_clock.start();
            m_frames.start();
        }
        place();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PullIndicator::Style st;
        const PullPose &pose = m_spring.pose();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::clamp<qreal>(pose.opacity, 0, 1));
        const PaintContext ctx = PaintContext::of(this);
        // place() subtracts the same kInset - 1, so the two must change together: an offset of 10
        // puts the widget at 7 and the disc's top at 10.
        const QRectF disc(kInset, kInset - 1, st.size, st.size);
        GlassSurface::paint(p, Shapes::circle(disc), ctx.scheme);
        const qreal angle = m_indicator.refreshing ? m_spin : pose.rotation;
        p.translate(disc.center());
        p.rotate(angle);
        Symbols::draw(p, RefreshGlyph::symbol(), QPointF(0, 0), st.symbolSize, QFont::DemiBold,
                      ctx.color(m_indicator.armed() ? Palette::accent() : Palette::secondary()));
    }

    void hideEvent(QHideEvent *) override
    {
        // Nothing moves while the panel is away.
        if (!m_spring.moving())
            return;
        m_frames.stop();
        m_spring.jump();
    }

private:
    // Room around the disc for its shadow.
    static constexpr int kInset = 4;

    void place()
    {
        const QWidget *content = parentWidget();
        const PullPose &pose = m_spring.pose();
        // The disc stays shown until it has faded out. Hiding it while the spring still moves runs
        // hideEvent(), which stops the frames and settles the pose.
        setVisible(m_indicator.visible() || pose.opacity > 0.001);
        // The disc's top edge sits at the offset from the content's top.
        move((content->width() - width()) / 2, int(std::round(pose.offset)) - (kInset - 1));
        raise();
        update();
    }

    const PullIndicator &m_indicator;
    RefreshGlyph m_glyph;
    PoseSpring m_spring;
    QTimer m_frames;
    QElapsedTimer m_clock;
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
        m_sleep = [](std::chrono::milliseconds length) { return Quitting::sleep(length); };
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseEnds);
    connect(&m_pause, &QTimer::timeout, this, [this] { apply(m_gesture.pause()); });
    m_view = new IndicatorView(m_indicator, content);
    m_view->hide();
    // Wheel events go first to the widget under the cursor, often deep inside the content, so the
    // filter sits on the application and eventFilter() picks out the content's own.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    qApp->removeEventFilter(this);
    // It draws from this object's indicator.
    delete m_view.data();
}

// The event is passed on whatever wheel() returns, so the content still scrolls. The timestamp is
// compared along with the address because a later event may reuse that address.
bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_content) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *wheelEvent = static_cast<QWheelEvent *>(event);
        // An ignored wheel event travels up to the parents: count it once.
        const bool seen = wheelEvent == m_lastEvent && wheelEvent->timestamp() == m_lastStamp;
        if (widget && !seen && (widget == m_content || m_content->isAncestorOf(widget))) {
            m_lastEvent = wheelEvent;
            m_lastStamp = wheelEvent->timestamp();
            wheel(wheelEvent);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Pixel deltas or scroll phases rule out a notched wheel, and a device reported as a mouse
// confirms one. For the rest, whole multiples of 120 decide: 240 is a wheel, 45 is not.
bool PullToRefresh::mouseWheel(const QWheelEvent &event)
{
    if (!event.pixelDelta().isNull() || event.phase() != Qt::NoScrollPhase)
        return false;
    if (event.device() && event.device()->type() == QInputDevice::DeviceType::Mouse)
        return true;
    constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
    const QPoint angle = event.angleDelta();
    return angle.x() % kNotch == 0 && angle.y() % kNotch == 0;
}

bool PullToRefresh::wheel(QWheelEvent *event)
{
    if (mouseWheel(*event))
        return false;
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
    // Pixels where the device gives them, else a notch's worth of angle
    // (120) counts 20 points.
    step.dy = !event->pixelDelta().isNull() ? qreal(event->pixelDelta().y()) : event->angleDelta().y() / 6.0;
    const QPoint at = m_content ? m_content->mapFromGlobal(event->globalPosition().toPoint()) : QPoint();
    // A gesture begun during a refresh is not tracked, even if it goes on after the refresh ends.
    const PullGesture::Output out
        = m_gesture.handle(step, m_enabled && !m_indicator.refreshing, [this, at] { return atTop(at); });
    // Restarted by each phaseless step, tracked or not: the run ends only after a full pause, and
    // the next step then checks the top afresh.
    if (step.phase == Phase::none && m_gesture.phaseless())
        m_pause.start();
    apply(out);
    return m_gesture.tracking() || out.release.has_value();
}

// One visible scroll area under the point that is scrolled away is enough to refuse a pull. With a
// minimum of 0, a value of 1 still counts as the top and 2 does not; with no scroll area there, a
// pull may start.
bool PullToRefresh::atTop(const QPoint &point) const
{
    if (!m_content)
        return true;
    for (QAbstractScrollArea *area : m_content->findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible())
            continue;
        const QRect box(area->mapTo(m_content, QPoint(0, 0)), area->size());
        if (!box.contains(point))
            continue;
        const QScrollBar *bar = area->verticalScrollBar();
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
    // Needs the previous pull, so it comes before the assignment below: the tap marks the upward
    // crossing, not each step beyond the threshold.
    if (pull >= PullGesture::threshold && m_indicator.pull < PullGesture::threshold)
        Haptics::tap(m_store.settings(), Haptics::Pattern::levelChange);
    m_indicator.pull = pull;
    place(pullSpring);
}

void PullToRefresh::released(qreal pull)
{
    m_indicator.pull = 0;
    if (pull >= PullGesture::threshold && !m_indicator.refreshing) {
        m_indicator.refreshing = true;
        m_store.refresh();
        m_store.stats().capture(QStringLiteral("refresh_clicked"), {{QStringLiteral("from"), QStringLiteral("pull")}});
        QCoro::Task<void> task = wait(this, m_sleep);
        Q_UNUSED(task);
        place(refreshSpring);
        return;
    }
    place(pullSpring);
}

// Takes self and sleep by value, since the coroutine outlives the call and perhaps the object;
// self is tested again after each sleep. The first 700 ms keep the arrow turning even when the
// store is done at once. With the 300 checks the wait ends after about 30.7 s, even if the store
// is still busy.
QCoro::Task<void> PullToRefresh::wait(QPointer<PullToRefresh> self, Sleep sleep)
{
    co_await sleep(std::chrono::milliseconds(700));
    // At most 300 checks, whatever the store does.
    for (int i = 0; i < 300 && self && self->m_store.isRefreshing(); ++i)
        co_await sleep(std::chrono::milliseconds(100));
    if (!self)
        co_return;
    self->m_indicator.refreshing = false;
    self->place(refreshSpring);
}

bool PullToRefresh::moving() const
{
    return m_view && static_cast<const IndicatorView *>(m_view.data())->moving();
}

// The view works out its pose from m_indicator, so callers change that first.
void PullToRefresh::place(Spring spring)
{
    if (m_content && m_view)
        static_cast<IndicatorView *>(m_view.data())->follow(spring);
}

} // namespace zephlow
