// Bars of a chart, one per bucket: sales rising from the bottom, and lost MRR
// hanging from the top on its own scale.
#pragma once

#include "screens/common/strip_geometry.h"
#include "screens/common/strip_morph.h"

#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

// How one bar is filled: a flat primary tint for an empty bucket, else the
// green gradient; either at an opacity.
struct BarFill {
    enum class Kind { empty, green };
    Kind kind = Kind::green;
    qreal opacity = 1;

    bool operator==(const BarFill &) const = default;
};

struct BarStripStyle {
    qreal minHeight = 3;
    qreal radiusFew = 4;
    qreal radiusMany = 2.5;
};

struct BarStrip {
    using Style = BarStripStyle;
    using Color = std::function<BarFill(qsizetype index, qint64 value, bool future)>;

    QList<qint64> values;
    // May be shorter than values; missing entries count as begun.
    QList<bool> future;
    double peak = 1;
    std::optional<double> now;

    [[nodiscard]] bool isFuture(qsizetype i) const { return i < future.size() && future[i]; }
    [[nodiscard]] qreal radius(const StripGeometry &g, const Style &st = {}) const;
    // Each bar's rectangle, bottom-aligned in its slot; while a morph runs,
    // at the height it has come to.
    [[nodiscard]] QList<QRectF> bars(const StripGeometry &g, const Style &st = {},
                                     const StripMorph *morph = nullptr) const;
    // The bars' heights as a morph to another period starts from.
    [[nodiscard]] StripProfile profile(QSizeF size, const StripMorph *morph = nullptr,
                                       const Style &st = {}) const;
    void paint(QPainter &p, QSizeF size, const PaintContext &ctx, const Color &color, const Style &st = {},
               const StripMorph *morph = nullptr) const;

    bool operator==(const BarStrip &) const = default;
};

struct ChurnStripStyle {
    qreal minHeight = 2;
    qreal radius = 2.5;
    qreal dimmed = 0.35;
};

struct ChurnStrip {
    using Style = ChurnStripStyle;

    // Lost MRR per bucket: negative amounts or 0.
    QList<qint64> losses;
    QList<bool> future;
    std::optional<double> now;

    // The deepest loss, at least 1.
    [[nodiscard]] double scale() const;
    // Each bar's rectangle, top-aligned; empty where nothing was lost.
    [[nodiscard]] QList<QRectF> bars(const StripGeometry &g, const Style &st = {},
                                     const StripMorph *morph = nullptr) const;
    [[nodiscard]] StripProfile profile(QSizeF size, const StripMorph *morph = nullptr,
                                       const Style &st = {}) const;
    void paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
               const Style &st = {}, const StripMorph *morph = nullptr) const;

    bool operator==(const ChurnStrip &) const = default;
};

} // namespace zephlow
