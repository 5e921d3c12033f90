// The card look and the floating surface the round buttons and the tab bar
// sit on.
#pragma once

#include "ui/palette.h"

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace zephlow {

struct CardStyle {
    qreal fillOpacity = 0.045;
    qreal hairlineOpacity = 0.07;
    qreal hairlineWidth = 1;
};

struct CardBackground {
    using Style = CardStyle;

    // The fill, drawn before the card's content.
    static void paintFill(QPainter &p, const QRectF &r, qreal radius, Scheme scheme, const Style &st = {});
    // The hairline, drawn after the content so it covers what reaches the edge.
    static void paintHairline(QPainter &p, const QRectF &r, qreal radius, Scheme scheme, const Style &st = {});
};

struct GlassSurfaceStyle {
    qreal hairlineOpacity = 0.08;
    qreal hairlineWidth = 0.5;
    qreal shadowOpacity = 0.08;
    qreal shadowRadius = 3;
    qreal shadowOffset = 1;
};

// A floating surface of the desktop's material: shadow, fill, hairline.
struct GlassSurface {
    using Style = GlassSurfaceStyle;

    static void paint(QPainter &p, const QPainterPath &shape, Scheme scheme, const Style &st = {});
};

} // namespace zephlow
