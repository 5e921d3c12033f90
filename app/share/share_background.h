// The full-bleed background of a share image: a diagonal three-colour
// gradient under a few large, heavily blurred ellipses, chosen by design.
#pragma once

#include "share/share_design.h"

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;

namespace zephlow {

struct ShareBackground {
    // One blurred ellipse; positions and width are fractions of the
    // background's size, its height 0.8 of its width.
    struct Blob {
        QColor color;
        qreal x = 0; // centre, a fraction of the width
        qreal y = 0; // centre, a fraction of the height
        qreal size = 0; // width, a fraction of the width
    };

    // From top-leading to bottom-trailing, evenly spaced.
    [[nodiscard]] static QList<QColor> base(ShareDesign design);
    // In drawing order.
    [[nodiscard]] static QList<Blob> blobs(ShareDesign design);
    // The ellipse a blob covers in a background of rect.
    [[nodiscard]] static QRectF ellipse(const Blob &blob, const QRectF &rect);
    // Blur radius: blobs and their blur scale with the width only.
    [[nodiscard]] static qreal blurRadius(qreal width) { return 0.11 * width; }

    // Fills rect, clipped to it, at the pixel density the painter draws at.
    static void paint(QPainter &p, ShareDesign design, const QRectF &rect);
};

} // namespace zephlow
