// The card's chart of the month's MRR: a purple step line over a soft
// gradient, last month as a dotted line, three grid lines with amounts, and
// an axis row with the dates and a legend. Progress reveals the month's line
// from left to right and then its end dot.
#pragma once

#include "share/card_text.h"
#include "share/share_data.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <optional>

class QPainter;

namespace zephlow {

struct MRRChartStyle {
    qreal labelColumn = 56; // times k: the tick labels' column at the right
    qreal labelOffset = 6; // points: the labels sit this far right of the column's middle
    qreal labelMinScale = 0.6; // how far a tick label shrinks to stay on the card
    qreal axisGap = 12; // between the chart area and the axis row
    qreal fontSize = 14;
    qreal rowSpacing = 8; // between the axis row's texts and the legend
    qreal gridWidth = 1; // points, as is its dash
    qreal gridDash = 3;
    qreal previousWidth = 2;
    qreal previousDash = 2;
    qreal previousGap = 5;
    qreal lineWidth = 3;
    qreal dot = 12;
    qreal ring = 3;
    qreal dotFrom = 0.98; // progress from which the end dot shows
    qreal legendSpacing = 18;
    qreal legendItemSpacing = 6;
    qreal sampleLength = 18;
    qreal sampleWidth = 3;
    qreal sampleDash = 2;
    qreal sampleGap = 4;
};

// How a day and an amount become a point of a plot width by height.
struct ChartScale {
    qreal lo = 0;
    qreal hi = 0;
    qreal width = 0;
    qreal height = 0;

    // Day 1 on the left edge, day count on the right.
    [[nodiscard]] qreal x(int day, int count) const;
    // The lowest tick on the bottom edge, the highest on the top.
    [[nodiscard]] qreal y(qint64 value) const;
};

struct MRRChart {
    using Style = MRRChartStyle;

    qreal k = 1;
    bool dark = false;
    bool legend = true;

    struct LegendItem {
        QLineF sample;
        bool dotted = false;
        CardText label;

        bool operator==(const LegendItem &) const = default;
    };

    struct Layout {
        QRectF area; // the plot and the label column
        qreal plotWidth = 0;
        QList<qint64> ticks;
        QList<QLineF> grid; // one per tick
        QList<CardText> tickLabels;
        QPolygonF previous; // the step line's corners; empty below two points
        QPolygonF current;
        QPainterPath fill; // under the month's line
        std::optional<QPointF> endDot;
        CardText firstDate;
        CardText endLabel;
        QList<LegendItem> legend;
        qreal k = 1;
        bool dark = false;

        bool operator==(const Layout &) const = default;
    };

    // Three ascending, evenly spaced round amounts that hold values.
    [[nodiscard]] static QList<qint64> ticks(const QList<qint64> &values);
    // The corners of a step path: a level run to each day, then a jump.
    [[nodiscard]] static QPolygonF line(
        const QList<ShareData::Point> &points, int count, const ChartScale &scale);
    // "Today" while the month runs, else the month's last day.
    [[nodiscard]] static QString endLabel(const ShareData &data);

    [[nodiscard]] Layout layout(const ShareData &data, const QRectF &rect, const Style &st = {}) const;
    static void paint(
        QPainter &p, const Layout &layout, qreal progress, Layers layers = Layers::all, const Style &st = {});

private:
    // Grid, labels, last month and the axis row.
    static void paintStill(QPainter &p, const Layout &layout, const Style &st);
    // The month's gradient and line as far as progress reveals them, and the end dot.
    static void paintMoving(QPainter &p, const Layout &layout, qreal progress, const Style &st);
};

} // namespace zephlow
