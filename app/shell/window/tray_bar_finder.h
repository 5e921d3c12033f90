// Finds the bar a tray item stands in from a click on the item: on X11 the
// dock window under the click, with the edge it reserves; and the bars
// that reserve an edge, for a panel opened with no click to go by. And the way from
// the desktop's own pixels, in which trays report clicks, to Qt's
// device-independent ones on a scaled screen.
#pragma once

#include "shell/window/panel_placement.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <optional>

namespace zephlow {

class TrayBarFinder
{
public:
    // A screen as Qt shows it: its device-independent geometry and how many
    // of the desktop's pixels make one of those. The geometry's top left is
    // the same point in both, as Qt places scaled screens.
    struct Screen {
        QRect geometry;
        qreal ratio = 1;
    };

    // The dock window under point (the desktop's pixels), in
    // device-independent pixels; none away from X11, and where the click
    // landed on anything but a dock.
    [[nodiscard]] static std::optional<TrayBar> at(QPoint point);
    // Every dock window that reserves an edge of the screen, in
    // device-independent pixels: the bars a panel with no click on the tray
    // item to go by keeps off. None away from X11.
    [[nodiscard]] static QList<TrayBar> reserving();

    // The screens Qt knows, for the conversions below.
    [[nodiscard]] static QList<Screen> screens();

    // A point in the desktop's pixels, device-independent: on the screen
    // that holds it, else as it is.
    [[nodiscard]] static QPointF toLogical(QPoint point, const QList<Screen> &screens);
    // The other way, for a place Qt gave (the cursor, an XEmbed tray's icon).
    [[nodiscard]] static QPoint toNative(QPointF point, const QList<Screen> &screens);
    // A rectangle in the desktop's pixels, device-independent on the screen
    // that holds its centre, rounded outwards so that it still covers every
    // pixel it did.
    [[nodiscard]] static QRect toLogical(const QRect &rect, const QList<Screen> &screens);

    // The edge a dock reserves, from its _NET_WM_STRUT_PARTIAL or
    // _NET_WM_STRUT values (left, right, top, bottom first): the largest
    // strip; none when it reserves nothing.
    [[nodiscard]] static std::optional<BarSide> reservedSide(const QList<quint32> &strut);
};

} // namespace zephlow
