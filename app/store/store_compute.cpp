// The dashboard figures of a set of engines, in the display currency.
#include "store/store.h"

#include "core/calendar.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zephlow {

namespace {

constexpr qint64 kMarketRatesLife = 172800;
constexpr qint64 kMovementWindow = 2592000;

// MRR parts are doubles; a figure counts as whole minor units, halves away
// from zero.
qint64 rounded(double value)
{
    return roundMinorUnits(value).value_or(0);
}


QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Each fact currency's conversion into the display currency, looked up once
// for all the facts in it rather than once per fact.
class FactConversions {
public:
    FactConversions(const RateBook &rates, const QString &display)
        : m_rates(rates)
        , m_display(display)
    {
    }

    RateBook::Conversion &of(const InternedText &currency)
    {
        const quint16 code = currency.code();
        if (m_last < m_made.size() && m_made[m_last].first == code)
            return m_made[m_last].second;
        for (m_last = 0; m_last < m_made.size(); ++m_last)
            if (m_made[m_last].first == code)
                return m_made[m_last].second;
        m_made.emplace_back(code, m_rates.conversion(currency.toLower(), m_display));
        return m_made.back().second;
    }

private:
    const RateBook &m_rates;
    const QString &m_display;
    // A handful of currencies: a search along them beats hashing.
    std::vector<std::pair<quint16, RateBook::Conversion>> m_made;
    size_t m_last = 0;
};

} // namespace

std::optional<MarketRates> Store::liveMarketRates(const QDateTime &now) const
{
    if (!m_marketRates || m_marketRates->fetched.msecsTo(now) > kMarketRatesLife * 1000)
        return std::nullopt;
    return m_marketRates;
}

std::optional<qint64> Store::convertMRR(qint64 amount, const QString &currency, const QDateTime &now) const
{
    const QString code = currency.toLower();
    if (code == m_display)
        return amount;
    if (const std::optional<MarketRates> live = liveMarketRates(now))
        if (const std::optional<qint64> converted = live->convert(amount, code, m_display))
            return converted;
    return m_rates.convert(amount, code, m_display, now.toSecsSinceEpoch());
}

