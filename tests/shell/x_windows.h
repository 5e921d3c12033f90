// Windows of another X client on the test's display, as a desktop's bars,
// tooltips and programs are: each of a kind (_NET_WM_WINDOW_TYPE), with an
// optional reserved strip, mapped at a place and gone with the object.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace zephlow::test {

class XWindows {
public:
    XWindows()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~XWindows() { xcb_disconnect(m_c); }
    XWindows(const XWindows &) = delete;
    XWindows &operator=(const XWindows &) = delete;

    [[nodiscard]] bool connected() const { return !xcb_connection_has_error(m_c); }

    struct Kind {
        // The window type's atom name; none sets no type at all.
        std::optional<QByteArray> type;
        // _NET_WM_STRUT_PARTIAL's twelve values, when it reserves a strip.
        QList<quint32> strutPartial;
        // A tooltip or menu: no window manager handles it.
        bool overrideRedirect = false;
        // Inside this window (a window manager's frame), at rect's place in
        // it; on the root when none.
        xcb_window_t parent = XCB_WINDOW_NONE;
    };

    // A new window on top of the others, mapped once the server has it.
    xcb_window_t show(const QRect &rect, const Kind &kind)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        const uint32_t values[] = {screen->black_pixel, kind.overrideRedirect ? 1u : 0u};
        const xcb_window_t parent = kind.parent != XCB_WINDOW_NONE ? kind.parent : screen->root;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, parent, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (kind.type) {
            const xcb_atom_t type = atom(*kind.type);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                                1, &type);
        }
        if (!kind.strutPartial.isEmpty())
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                                32, uint32_t(kind.strutPartial.size()), kind.strutPartial.constData());
        xcb_map_window(m_c, window);
        sync();
        m_windows << window;
        return window;
    }

    void close(xcb_window_t window)
    {
        xcb_destroy_window(m_c, window);
        sync();
        m_windows.removeAll(window);
    }

    void closeAll()
    {
        for (const xcb_window_t window : std::as_const(m_windows))
            xcb_destroy_window(m_c, window);
        m_windows.clear();
        sync();
    }

private:
    xcb_atom_t atom(const QByteArray &name)
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // After a round trip the server has done all that was asked before.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
    QList<xcb_window_t> m_windows;
};

} // namespace zephlow::test
