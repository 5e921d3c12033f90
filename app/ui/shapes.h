// Shapes and effects the painted controls share.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

#include <cmath>

class QPainter;

namespace zephlow {

struct Shapes {
    [[nodiscard]] static QPainterPath capsule(const QRectF &r);
    // A rectangle with smoothed ("continuous") corners: the curvature
    // rises gradually from the straight edge instead of jumping to a
    // circle's, so each corner starts about 1.53 radii from its vertex. A
    // rectangle too small for that gets circular corners (a capsule stays
    // a capsule). Paths are kept per size, so drawing one again is cheap.
    [[nodiscard]] static QPainterPath rounded(const QRectF &r, qreal radius);
    // The same with plain circular arcs.
    [[nodiscard]] static QPainterPath circular(const QRectF &r, qreal radius);
    [[nodiscard]] static QPainterPath circle(const QRectF &r);
    // A bar rounded at one end only, its top or its bottom; empty when flat.
    [[nodiscard]] static QPainterPath roundedEnd(const QRectF &r, qreal radius, bool top);

    // Strokes a rectangle-like outline wholly inside its edge: the shape made
    // by make() on the rectangle inset by half the line width.
    template<class Make>
    static void strokeInside(QPainter &p, const QRectF &r, qreal width, const QColor &color, Make make);

    // A soft drop shadow of a shape: blurred by radius, moved by offset. Done
    // with a few widening translucent outlines, which is close to a blur at
    // the few points these shadows span.
    static void shadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal radius,
                       const QPointF &offset);
};

void strokePath(QPainter &p, const QPainterPath &path, qreal width, const QColor &color);

// The smallest whole-pixel size that holds s.
[[nodiscard]] inline QSize ceilSize(QSizeF s)
{
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

template<class Make>
void Shapes::strokeInside(QPainter &p, const QRectF &r, qreal width, const QColor &color, Make make)
{
    const qreal half = width / 2;
    strokePath(p, make(r.adjusted(half, half, -half, -half)), width, color);
}

} // namespace zephlow
