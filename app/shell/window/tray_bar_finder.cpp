#include "shell/window/tray_bar_finder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zephlow {

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

// A window property of 32-bit values; empty when it is not there.
QList<quint32> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                         uint32_t count)
{
    if (property == XCB_ATOM_NONE)
        return {};
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get()) / 4;
    return QList<quint32>(values, values + length);
}

struct Atoms {
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t strutPartial = XCB_ATOM_NONE;
    xcb_atom_t strut = XCB_ATOM_NONE;
};

// The window that says what kind it is: the top-level window itself, or,
// under a window manager's frame, the client inside it. Null when none
// does.
xcb_window_t typedWindow(xcb_connection_t *c, xcb_window_t window, const Atoms &atoms, int depth)
{
    if (!cardinals(c, window, atoms.windowType, XCB_ATOM_ATOM, 16).isEmpty())
        return window;
    if (depth == 0)
        return XCB_WINDOW_NONE;
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (const xcb_window_t typed = typedWindow(c, children[i], atoms, depth - 1))
            return typed;
    return XCB_WINDOW_NONE;
}

struct Dock {
    QRect rect;
    std::optional<BarSide> reserved;
};

// The atoms some client has made; none for one no one has, and then no
// window carries it either.
Atoms atomsOf(xcb_connection_t *c)
{
    // Asked at once: one round trip for the four.
    const char *const names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT_PARTIAL",
                                 "_NET_WM_STRUT"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_intern_atom(c, 1, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t found[4];
    for (int i = 0; i < 4; ++i) {
        const auto reply = own(xcb_intern_atom_reply(c, cookies[i], nullptr));
        found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return Atoms{found[0], found[1], found[2], found[3]};
}

// A top-level window the X server shows, in the desktop's pixels.
struct Shown {
    xcb_window_t window;
    QRect rect;
    bool overrideRedirect;
};

// The root's shown children, from the bottom of the stack to its top.
std::vector<Shown> shownWindows(xcb_connection_t *c, xcb_window_t root)
{
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All asked at once: one round trip for the whole stack.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(size_t(std::max(count, 0)));
    std::vector<xcb_get_geometry_cookie_t> geometries(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometries[size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    std::vector<Shown> shown;
    for (int i = 0; i < count; ++i) {
        const auto attribute = own(xcb_get_window_attributes_reply(c, attributes[size_t(i)], nullptr));
        const auto geometry = own(xcb_get_geometry_reply(c, geometries[size_t(i)], nullptr));
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const int border = 2 * geometry->border_width;
        shown.push_back({children[i], QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border),
                         bool(attribute->override_redirect)});
    }
    return shown;
}

// The window that says it is a dock, in a shown top-level window, or under
// a window manager's frame; null when it is no dock.
xcb_window_t dockWindow(xcb_connection_t *c, const Shown &shown, const Atoms &atoms)
{
    const xcb_window_t typed = typedWindow(c, shown.window, atoms, 2);
    if (!typed || !cardinals(c, typed, atoms.windowType, XCB_ATOM_ATOM, 16).contains(atoms.dock))
        return XCB_WINDOW_NONE;
    return typed;
}

// The edge a dock window reserves, if any.
std::optional<BarSide> reservedBy(xcb_connection_t *c, xcb_window_t dock, const Atoms &atoms)
{
    QList<quint32> strut = cardinals(c, dock, atoms.strutPartial, XCB_ATOM_CARDINAL, 12);
    if (strut.size() < 4)
        strut = cardinals(c, dock, atoms.strut, XCB_ATOM_CARDINAL, 4);
    return TrayBarFinder::reservedSide(strut);
}

// The dock window the click at point landed in, in the desktop's pixels.
std::optional<Dock> dockAt(xcb_connection_t *c, xcb_window_t root, QPoint point)
{
    const Atoms atoms = atomsOf(c);
    if (atoms.windowType == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return std::nullopt;
    const std::vector<Shown> shown = shownWindows(c, root);
    // From the top of the stack down: the first window under the click is
    // what was clicked, but for a tooltip or menu that a bar shows over
    // itself.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!it->rect.contains(point))
            continue;
        if (const xcb_window_t dock = dockWindow(c, *it, atoms))
            return Dock{it->rect, reservedBy(c, dock, atoms)};
        if (!it->overrideRedirect)
            return std::nullopt;
    }
    return std::nullopt;
}

// Every shown dock window that reserves an edge of the screen.
QList<Dock> reservingDocks(xcb_connection_t *c, xcb_window_t root)
{
    const Atoms atoms = atomsOf(c);
    if (atoms.windowType == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return {};
    QList<Dock> docks;
    for (const Shown &shown : shownWindows(c, root)) {
        if (shown.overrideRedirect)
            continue;
        if (const xcb_window_t dock = dockWindow(c, shown, atoms))
            if (const std::optional<BarSide> side = reservedBy(c, dock, atoms))
                docks.append(Dock{shown.rect, side});
    }
    return docks;
}

// The X connection and the root of its first screen, where Qt shows its
// windows; none away from X11.
std::optional<std::pair<xcb_connection_t *, xcb_window_t>> x11Root()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!roots.rem)
        return std::nullopt;
    return std::pair(c, roots.data->root);
}

// The screen the desktop's pixel point is on; null when none is.
const TrayBarFinder::Screen *nativeScreenOf(QPoint point, const QList<TrayBarFinder::Screen> &screens)
{
    for (const TrayBarFinder::Screen &screen : screens) {
        const QRect native(screen.geometry.topLeft(),
                           QSize(int(std::round(screen.geometry.width() * screen.ratio)),
                                 int(std::round(screen.geometry.height() * screen.ratio))));
        if (native.contains(point))
            return &screen;
    }
    return nullptr;
}

} // namespace

std::optional<TrayBar> TrayBarFinder::at(QPoint point)
{
    const auto x11 = x11Root();
    if (!x11)
        return std::nullopt;
    const std::optional<Dock> dock = dockAt(x11->first, x11->second, point);
    if (!dock)
        return std::nullopt;
    const QList<Screen> all = screens();
    const QRect rect = toLogical(dock->rect, all);
    if (dock->reserved)
        return TrayBar{rect, *dock->reserved};
    const QScreen *screen = QGuiApplication::screenAt(rect.center());
    return TrayBar{rect, TrayBar::sideOf(rect, screen ? screen->geometry() : rect)};
}

QList<TrayBar> TrayBarFinder::reserving()
{
    const auto x11 = x11Root();
    if (!x11)
        return {};
    const QList<Screen> all = screens();
    QList<TrayBar> bars;
    for (const Dock &dock : reservingDocks(x11->first, x11->second))
        bars.append(TrayBar{toLogical(dock.rect, all), *dock.reserved});
    return bars;
}

QList<TrayBarFinder::Screen> TrayBarFinder::screens()
{
    QList<Screen> all;
    for (const QScreen *screen : QGuiApplication::screens())
        all.append({screen->geometry(), screen->devicePixelRatio()});
    return all;
}

QPointF TrayBarFinder::toLogical(QPoint point, const QList<Screen> &screens)
{
    const Screen *screen = nativeScreenOf(point, screens);
    if (!screen)
        return point;
    const QPointF origin = screen->geometry.topLeft();
    return origin + (QPointF(point) - origin) / screen->ratio;
}

QPoint TrayBarFinder::toNative(QPointF point, const QList<Screen> &screens)
{
    for (const Screen &screen : screens) {
        if (!QRectF(screen.geometry).contains(point))
            continue;
        const QPointF origin = screen.geometry.topLeft();
        return (origin + (point - origin) * screen.ratio).toPoint();
    }
    return point.toPoint();
}

QRect TrayBarFinder::toLogical(const QRect &rect, const QList<Screen> &screens)
{
    const Screen *screen = nativeScreenOf(rect.center(), screens);
    if (!screen)
        return rect;
    const QPointF origin = screen->geometry.topLeft();
    const auto scaled = [&](qreal at, qreal from) { return from + (at - from) / screen->ratio; };
    const int left = int(std::floor(scaled(rect.left(), origin.x())));
    const int top = int(std::floor(scaled(rect.top(), origin.y())));
    const int right = int(std::ceil(scaled(rect.right() + 1, origin.x())));
    const int bottom = int(std::ceil(scaled(rect.bottom() + 1, origin.y())));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::optional<BarSide> TrayBarFinder::reservedSide(const QList<quint32> &strut)
{
    if (strut.size() < 4)
        return std::nullopt;
    static constexpr BarSide kSides[] = {BarSide::left, BarSide::right, BarSide::top, BarSide::bottom};
    int widest = 0;
    for (int i = 1; i < 4; ++i)
        if (strut[i] > strut[widest])
            widest = i;
    if (strut[widest] == 0)
        return std::nullopt;
    return kSides[widest];
}

} // namespace zephlow
