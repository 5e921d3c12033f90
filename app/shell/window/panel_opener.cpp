/*
 * Asks a callback for the tray item's place and has the panel window show itself there.
 */
#include "shell/window/panel_opener.h"

#include "shell/window/panel_window.h"

namespace zephlow {

PanelOpener::PanelOpener(PanelWindow &panel)
    : m_panel(&panel)
{
}

void PanelOpener::setTrayPlace(const QObject *owner, std::function<std::optional<QRect>()> where)
{
    m_owner = owner;
    m_where = std::move(where);
}

void PanelOpener::open()
{
    // The pointer turns null once the panel is destroyed.
    if (!m_panel)
        return;
    std::optional<QRect> tray;
    if (m_owner && m_where)
        tray = m_where();
    m_panel->showAt(std::nullopt, tray);
}

} // namespace zephlow
