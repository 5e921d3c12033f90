// Translucent shapes filled or stroked from a picture of them made once.
// Qt's raster engine hands each big translucent fill to the global thread
// pool and waits for it: a dozen card fills, hairlines and shadow layers
// then cost a frame more in waking threads than in drawing, and wait behind
// any long task the pool runs. A copy of a picture at a whole device pixel
// is one blend on this thread and comes out as the fill it stands for, but
// for a level of rounding on some edge pixels. Painters that can't be copied
// that way (rotated, translucent, another paint engine) draw the shape
// directly.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>

class QPainter;

namespace zephlow {

struct Stamp {
    // As p.fillPath(path, color).
    static void fill(QPainter &p, const QPainterPath &path, const QColor &color);
    // As p.strokePath(path, pen), for a pen of one solid colour.
    static void stroke(QPainter &p, const QPainterPath &path, const QPen &pen);

    // Pictures kept on this thread, for tests.
    [[nodiscard]] static qsizetype cachedCount();
};

} // namespace zephlow
