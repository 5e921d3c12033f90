// Fact icons drawn once per kind, size, scheme and pixel density, then
// copied: their gradient, rim and soft shadow cost far more to draw than a
// list of them can afford on every frame.
#pragma once

#include "core/fact.h"

#include <QPointF>

class QPainter;

namespace zephlow {

struct PaintContext;

struct IconCache {
    // Draws the icon of kind, size points across, with its top-left at at.
    static void paintFactIcon(QPainter &p, FactKind kind, qreal size, const QPointF &at, const PaintContext &ctx);
};

} // namespace zephlow
