// A chart's buckets as one smooth line with a filled area under it, through
// the buckets that have begun.
#pragma once

#include "screens/common/strip_geometry.h"
#include "screens/common/strip_morph.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

struct WaveStripStyle {
    qreal bottomInset = 2;
    qreal topInset = 4;
    qreal baselineOpacity = 0.1;
    qreal baselineFromBottom = 1.5;
    qreal lineWidth = 2;
    qreal areaTopOpacity = 0.42;
    qreal areaBottomOpacity = 0.04;
    qreal dot = 5;
    qreal hoverLineOpacity = 0.25;
    qreal hoverDot = 8;
    qreal hoverRing = 1.5;
};

struct WaveStrip {
    using Style = WaveStripStyle;

    QList<qint64> values;
    QList<bool> future;
    double peak = 1;
    std::optional<double> now;

    // A smooth path through points that never overshoots between two of
    // them: cubic segments on monotone (Fritsch-Carlson) tangents.
    [[nodiscard]] static QPainterPath curve(const QList<QPointF> &points);

    // The point of each begun bucket, with its bucket index; negative
    // values sit on 0.
    struct Point {
        qsizetype index = 0;
        QPointF at;
        bool operator==(const Point &) const = default;
    };
    // While a morph runs, each point stands at the height it has come to.
    [[nodiscard]] QList<Point> points(const StripGeometry &g, const Style &st = {},
                                      const StripMorph *morph = nullptr) const;
    // The line's heights above the bottom edge, as a morph starts from.
    [[nodiscard]] StripProfile profile(QSizeF size, const StripMorph *morph = nullptr,
                                       const Style &st = {}) const;
    void paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
               const Style &st = {}, const StripMorph *morph = nullptr) const;

    bool operator==(const WaveStrip &) const = default;
};

} // namespace zephlow
