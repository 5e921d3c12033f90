#include "shell/window/panel_sizer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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

void PanelSizer::setAnchor(const QRectF &anchor, PanelEdge edge)
{
    m_anchor = anchor;
    m_edge = edge;
}

void PanelSizer::clearAnchor()
{
    m_anchor.reset();
    m_edge = PanelEdge::top;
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
    // The screen of the tray item, not the window's: the window manager may
    // show the window elsewhere for a moment while it maps it.
    const QScreen *screen = m_anchor ? QGuiApplication::screenAt(m_anchor->center().toPoint()) : nullptr;
    if (!screen)
        screen = m_window->screen();
    std::optional<QRect> visible;
    if (screen)
        visible = screen->availableGeometry();
    if (const auto next = PanelPlacement::refit(m_window->geometry(), m_target, m_edge, m_anchor, visible))
        m_window->setGeometry(*next);
}

} // namespace zephlow
