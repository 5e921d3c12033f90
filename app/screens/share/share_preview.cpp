#include "screens/share/share_preview.h"

#include "screens/common/motion.h"
#include "share/share_canvas.h"
#include "ui/palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zephlow {

namespace {

constexpr qreal kMinimumRatio = 2;

} // namespace

SharePreview::SharePreview(QWidget *parent)
    : PaintedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each step changes the height, so the controls below move with it.
    m_motion = new SpringMotion(this, m_style.resize, [this](qreal) {
        updateGeometry();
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
    return QSize(qCeil(m_style.boxWidth), std::max(0, qCeil(frameSizeNow().height() - 1e-6)));
}

bool SharePreview::animating() const
{
    return m_motion->running();
}

QSizeF SharePreview::frameSizeNow() const
{
    if (!m_card)
        return {};
    if (!m_motion->running())
        return m_to;
    const qreal t = m_motion->progress();
    return {m_from.width() + (m_to.width() - m_from.width()) * t,
        m_from.height() + (m_to.height() - m_from.height()) * t};
}

QRectF SharePreview::frame() const
{
    const QSizeF size = frameSizeNow();
    return QRectF(QPointF((width() - size.width()) / 2, 0), size);
}

void SharePreview::setCard(const SharePreviewCard &card)
{
    if (m_card == card)
        return;
    const bool resized = m_card && m_card->size != card.size;
    // The spring starts from wherever the frame is now.
    if (resized)
        m_from = frameSizeNow();
    m_to = frameSize(card.size, m_style);
    m_card = card;
    render();
    // Hidden or with less motion asked for, the frame takes its size at once.
    if (resized)
        m_motion->start();
    updateGeometry();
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
