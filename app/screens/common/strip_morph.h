// How a chart strip moves to another period: every mark starts at the height
// the old strip showed where the mark stands and springs to its own. The two
// periods rarely have the same number of buckets, so the old strip is kept as
// a line of heights across its width rather than bucket by bucket. The now
// marker and the shading glide when both periods have a now, and fade in or
// out when only one has.
#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

// Heights in points at fractions of the strip's width, left to right.
struct StripProfile {
    QList<QPointF> points;

    // The height at fraction x: straight between two points, level past the
    // first and the last; fallback without points.
    [[nodiscard]] qreal at(qreal x, qreal fallback) const;

    bool operator==(const StripProfile &) const = default;
};

struct StripMorph {
    StripProfile from;
    std::optional<double> fromNow;
    qreal progress = 1;

    // A mark at fraction x whose own height is `to`; fallback is where marks
    // start where the old strip showed nothing.
    [[nodiscard]] qreal height(qreal x, qreal to, qreal fallback) const;
    // Where the now marker stands, and how opaque the marks of now are.
    struct Now {
        std::optional<double> at;
        qreal opacity = 1;
        bool operator==(const Now &) const = default;
    };
    [[nodiscard]] Now now(std::optional<double> to) const;

    // The shading and the now marker as StripMarks draws them, moved.
    void paintShading(
        QPainter &p, std::optional<double> to, QSizeF size, bool rounded, const PaintContext &ctx) const;
    void paintNowMarker(QPainter &p, std::optional<double> to, QSizeF size, const PaintContext &ctx) const;

    bool operator==(const StripMorph &) const = default;
};

} // namespace zephlow
