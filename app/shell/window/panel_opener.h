// Opens the panel from code, as a click on the tray item would but without
// ever closing it: the --open-panel start and a click on a notification.
#pragma once

#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QObject;

namespace zephlow {

class PanelWindow;

class PanelOpener
{
public:
    explicit PanelOpener(PanelWindow &panel);

    // How to learn where the tray item is on screen now; none when the tray
    // does not know. Asked on each open() while owner lives.
    void setTrayPlace(const QObject *owner, std::function<std::optional<QRect>()> where);

    // Shows the panel, or raises it when it is open: under the tray item,
    // else where the tray item was last clicked, else as a click at the
    // cursor would when it rests on a bar, else at the cursor; off the bars
    // found there, as PanelWindow::showAt() places it.
    void open();

private:
    QPointer<PanelWindow> m_panel;
    QPointer<const QObject> m_owner;
    std::function<std::optional<QRect>()> m_where;
};

} // namespace zephlow
