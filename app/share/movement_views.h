// The month's MRR movement on the breakdown card: as a list of rows with
// proportional bars and the net new MRR, or as a row of tiles.
#pragma once

#include "share/card_text.h"
#include "share/share_data.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

class QPainter;

namespace zephlow {

struct MovementRow {
    QString label;
    qint64 amount = 0; // gains positive, losses negative
    QColor color;

    bool operator==(const MovementRow &) const = default;
};

struct Movement {
    // New, expansion, contraction (only when there is any) and churn.
    [[nodiscard]] static QList<MovementRow> rows(const MRRMovement &movement);
    // The largest amount's magnitude, at least 1: what fills a bar's track.
    [[nodiscard]] static qint64 barScale(const QList<MovementRow> &rows);
    // The card's date range, from the month's first day to its last one or
    // to today.
    [[nodiscard]] static QString periodLabel(const ShareData &data);
};

struct MovementListStyle {
    qreal titleSize = 20; // landscape; k times titleSizeScaled elsewhere
    qreal titleSizeScaled = 19;
    qreal periodSize = 15;
    qreal periodTop = 4; // landscape: the period's own line
    qreal headerBottom = 18; // landscape
    qreal headerBottomScaled = 14;
    qreal spacing = 8; // the platform's gap between neighbours
    qreal rowSize = 17;
    qreal dot = 8;
    qreal rowSpacing = 8;
    qreal bar = 6;
    qreal barMinimum = 6; // points: what a non-zero amount always shows
    qreal rowBottom = 16;
    qreal divider = 1; // points
    qreal dividerBottom = 14;
    qreal netLabelSize = 18;
    qreal netSize = 28;
    qreal growthSize = 15;
    qreal growthTop = 6;
    qreal minScale = 0.6; // how far an amount shrinks before it is cut
};

struct MovementList {
    using Style = MovementListStyle;

    qreal k = 1;
    bool landscape = true; // the 300-point column beside the chart

    struct Row {
        QRectF dot;
        QColor color;
        CardText label;
        CardText amount;
        QRectF track;
        qreal share = 0; // of the track the bar fills at the end
        bool operator==(const Row &) const = default;
    };

    struct Layout {
        QRectF bounds;
        CardText title;
        CardText period;
        QList<Row> rows;
        QRectF divider;
        CardText netLabel;
        CardText net;
        std::optional<CardText> growth;
        bool operator==(const Layout &) const = default;
    };

    [[nodiscard]] Layout layout(
        const ShareData &data, QPointF topLeft, qreal width, const Style &st = {}) const;
    // A bar's width at a progress: its share of the track, but never less
    // than a stub for a non-zero amount, and nothing for zero.
    [[nodiscard]] static qreal barWidth(qreal track, qreal share, qreal progress, const Style &st = {});
    // Bars grow with progress from a stub to their share.
    static void paint(
        QPainter &p, const Layout &layout, qreal progress, Layers layers = Layers::all, const Style &st = {});
};

struct MovementTilesStyle {
    qreal titleSize = 18;
    qreal periodSize = 14;
    qreal spacing = 14; // header to tiles
    qreal headerGap = 8;
    qreal tileSpacing = 12;
    qreal inset = 12;
    qreal innerSpacing = 6;
    qreal dot = 7;
    qreal dotGap = 5; // points
    qreal labelSize = 14;
    qreal valueSize = 22;
    qreal barWidth = 40;
    qreal barHeight = 4;
    qreal radius = 10;
    qreal highlightOpacity = 0.12;
    qreal minScale = 0.6;
    // A short form still too wide shrinks this far before it loses digits.
    qreal shortMinScale = 0.4;
};

struct MovementTiles {
    using Style = MovementTilesStyle;

    qreal k = 1.38;

    struct Tile {
        QRectF rect;
        QColor fill;
        QRectF dot;
        QColor color;
        CardText label;
        CardText value;
        QRectF bar;
        bool highlight = false;
        bool operator==(const Tile &) const = default;
    };

    struct Layout {
        QRectF bounds;
        CardText title;
        CardText period;
        QList<Tile> tiles;
        qreal radius = 0;
        bool operator==(const Layout &) const = default;
    };

    // Static: the tiles look the same at every progress.
    [[nodiscard]] Layout layout(
        const ShareData &data, QPointF topLeft, qreal width, const Style &st = {}) const;
    static void paint(QPainter &p, const Layout &layout);
};

} // namespace zephlow
