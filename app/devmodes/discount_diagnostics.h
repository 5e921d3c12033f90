// The discount report: how discounts and coupons appear in an account's
// subscriptions, read straight from Stripe, and what the MRR rules make of
// them. One indented JSON object per account, for the developer.
#pragma once

#include "core/catalog.h"
#include "core/json.h"
#include "store/store.h"
#include "sync/account_engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <cstdio>

namespace zephlow {

struct DiscountDiagnostics {
    // The report of subscriptions as the engine fetches them; product names
    // come from the catalogue. Changes nothing.
    [[nodiscard]] static QJsonObject report(
        const QList<JsonObject> &subscriptions, const Catalog &catalog, const QDateTime &now);
    // Fetches the engine's subscriptions and reports on them; an empty object
    // for an engine without a client. Never fails.
    [[nodiscard]] static QCoro::Task<QJsonObject> report(const AccountEngine &engine);
    // One report per account, in order, each as indented JSON and a line
    // break; each key awaited as the check awaits it. An account whose key
    // never came gets its name and an error instead.
    static QCoro::Task<void> print(Store &store, std::FILE *out);
    // Marks the store quiet, says what keeps it from its settings, runs
    // print to standard output and waits for it in 0.1-second turns of the
    // event loop.
    static void run(Store &store);
};

} // namespace zephlow
