/*
 * Turns the steady clock of a Qt animation into a spring's progress and hands it to the owner's
 * callback. start() goes through step() for each frame and ends in finish(), which is also where a
 * hidden owner, reduced motion or a hide during the run leads. The last frame is therefore exactly
 * 1, even where the spring's own value would be slightly off.
 */
#include "screens/common/motion.h"

#include "panel/reduced_motion.h"

#include <QEvent>
#include <QWidget>

#include <cmath>
#include <utility>
#include <optional>

namespace zephlow {

namespace {

std::optional<bool> &reducedOverride()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

SpringMotion::SpringMotion(QWidget *owner, Spring spring, std::function<void(qreal)> frame,
                           std::function<void()> finished)
    : QObject(owner)
    , m_owner(owner)
    , m_spring(spring)
    , m_frame(std::move(frame))
    , m_finished(std::move(finished))
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(int(std::ceil(m_spring.settleTime() * 1000)));
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The animation's value is the share of its duration that has passed; times the duration
        // in seconds it gives the elapsed time the spring expects. Values reported while it is not
        // running are dropped.
        if (running())
            step(m_spring.progress(value.toReal() * m_animation.duration() / 1000.0));
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
    // Nothing moves while the panel is away.
    owner->installEventFilter(this);
}

void SpringMotion::setReducedForTests(std::optional<bool> reduced)
{
    reducedOverride() = reduced;
}

bool SpringMotion::reduced()
{
    if (const std::optional<bool> forced = reducedOverride())
        return *forced;
    return ReducedMotion::asked();
}

void SpringMotion::start()
{
    m_animation.stop();
    m_active = true;
    if (reduced() || !m_owner->isVisible()) {
        finish();
        return;
    }
    step(0);
    m_animation.start();
}

void SpringMotion::finish()
{
    // Cleared before the callbacks, so a finish() without a start reports no end, and a start()
    // made from m_finished keeps its own flag. A run restarted half-way reports one end, not two.
    const bool wasActive = std::exchange(m_active, false);
    m_animation.stop();
    step(1);
    if (wasActive && m_finished)
        m_finished();
}

void SpringMotion::step(qreal progress)
{
    m_progress = progress;
    if (m_frame)
        m_frame(progress);
}

bool SpringMotion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Hide && running())
        finish();
    return false;
}

} // namespace zephlow
