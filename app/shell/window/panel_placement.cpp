#include "shell/window/panel_placement.h"

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// Moves a frame's top into visible, preferring its top edge when it is
// taller than the visible area.
int keepInside(int y, int height, const QRect &visible)
{
    y = std::min(y, visible.y() + visible.height() - height);
    return std::max(y, visible.y());
}

// The top of a window of that height with edge against the tray item.
int topAt(const QRectF &anchor, PanelEdge edge, int height)
{
    return edge == PanelEdge::top ? int(std::round(anchor.bottom())) : int(std::round(anchor.top())) - height;
}

} // namespace

int PanelPlacement::centeredX(int width, qreal anchorMidX, const std::optional<QRect> &visible)
{
    qreal x = anchorMidX - width / 2.0;
    if (visible) {
        x = std::max(x, qreal(visible->x() + kMargin));
        x = std::min(x, qreal(visible->x() + visible->width() - kMargin - width));
    }
    return int(std::round(x));
}

PanelPlacement PanelPlacement::place(QSize size, const QRectF &anchor, const QRect &visible)
{
    const qreal middle = visible.y() + visible.height() / 2.0;
    const PanelEdge edge = anchor.center().y() < middle ? PanelEdge::top : PanelEdge::bottom;
    const int top = topAt(anchor, edge, size.height());
    const int x = centeredX(size.width(), anchor.center().x(), visible);
    return {QRect(x, keepInside(top, size.height(), visible), size.width(), size.height()), edge};
}

std::optional<QRect> PanelPlacement::refit(const QRect &frame, qreal target, PanelEdge edge,
                                           const std::optional<QRectF> &anchor, const std::optional<QRect> &visible)
{
    if (target <= 1)
        return std::nullopt;
    // Within half a pixel the height stays as it is.
    const bool resized = std::abs(target - frame.height()) > 0.5;
    const int height = resized ? int(std::round(target)) : frame.height();
    int x = frame.x();
    int top = edge == PanelEdge::top ? frame.y() : frame.y() + frame.height() - height;
    if (anchor) {
        x = centeredX(frame.width(), anchor->center().x(), visible);
        top = topAt(*anchor, edge, height);
    }
    if (visible)
        top = keepInside(top, height, *visible);
    const QRect next(x, top, frame.width(), height);
    if (next == frame)
        return std::nullopt;
    return next;
}

} // namespace zephlow
