// Where the panel window goes: centred under the tray item, kept inside the
// part of the screen that panels and docks leave free, and refitted to its
// content's height with one edge held still. Pure geometry in
// device-independent pixels, y pointing down.
#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

namespace zephlow {

// The edge that stays put while the content's height changes: the top one
// when the panel hangs below the tray item, the bottom one when it stands
// above a tray at the bottom of the screen.
enum class PanelEdge { top, bottom };

struct PanelPlacement {
    QRect frame;
    PanelEdge edge = PanelEdge::top;

    bool operator==(const PanelPlacement &) const = default;

    // Room kept between the panel and the sides of the visible area.
    static constexpr int kMargin = 8;

    // The left edge of a window of width centred under anchorMidX, at least
    // kMargin inside visible; the right bound is applied last, so it wins
    // when the window is too wide for both margins. Without a visible area
    // the window is only centred.
    [[nodiscard]] static int centeredX(int width, qreal anchorMidX, const std::optional<QRect> &visible);

    // The first frame of a window of that size at the tray item (anchor, a
    // rectangle or a point as an empty rectangle): below it when it lies in
    // the upper half of visible, else above it.
    [[nodiscard]] static PanelPlacement place(QSize size, const QRectF &anchor, const QRect &visible);

    // The frame for a content height of target. With the tray item's
    // anchor the frame is put back beside it, centred under it with edge
    // against it, whatever frame the window manager reports: it may show the
    // window elsewhere for a moment while it maps it. Without one the frame
    // keeps its x and edge. None when the window needs no change (height
    // within half a pixel, same position) or target is 1 or less (not
    // measured yet).
    [[nodiscard]] static std::optional<QRect> refit(const QRect &frame, qreal target, PanelEdge edge,
                                                    const std::optional<QRectF> &anchor,
                                                    const std::optional<QRect> &visible);
};

} // namespace zephlow
