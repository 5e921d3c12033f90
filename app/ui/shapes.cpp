#include "ui/shapes.h"

#include "ui/stamp.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

namespace zephlow {

namespace {

constexpr int kShadowLayers = 4;

// How far along each edge a continuous corner reaches, in radii.
constexpr qreal kReach = 1.52866483;
// Paths kept at the origin by size; a panel has a few dozen sizes.
constexpr qsizetype kCachedPaths = 256;

struct PathKey {
    qint64 w, h, r;
    bool operator==(const PathKey &) const = default;
};

size_t qHash(const PathKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.r);
}

// One corner from the end of the top edge to the start of the right edge,
// for a corner at the origin: x runs left, y runs down, in radii.
struct CornerCurve {
    QPointF c1, c2, to;
};
constexpr CornerCurve kCorner[] = {
    {{1.08849323, 0}, {0.86840689, 0}, {0.66993427, 0.06549600}},
    {{0.36727099, 0.17605700}, {0.17605700, 0.36727099}, {0.06549600, 0.66993427}},
    {{0, 0.86840689}, {0, 1.08849323}, {0, kReach}},
};

// The corner at vertex, its two edges pointing along ax (the edge the path
// arrives on, reversed) and ay (the edge it leaves on).
void corner(QPainterPath &path, const QPointF &vertex, const QPointF &ax, const QPointF &ay, qreal r)
{
    const auto at = [&](const QPointF &q) { return vertex + ax * (q.x() * r) + ay * (q.y() * r); };
    for (const CornerCurve &c : kCorner)
        path.cubicTo(at(c.c1), at(c.c2), at(c.to));
}

QPainterPath continuousAtOrigin(qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.moveTo(kReach * r, 0);
    path.lineTo(w - kReach * r, 0);
    corner(path, {w, 0}, {-1, 0}, {0, 1}, r);
    path.lineTo(w, h - kReach * r);
    corner(path, {w, h}, {0, -1}, {-1, 0}, r);
    path.lineTo(kReach * r, h);
    corner(path, {0, h}, {1, 0}, {0, -1}, r);
    path.lineTo(0, kReach * r);
    corner(path, {0, 0}, {0, 1}, {1, 0}, r);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath Shapes::capsule(const QRectF &r)
{
    const qreal radius = std::min(r.width(), r.height()) / 2;
    return rounded(r, radius);
}

QPainterPath Shapes::rounded(const QRectF &r, qreal radius)
{
    const qreal w = r.width();
    const qreal h = r.height();
    if (radius <= 0 || w <= 0 || h <= 0 || 2 * kReach * radius > std::min(w, h))
        return circular(r, radius);
    // Sizes to a 64th of a point: layouts repeat the same few exactly.
    // One cache per thread, as cards are also drawn off the main thread.
    thread_local QHash<PathKey, QPainterPath> cache;
    const PathKey key{qRound64(w * 64), qRound64(h * 64), qRound64(radius * 64)};
    auto it = cache.constFind(key);
    if (it == cache.cend()) {
        if (cache.size() >= kCachedPaths)
            cache.clear();
        it = cache.insert(key, continuousAtOrigin(w, h, radius));
    }
    return it->translated(r.topLeft());
}

QPainterPath Shapes::circular(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath Shapes::circle(const QRectF &r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

QPainterPath Shapes::roundedEnd(const QRectF &r, qreal radius, bool top)
{
    QPainterPath path;
    if (r.height() <= 0)
        return path;
    const qreal rad = std::min({radius, r.width() / 2, r.height()});
    if (top) {
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + rad);
        path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
        path.lineTo(r.right() - rad, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
        path.lineTo(r.bottomRight());
    } else {
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - rad);
        path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
        path.lineTo(r.left() + rad, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    }
    path.closeSubpath();
    return path;
}

void strokePath(QPainter &p, const QPainterPath &path, qreal width, const QColor &color)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::stroke(p, path, pen);
    p.restore();
}

namespace {

// The shadow's layers of one shape at the origin. Building them takes path
// unions, far dearer than filling them, and the same few shapes (a thumb,
// a bar) are shadowed on every frame.
struct ShadowLayers {
    QPainterPath shape;
    qreal radius = 0;
    QList<QPainterPath> layers;
};

const QList<QPainterPath> &shadowLayers(const QPainterPath &shape, qreal radius)
{
    thread_local QList<ShadowLayers> cache;
    for (const ShadowLayers &entry : std::as_const(cache))
        if (entry.radius == radius && entry.shape == shape)
            return entry.layers;
    if (cache.size() >= 32)
        cache.removeFirst();
    ShadowLayers entry{shape, radius, {}};
    // Layers from the widest, faintest ring in to the shape itself.
    for (int i = kShadowLayers; i >= 1; --i) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * radius * i / kShadowLayers);
        stroker.setJoinStyle(Qt::RoundJoin);
        entry.layers << stroker.createStroke(shape).united(shape);
    }
    entry.layers << shape;
    cache << entry;
    return cache.last().layers;
}

} // namespace

void Shapes::shadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal radius,
                    const QPointF &offset)
{
    const QPointF origin = shape.boundingRect().topLeft();
    const QList<QPainterPath> &layers = shadowLayers(shape.translated(-origin), radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.translate(origin + offset);
    // Their alphas sum to the shadow's opacity under the shape.
    QColor c = color;
    c.setAlphaF(color.alphaF() / (kShadowLayers + 1));
    for (const QPainterPath &layer : layers)
        Stamp::fill(p, layer, c);
    p.restore();
}

} // namespace zephlow
