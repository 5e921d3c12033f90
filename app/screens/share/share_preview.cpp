#include "screens/share/share_preview.h"

#include "share/share_canvas.h"
#include "ui/palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zephlow {

namespace {

constexpr int kFrameMs = 16;
constexpr qreal kMinimumRatio = 2;

} // namespace

SharePreview::SharePreview(QWidget *parent)
    : PaintedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tick.setInterval(kFrameMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_clock.elapsed() / 1000.0 >= m_style.resize.settleTime())
            m_tick.stop();
        update();
    });
}

QSizeF SharePreview::frameSize(ShareSize size, const Style &style)
{
    const qreal w = ShareSizes::width(size);
    const qreal h = ShareSizes::height(size);
    const qreal s = std::min(style.boxHeight / h, style.boxWidth / w);
    return {w * s, h * s};
}

QSize SharePreview::sizeHint() const
{
    return QSize(qCeil(m_style.boxWidth), qCeil(m_style.boxHeight));
}

QRectF SharePreview::frame() const
{
    QSizeF size = m_to;
    if (m_tick.isActive()) {
        const qreal t = m_style.resize.progress(m_clock.elapsed() / 1000.0);
        size = QSizeF(m_from.width() + (m_to.width() - m_from.width()) * t,
            m_from.height() + (m_to.height() - m_from.height()) * t);
    }
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void SharePreview::setCard(const SharePreviewCard &card)
{
    if (m_card == card)
        return;
    const QSizeF target = frameSize(card.size, m_style);
    if (m_card && m_card->size != card.size && isVisible()) {
        // The spring starts from wherever the frame is now.
        m_from = frame().size();
        m_clock.start();
        m_tick.start();
    }
    m_to = target;
    m_card = card;
    render();
    update();
}

void SharePreview::render()
{
    m_bitmap = {};
    if (!m_card)
        return;
    // Drawn at the pixels the frame covers, and at least twice that, so the
    // card's small print stays sharp on any screen and in pictures.
    const qreal ratio = std::max(devicePixelRatioF(), kMinimumRatio);
    const qreal scale = m_to.width() / ShareSizes::width(m_card->size) * ratio;
    m_bitmap = ShareCanvas::render(ShareCanvas::layout(m_card->design, m_card->size, m_card->data), scale, 1);
    m_bitmapRatio = ratio;
}

void SharePreview::showEvent(QShowEvent *event)
{
    PaintedWidget::showEvent(event);
    // The window may have moved to a screen of another scale.
    if (m_card && m_bitmapRatio != std::max(devicePixelRatioF(), kMinimumRatio))
        render();
}

void SharePreview::paint(QPainter &p, const PaintContext &context)
{
    if (!m_card)
        return;
    const QRectF r = frame();
    QPainterPath clip;
    clip.addRoundedRect(r, m_style.radius, m_style.radius);
    p.save();
    p.setClipPath(clip);
    if (m_bitmap.isNull()) {
        QColor fill = context.color(Palette::primary());
        fill.setAlphaF(m_style.placeholderOpacity);
        p.fillRect(r, fill);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, m_bitmap);
    }
    p.restore();
    QColor border = context.color(Palette::primary());
    border.setAlphaF(m_style.borderOpacity);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    const qreal inset = 0.5;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), m_style.radius - inset, m_style.radius - inset);
}

} // namespace zephlow
