#include "shell/tray/icon_animator.h"

#include "shell/desktop/reduce_motion.h"

#include <QElapsedTimer>

#include <cmath>
#include <numbers>

namespace zephlow {

namespace {

constexpr int kFramesPerSecond = 60;
constexpr double kTurn = 360;
// The asterisk shrinks to 0.78 of its size half way through the turn.
constexpr double kShrink = 0.22;
// Ease out with overshoot.
constexpr double kC1 = 1.70158;
constexpr double kC3 = kC1 + 1;

double monotonicSeconds()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

// Cubic ease in and out.
double easeInOut(double p)
{
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(2 - 2 * p, 3) / 2;
}

} // namespace

QtFrameTimer::QtFrameTimer()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / kFramesPerSecond);
}

void QtFrameTimer::start(std::function<void()> tick)
{
    QObject::disconnect(m_tick);
    m_tick = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
    m_timer.start();
}

void QtFrameTimer::stop()
{
    m_timer.stop();
    QObject::disconnect(m_tick);
}

TrayIconAnimator::TrayIconAnimator(
    Clock clock, ReduceMotion reduceMotion, std::unique_ptr<FrameTimer> timer, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock(monotonicSeconds))
    , m_reduceMotion(reduceMotion ? std::move(reduceMotion) : ReduceMotion([] { return MotionSetting::instance().reduced(); }))
    , m_timer(timer ? std::move(timer) : std::make_unique<QtFrameTimer>())
{
}

TrayIconAnimator::~TrayIconAnimator()
{
    // The tick refers to this object.
    m_timer->stop();
}

void TrayIconAnimator::play(bool endsWithDot)
{
    // A running animation is left to finish.
    if (m_reduceMotion())
        return;
    m_timer->stop();
    m_start = m_clock();
    m_endsWithDot = endsWithDot;
    m_total = endsWithDot ? kSpin + kPop : kSpin;
    m_timer->start([this] { tick(); });
}

void TrayIconAnimator::tick()
{
    // Measured on the clock, so a late tick shows a later frame instead of
    // stretching the animation.
    const double elapsed = m_clock() - m_start;
    if (elapsed >= m_total) {
        m_timer->stop();
        m_frame.reset();
    } else {
        m_frame = frameAt(elapsed, m_endsWithDot);
    }
    Q_EMIT frameChanged();
}

IconPose TrayIconAnimator::frameAt(double t, bool endsWithDot)
{
    if (t < kSpin) {
        const double p = std::max(0.0, t) / kSpin;
        // The dotted animation spins on the wide canvas so the icon keeps
        // one width from the first frame to the last.
        return {kTurn * easeInOut(p), 1 - kShrink * std::sin(std::numbers::pi * p),
            endsWithDot ? std::optional<qreal>(0.0) : std::nullopt};
    }
    if (!endsWithDot)
        return {};
    const double q = std::min(1.0, (t - kSpin) / kPop);
    const double x = q - 1;
    const double v = 1 + kC3 * x * x * x + kC1 * x * x;
    return {0, 1, v > 0 ? v : 0.0};
}

} // namespace zephlow
