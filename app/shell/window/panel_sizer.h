// Keeps the panel window fitted to its content: as tall as the content
// wants up to the room the screen has, one edge held still, and centred
// under the tray item it was opened from, kept inside the screen and off
// the tray's bar.
#pragma once

#include "shell/window/panel_placement.h"

#include <QObject>
#include <QMargins>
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
    // The bar the tray item stands in, when it was found.
    [[nodiscard]] const std::optional<TrayBar> &bar() const { return m_bar; }

    // keepClear: the anchor is a click on the tray item, which the window
    // never covers.
    void setAnchor(const QRectF &anchor, PanelEdge edge, const std::optional<TrayBar> &bar = std::nullopt,
                   bool keepClear = true);
    // Back to no anchor: the window keeps its top edge and its x.
    void clearAnchor();

    // Refits the window at once and again a moment later, once a change of
    // height has settled.
    void fit();
    // Fits the shown window now; a hidden one is placed when it is shown.
    void apply();

    // Where the window may be, for a window whose frame adds margins around
    // it: the screen's available area at that point, less the bar's
    // strip and the frame.
    [[nodiscard]] static QRect room(QPointF at, const std::optional<TrayBar> &bar, QMargins frame = {});

public Q_SLOTS:
    // The content's new height; sources report it as int or as real.
    void setHeight(qreal height);

private:
    QPointer<QWidget> m_window;
    qreal m_target = 0;
    std::optional<QRectF> m_anchor;
    PanelEdge m_edge = PanelEdge::top;
    std::optional<TrayBar> m_bar;
    bool m_keepClear = true;
};

} // namespace zephlow
