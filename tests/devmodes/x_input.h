// Keys and clicks as a user's, through the X server's test extension, and
// what a user sees of a program's windows. Window ids are X's; a window that
// went away meanwhile reads as nothing and takes no input.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

struct _XDisplay;

namespace zephlow::test {

class XInput {
public:
    // On that display, $DISPLAY when none is given.
    explicit XInput(const QByteArray &display = {});
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    // The size of the display's first screen.
    [[nodiscard]] QSize screenSize() const;

    // The process's mapped top-level windows, bottom to top.
    [[nodiscard]] QList<quint64> windows(qint64 pid) const;
    [[nodiscard]] std::optional<QRect> geometry(quint64 window) const;
    // The process's mapped windows at any depth, as a window manager's
    // frames hold them, each with its place on the screen.
    [[nodiscard]] QList<QPair<quint64, QRect>> placed(qint64 pid) const;
    // Whether the window has a title: menus and tooltips have none.
    [[nodiscard]] bool titled(quint64 window) const;
    [[nodiscard]] quint64 focus() const;
    void setFocus(quint64 window);

    // A key by its X name ("Tab", "Up", "space", "a"), after "shift+" or
    // "ctrl+" when held with it. False for a name X does not know.
    bool press(const QString &keys);
    // Moves the pointer there and presses and lets go of the button
    // (1 the left one; 4 and 5 turn the wheel) that many times.
    void click(QPoint at, int button = 1, int times = 1);

    // What the screen shows there; a null image when X does not say.
    [[nodiscard]] QImage grab(const QRect &area) const;
    // Sets the root window's X resources, as xrdb does ("Xft.dpi: 120\n").
    void setResources(const QByteArray &resources);

private:
    _XDisplay *m_display = nullptr;
};

} // namespace zephlow::test
