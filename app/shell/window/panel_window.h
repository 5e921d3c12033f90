// The panel: a frameless window of fixed width that opens at the tray item,
// beside the tray's bar, holds one content widget, follows that content's
// height as far as the screen has room and closes when the user turns to
// another window or presses Escape. On a desktop without a
// tray it is an ordinary window instead, which its close button hides and
// Escape minimizes.
#pragma once

#include "shell/window/panel_sizer.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

namespace zephlow {

class PanelWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;

    // content: the panel's one widget; the window takes it over and follows
    // its size hint (its height for the panel's width when it has one).
    explicit PanelWindow(QWidget *content);

    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] PanelSizer &sizer() { return *m_sizer; }

    // For content that reports its own height: the window follows that
    // signal from now on instead of the content's size hint.
    template <typename Source, typename Owner>
    void followHeight(const Source *source, void (Owner::*heightChanged)(int))
    {
        m_measures = false;
        connect(source, heightChanged, m_sizer, &PanelSizer::setHeight);
    }

    // A click on the tray item: closes the panel when it is open, else opens
    // it at the activation point (in the desktop's pixels, as trays report
    // it), else under the tray item's geometry, else at the cursor, beside
    // the bar found there. An empty geometry counts as none. A click that
    // comes just after the panel closed on losing the focus leaves it
    // closed: that click is what took the focus.
    void toggleAt(std::optional<QPoint> activationPoint, std::optional<QRect> trayGeometry);
    // Opens the panel, or raises it when it is open; never closes it. With
    // neither place given it opens where the tray item was last clicked,
    // else as a click at the cursor would when the cursor rests on a bar,
    // else at the cursor, which it may cover (no click on the item is there)
    // but off every bar that reserves an edge.
    void showAt(std::optional<QPoint> activationPoint, std::optional<QRect> trayGeometry);

    // Where the tray item was last clicked; none before the first click.
    [[nodiscard]] std::optional<QRectF> trayPlace() const
    {
        return m_trayPlace ? std::optional(m_trayPlace->anchor) : std::nullopt;
    }

    // An ordinary decorated window with a taskbar entry, for a desktop with
    // no tray: it opens in the middle of the screen and stays open when the
    // user turns to another window; Escape minimizes it. Switching hides the
    // window.
    void setWindowed(bool windowed);
    [[nodiscard]] bool windowed() const { return m_windowed; }

Q_SIGNALS:
    // The panel is about to open: the content's last chance to be made
    // before the window takes its height.
    void aboutToOpen();
    // The panel came into view.
    void shown();
    // The panel window itself gained or lost the keyboard focus; the app's
    // other windows, dialogs and menus never emit these.
    void becameKey();
    void resignedKey();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] qreal measure() const;
    // A window, dialog or menu opened from the panel has the focus.
    [[nodiscard]] bool ownsFocus() const;
    // The tray item's place and the bars the panel keeps off: the one the
    // item stands in, else every bar that reserves an edge.
    struct Place {
        QRectF anchor;
        QList<TrayBar> bars;
        // The anchor is the tray item: kept clear.
        bool clicked = true;
    };
    [[nodiscard]] static std::optional<Place> placeOf(std::optional<QPoint> activationPoint,
                                                      std::optional<QRect> trayGeometry);
    // clicked: the cursor is where the user just clicked the item. Else it
    // counts as the item only when it rests on a bar.
    [[nodiscard]] static Place cursorPlace(bool clicked);
    void open(const Place &place);
    void openWindow();
    [[nodiscard]] int openingHeight();
    void lostFocus();

    QWidget *m_content;
    PanelSizer *m_sizer;
    bool m_measures = true;
    bool m_windowed = false;
    // The window has been placed once; later it opens where it was left.
    bool m_windowPlaced = false;
    std::optional<Place> m_trayPlace;
    // Set when losing the focus closed the panel; see toggleAt().
    QElapsedTimer m_closedByFocus;
};

} // namespace zephlow
