/*
 * Draws two kinds of bar strip: BarStrip's bars stand on the bottom edge, while ChurnStrip's hang
 * from the top and grow with the size of a loss, which is stored as a negative number. In both,
 * StripGeometry gives the bar positions, bars turns the values into rectangles and paint fills
 * them over the shading. The rectangles keep one entry per value, in order, so an index means the
 * same in the values, the colour callback and the hover state.
 */
#include "screens/bar_strip.h"

#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zephlow {

namespace {

QLinearGradient vertical(const QRectF &r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A rectangle with square top corners and rounded bottom ones.
QPainterPath hanging(const QRectF &r, qreal radius)
{
    QPainterPath path;
    if (r.height() <= 0)
        return path;
    // The two rounded corners share the width but each has the full height, hence half of one and
    // all of the other. A radius of 4 on a bar 6 wide and 2 high becomes 2.
    const qreal rad = std::min({radius, r.width() / 2, r.height()});
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - rad);
    path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
    path.lineTo(r.left() + rad, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    path.closeSubpath();
    return path;
}

} // namespace

qreal BarStrip::radius(const StripGeometry &g, const Style &st) const
{
    // Half the bar's width is the limit, at which the corners meet in a semicircle.
    return std::min(g.count <= 12 ? st.radiusFew : st.radiusMany, g.barWidth / 2);
}

QList<QRectF> BarStrip::bars(const StripGeometry &g, const Style &st) const
{
    // A scale below 1 (an all-zero series) would divide by zero.
    const double scale = std::max(1.0, peak);
    QList<QRectF> rects;
    rects.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qint64 v = values[i];
        // Zero and negative values still get a stub of minHeight, and values above peak stop at
        // the strip's height. With a height of 40 and a peak of 200, a value of 50 gives 10,
        // unless minHeight is larger.
        const qreal h = v > 0 ? std::min(g.height, std::max(st.minHeight, g.height * double(v) / scale)) : st.minHeight;
        rects << QRectF(g.center(i) - g.barWidth / 2, g.height - h, g.barWidth, h);
    }
    return rects;
}

void BarStrip::paint(QPainter &p, QSizeF size, const PaintContext &ctx, const Color &color, const Style &st) const
{
    const StripGeometry g = StripGeometry::of(values.size(), size);
    StripMarks::paintShading(p, now, size, true, ctx);
    const QList<QRectF> rects = bars(g, st);
    const qreal rad = radius(g, st);
    const Palette::Hue &green = Palette::greenHue();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const BarFill fill = color(i, values[i], isFuture(i));
        const QPainterPath shape = Shapes::rounded(rects[i], rad);
        if (fill.kind == BarFill::Kind::empty) {
            p.fillPath(shape, ctx.color(Palette::primary(), fill.opacity));
        } else {
            QColor top = ctx.color(green.top);
            QColor bottom = ctx.color(green.bottom);
            // The opacity multiplies the theme colour's own alpha instead of replacing it.
            top.setAlphaF(float(top.alphaF() * fill.opacity));
            bottom.setAlphaF(float(bottom.alphaF() * fill.opacity));
            p.fillPath(shape, vertical(rects[i], top, bottom));
        }
    }
    // Painted last so that the marker lies over the bars.
    StripMarks::paintNowMarker(p, now, size, ctx);
}

double ChurnStrip::scale() const
{
    qint64 smallest = 0;
    for (qint64 v : losses)
        smallest = std::min(smallest, v);
    // The floor of 1 keeps the division in bars defined when there are no losses.
    return std::max(1.0, -double(smallest));
}

QList<QRectF> ChurnStrip::bars(const StripGeometry &g, const Style &st) const
{
    const double deepest = scale();
    QList<QRectF> rects;
    rects.reserve(losses.size());
    for (qsizetype i = 0; i < losses.size(); ++i) {
        const double loss = -double(losses[i]);
        // Unlike in BarStrip, a value without a loss gets no stub but a height of 0, which paint
        // skips. Losses of -50 and -200 give a quarter and the whole of the strip's height, if
        // minHeight is smaller.
        const qreal h = loss > 0 ? std::max(st.minHeight, g.height * loss / deepest) : 0;
        rects << QRectF(g.center(i) - g.barWidth / 2, 0, g.barWidth, h);
    }
    return rects;
}

void ChurnStrip::paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
                       const Style &st) const
{
    const StripGeometry g = StripGeometry::of(losses.size(), size);
    StripMarks::paintShading(p, now, size, false, ctx);
    const QList<QRectF> rects = bars(g, st);
    const Palette::Hue &red = Palette::redHue();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].height() <= 0)
            continue;
        p.save();
        // With nothing hovered all bars are at full strength. The save and restore around this
        // keep the dimming from reaching the next bar.
        p.setOpacity(!hovered || *hovered == i ? 1.0 : st.dimmed);
        p.fillPath(hanging(rects[i], st.radius), vertical(rects[i], ctx.color(red.top), ctx.color(red.bottom)));
        p.restore();
    }
}

} // namespace zephlow
