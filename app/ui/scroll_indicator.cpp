/*
 * Paints a fading scroll thumb and turns presses and drags on it into changes of the scroll bar. A
 * change of the bar's value goes through reveal(), which fades the thumb in and restarts the hold
 * timer; when that runs out, rest() fades it out unless the pointer is over it or dragging.
 * Painting and hit testing both work the thumb out afresh from the bar, so no scroll position is
 * stored here.
 */
#include "ui/scroll_indicator.h"

#include "ui/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zephlow {

ScrollIndicator::ScrollIndicator(QScrollBar *bar, QWidget *parent)
    : PaintedWidget(parent)
    , m_bar(bar)
    , m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Hidden, it lets the content under it take the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    m_hold.setSingleShot(true);
    m_hold.setInterval(m_style.holdMs);
    connect(&m_hold, &QTimer::timeout, this, [this] { rest(); });
    m_fade->setDuration(m_style.fadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        setAttribute(Qt::WA_TransparentForMouseEvents, m_opacity <= 0);
        update();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] { reveal(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { update(); });
}

QRectF ScrollIndicator::thumb(
    const Style &style, QSizeF size, int minimum, int maximum, int page, int value, bool hovered)
{
    const int range = maximum - minimum;
    if (range <= 0 || size.height() <= 0)
        return {};
    const qreal track = size.height() - 2 * style.inset;
    const qreal total = range + std::max(page, 0);
    // The page's share of the whole, but at least minThumb; the inner min keeps clamp's lower
    // bound from passing its upper one on a short track. Height 104 gives a track of 100; with
    // range 300 and page 100 the share is 25, raised to 28, and value 150 puts the top at 2 + 72 *
    // 0.5 = 38.
    const qreal length = std::clamp(track * std::max(page, 0) / total, std::min(style.minThumb, track), track);
    const qreal fraction = std::clamp(qreal(value - minimum) / range, 0.0, 1.0);
    const qreal width = hovered ? style.thumbWidthHovered : style.thumbWidth;
    return {size.width() - style.inset - width, style.inset + (track - length) * fraction, width, length};
}

QRectF ScrollIndicator::thumb() const
{
    return thumb(m_style, size(), m_bar->minimum(), m_bar->maximum(), m_bar->pageStep(), m_bar->value(),
                 m_hovered || m_grab);
}

void ScrollIndicator::reveal()
{
    if (m_bar->maximum() <= m_bar->minimum())
        return;
    fadeTo(1);
    m_hold.start();
}

void ScrollIndicator::rest()
{
    // A hold that runs out here is not repeated; leaving or releasing starts it again.
    if (m_hovered || m_grab)
        return;
    fadeTo(0);
}

void ScrollIndicator::fadeTo(qreal target)
{
    // The 1 is added because a relative compare fails near zero. A running fade is replaced even
    // when the opacity already equals target, as it may be heading the other way.
    if (qFuzzyCompare(m_opacity + 1, target + 1) && m_fade->state() != QAbstractAnimation::Running)
        return;
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void ScrollIndicator::paint(QPainter &p, const PaintContext &context)
{
    const QRectF r = thumb();
    if (r.isEmpty() || m_opacity <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::primary().at(context.scheme, m_style.opacity * m_opacity));
    p.drawRoundedRect(r, r.width() / 2, r.width() / 2);
}

void ScrollIndicator::enterEvent(QEnterEvent *event)
{
    PaintedWidget::enterEvent(event);
    m_hovered = true;
    if (m_bar->maximum() > m_bar->minimum())
        fadeTo(1);
    update();
}

void ScrollIndicator::leaveEvent(QEvent *event)
{
    PaintedWidget::leaveEvent(event);
    m_hovered = false;
    m_hold.start();
    update();
}

void ScrollIndicator::mousePressEvent(QMouseEvent *event)
{
    const QRectF r = thumb();
    if (r.isEmpty() || event->button() != Qt::LeftButton) {
        PaintedWidget::mousePressEvent(event);
        return;
    }
    const qreal y = event->position().y();
    if (y >= r.top() && y <= r.bottom()) {
        m_grab = y - r.top();
    } else {
        // A click on the track pages toward it, as scroll bars do.
        m_bar->triggerAction(y < r.top() ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
}

void ScrollIndicator::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button down; those are not drags.
    if (!m_grab) {
        PaintedWidget::mouseMoveEvent(event);
        return;
    }
    const QRectF r = thumb();
    const qreal travel = height() - 2 * m_style.inset - r.height();
    if (travel <= 0)
        return;
    // Taking off the grab offset keeps the same spot of the thumb under the pointer: with a travel
    // of 72, a grab of 7 and the pointer at 63, the fraction is 54 / 72 = 0.75, which in a range
    // of 300 is 225.
    const qreal fraction = (event->position().y() - *m_grab - m_style.inset) / travel;
    const int range = m_bar->maximum() - m_bar->minimum();
    m_bar->setValue(m_bar->minimum() + int(std::lround(std::clamp(fraction, 0.0, 1.0) * range)));
    event->accept();
}

void ScrollIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_grab) {
        PaintedWidget::mouseReleaseEvent(event);
        return;
    }
    m_grab.reset();
    m_hold.start();
    update();
    event->accept();
}

} // namespace zephlow
