// The headline's two small marks: the product badge (an initial on a purple
// square and the card's name) and the growth pill (a signed percentage).
#pragma once

#include "share/card_text.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace zephlow {

struct ProductBadgeStyle {
    qreal square = 20;
    qreal radius = 5;
    qreal initialSize = 12;
    qreal nameSize = 15;
    qreal spacing = 8;
};

struct ProductBadge {
    using Style = ProductBadgeStyle;

    QString name;
    qreal k = 1;
    bool dark = false;

    struct Layout {
        QRectF square;
        qreal radius = 0;
        CardText initial;
        CardText name;

        [[nodiscard]] QRectF bounds() const { return square.united(name.rect); }
        void translate(QPointF by);
        bool operator==(const Layout &) const = default;
    };

    // The first character of a name in capitals, or Z for no name.
    [[nodiscard]] static QString initial(const QString &name);
    // At the origin, the name cut so that the badge is at most maxWidth wide.
    [[nodiscard]] Layout layout(qreal maxWidth, const Style &st = {}) const;
    static void paint(QPainter &p, const Layout &layout);
};

struct GrowthPillStyle {
    qreal fontSize = 16;
    qreal insetX = 8;
    qreal insetY = 3;
    qreal radius = 5;
};

struct GrowthPill {
    using Style = GrowthPillStyle;

    double growth = 0; // a fraction: 0.083 is 8.3 %
    qreal k = 1;
    bool dark = false;

    struct Layout {
        QRectF rect;
        qreal radius = 0;
        CardText text;
        QColor fill;

        void translate(QPointF by);
        bool operator==(const Layout &) const = default;
    };

    // "+" for zero or more, else U+2212, then the magnitude as a percentage
    // with one fraction digit in the number locale: +8.3%.
    [[nodiscard]] static QString text(double growth);
    [[nodiscard]] Layout layout(const Style &st = {}) const;
    // shown false leaves the place empty.
    static void paint(QPainter &p, const Layout &layout, bool shown);
};

} // namespace zephlow
