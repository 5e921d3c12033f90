/*
 * Blends a strip's mark heights and its marks of now from an old period into a new one by a single
 * progress value. A progress of exactly 1 goes straight to the target; otherwise positions follow
 * it unclamped and may overshoot, while opacities use it clamped to 0 to 1. The paint methods pass
 * the blended result on to StripMarks.
 */
#include "screens/common/strip_morph.h"

#include "screens/common/strip_geometry.h"

#include <QPainter>
#include <algorithm>

namespace zephlow {

qreal StripProfile::at(qreal x, qreal fallback) const
{
    if (points.isEmpty())
        return fallback;
    if (x <= points.first().x())
        return points.first().y();
    if (x >= points.last().x())
        return points.last().y();
    // The returns above leave x strictly between the first and last point, so next has a neighbour
    // on its left; the points must be sorted by x. Between (0.2, 10) and (0.6, 30), x = 0.3 gives
    // 15.
    const auto next = std::lower_bound(
        points.begin(), points.end(), x, [](const QPointF &pt, qreal value) { return pt.x() < value; });
    const QPointF &b = *next;
    const QPointF &a = *(next - 1);
    const qreal span = b.x() - a.x();
    return span <= 0 ? b.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / span;
}

qreal StripMorph::height(qreal x, qreal to, qreal fallback) const
{
    // At rest, exactly where the strip is; on the way, a spring may pass it a little.
    if (progress == 1)
        return to;
    const qreal start = from.at(x, fallback);
    // Falling from 20 to 0 at progress 1.05 would give -1, so the height stops at 0.
    return std::max<qreal>(0, start + (to - start) * progress);
}

StripMorph::Now StripMorph::now(std::optional<double> to) const
{
    if (progress == 1)
        return { to, 1 };
    const qreal t = std::clamp<qreal>(progress, 0, 1);
    if (to && fromNow)
        return { *fromNow + (*to - *fromNow) * progress, 1 };
    if (to)
        return { to, t };
    if (fromNow)
        return { fromNow, 1 - t };
    return { std::nullopt, 1 };
}

void StripMorph::paintShading(
    QPainter &p, std::optional<double> to, QSizeF size, bool rounded, const PaintContext &ctx) const
{
    const Now n = now(to);
    if (n.opacity <= 0)
        return;
    p.save();
    p.setOpacity(p.opacity() * n.opacity);
    StripMarks::paintShading(p, n.at, size, rounded, ctx);
    p.restore();
}

void StripMorph::paintNowMarker(
    QPainter &p, std::optional<double> to, QSizeF size, const PaintContext &ctx) const
{
    const Now n = now(to);
    if (n.opacity <= 0)
        return;
    p.save();
    p.setOpacity(p.opacity() * n.opacity);
    StripMarks::paintNowMarker(p, n.at, size, ctx);
    p.restore();
}

} // namespace zephlow
