// The dashboard figures of a set of engines as a pure computation. What they
// are made from is taken on the UI thread as shares of what the engines and
// the ledger cache hold (implicitly shared, so taking them copies nothing);
// the computation then runs on any thread.
#pragma once

#include "core/calendar.h"
#include "core/fact.h"
#include "core/market_rates.h"
#include "core/rate_book.h"
#include "core/saturated.h"
#include "core/story_list.h"
#include "store/dashboard_data.h"
#include "store/ledger_cache.h"
#include "sync/account_engine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zephlow {

struct DashboardInputs {
    // What the figures read of one engine.
    struct Engine {
        QList<Fact> facts;
        SubscriptionCounts subscriptions;
        bool mrrLoaded = false;
        bool failed = false;
        bool backfilling = false;
        bool ledgerComplete = false;
        qint64 eventsFrom = 0;
        qint64 ledgerFrom = 0;
        std::optional<QString> balanceCurrency;
        // In the display currency; taken only while every engine has a ledger.
        LedgerCache::Sales sales;
    };

    QList<Engine> engines;
    StoryList stories;
    QString display;
    RateBook rates;
    // The market rates while they are fresh enough to use.
    std::optional<MarketRates> live;
    bool subtractLimitedDiscounts = false;
    bool churnOnSchedule = false;
    QDateTime now;
    Calendar calendar = Calendar::current();

    // Facts and sales in all: what the computation walks.
    [[nodiscard]] qsizetype weight() const;
};

namespace DashboardCompute {

[[nodiscard]] DashboardData compute(const DashboardInputs &inputs);
// An MRR amount of a currency in the display currency: at the live market
// rate, else at Stripe's rate of now.
[[nodiscard]] std::optional<qint64> convertMRR(qint64 amount, const QString &currency, const QString &display,
    const std::optional<MarketRates> &live, const RateBook &rates, const QDateTime &now);
// The same for a total past 64 bits, kept in 128.
[[nodiscard]] std::optional<Saturated::WideSum> convertMRR(Saturated::WideSum amount, const QString &currency,
    const QString &display, const std::optional<MarketRates> &live, const RateBook &rates, const QDateTime &now);

} // namespace DashboardCompute

} // namespace zephlow
