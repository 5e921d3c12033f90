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

// The part of visible on the panel's side of the tray item: a window too
// tall for the screen stops short of the item instead of moving over it.
QRect beside(const QRectF &anchor, PanelEdge edge, const QRect &visible)
{
    QRect room = visible;
    if (edge == PanelEdge::top)
        room.setTop(std::max(room.top(), int(std::round(anchor.bottom()))));
    else
        room.setBottom(std::min(room.bottom(), int(std::round(anchor.top())) - 1));
    return room.isValid() ? room : visible;
}

} // namespace

BarSide TrayBar::sideOf(const QRect &bar, const QRect &screen)
{
    const QPointF middle = QRectF(screen).center();
    const QPointF at = QRectF(bar).center();
    if (bar.width() >= bar.height())
        return at.y() < middle.y() ? BarSide::top : BarSide::bottom;
    return at.x() < middle.x() ? BarSide::left : BarSide::right;
}

int PanelPlacement::centeredX(int width, qreal anchorMidX, const std::optional<QRect> &visible)
{
    qreal x = anchorMidX - width / 2.0;
    if (visible) {
        x = std::max(x, qreal(visible->x() + kMargin));
        x = std::min(x, qreal(visible->x() + visible->width() - kMargin - width));
    }
    return int(std::round(x));
}

QRect PanelPlacement::freeArea(const QRect &visible, const QList<TrayBar> &bars)
{
    QRect free = visible;
    for (const TrayBar &bar : bars) {
        // One outside the area changes nothing: another screen's bar, or
        // one the work area leaves out already.
        if (!bar.rect.intersects(free))
            continue;
        QRect less = free;
        switch (bar.side) {
        case BarSide::top:
            less.setTop(std::max(less.top(), bar.rect.bottom() + 1));
            break;
        case BarSide::bottom:
            less.setBottom(std::min(less.bottom(), bar.rect.top() - 1));
            break;
        case BarSide::left:
            less.setLeft(std::max(less.left(), bar.rect.right() + 1));
            break;
        case BarSide::right:
            less.setRight(std::min(less.right(), bar.rect.left() - 1));
            break;
        }
        // A bar over the whole area leaves it as it was: there is nowhere
        // else.
        if (less.isValid())
            free = less;
    }
    return free;
}

QRectF PanelPlacement::clickAnchor(QPointF point, bool barKnown)
{
    if (barKnown)
        return {point, QSizeF(0, 0)};
    return {point - QPointF(kMargin, kMargin), QSizeF(2 * kMargin, 2 * kMargin)};
}

PanelPlacement PanelPlacement::place(QSize size, const QRectF &anchor, const QRect &visible, bool keepClear)
{
    const qreal middle = visible.y() + visible.height() / 2.0;
    const PanelEdge edge = anchor.center().y() < middle ? PanelEdge::top : PanelEdge::bottom;
    const QRect room = keepClear ? beside(anchor, edge, visible) : visible;
    size.setHeight(std::min(size.height(), room.height()));
    const int top = topAt(anchor, edge, size.height());
    const int x = centeredX(size.width(), anchor.center().x(), visible);
    return {QRect(x, keepInside(top, size.height(), room), size.width(), size.height()), edge};
}

std::optional<QRect> PanelPlacement::refit(const QRect &frame, qreal target, PanelEdge edge,
                                           const std::optional<QRectF> &anchor, const std::optional<QRect> &visible,
                                           bool keepClear)
{
    if (target <= 1)
        return std::nullopt;
    std::optional<QRect> room = visible;
    if (visible && anchor && keepClear)
        room = beside(*anchor, edge, *visible);
    // Within half a pixel the height stays as it is.
    const bool resized = std::abs(target - frame.height()) > 0.5;
    int height = resized ? int(std::round(target)) : frame.height();
    // Taller content scrolls inside a window that fits.
    if (room)
        height = std::min(height, room->height());
    int x = frame.x();
    int top = edge == PanelEdge::top ? frame.y() : frame.y() + frame.height() - height;
    if (anchor) {
        x = centeredX(frame.width(), anchor->center().x(), visible);
        top = topAt(*anchor, edge, height);
    }
    if (room)
        top = keepInside(top, height, *room);
    const QRect next(x, top, frame.width(), height);
    if (next == frame)
        return std::nullopt;
    return next;
}

} // namespace zephlow
