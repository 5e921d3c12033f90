#include "ui/shapes.h"

#include <QPainter>
#include <QPainterPathStroker>

namespace zephlow {

namespace {

constexpr int kShadowLayers = 4;

} // namespace

QPainterPath Shapes::capsule(const QRectF &r)
{
    const qreal radius = std::min(r.width(), r.height()) / 2;
    return rounded(r, radius);
}

QPainterPath Shapes::rounded(const QRectF &r, qreal radius)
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

void strokePath(QPainter &p, const QPainterPath &path, qreal width, const QColor &color)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawPath(path);
    p.restore();
}

void Shapes::shadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal radius,
                    const QPointF &offset)
{
    const QPainterPath moved = shape.translated(offset);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Layers from the widest, faintest ring in to the shape itself; their
    // alphas sum to the shadow's opacity under the shape.
    for (int i = kShadowLayers; i >= 1; --i) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * radius * i / kShadowLayers);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath layer = stroker.createStroke(moved).united(moved);
        QColor c = color;
        c.setAlphaF(color.alphaF() / (kShadowLayers + 1));
        p.fillPath(layer, c);
    }
    QColor c = color;
    c.setAlphaF(color.alphaF() / (kShadowLayers + 1));
    p.fillPath(moved, c);
    p.restore();
}

} // namespace zephlow
