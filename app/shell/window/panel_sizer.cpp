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

void PanelSizer::setAnchor(const QRectF &anchor, PanelEdge edge, const std::optional<TrayBar> &bar, bool keepClear)
{
    m_anchor = anchor;
    m_edge = edge;
    m_bar = bar;
    m_keepClear = keepClear;
}

void PanelSizer::clearAnchor()
{
    m_anchor.reset();
    m_edge = PanelEdge::top;
    m_bar.reset();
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
    // The screen of the tray item, not the window's: the window manager may
    // show the window elsewhere for a moment while it maps it.
    const QRect frame = m_window->geometry();
    const QRect outer = m_window->frameGeometry();
    const QMargins margins(frame.left() - outer.left(), frame.top() - outer.top(), outer.right() - frame.right(),
                           outer.bottom() - frame.bottom());
    std::optional<QRect> visible;
    if (const QRect r = room(m_anchor ? m_anchor->center() : QRectF(frame).center(), m_bar, margins); r.isValid())
        visible = r;
    if (const auto next = PanelPlacement::refit(frame, m_target, m_edge, m_anchor, visible, m_keepClear))
        m_window->setGeometry(*next);
}

QRect PanelSizer::room(QPointF at, const std::optional<TrayBar> &bar, QMargins frame)
{
    const QScreen *screen = QGuiApplication::screenAt(at.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return PanelPlacement::freeArea(screen->availableGeometry(), bar).marginsRemoved(frame);
}

} // namespace zephlow
