// The rounded card in the middle of a share image: the headline block (the
// "MRR" label with the product badge, the counting figure with its growth
// pill, the comparison line and the chart) and, on the breakdown design, the
// month's movement as a list or as tiles.
#pragma once

#include "share/card_badges.h"
#include "share/movement_views.h"
#include "share/mrr_chart.h"
#include "share/share_data.h"
#include "share/share_design.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace zephlow {

struct ShareCardStyle {
    qreal padX = 30;
    qreal padY = 26;
    qreal radius = 18;
    qreal shadowRadius = 40; // points, as are the offset and the border
    qreal shadowOffset = 18;
    qreal border = 1;
    qreal gap = 8; // the platform's gap between neighbours
    qreal labelSize = 20;
    qreal glyphSize = 14;
    qreal labelSpacing = 6;
    qreal figureTop = 8;
    qreal figureSize = 46;
    qreal figureSpacing = 14;
    qreal minScale = 0.6; // how far the figure shrinks before it is cut
    qreal comparisonTop = 4;
    qreal comparisonSize = 17;
    qreal chartTop = 22;
    qreal columnSpacing = 30; // points: the landscape breakdown's columns
    qreal divider = 1;
    qreal listWidth = 300;
    qreal movementSpacing = 26;
    qreal pillFrom = 0.92; // progress from which the growth pill shows
};

struct ShareCard {
    using Style = ShareCardStyle;

    ShareDesign design = ShareDesign::chart;
    ShareSize size = ShareSize::landscape;

    struct Layout {
        QRectF rect;
        qreal radius = 0;
        bool dark = false;
        QRectF headline; // the headline block's column
        CardText label; // "MRR"
        QPointF glyph; // centre of the info glyph
        qreal glyphSize = 0;
        ProductBadge::Layout badge;
        CardText figure; // the final figure; counting draws in its place
        qreal figureRoom = 0; // the widest text counting may draw
        std::optional<GrowthPill::Layout> pill;
        CardLines comparison; // wrapped to the column
        MRRChart::Layout chart;
        std::optional<QRectF> divider;
        std::optional<MovementList::Layout> list;
        std::optional<MovementTiles::Layout> tiles;
        // What the counting figure needs.
        std::optional<qint64> start;
        qint64 end = 0;
        QString currency;

        bool operator==(const Layout &) const = default;
    };

    // The figure at a progress: counting from the start to the end value
    // on the card easing; the end value when there is no start.
    [[nodiscard]] static qint64 animatedValue(std::optional<qint64> start, qint64 end, qreal progress);
    // "$1,200.00 previous period", or the first daily value " on " its date.
    [[nodiscard]] static QString previousLine(const ShareData &data);
    // The month's growth, when it has a start above zero.
    [[nodiscard]] static std::optional<double> growth(const ShareData &data);

    [[nodiscard]] Layout layout(const ShareData &data, const QRectF &rect, const Style &st = {}) const;
    static void paint(
        QPainter &p, const Layout &layout, qreal progress, Layers layers = Layers::all, const Style &st = {});
};

} // namespace zephlow
