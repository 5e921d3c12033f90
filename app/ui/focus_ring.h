// The keyboard focus ring, for every control of the panel. It shows only
// when the focus came from the keyboard (Tab, Backtab, arrows, a shortcut, a
// key that closed a menu or a screen), never after a mouse click, and it is
// drawn outside the control with a gap, by one frame over the window: so it
// shows on a filled accent button as on a plain one, and a control needs no
// room around it for the ring.
#pragma once

#include "ui/palette.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class QWidget;

namespace zephlow {

// Where the ring goes around a control: a rounded rectangle in the control's
// coordinates; a radius of half the height or more makes a capsule.
struct FocusShape {
    QRectF rect;
    qreal radius = 6;

    bool operator==(const FocusShape &) const = default;
};

// A control whose ring is not its whole rectangle with the default radius.
class FocusShaped
{
public:
    virtual ~FocusShaped() = default;
    [[nodiscard]] virtual FocusShape focusShape() const = 0;
};

struct FocusRingStyle {
    qreal width = 2;
    qreal gap = 2; // between the control and the ring
    qreal opacity = 0.85;

    // The ring around shape (in the painter's coordinates).
    void paint(QPainter &p, const FocusShape &shape, Scheme scheme) const;
    // How far the ring reaches beyond the control.
    [[nodiscard]] qreal reach() const { return gap + width; }
};

// Where the focus was inside a part of the window that may be made afresh
// before the user comes back (a screen under a pushed one, a list a menu
// pick rebuilds): the widget, and its place among the part's Tab stops.
class FocusPlace
{
public:
    FocusPlace() = default;
    // The focus widget's place inside scope; empty when the focus is outside.
    [[nodiscard]] static FocusPlace of(QWidget *scope);
    [[nodiscard]] bool isEmpty() const { return m_index < 0 && !m_widget; }
    // Focuses the widget if it still shows, else the Tab stop at the same
    // place; whether it found one.
    bool restore(QWidget *scope, Qt::FocusReason reason = Qt::OtherFocusReason) const;

    // The Tab stops inside scope that show, in Tab order: as they are read
    // on screen, whatever order they were made in.
    [[nodiscard]] static QList<QWidget *> stops(QWidget *scope);
    // Widgets inside scope in the order the eye reads them: line by line from
    // the top, each line from its leading edge (the right one in a
    // right-to-left layout).
    [[nodiscard]] static QList<QWidget *> readingOrder(QList<QWidget *> widgets, QWidget *scope);

private:
    QPointer<QWidget> m_widget;
    qsizetype m_index = -1;
};

class FocusRing : public QObject
{
    Q_OBJECT

public:
    static FocusRing &instance();

    // Whether focus given for that reason now shows the ring: not when the
    // user's last input was the pointer, nor for a window becoming active.
    [[nodiscard]] static bool shows(Qt::FocusReason reason);
    // Whether widget has the focus with the ring showing.
    [[nodiscard]] static bool ringed(const QWidget *widget);
    // Whether widget has the focus the user gave it, by keys (ringed) or by
    // a click on it: the keys then act there. Focus the window handed out
    // on its own takes no Return or Space.
    [[nodiscard]] static bool engaged(const QWidget *widget);
    // Shows the ring on widget, which has the focus: a part of a control
    // reached by Tab, or focus given back as it was.
    static void ring(QWidget *widget);
    // Hands the keys to widget, which has the focus, as a click on it does:
    // a control made afresh in place of the one the user clicked.
    static void engage(QWidget *widget);
    // Puts the focus on control, where a route leads, for the user to go on
    // from: ringed when the user came by the keys, never when quiet (a
    // route the user did not take here, such as a notification's). Left
    // without a ring, it shows none until the user asks: the first Tab or
    // Backtab rings it where it is instead of moving on from a place the
    // user cannot see.
    static void arrive(QWidget *control, bool quiet = false);
    // The ring of focusable goes around target: a field's frame for its edit.
    static void setTarget(QWidget *focusable, QWidget *target);
    // The control that takes the focus when scope opens (a screen's field).
    static void setOpening(QWidget *scope, QWidget *control);
    [[nodiscard]] static QWidget *opening(const QWidget *scope);
    // The shape of widget's ring changed (a list's current row).
    static void reshape(const QWidget *widget);

    // Whether the user's last input was from the keyboard.
    [[nodiscard]] static bool fromKeyboard();

    // Runs menu under owner at pos with its current item highlighted (the
    // first enabled one without it), so Return picks at once; the focus goes
    // back to owner when the menu closes, if it still exists and nothing
    // else took the focus. The menu takes owner's scheme.
    static void exec(QMenu &menu, QWidget *owner, const QPoint &pos, QAction *current = nullptr);
    // The same for a menu shown without waiting for it.
    static void popup(QMenu *menu, QWidget *owner, const QPoint &pos, QAction *current = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Frame;
    enum class Input { none, keyboard, pointer };

    FocusRing();
    void follow(QWidget *focused, bool ringed);
    void place();
    // Rings the control a route left without a ring, for the first Tab.
    bool ringInPlace(QObject *watched, const QKeyEvent &key);
    [[nodiscard]] QWidget *target() const;

    Input m_input = Input::none;
    QPointer<QWidget> m_focused;
    bool m_ringed = false;
    // The focus came from a click on the focused widget.
    bool m_clicked = false;
    // Where a route left the focus without a ring, until the user moves on.
    QPointer<QWidget> m_arrived;
    // The widgets whose moves move the ring: the target and its ancestors.
    QList<QPointer<QWidget>> m_watched;
    QPointer<Frame> m_frame;
};

} // namespace zephlow
