/*
 * Turns amounts per bucket into bars and paints them, green ones standing on the bottom edge and
 * red ones hanging from the top. Both strips go the same way: StripGeometry places the buckets,
 * bars() makes the rectangles, and paint() fills them over the shading. A morph, when given,
 * adjusts each height and takes over the shading, and the now marker where there is one. Heights
 * are matched by fraction of the width, not by index, so that strips with different bucket counts
 * can be related.
 */
#include "screens/overview/bar_strip.h"

#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zephlow {

namespace {

// The gradient spans the given bar, not the strip, so a low bar also runs from the top colour to
// the bottom one.
QLinearGradient vertical(const QRectF &r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Where bucket i's centre lies, as a fraction of the strip's width.
qreal fraction(const StripGeometry &g, qsizetype i)
{
    // A strip without width gives 0 instead of dividing by it.
    return g.width > 0 ? g.center(i) / g.width : 0;
}

// The bars must have been made with the same geometry, as they are paired with its centres by
// index.
StripProfile profileOf(const StripGeometry &g, const QList<QRectF> &bars)
{
    StripProfile profile;
    profile.points.reserve(bars.size());
    for (qsizetype i = 0; i < bars.size(); ++i)
        profile.points << QPointF(fraction(g, i), bars[i].height());
    return profile;
}

} // namespace

qreal BarStrip::radius(const StripGeometry &g, const Style &st) const
{
    // Never more than half the bar's width: with 30 buckets and bars 3 wide the radius is 1.5, not
    // 2.5.
    return std::min(g.count <= 12 ? st.radiusFew : st.radiusMany, g.barWidth / 2);
}

QList<QRectF> BarStrip::bars(const StripGeometry &g, const Style &st, const StripMorph *morph) const
{
    // A scale below 1 (an all-zero series) would divide by zero.
    const double scale = std::max(1.0, peak);
    QList<QRectF> rects;
    rects.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qint64 v = values[i];
        // At height 100 and peak 2000, a value of 500 gives 25, one of 20 gives 1 and is raised to
        // 3, and one of 3000 is held at 100. Zero and negative values keep the 3 as a stub.
        qreal h = v > 0 ? std::min(g.height, std::max(st.minHeight, g.height * double(v) / scale)) : st.minHeight;
        if (morph)
            h = morph->height(fraction(g, i), h, st.minHeight);
        rects << QRectF(g.center(i) - g.barWidth / 2, g.height - h, g.barWidth, h);
    }
    return rects;
}

// With a running morph these are the heights of the moment, so the next one can start from where
// the bars stand.
StripProfile BarStrip::profile(QSizeF size, const StripMorph *morph, const Style &st) const
{
    const StripGeometry g = StripGeometry::of(values.size(), size);
    return profileOf(g, bars(g, st, morph));
}

// Shading lies under the bars and the now marker over them, so the order of the three steps
// matters.
void BarStrip::paint(QPainter &p, QSizeF size, const PaintContext &ctx, const Color &color, const Style &st,
                     const StripMorph *morph) const
{
    const StripGeometry g = StripGeometry::of(values.size(), size);
    if (morph)
        morph->paintShading(p, now, size, true, ctx);
    else
        StripMarks::paintShading(p, now, size, true, ctx);
    const QList<QRectF> rects = bars(g, st, morph);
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
            // The opacity multiplies the colour's own alpha, so a colour that is already
            // translucent stays in proportion.
            top.setAlphaF(float(top.alphaF() * fill.opacity));
            bottom.setAlphaF(float(bottom.alphaF() * fill.opacity));
            p.fillPath(shape, vertical(rects[i], top, bottom));
        }
    }
    if (morph)
        morph->paintNowMarker(p, now, size, ctx);
    else
        StripMarks::paintNowMarker(p, now, size, ctx);
}

// Starting from 0 means only negative entries count: -300, 0 and -1200 give 1200. An empty or
// all-zero list gives 1, which keeps the division in bars() valid.
double ChurnStrip::scale() const
{
    qint64 smallest = 0;
    for (qint64 v : losses)
        smallest = std::min(smallest, v);
    return std::max(1.0, -double(smallest));
}

QList<QRectF> ChurnStrip::bars(const StripGeometry &g, const Style &st, const StripMorph *morph) const
{
    const double deepest = scale();
    QList<QRectF> rects;
    rects.reserve(losses.size());
    for (qsizetype i = 0; i < losses.size(); ++i) {
        const double loss = -double(losses[i]);
        // A bucket without loss gets no stub, unlike in the sales strip. At height 40, a loss of
        // 300 against a deepest of 1200 gives 10.
        qreal h = loss > 0 ? std::max(st.minHeight, g.height * loss / deepest) : 0;
        if (morph)
            h = morph->height(fraction(g, i), h, 0);
        rects << QRectF(g.center(i) - g.barWidth / 2, 0, g.barWidth, h);
    }
    return rects;
}

StripProfile ChurnStrip::profile(QSizeF size, const StripMorph *morph, const Style &st) const
{
    const StripGeometry g = StripGeometry::of(losses.size(), size);
    return profileOf(g, bars(g, st, morph));
}

void ChurnStrip::paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
                       const Style &st, const StripMorph *morph) const
{
    const StripGeometry g = StripGeometry::of(losses.size(), size);
    if (morph)
        morph->paintShading(p, now, size, false, ctx);
    else
        StripMarks::paintShading(p, now, size, false, ctx);
    const QList<QRectF> rects = bars(g, st, morph);
    const Palette::Hue &red = Palette::redHue();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].height() <= 0)
            continue;
        p.save();
        // With nothing hovered all bars are at full strength; otherwise all but the hovered one
        // are dimmed. The save and restore keep the dimming from what is painted after.
        p.setOpacity(!hovered || *hovered == i ? 1.0 : st.dimmed);
        p.fillPath(Shapes::roundedEnd(rects[i], st.radius, false),
                   vertical(rects[i], ctx.color(red.top), ctx.color(red.bottom)));
        p.restore();
    }
}

} // namespace zephlow
