/*
 * Draws an open ring and drives the angle it is drawn at. RingTurn's endless animation stores each
 * new angle before it calls the frame callback, so a repaint asked for there reads the current
 * value. setWanted and the host's show and hide events lead to follow(), which alone starts and
 * stops the animation.
 */
#include "screens/common/loading_ring.h"

#include "screens/common/motion.h"

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace zephlow {

void paintLoadingRing(QPainter &p, const QRectF &box, const QColor &color, qreal angle, const LoadingRingStyle &st)
{
    QPen pen(color, st.width);
    pen.setCapStyle(Qt::RoundCap);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = st.width / 2;
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. At
    // angle 0 the arc runs from twelve o'clock round to three, leaving the top right quarter open;
    // at 90 it starts at three.
    p.drawArc(box.adjusted(half, half, -half, -half), int((90 - angle) * 16), 270 * 16);
    p.restore();
}

RingTurn::RingTurn(QWidget *host, std::function<void()> frame, const LoadingRingStyle &st)
    : QObject(host)
    , m_host(host)
    , m_frame(std::move(frame))
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(360.0);
    m_animation.setDuration(st.turn);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        if (m_frame)
            m_frame();
    });
    host->installEventFilter(this);
}

void RingTurn::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    follow();
}

bool RingTurn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return QObject::eventFilter(watched, event);
}

void RingTurn::follow()
{
    // The setting is read here and not watched, so a change of it counts from the next call.
    const bool run = m_wanted && m_host->isVisible() && !SpringMotion::reduced();
    if (run && !turning())
        m_animation.start();
    else if (!run && turning())
        m_animation.stop();
}

} // namespace zephlow
