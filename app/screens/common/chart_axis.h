// Where a chart's buckets sit in time: the now position, the texts under the
// chart and the name of one bucket. Shared by every screen that charts a
// period window.
#pragma once

#include "core/calendar.h"
#include "core/period.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

struct ChartAxis {
    // The fraction of the width where now falls: inside the bucket holding
    // now, by elapsed time. None when no bucket holds now.
    [[nodiscard]] static std::optional<double> nowPosition(const PeriodWindow &window, const QDateTime &now);
    // One flag per bucket: it starts after now.
    [[nodiscard]] static QList<bool> futureFlags(const PeriodWindow &window, const QDateTime &now);
    // Up to three texts, left to right, naming bucket starts.
    [[nodiscard]] static QStringList axisLabels(const PeriodWindow &window, const QDateTime &now,
                                                const Calendar &calendar = Calendar::current());
    // The hovered bucket's name; empty out of range.
    [[nodiscard]] static QString bucketLabel(const PeriodWindow &window, qsizetype index);
};

struct AxisLabelRowStyle {
    qreal fontSize = 10;
    qreal height = 13;
};

// The texts under a chart: the first at the left edge, the last at the right
// and a middle one centred in the space between them; a text alone is
// centred.
struct AxisLabelRow {
    using Style = AxisLabelRowStyle;

    QStringList texts;

    [[nodiscard]] static QFont font(const Style &st = {});
    // Where each text's box lies in a row of the given width.
    [[nodiscard]] QList<QRectF> layout(qreal width, const Style &st = {}) const;
    void paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st = {}) const;

    bool operator==(const AxisLabelRow &) const = default;
};

} // namespace zephlow
