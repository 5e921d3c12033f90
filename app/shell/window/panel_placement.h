// Where the panel window goes: centred under the tray item, kept inside the
// part of the screen that panels and docks leave free, never taller than
// that part, and refitted to its content's height with one edge held still.
// Pure geometry in device-independent pixels, y pointing down.
#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <optional>

namespace zephlow {

// The edge that stays put while the content's height changes: the top one
// when the panel hangs below the tray item, the bottom one when it stands
// above a tray at the bottom of the screen.
enum class PanelEdge { top, bottom };

// The edge of the screen a tray bar stands along.
enum class BarSide { top, bottom, left, right };

// The bar the tray item stands in, as found under the click on it.
struct TrayBar {
    QRect rect;
    BarSide side = BarSide::top;

    bool operator==(const TrayBar &) const = default;

    // The side of a bar that reserves none (or before the reservation is
    // known): along its longer edge, on the half of screen it stands in.
    [[nodiscard]] static BarSide sideOf(const QRect &bar, const QRect &screen);
};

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

    // What the panel may cover of visible (the screen's available area):
    // all of it but the bars' strips. A window manager that leaves a bar in
    // its work area (or no window manager at all) would otherwise have the
    // panel over the bar and its item.
    [[nodiscard]] static QRect freeArea(const QRect &visible, const QList<TrayBar> &bars);

    // The tray item's place from a click at point. With the bar known, the
    // point itself: the bar's strip keeps the panel off the item. Without
    // it, the point with kMargin around it, so the panel leaves the click
    // point, and the next click there, to the item.
    [[nodiscard]] static QRectF clickAnchor(QPointF point, bool barKnown);

    // The first frame of a window of that size at the tray item (anchor, a
    // rectangle or a point as an empty rectangle): below it when it lies in
    // the upper half of visible, else above it; no taller than the part of
    // visible on its side of the item, which it never covers. An anchor
    // that is no click on the item (the cursor, for a panel opened from
    // code) is not kept clear: the window only stays in visible.
    [[nodiscard]] static PanelPlacement place(QSize size, const QRectF &anchor, const QRect &visible,
                                              bool keepClear = true);

    // The frame for a content height of target. With the tray item's
    // anchor the frame is put back beside it, centred under it with edge
    // against it, whatever frame the window manager reports: it may show the
    // window elsewhere for a moment while it maps it. Without one the frame
    // keeps its x and edge. The height stops at the room visible has on the
    // panel's side of the item. None when the window needs no change
    // (height within half a pixel, same position) or target is 1 or less
    // (not measured yet).
    [[nodiscard]] static std::optional<QRect> refit(const QRect &frame, qreal target, PanelEdge edge,
                                                    const std::optional<QRectF> &anchor,
                                                    const std::optional<QRect> &visible, bool keepClear = true);
};

} // namespace zephlow
