/*
 * Drives an X display from outside the program under test, over one Xlib connection that the
 * object opens and closes. Windows are found by walking the tree from the root and matching the
 * process id in _NET_WM_PID; their ids then go to the geometry, title and focus calls. Keys and
 * clicks are queued as XTest events and pushed out with XSync. Check connected() first, since the
 * other methods hand the connection to Xlib as it is.
 */
#include "x_input.h"

#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zephlow::test {

namespace {

// Windows come and go while they are looked at: an error about one that is
// gone is no reason to end the process, as Xlib's own handler would.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// The first item of a window's property, or none.
std::optional<unsigned long> cardinal(Display *display, Window window, const char *name)
{
    const Atom property = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    // Xlib hands back format 32 items as unsigned long, even where that is 64 bits wide, hence the
    // cast. A property of another type comes back with a count of 0 and so reads as none.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

XInput::XInput(const QByteArray &display)
    : m_display(XOpenDisplay(display.isEmpty() ? nullptr : display.constData()))
{
    // The handler holds for the whole process, not just this connection. With it in place, a call
    // on a vanished window merely returns failure, which the methods below test for.
    XSetErrorHandler(&ignoreError);
}

XInput::~XInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

QSize XInput::screenSize() const
{
    return {DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display))};
}

QList<quint64> XInput::windows(qint64 pid) const
{
    QList<quint64> found;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // A window without the property gives an empty optional, which equals no pid.
        if (cardinal(m_display, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid))
            found << children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// The position is relative to the parent, so it is a screen position only for direct children of
// the root; placed() translates for deeper ones.
std::optional<QRect> XInput::geometry(quint64 window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
}

// Walks the tree level by level, with pending as the queue.
QList<QPair<quint64, QRect>> XInput::placed(qint64 pid) const
{
    QList<QPair<quint64, QRect>> found;
    QList<Window> pending{DefaultRootWindow(m_display)};
    while (!pending.isEmpty()) {
        const Window window = pending.takeFirst();
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Nothing below an unmapped window can be viewable, so its whole branch is dropped.
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            // Queued before the pid is compared, because a frame owned by another process may hold
            // the window sought.
            pending << children[i];
            if (cardinal(m_display, children[i], "_NET_WM_PID") != static_cast<unsigned long>(pid))
                continue;
            int x = 0;
            int y = 0;
            Window child = 0;
            if (XTranslateCoordinates(m_display, children[i], root, 0, 0, &x, &y, &child))
                found << qMakePair(quint64(children[i]), QRect(x, y, attributes.width, attributes.height));
        }
        if (children)
            XFree(children);
    }
    return found;
}

bool XInput::titled(quint64 window) const
{
    const Atom property = XInternAtom(m_display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so up to 256 bytes are fetched; only their presence matters.
    const bool named = XGetWindowProperty(m_display, window, property, 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &after, &data)
            == Success
        && data && count > 0;
    if (data)
        XFree(data);
    return named;
}

// X may also answer 0 (None) or 1 (PointerRoot), which are not windows.
quint64 XInput::focus() const
{
    Window window = 0;
    int revert = 0;
    XGetInputFocus(m_display, &window, &revert);
    return window;
}

void XInput::setFocus(quint64 window)
{
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

// "ctrl+shift+Tab" holds Control_L, then Shift_L, taps Tab and releases Shift_L first. All names
// are resolved before the first event, so a false return has sent nothing and leaves no key down.
bool XInput::press(const QString &keys)
{
    QList<KeyCode> held;
    const QStringList parts = keys.split(u'+');
    for (const QString &part : parts.mid(0, parts.size() - 1)) {
        const char *modifier = part == u"ctrl" ? "Control_L" : part == u"shift" ? "Shift_L" : nullptr;
        if (!modifier)
            return false;
        held << XKeysymToKeycode(m_display, XStringToKeysym(modifier));
    }
    const KeySym symbol = XStringToKeysym(parts.last().toLatin1().constData());
    const KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
    // Keycode 0 means that no key on the current keyboard map yields the symbol.
    if (!key || held.contains(0))
        return false;
    for (const KeyCode code : held)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

void XInput::click(QPoint at, int button, int times)
{
    // Screen -1 is the one the pointer is on. The last argument of XTest calls is a delay, and
    // CurrentTime is 0, so there is none.
    XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    }
    XSync(m_display, False);
}

QImage XInput::grab(const QRect &area) const
{
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy;
    // This QImage only borrows the XImage's pixels, so the deep copy must come before
    // XDestroyImage. Other pixel sizes give a null image.
    if (image->bits_per_pixel == 32)
        copy = QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
                      image->bytes_per_line, QImage::Format_RGB32)
                   .copy();
    XDestroyImage(image);
    return copy;
}

void XInput::setResources(const QByteArray &resources)
{
    // Replaces the whole property, so resources set earlier are lost unless they are passed again.
    XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "RESOURCE_MANAGER", False),
                    XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char *>(resources.constData()),
                    int(resources.size()));
    XSync(m_display, False);
}

} // namespace zephlow::test
