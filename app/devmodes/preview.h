// Deterministic sample accounts that let the real store, engines and screens
// run without Stripe: the same instant, calendar and time zone always give the
// same data.
#pragma once

#include "store/store.h"
#include "sync/account_engine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace zephlow {

struct Preview {
    using Account = AccountEngine::Preview;

    struct SampleFact {
        FactKind kind = FactKind::signup;
        // Shown after the customer's name.
        QString phrase;
        qint64 mrrDelta = 0;
        std::optional<qint64> amount;
    };

    struct SampleStory {
        QString customerId;
        QString name;
        QString email;
        // The story's reference point, in minutes before now.
        double minutesAgo = 0;
        QList<SampleFact> facts;
    };

    // Charges and refunds from the dashboard's history start up to now,
    // ascending. scale (above 0) stretches the gaps between charges by 1/scale.
    [[nodiscard]] static QList<LedgerEntry> sampleLedger(const QString &id, double scale, const QDateTime &now);
    // One sample account from hand-written stories.
    [[nodiscard]] static Account make(const QString &id, const QString &name, qint64 color, double scale,
        const QDateTime &now, const QList<SampleStory> &stories);
    // The two sample accounts, "nw" then "lm".
    [[nodiscard]] static QList<Account> accounts(const QDateTime &now);

    // A sample key's hint: a live restricted key's prefix, an ellipsis and tail.
    [[nodiscard]] static QString keyHint(const QString &tail);
    // The live dashboard page of a subscription.
    [[nodiscard]] static QUrl subscriptionURL(const QString &subscription);

    // A sample store whose settings live in a scratch file of its own, so
    // what it writes ("currency", "period") never reaches the user's settings.
    [[nodiscard]] static std::unique_ptr<Store> store(
        const QList<Account> &accounts, qint64 history, Store::Parts parts = {});
};

} // namespace zephlow
