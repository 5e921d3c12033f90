// A whole share image: the design's background, a large white title, the
// card and the maker mark, at exactly its size in points. The share tab's
// preview, the exports, the video frames and the screenshot mode all draw
// through here.
#pragma once

#include "share/card_text.h"
#include "share/maker_mark.h"
#include "share/share_card.h"
#include "share/share_data.h"
#include "share/share_design.h"
#include "ui/paint_context.h"

#include <QImage>
#include <QList>
#include <QSizeF>

class QPainter;

namespace zephlow {

// The constants of one size.
struct ShareCanvasStyle {
    qreal padX = 110;
    qreal padTop = 34;
    qreal padBottom = 23.625; // 0.035 of the height
    qreal titleSize = 46;
    qreal titleBottom = 22;
    qreal makerScale = 1;
    bool leading = false; // portrait: title and stack on the leading edge
    qreal tracking = -0.025; // of the title size
    qreal lineSpacing = -0.12; // of the title size
    qreal makerTop = 0.8; // of the title's bottom padding
    qreal shadowRadius = 8; // the title's drop shadow
    qreal shadowOffset = 2;

    [[nodiscard]] static ShareCanvasStyle of(ShareSize size);
};

struct ShareCanvas {
    using Style = ShareCanvasStyle;

    ShareDesign design = ShareDesign::chart;
    ShareSize size = ShareSize::landscape;
    ShareData data;
    qreal progress = 1; // 0 to 1; still images show 1

    struct Layout {
        ShareDesign design = ShareDesign::chart;
        ShareSize size = ShareSize::landscape;
        QSizeF canvas;
        QString titleText;
        QList<CardText> title; // one per line
        QRectF titleBounds;
        ShareCard::Layout card;
        MadeWithZephlow::Layout maker;

        bool operator==(const Layout &) const = default;
    };

    // "March 2026 MRR update", "March 2026: MRR up $1.2k", in portrait
    // broken after the month.
    [[nodiscard]] static QString title(ShareDesign design, ShareSize size, const ShareData &data);
    // "MRR up " or "MRR down " and the short unsigned change; "MRR update"
    // without a start.
    [[nodiscard]] static QString headlineChange(const ShareData &data);
    // The scheme the canvas draws in whatever the application's.
    [[nodiscard]] static Scheme scheme(ShareDesign design);
    // Pixels per point that make the canvas's longer side that many pixels.
    [[nodiscard]] static qreal scaleFor(ShareSize size, qreal longSide);

    // Everything measured and placed once; painting only draws.
    [[nodiscard]] static Layout layout(ShareDesign design, ShareSize size, const ShareData &data);
    [[nodiscard]] Layout layout() const { return layout(design, size, data); }

    // Draws the canvas at the painter's origin, at the context's progress.
    // The design decides the scheme, so the context's is not read. What no
    // progress changes is kept as an image for the next frames.
    static void paint(
        QPainter &p, const Layout &layout, const PaintContext &context, Layers layers = Layers::all);
    // The image at a pixel scale, in the design's own scheme.
    [[nodiscard]] static QImage render(const Layout &layout, qreal pixelsPerPoint, qreal progress = 1);
    // Lets go of the images kept for the next frames (a whole canvas each).
    static void dropKeptImages();

private:
    static void paintStill(QPainter &p, const Layout &layout);
    // The still parts at a device scale, made once and kept.
    [[nodiscard]] static QImage stillLayer(const Layout &layout, qreal scale);
};

} // namespace zephlow
