/*
 * Records the event before flushing and flushes before quitting, so the event is part of what is
 * sent.
 */
#include "screens/settings/quit.h"

#include "panel/panel_services.h"
#include "store/store.h"

namespace zephlow {

void quitFrom(Store &store, const QString &from)
{
    store.stats().capture(QStringLiteral("app_quit"), { { QStringLiteral("from"), from } });
    store.stats().flush();
    PanelServices::shared().quit();
}

} // namespace zephlow
