// The "Made with Zephlow" capsule at the foot of every share image, with its
// drawn amber asterisk. It looks the same on every design.
#pragma once

#include "share/card_text.h"

#include <QRectF>

class QPainter;

namespace zephlow {

struct MakerMarkStyle {
    qreal asterisk = 17;
    qreal fontSize = 16;
    qreal spacing = 8;
    qreal insetX = 14;
    qreal insetY = 7;
    qreal borderWidth = 1; // not scaled
};

struct MadeWithZephlow {
    using Style = MakerMarkStyle;

    qreal scale = 1;

    struct Layout {
        QRectF capsule;
        QRectF asterisk;
        CardText text;

        void moveTo(QPointF topLeft);
        bool operator==(const Layout &) const = default;
    };

    // Laid out with its top-left corner at the origin.
    [[nodiscard]] Layout layout(const Style &st = {}) const;
    static void paint(QPainter &p, const Layout &layout, const Style &st = {});
};

// Three rounded bars at 0, 60 and 120 degrees meeting at the centre, each
// shaded along its own length from amber-yellow to orange.
struct Asterisk {
    static constexpr qreal kBarWidth = 0.22; // of the bar's length
    static void paint(QPainter &p, const QRectF &frame);
};

} // namespace zephlow
