/*
 * Draws a gradient and a set of blurred ellipses into one image and reuses that image through the
 * SoftImages cache. paint() builds a key from the design, the size and the resolution; when an
 * image has to be made, makeBackground() lays down the colours of base() and then the ellipses of
 * blobs(), placed by ellipse(). The image is made with its corner at the origin, and paint() moves
 * it to the rectangle asked for.
 */
#include "share/share_background.h"

#include "share/soft_image.h"
#include "ui/render_image.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

constexpr qreal kBlobAspect = 0.8;

QColor hex(quint32 value, qreal opacity = 1)
{
    QColor c(QRgb(0xff000000 | value));
    c.setAlphaF(float(opacity));
    return c;
}

SoftImage makeBackground(ShareDesign design, const QRectF &rect, qreal scale)
{
    const qreal sigma = ShareBackground::blurRadius(rect.width()) * SoftImages::sigmaPerRadius;
    const qreal r = SoftImages::resolution(sigma, scale);
    const QSize pixels(
        std::max(1, int(std::ceil(rect.width() * r))), std::max(1, int(std::ceil(rect.height() * r))));

    SoftImage soft;
    soft.rect = rect;
    soft.image = blankImage(QSizeF(pixels), {});
    QPainter p(&soft.image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale comes from the rounded-up pixel counts, not from r, so the rectangle fills the
    // image to its last row and column: 100 points at 0.333 get 34 pixels and a scale of 0.34.
    p.scale(pixels.width() / rect.width(), pixels.height() / rect.height());
    p.translate(-rect.topLeft());

    // The gradient is laid out in the unit square and stretched to the
    // rectangle, so its colour bands run along the other diagonal.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    const QList<QColor> colors = ShareBackground::base(design);
    // Three colours land at 0, 0.5 and 1. A single colour goes to 0, which avoids a division by
    // zero.
    for (qsizetype i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() > 1 ? qreal(i) / (colors.size() - 1) : 0, colors[i]);
    p.fillRect(rect, gradient);

    // Each blob is blurred on its own and laid over the ones before it.
    for (const ShareBackground::Blob &blob : ShareBackground::blobs(design)) {
        const QRectF ellipse = ShareBackground::ellipse(blob, rect);
        const SoftImage blurred = SoftImages::blurred(ellipse, sigma, r, [&](QPainter &q) {
            q.setPen(Qt::NoPen);
            q.setBrush(blob.color);
            q.drawEllipse(ellipse);
        });
        blurred.paint(p);
    }
    return soft;
}

} // namespace

QList<QColor> ShareBackground::base(ShareDesign design)
{
    switch (design) {
    case ShareDesign::chart:
        return {hex(0xFF8A5B), hex(0xE0245E), hex(0xB0123F)};
    case ShareDesign::breakdown:
        return {hex(0x4C1D95), hex(0x6D28D9), hex(0x1E1B4B)};
    case ShareDesign::dark:
        return {hex(0x0B0D17), hex(0x111428), hex(0x0B0D17)};
    }
    return {};
}

QList<ShareBackground::Blob> ShareBackground::blobs(ShareDesign design)
{
    switch (design) {
    case ShareDesign::chart:
        return {
            {hex(0xFF9F6E), 0.08, 0.1, 0.7},
            {hex(0xE11D74), 0.85, 0.15, 0.65},
            {hex(0xC8102E), 0.25, 0.95, 0.7},
            {hex(0xFFA27A), 0.95, 0.95, 0.55},
        };
    case ShareDesign::breakdown:
        return {
            {hex(0x7C3AED), 0.8, 0.05, 0.7},
            {hex(0x3730A3), 0.1, 0.2, 0.6},
            {hex(0x0E9F9A), 0.05, 0.95, 0.6},
            {hex(0xDB2777), 0.95, 0.95, 0.5},
        };
    case ShareDesign::dark:
        return {
            {hex(0x635BFF, 0.75), 0.5, 0.55, 0.75},
            {hex(0x0EA5E9, 0.45), 0.02, 0.3, 0.45},
            {hex(0xDB2777, 0.4), 0.98, 0.85, 0.45},
        };
    }
    return {};
}

QRectF ShareBackground::ellipse(const Blob &blob, const QRectF &rect)
{
    // Both sides follow the width, so a blob keeps its shape at any aspect ratio, and it may reach
    // past the rectangle. In 1000 by 500, a blob at 0.08, 0.1 of size 0.7 is 700 by 560 with its
    // top left at -270, -230.
    const qreal w = blob.size * rect.width();
    const qreal h = kBlobAspect * w;
    const QPointF centre(rect.left() + blob.x * rect.width(), rect.top() + blob.y * rect.height());
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

void ShareBackground::paint(QPainter &p, ShareDesign design, const QRectF &rect)
{
    const qreal scale = SoftImages::scaleOf(p);
    // The same sigma as in makeBackground(), which uses the scale only through the resolution.
    // Keying by resolution therefore lets scales that share one also share an image; change both
    // places together.
    const qreal sigma = blurRadius(rect.width()) * SoftImages::sigmaPerRadius;
    const QString key = QStringLiteral("background/%1/%2x%3/%4")
                            .arg(ShareDesigns::rawValue(design), SoftImages::keyNumber(rect.width()),
                                SoftImages::keyNumber(rect.height()),
                                SoftImages::keyNumber(SoftImages::resolution(sigma, scale)));
    SoftImage soft = SoftImages::cached(
        key, [&] { return makeBackground(design, QRectF(QPointF(), rect.size()), scale); });
    // The position is not part of the key, so only this local copy is moved.
    soft.rect.translate(rect.topLeft());
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    soft.paint(p);
    p.restore();
}

} // namespace zephlow
