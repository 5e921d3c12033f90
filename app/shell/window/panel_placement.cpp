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
    const int top = edge == PanelEdge::top ? int(std::round(anchor.bottom()))
                                           : int(std::round(anchor.top())) - size.height();
    const int x = centeredX(size.width(), anchor.center().x(), visible);
    return {QRect(x, keepInside(top, size.height(), visible), size.width(), size.height()), edge};
}

std::optional<QRect> PanelPlacement::refit(const QRect &frame, qreal target, PanelEdge edge, std::optional<int> x,
                                           const std::optional<QRect> &visible)
{
    if (target <= 1)
        return std::nullopt;
    // Within half a pixel the height stays as it is.
    const bool resized = std::abs(target - frame.height()) > 0.5;
    const int height = resized ? int(std::round(target)) : frame.height();
    int top = edge == PanelEdge::top ? frame.y() : frame.y() + frame.height() - height;
    if (visible)
        top = keepInside(top, height, *visible);
    const QRect next(x.value_or(frame.x()), top, frame.width(), height);
    if (next == frame)
        return std::nullopt;
    return next;
}

} // namespace zephlow
