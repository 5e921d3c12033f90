#include "shell/window/panel_sizer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zephlow {

namespace {

// The second refit, after a change of height has had time to lay out.
constexpr int kSettleMs = 100;

} // namespace

PanelSizer::PanelSizer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

void PanelSizer::setAnchor(const QRectF &anchor, PanelEdge edge, const QList<TrayBar> &bars, bool keepClear)
{
    m_anchor = anchor;
    m_edge = edge;
    m_bars = bars;
    m_keepClear = keepClear;
}

void PanelSizer::clearAnchor()
{
    m_anchor.reset();
    m_edge = PanelEdge::top;
    m_bars.clear();
    m_keepClear = true;
}

void PanelSizer::setHeight(qreal height)
{
    m_target = height;
    fit();
}

void PanelSizer::fit()
{
    // The sizer is the timers' context: a pending refit dies with it.
    QTimer::singleShot(0, this, &PanelSizer::apply);
    QTimer::singleShot(kSettleMs, this, &PanelSizer::apply);
}

void PanelSizer::apply()
{
    if (!m_window || !m_window->isVisible())
        return;
    const QRect frame = m_window->geometry();
    // The screen of the tray item, not the window's: the window manager may
    // show the window elsewhere for a moment while it maps it. And no
    // frame's margins for the frameless window at the tray: read while it
    // is mapped they may be anything.
    const QRect visible = m_anchor ? room(m_anchor->center(), m_bars)
                                   : room(QRectF(frame).center(), m_bars, frameOf(*m_window));
    if (!visible.isValid())
        return;
    const auto next = PanelPlacement::refit(frame, m_target, m_edge, m_anchor, visible, m_keepClear);
    if (!next)
        return;
    if (m_anchor)
        place(*m_window, *next);
    else
        m_window->setGeometry(*next);
}

void PanelSizer::place(QWidget &window, const QRect &frame)
{
    window.resize(frame.size());
    window.move(frame.topLeft());
    if (QWindow *handle = window.windowHandle())
        handle->setFramePosition(frame.topLeft());
}

QMargins PanelSizer::frameOf(const QWidget &window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return {};
    return frame;
}

QRect PanelSizer::room(QPointF at, const QList<TrayBar> &bars, QMargins frame)
{
    const QScreen *screen = QGuiApplication::screenAt(at.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A work area on its way from one window manager to the next may read
    // empty for a moment.
    QRect visible = screen->availableGeometry();
    if (!visible.isValid())
        visible = screen->geometry();
    const QRect free = PanelPlacement::freeArea(visible, bars);
    // A frame as large as the screen (a window manager's frame read before
    // it fits the window) leaves the area as it is.
    const QRect inside = free.marginsRemoved(frame);
    return inside.isValid() ? inside : free;
}

} // namespace zephlow
