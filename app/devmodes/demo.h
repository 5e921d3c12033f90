// The demo build: its switch, the sample account it runs on, the settings it
// writes at every start and the notifications it stages after launch.
#pragma once

#include "devmodes/preview.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/store_parts.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QStringList>

namespace zephlow {

struct Demo {
    // Fixed for the life of the process.
    [[nodiscard]] static bool enabled();
    // Overwrites the five settings the demo shows with their demo values.
    static void prepareDefaults(Settings &settings);
    // The fixed series of sample notifications, in posting order.
    [[nodiscard]] static QList<Notification> notifications();
    // Waits a second, then posts the series 0.35 s apart (also after the
    // last). Runs on after the caller returns.
    static QCoro::Task<void> postNotifications(std::shared_ptr<Notifier> notifier, Store::Sleep sleep);
    // Whether the arguments hold "--no-notifications" (whole and exact).
    [[nodiscard]] static bool notificationsSuppressed(const QStringList &arguments);

    // The one generated account of the demo build; a function of now alone.
    [[nodiscard]] static Preview::Account account(const QDateTime &now);
};

// The store's view of the demo build.
class DemoAccountSource : public DemoSource {
public:
    [[nodiscard]] bool enabled() const override { return Demo::enabled(); }
    [[nodiscard]] AccountEngine::Preview account(const QDateTime &now) const override
    {
        return Demo::account(now);
    }
};

} // namespace zephlow
