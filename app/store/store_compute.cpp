// What the dashboard figures of a set of engines are made from, and the
// figures themselves in the display currency.
#include "store/store.h"

namespace zephlow {

namespace {

// Gathers from each engine what DashboardCompute needs and hands it over as one DashboardInputs,
// so the calculation works on collected values. Market rates go in only while they are fresh
// enough. The life is in seconds: 172800 is 48 hours.
constexpr qint64 kMarketRatesLife = 172800;

} // namespace

std::optional<MarketRates> Store::liveMarketRates(const QDateTime &now) const
{
    // msecsTo() counts milliseconds, hence the factor: rates fetched 47 hours ago are returned,
    // those fetched 49 hours ago are not.
    if (!m_marketRates || m_marketRates->fetched.msecsTo(now) > kMarketRatesLife * 1000)
        return std::nullopt;
    return m_marketRates;
}

std::optional<qint64> Store::convertMRR(qint64 amount, const QString &currency, const QDateTime &now) const
{
    return DashboardCompute::convertMRR(amount, currency, m_display, liveMarketRates(now), m_rates, now);
}

DashboardInputs Store::dashboardInputs(const QList<AccountEngine *> &engines, const QDateTime &now,
    const QString &display, const RateBook &rates, bool withStories) const
{
    DashboardInputs in;
    in.display = display;
    in.rates = rates;
    in.live = liveMarketRates(now);
    in.subtractLimitedDiscounts = m_subtractLimitedDiscounts;
    in.churnOnSchedule = m_churnOnSchedule;
    in.now = now;
    // Without engines the result still carries the currency, rates and options set above.
    if (engines.isEmpty())
        return in;
    if (withStories)
        in.stories = m_storyMerge.stories(engines, m_showPayments);
    // Sales are taken for every engine or for none. If one engine's ledgerFrom() is 0, the others
    // go without sales too, so no partial total is built from some of the accounts.
    const bool withSales
        = std::none_of(engines.begin(), engines.end(), [](auto *e) { return e->ledgerFrom() <= 0; });
    for (const AccountEngine *engine : engines) {
        DashboardInputs::Engine &taken = in.engines.emplace_back();
        taken.facts = engine->facts();
        taken.subscriptions = SubscriptionCounts{engine->mrrParts(), engine->activeSubscriptions(),
            engine->pastDueSubscriptions(), engine->discountedSubscriptions(), engine->freeSubscriptions(),
            engine->pausedSubscriptions(), engine->cancelingSubscriptions()};
        taken.mrrLoaded = engine->mrrLoaded();
        taken.failed = engine->error().has_value();
        taken.backfilling = engine->backfilling();
        taken.ledgerComplete = engine->ledgerComplete();
        taken.eventsFrom = engine->eventsFrom();
        taken.ledgerFrom = engine->ledgerFrom();
        if (taken.mrrLoaded)
            taken.balanceCurrency = m_ledgers.ledger(*engine).balanceCurrency;
        // Each engine's sales stay as they were while its ledger, the display
        // currency and the rates they were converted at do.
        if (withSales)
            taken.sales = m_ledgers.sales(*engine, display, rates);
    }
    return in;
}

DashboardData Store::compute(const QList<AccountEngine *> &engines, const QDateTime &now) const
{
    return DashboardCompute::compute(dashboardInputs(engines, now, m_display, m_rates, true));
}

} // namespace zephlow
