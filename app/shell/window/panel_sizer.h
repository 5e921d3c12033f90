// Keeps the panel window fitted to its content: as tall as the content
// wants up to the room the screen has, one edge held still, and centred
// under the tray item it was opened from, kept inside the screen and off
// the tray's bar.
#pragma once

#include "shell/window/panel_placement.h"

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace zephlow {

class PanelSizer : public QObject
{
    Q_OBJECT

public:
    // window: the top-level window to fit; it owns the sizer.
    explicit PanelSizer(QWidget *window);

    // The content height the window follows; 0 until measured.
    [[nodiscard]] qreal target() const { return m_target; }
    // The tray item's rectangle the window is centred under, and the edge
    // that stays put; none until the window has been placed.
    [[nodiscard]] std::optional<QRectF> anchor() const { return m_anchor; }
    [[nodiscard]] PanelEdge edge() const { return m_edge; }
    // The bars the window keeps off: the one the tray item stands in, when
    // it was found.
    [[nodiscard]] const QList<TrayBar> &bars() const { return m_bars; }

    // keepClear: the anchor is a click on the tray item, which the window
    // never covers.
    void setAnchor(const QRectF &anchor, PanelEdge edge, const QList<TrayBar> &bars = {}, bool keepClear = true);
    // Back to no anchor: the window keeps its top edge and its x.
    void clearAnchor();

    // Refits the window at once and again a moment later, once a change of
    // height has settled.
    void fit();
    // Fits the shown window now; a hidden one is placed when it is shown.
    // An anchored window is put back at its anchor, whatever frame the
    // window manager reports while it maps it; one with no room known is
    // left where it is.
    void apply();

    // Puts a window with no frame at frame, held by its outer edge (the
    // same as its inner one): a window manager keeps it there. Held by its
    // inner edge at the screen's top, fluxbox takes it for a window whose
    // frame reaches past the screen and shows it first at a place of its
    // own.
    static void place(QWidget &window, const QRect &frame);

    // Where the window may be, for a window whose frame adds margins around
    // it: the screen's available area at that point (its whole area while
    // the work area reads empty), less the bars' strips and the frame;
    // empty only with no screen at all.
    [[nodiscard]] static QRect room(QPointF at, const QList<TrayBar> &bars, QMargins frame = {});
    // What the window manager's frame adds around a window; none for the
    // frameless panel, and none while a frame read in the middle of its
    // mapping adds less than nothing.
    [[nodiscard]] static QMargins frameOf(const QWidget &window);

public Q_SLOTS:
    // The content's new height; sources report it as int or as real.
    void setHeight(qreal height);

private:
    QPointer<QWidget> m_window;
    qreal m_target = 0;
    std::optional<QRectF> m_anchor;
    PanelEdge m_edge = PanelEdge::top;
    QList<TrayBar> m_bars;
    bool m_keepClear = true;
};

} // namespace zephlow
