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

// An atom that some client has made; none when no one has, and then no
// window carries it either.
xcb_atom_t existingAtom(xcb_connection_t *c, const char *name)
{
    const auto reply = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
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

// The dock window the click at point landed in, in the desktop's pixels.
std::optional<Dock> dockAt(xcb_connection_t *c, xcb_window_t root, QPoint point)
{
    Atoms atoms;
    atoms.windowType = existingAtom(c, "_NET_WM_WINDOW_TYPE");
    atoms.dock = existingAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    if (atoms.windowType == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return std::nullopt;
    atoms.strutPartial = existingAtom(c, "_NET_WM_STRUT_PARTIAL");
    atoms.strut = existingAtom(c, "_NET_WM_STRUT");

    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All asked at once: one round trip for the whole stack.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(size_t(std::max(count, 0)));
    std::vector<xcb_get_geometry_cookie_t> geometries(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometries[size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    struct Shown {
        xcb_window_t window;
        QRect rect;
        bool overrideRedirect;
    };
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
    // From the top of the stack down: the first window under the click is
    // what was clicked, but for a tooltip or menu that a bar shows over
    // itself.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!it->rect.contains(point))
            continue;
        const xcb_window_t typed = typedWindow(c, it->window, atoms, 2);
        const QList<quint32> types = typed ? cardinals(c, typed, atoms.windowType, XCB_ATOM_ATOM, 16)
                                           : QList<quint32>();
        if (types.contains(atoms.dock)) {
            QList<quint32> strut = cardinals(c, typed, atoms.strutPartial, XCB_ATOM_CARDINAL, 12);
            if (strut.size() < 4)
                strut = cardinals(c, typed, atoms.strut, XCB_ATOM_CARDINAL, 4);
            return Dock{it->rect, TrayBarFinder::reservedSide(strut)};
        }
        if (!it->overrideRedirect)
            return std::nullopt;
    }
    return std::nullopt;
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
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    // The root of the display's first screen: Qt shows its windows there.
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!roots.rem)
        return std::nullopt;
    const std::optional<Dock> dock = dockAt(c, roots.data->root, point);
    if (!dock)
        return std::nullopt;
    const QList<Screen> all = screens();
    const QRect rect = toLogical(dock->rect, all);
    if (dock->reserved)
        return TrayBar{rect, *dock->reserved};
    const QScreen *screen = QGuiApplication::screenAt(rect.center());
    return TrayBar{rect, TrayBar::sideOf(rect, screen ? screen->geometry() : rect)};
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
