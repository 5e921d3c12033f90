// What the chart strips share: the slots of the buckets, the hover rule, the
// shading of the time still ahead and the marker of now.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

struct StripGeometry {
    qreal width = 0;
    qreal height = 0;
    // Number of values.
    qsizetype n = 0;
    // n, but at least 1.
    qsizetype count = 1;
    qreal slot = 0;
    // The part of a slot a bar takes: wider for few buckets.
    qreal factor = 0.7;
    qreal barWidth = 2;

    [[nodiscard]] static StripGeometry of(qsizetype n, QSizeF size);
    // The bucket under x: truncated and clamped into the buckets.
    [[nodiscard]] qsizetype bucketAt(qreal x) const;
    // Horizontal centre of bucket i.
    [[nodiscard]] qreal center(qsizetype i) const { return (qreal(i) + 0.5) * slot; }

    bool operator==(const StripGeometry &) const = default;
};

struct StripMarksStyle {
    qreal shadingOpacity = 0.045;
    qreal shadingRadius = 4;
    qreal shadingOverhang = 3;
    // Where the shading stops being drawn: a sliver at the right edge is noise.
    double shadingCut = 0.985;
    qreal markerWidth = 1.5;
    qreal markerOverhang = 4;
    qreal markerOpacity = 0.7;
    qreal dot = 5;
    qreal dotTop = 6;
    qreal dotOpacity = 0.85;
};

struct StripMarks {
    using Style = StripMarksStyle;

    // The shaded rectangle for the time ahead, or none; rounded strips
    // overhang top and bottom.
    [[nodiscard]] static std::optional<QRectF> shading(std::optional<double> now, QSizeF size, bool rounded,
                                                       const Style &st = {});
    // x of the now marker, kept a point inside either edge.
    [[nodiscard]] static std::optional<qreal> markerX(std::optional<double> now, qreal width);
    static void paintShading(QPainter &p, std::optional<double> now, QSizeF size, bool rounded,
                             const PaintContext &ctx, const Style &st = {});
    static void paintNowMarker(QPainter &p, std::optional<double> now, QSizeF size, const PaintContext &ctx,
                               const Style &st = {});
};

} // namespace zephlow