DashboardData Store::compute(const QList<AccountEngine *> &engines, const QDateTime &now) const
{
    DashboardData data;
    if (engines.isEmpty())
        return data;

    data.stories = m_storyMerge.stories(engines, m_showPayments);

    data.backfilling = std::any_of(engines.begin(), engines.end(), [](auto *e) { return e->backfilling(); });

    // An account still loading without an error holds the whole MRR back.
    QList<const AccountEngine *> loaded;
    bool waiting = false;
    for (const AccountEngine *engine : engines) {
        if (engine->mrrLoaded())
            loaded.append(engine);
        else if (!engine->error())
            waiting = true;
    }
    if (!loaded.isEmpty() && !waiting) {
        data.mrrMissing = engines.size() - loaded.size();
        for (const AccountEngine *engine : loaded) {
            for (auto it = engine->mrrParts().begin(); it != engine->mrrParts().end(); ++it) {
                const QString &code = it.key();
                const MRRParts &parts = it.value();
                const std::optional<qint64> gross = convertMRR(rounded(parts.gross), code, now);
                if (!gross) {
                    ++data.unconverted;
                    continue;
                }
                data.mrrGross += *gross;
                data.mrrForeverOff += convertMRR(rounded(parts.foreverOff), code, now).value_or(0);
                data.mrrLimitedOff += convertMRR(rounded(parts.limitedOff), code, now).value_or(0);
                auto bucket = [&](const MRRParts::Bucket &b) {
                    const double limited = m_subtractLimitedDiscounts ? b.limitedOff : 0;
                    return convertMRR(rounded(b.afterForever - limited), code, now).value_or(0);
                };
                data.mrrPaused += bucket(parts.paused);
                data.mrrCanceling += bucket(parts.canceling);
                if (code != m_display)
                    data.mrrConverted = true;
            }
            data.activeSubscriptions += engine->activeSubscriptions();
            data.pastDueSubscriptions += engine->pastDueSubscriptions();
            data.discountedSubscriptions += engine->discountedSubscriptions();
            data.freeSubscriptions += engine->freeSubscriptions();
            data.pausedSubscriptions += engine->pausedSubscriptions();
            data.cancelingSubscriptions += engine->cancelingSubscriptions();
        }
        const qint64 mrr = data.mrrGross - data.mrrForeverOff
            - (m_subtractLimitedDiscounts ? data.mrrLimitedOff : 0) - data.mrrPaused
            - (m_churnOnSchedule ? data.mrrCanceling : 0);
        data.mrr = mrr;

        const std::optional<MarketRates> live = liveMarketRates(now);
        QSet<QString> balance;
        for (const AccountEngine *engine : loaded)
            if (const std::optional<QString> &code = m_ledgers.ledger(*engine).balanceCurrency)
                balance.insert(*code);
        if (balance.size() == 1 && *balance.begin() != m_display && live)
            if (const std::optional<qint64> amount = live->convert(mrr, m_display, *balance.begin()))
                data.mrrInStripeCurrency = DashboardData::Amount{*amount, *balance.begin()};
        data.mrrRate = live;
    }

    // MRR changes at Stripe's rate of their own time; the facts are walked
    // once, for the cancellations too, as this runs on every publish.
    QList<MRRChange> changes;
    QList<qint64> cancellations;
    FactConversions conversions(m_rates, m_display);
    for (const AccountEngine *engine : engines) {
        for (const Fact &fact : engine->facts()) {
            if (fact.kind == FactKind::canceled)
                cancellations.append(fact.date);
            if (fact.mrrDelta == 0)
                continue;
            const std::optional<qint64> amount = conversions.of(fact.currency)(fact.mrrDelta, fact.date);
            if (!amount) {
                ++data.unconverted;
                continue;
            }
            changes.append(MRRChange(fact.date, MRRMovement::kind(fact.kind, *amount), *amount));
        }
    }
    const bool haveEvents
        = std::all_of(engines.begin(), engines.end(), [](auto *e) { return e->eventsFrom() > 0; });
    if (haveEvents) {
        const qint64 from = now.toSecsSinceEpoch() - kMovementWindow;
        for (const MRRChange &change : std::as_const(changes))
            if (change.ts >= from)
                data.movement.add(change.kind, change.amount);
        data.mrrChange = data.movement.net();
    }

    if (std::any_of(engines.begin(), engines.end(), [](auto *e) { return e->ledgerFrom() <= 0; }))
        return data;

    // Each engine's sales stay as they were while its ledger, the display
    // currency and the rates they were converted at do.
    QList<SaleIndex> sales;
    std::optional<qint64> earliestSale;
    for (const AccountEngine *engine : engines) {
        const LedgerCache::Sales &converted = m_ledgers.sales(*engine, m_display, m_rates);
        sales.append(converted.index);
        data.unconverted += converted.unconverted;
        if (const std::optional<qint64> earliest = converted.index.earliest())
            earliestSale = std::min(earliestSale.value_or(*earliest), *earliest);
    }

    data.complete = std::all_of(engines.begin(), engines.end(), [](auto *e) { return e->ledgerComplete(); });
    qint64 latestLedgerFrom = 0;
    qint64 latestEventsFrom = 0;
    for (const AccountEngine *engine : engines) {
        latestLedgerFrom = std::max(latestLedgerFrom, engine->ledgerFrom());
        latestEventsFrom = std::max(latestEventsFrom, engine->eventsFrom());
    }
    const QDateTime historyStart = data.complete ? Calendar::distantPast() : fromSeconds(latestLedgerFrom);
    const QDateTime eventsStart = latestEventsFrom > 0 ? fromSeconds(latestEventsFrom) : Calendar::distantFuture();
    const QDateTime allTimeStart
        = data.complete && earliestSale ? fromSeconds(*earliestSale) : historyStart;
    data.allTimeUnbounded = data.complete && !earliestSale;

    data.summaries = Summarizer::summarize(sales, cancellations, haveEvents ? changes : QList<MRRChange>{}, now,
        historyStart, eventsStart, allTimeStart, Calendar::current());
    if (!data.complete)
        data.coverage = historyStart;
    return data;
}

} // namespace zephlow
