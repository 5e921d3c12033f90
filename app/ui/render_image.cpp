/*
 * Draws a paint callback or a widget tree into an off-screen image, both on the same blank canvas
 * scaled for the paint context.
 */
#include "ui/render_image.h"

#include "ui/fonts.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace zephlow {

QImage blankImage(QSizeF points, const PaintContext &context, const std::optional<QColor> &background)
{
    // At ratio 1.1, 400 points multiply to a hair over 440, which a bare ceil would make 441.
    const qreal dpr = context.devicePixelRatio;
    // A hair under a whole pixel is rounding, not a pixel more.
    QImage image(QSize(int(std::ceil(points.width() * dpr - 1e-6)), int(std::ceil(points.height() * dpr - 1e-6))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Dots per inch to dots per metre: 96 gives 3780.
    const int dpm = qRound(Fonts::logicalDpi() / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // A new QImage's pixels are uninitialised, so even transparent must be filled.
    image.fill(background.value_or(Qt::transparent));
    return image;
}

QImage renderToImage(QSizeF points, const PaintContext &context, const PaintCallback &paint,
                     const std::optional<QColor> &background)
{
    QImage image = blankImage(points, context, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, context);
    return image;
}

QImage renderToImage(QWidget &widget, const PaintContext &context, const std::optional<QColor> &background)
{
    QImage image = blankImage(widget.size(), context, background);
    const std::optional<Scheme> before = PaintContext::forced(&widget);
    PaintContext::force(&widget, context.scheme);
    // Without DrawWindowBackground, the image's own fill stays behind the widget.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    PaintContext::force(&widget, before);
    return image;
}

} // namespace zephlow
