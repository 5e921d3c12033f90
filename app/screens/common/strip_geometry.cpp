/*
 * Turns a bucket count and a chart size into slot and bar widths, maps a pointer position back to
 * a bucket, and places the marks of now. The marks come in pairs: shading() and markerX() only
 * compute, and the two paint methods call them and draw nothing when they return none. Now is
 * given as a fraction of the width.
 */
#include "screens/common/strip_geometry.h"

#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/stamp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zephlow {

StripGeometry StripGeometry::of(qsizetype n, QSizeF size)
{
    StripGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.n = n;
    g.count = std::max<qsizetype>(1, n);
    g.slot = g.width / qreal(g.count);
    // At 120 wide, 12 values give slots of 10 and bars of 7, while 24 values give slots of 5 and
    // bars of 3.1.
    g.factor = n <= 12 ? 0.7 : 0.62;
    g.barWidth = std::max<qreal>(2, g.factor * g.slot);
    return g;
}

qsizetype StripGeometry::bucketAt(qreal x) const
{
    // A zero width gives a zero slot, which must not reach the division.
    if (slot <= 0)
        return 0;
    const qreal raw = std::trunc(x / slot);
    return qsizetype(std::clamp<qreal>(raw, 0, qreal(count - 1)));
}

std::optional<QRectF> StripMarks::shading(std::optional<double> now, QSizeF size, bool rounded, const Style &st)
{
    if (!now || *now >= st.shadingCut)
        return std::nullopt;
    const qreal x = size.width() * *now;
    if (rounded)
        return QRectF(x, -st.shadingOverhang, size.width() - x, size.height() + 2 * st.shadingOverhang);
    return QRectF(x, 0, size.width() - x, size.height());
}

std::optional<qreal> StripMarks::markerX(std::optional<double> now, qreal width)
{
    if (!now)
        return std::nullopt;
    // The inner max keeps the upper bound at 1 or more, since clamp needs its low bound not above
    // the high one; a width of 1.5 gives x = 1.
    return std::clamp<qreal>(width * *now, 1, std::max<qreal>(1, width - 1));
}

void StripMarks::paintShading(QPainter &p, std::optional<double> now, QSizeF size, bool rounded,
                              const PaintContext &ctx, const Style &st)
{
    const std::optional<QRectF> r = shading(now, size, rounded, st);
    if (!r)
        return;
    const QColor c = ctx.color(Palette::primary(), st.shadingOpacity);
    if (rounded)
        Stamp::fill(p, Shapes::rounded(*r, st.shadingRadius), c);
    else
        p.fillRect(*r, c);
}

void StripMarks::paintNowMarker(QPainter &p, std::optional<double> now, QSizeF size, const PaintContext &ctx,
                                const Style &st)
{
    const std::optional<qreal> x = markerX(now, size.width());
    if (!x)
        return;
    const QRectF line(*x - st.markerWidth / 2, -st.markerOverhang, st.markerWidth, size.height() + 2 * st.markerOverhang);
    Stamp::fill(p, Shapes::capsule(line), ctx.color(Palette::primary(), st.markerOpacity));
    const QRectF dot(*x - st.dot / 2, -st.dotTop, st.dot, st.dot);
    Stamp::fill(p, Shapes::circle(dot), ctx.color(Palette::primary(), st.dotOpacity));
}

} // namespace zephlow
