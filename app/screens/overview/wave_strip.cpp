/*
 * Draws a series as a smooth green line over a filled area, with a baseline, a hover mark and a
 * now marker. points() maps the buckets that are not in the future to positions, bent by a morph
 * if one is given. paint() joins them with curve(), and profile() hands out the same positions as
 * the starting shape of a morph, so a new change can begin from what is on screen.
 */
#include "screens/overview/wave_strip.h"

#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zephlow {

// Monotone cubic interpolation: the curve passes through each point and does not swing beyond the
// two values around it, so it shows no peak that the data lacks. No points give an empty path.
QPainterPath WaveStrip::curve(const QList<QPointF> &points)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n == 0)
        return path;
    path.moveTo(points[0]);
    if (n == 1)
        return path;

    std::vector<double> d(static_cast<size_t>(n - 1));
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const double dx = points[k + 1].x() - points[k].x();
        d[size_t(k)] = (points[k + 1].y() - points[k].y()) / std::max(dx, 0.0001);
    }
    std::vector<double> m(static_cast<size_t>(n));
    m[0] = d[0];
    m[size_t(n - 1)] = d[size_t(n - 2)];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double a = d[size_t(i - 1)];
        const double b = d[size_t(i)];
        // A turn or a flat side gets a level tangent, so slopes 2 and -1 give 0; otherwise the
        // mean is used, so 1 and 3 give 2.
        m[size_t(i)] = a * b <= 0 ? 0 : (a + b) / 2;
    }
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const double dk = d[size_t(k)];
        if (dk == 0) {
            m[size_t(k)] = 0;
            m[size_t(k + 1)] = 0;
            continue;
        }
        const double a = m[size_t(k)] / dk;
        const double b = m[size_t(k + 1)] / dk;
        const double s = a * a + b * b;
        // Tangents too steep for their segment would overshoot. With dk = 1 and tangents 4 and 3,
        // s is 25 and t is 0.6, which leaves 2.4 and 1.8, whose squares add up to 9.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[size_t(k)] = t * a * dk;
            m[size_t(k + 1)] = t * b * dk;
        }
    }
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const QPointF &p0 = points[k];
        const QPointF &p1 = points[k + 1];
        const double h = (p1.x() - p0.x()) / 3;
        path.cubicTo(QPointF(p0.x() + h, p0.y() + m[size_t(k)] * h), QPointF(p1.x() - h, p1.y() - m[size_t(k + 1)] * h),
                     p1);
    }
    return path;
}

QList<WaveStrip::Point> WaveStrip::points(const StripGeometry &g, const Style &st,
                                          const StripMorph *morph) const
{
    // A scale below 1 (an all-zero series) would divide by zero.
    const double scale = std::max(1.0, peak);
    QList<Point> result;
    result.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Skipped buckets make list positions differ from bucket numbers, so each point keeps its
        // index. Entries beyond the end of future count as not future.
        if (i < future.size() && future[i])
            continue;
        const double v = double(std::max<qint64>(values[i], 0));
        // Zero sits bottomInset above the lower edge and the peak topInset below the upper one.
        // With peak 200, a value of 50 rises a quarter of the way; larger values than the peak are
        // clamped.
        qreal y = (g.height - st.bottomInset) - std::min(1.0, v / scale) * (g.height - st.bottomInset - st.topInset);
        if (morph && g.width > 0)
            y = g.height - morph->height(g.center(i) / g.width, g.height - y, st.bottomInset);
        result.append({i, QPointF(g.center(i), y)});
    }
    return result;
}

StripProfile WaveStrip::profile(QSizeF size, const StripMorph *morph, const Style &st) const
{
    const StripGeometry g = StripGeometry::of(values.size(), size);
    StripProfile profile;
    if (g.width <= 0)
        return profile;
    // x becomes a fraction of the width and y a height above the bottom, the same terms in which
    // points() asks a morph for a height.
    for (const Point &pt : points(g, st, morph))
        profile.points << QPointF(pt.at.x() / g.width, g.height - pt.at.y());
    return profile;
}

void WaveStrip::paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
                      const Style &st, const StripMorph *morph) const
{
    const StripGeometry g = StripGeometry::of(values.size(), size);
    if (morph)
        morph->paintShading(p, now, size, true, ctx);
    else
        StripMarks::paintShading(p, now, size, true, ctx);
    p.fillRect(QRectF(0, size.height() - st.baselineFromBottom, size.width(), 1),
               ctx.color(Palette::primary(), st.baselineOpacity));

    const QList<Point> pts = points(g, st, morph);
    const Palette::Hue &green = Palette::greenHue();
    if (pts.size() >= 2) {
        QList<QPointF> at;
        at.reserve(pts.size());
        for (const Point &pt : pts)
            at << pt.at;
        const QPainterPath line = curve(at);
        // Closed on a copy, since stroking the closed path would also draw the sides and bottom.
        QPainterPath area = line;
        area.lineTo(at.last().x(), size.height());
        area.lineTo(at.first().x(), size.height());
        area.closeSubpath();
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, ctx.color(green.bottom, st.areaTopOpacity));
        fill.setColorAt(1, ctx.color(green.bottom, st.areaBottomOpacity));
        p.fillPath(area, fill);
        QLinearGradient stroke(0, 0, 0, size.height());
        stroke.setColorAt(0, ctx.color(green.top));
        stroke.setColorAt(1, ctx.color(green.bottom));
        QPen pen(QBrush(stroke), st.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(line, pen);
    } else if (pts.size() == 1) {
        const QPointF c = pts.first().at;
        p.fillPath(Shapes::circle(QRectF(c.x() - st.dot / 2, c.y() - st.dot / 2, st.dot, st.dot)),
                   ctx.color(green.bottom));
    }

    if (hovered) {
        // Searches by bucket index, not list position; a hovered future bucket has no point and
        // gets no mark.
        const auto it = std::find_if(pts.begin(), pts.end(), [&](const Point &pt) { return pt.index == *hovered; });
        if (it != pts.end()) {
            const QPointF c = it->at;
            p.fillRect(QRectF(c.x() - 0.5, 0, 1, size.height()), ctx.color(Palette::primary(), st.hoverLineOpacity));
            const QRectF dot(c.x() - st.hoverDot / 2, c.y() - st.hoverDot / 2, st.hoverDot, st.hoverDot);
            p.fillPath(Shapes::circle(dot), ctx.color(green.bottom));
            Shapes::strokeInside(p, dot, st.hoverRing, ctx.color(Palette::panel()),
                                 [](const QRectF &r) { return Shapes::circle(r); });
        }
    }
    // Painted last, so the marker lies over the line and the hover mark.
    if (morph)
        morph->paintNowMarker(p, now, size, ctx);
    else
        StripMarks::paintNowMarker(p, now, size, ctx);
}

} // namespace zephlow
