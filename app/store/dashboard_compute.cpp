// The dashboard figures of a set of engines, in the display currency.
#include "store/dashboard_compute.h"

#include "core/saturated.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zephlow {

namespace {

// In seconds, as it is subtracted from seconds since the epoch: 30 times 86,400, which is thirty
// days.
constexpr qint64 kMovementWindow = 2592000;

using Saturated::WideSum;

QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Each fact currency's conversion into the display currency, looked up once
// for all the facts in it rather than once per fact.
class FactConversions {
public:
    // Keeps references only, so both arguments must outlive the object; in compute() they belong
    // to the inputs.
    FactConversions(const RateBook &rates, const QString &display)
        : m_rates(rates)
        , m_display(display)
    {
    }

    // The reference points into a vector that a call for a new currency may move, so it must be
    // used before the next call, as compute() does.
    RateBook::Conversion &of(const InternedText &currency)
    {
        const quint16 code = currency.code();
        // Facts in a row often share a currency, so the last one used is tried first. The bounds
        // test covers the first call, when the list is still empty.
        if (m_last < m_made.size() && m_made[m_last].first == code)
            return m_made[m_last].second;
        // A search that finds nothing leaves m_last at the old size, which is the index of the
        // entry appended next. With two currencies made, a third sets it to 2, and the next fact
        // in that currency hits at once.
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

using Engine = DashboardInputs::Engine;

template <typename Test>
bool anyEngine(const QList<Engine> &engines, Test test)
{
    return std::any_of(engines.begin(), engines.end(), test);
}

// True for an empty list, which is one reason compute() returns early when there are no engines.
template <typename Test>
bool allEngines(const QList<Engine> &engines, Test test)
{
    return std::all_of(engines.begin(), engines.end(), test);
}

// Sums each loaded engine's MRR parts per currency, then takes discounts, paused and canceling
// amounts off the gross. When it returns early, the MRR fields keep their defaults.
void addMRR(DashboardData &data, const DashboardInputs &in)
{
    // An account still loading without an error holds the whole MRR back.
    QList<const Engine *> loaded;
    bool waiting = false;
    for (const Engine &engine : in.engines) {
        if (engine.mrrLoaded)
            loaded.append(&engine);
        else if (!engine.failed)
            waiting = true;
    }
    if (loaded.isEmpty() || waiting)
        return;
    // MRR parts are doubles; a part counts as whole minor units, halves away
    // from zero. The parts are summed wide and read saturated only once
    // combined, so a gross and a discount both past 64 bits still leave the
    // MRR they make.
    const auto convert = [&](double part, const QString &code) {
        return DashboardCompute::convertMRR(WideSum::rounded(part), code, in.display, in.live, in.rates, in.now);
    };
    WideSum gross;
    WideSum foreverOff;
    WideSum limitedOff;
    WideSum paused;
    WideSum canceling;
    // Only failed engines can be absent here, as one still loading has already ended the function.
    // Two loaded out of three leave 1 missing.
    data.mrrMissing = in.engines.size() - loaded.size();
    for (const Engine *engine : std::as_const(loaded)) {
        const SubscriptionCounts &counts = engine->subscriptions;
        for (auto it = counts.parts.begin(); it != counts.parts.end(); ++it) {
            const QString &code = it.key();
            const MRRParts &parts = it.value();
            const std::optional<WideSum> converted = convert(parts.gross, code);
            // Without a rate for the gross, the whole currency is skipped, so no discount or
            // paused amount is taken off a gross that was never added. The engine's subscription
            // counts are still added below.
            if (!converted) {
                ++data.unconverted;
                continue;
            }
            gross += *converted;
            foreverOff += convert(parts.foreverOff, code).value_or(WideSum());
            limitedOff += convert(parts.limitedOff, code).value_or(WideSum());
            // What a paused or canceling group takes off has to follow the same discount setting
            // as the total below, or its limited discount would be taken off twice. With 90 after
            // forever discounts and 20 limited, it is 70 when limited discounts are subtracted and
            // 90 when they are not.
            auto bucket = [&](const MRRParts::Bucket &b) {
                const double limited = in.subtractLimitedDiscounts ? b.limitedOff : 0;
                return convert(b.afterForever - limited, code).value_or(WideSum());
            };
            paused += bucket(parts.paused);
            canceling += bucket(parts.canceling);
            if (code != in.display)
                data.mrrConverted = true;
        }
        data.activeSubscriptions += counts.active;
        data.pastDueSubscriptions += counts.pastDue;
        data.discountedSubscriptions += counts.discounted;
        data.freeSubscriptions += counts.free;
        data.pausedSubscriptions += counts.paused;
        data.cancelingSubscriptions += counts.canceling;
    }
    data.mrrGross = gross;
    data.mrrForeverOff = foreverOff;
    data.mrrLimitedOff = limitedOff;
    data.mrrPaused = paused;
    data.mrrCanceling = canceling;
    // With limited discounts subtracted, a gross of 1000, 100 forever off, 50 limited off and 200
    // paused give 650. A canceling amount of 80 makes it 570 only with churnOnSchedule; otherwise
    // it is reported but not taken off.
    const WideSum mrr = gross - foreverOff - (in.subtractLimitedDiscounts ? limitedOff : WideSum()) - paused
        - (in.churnOnSchedule ? canceling : WideSum());
    data.mrr = mrr;

    QSet<QString> balance;
    for (const Engine *engine : std::as_const(loaded))
        if (engine->balanceCurrency)
            balance.insert(*engine->balanceCurrency);
    // The second figure needs one balance currency shared by all loaded engines that know theirs,
    // different from the display currency, and a live rate to it. Two balance currencies give
    // none.
    if (balance.size() == 1 && *balance.begin() != in.display && in.live)
        if (const std::optional<WideSum> amount = in.live->convert(mrr, in.display, *balance.begin()))
            data.mrrInStripeCurrency = DashboardData::Amount{*amount, *balance.begin()};
    data.mrrRate = in.live;
}

} // namespace

// Grows with the stories, facts and sales that compute() has to go through, not with the number of
// engines.
qsizetype DashboardInputs::weight() const
{
    qsizetype walked = stories.size();
    for (const Engine &engine : engines)
        walked += engine.facts.size() + engine.sales.index.size();
    return walked;
}

namespace {

// Serves both overloads below. An amount already in the display currency needs no rate; otherwise
// live rates come first, and the rate book's rate for now steps in when there are none or they
// lack the currency. Only currency is lowered before the comparison, so display must already be in
// lower case.
template <typename Amount>
std::optional<Amount> convertedMRR(Amount amount, const QString &currency, const QString &display,
    const std::optional<MarketRates> &live, const RateBook &rates, const QDateTime &now)
{
    const QString code = currency.toLower();
    if (code == display)
        return amount;
    if (live)
        if (const std::optional<Amount> converted = live->convert(amount, code, display))
            return converted;
    return rates.convert(amount, code, display, now.toSecsSinceEpoch());
}

} // namespace

std::optional<qint64> DashboardCompute::convertMRR(qint64 amount, const QString &currency, const QString &display,
    const std::optional<MarketRates> &live, const RateBook &rates, const QDateTime &now)
{
    return convertedMRR(amount, currency, display, live, rates, now);
}

// For sums that may pass 64 bits on the way, as in addMRR(); the rate is chosen just as for plain
// amounts.
std::optional<Saturated::WideSum> DashboardCompute::convertMRR(Saturated::WideSum amount, const QString &currency,
    const QString &display, const std::optional<MarketRates> &live, const RateBook &rates, const QDateTime &now)
{
    return convertedMRR(amount, currency, display, live, rates, now);
}

// Fills the result in stages and returns what it has when the next stage lacks its data: first
// stories and MRR, then the recent movement, and last the summaries, which need every engine's
// ledger.
DashboardData DashboardCompute::compute(const DashboardInputs &in)
{
    DashboardData data;
    const QList<Engine> &engines = in.engines;
    if (engines.isEmpty())
        return data;

    data.stories = in.stories;
    data.backfilling = anyEngine(engines, [](const Engine &e) { return e.backfilling; });
    addMRR(data, in);

    // MRR changes at Stripe's rate of their own time; the facts are walked
    // once, for the cancellations too, as this runs on every publish.
    QList<MRRChange> changes;
    QList<qint64> cancellations;
    FactConversions conversions(in.rates, in.display);
    for (const Engine &engine : engines) {
        for (const Fact &fact : engine.facts) {
            // Noted before the test for a zero MRR change, so a cancellation that moved no MRR
            // still counts.
            if (fact.kind == FactKind::canceled)
                cancellations.append(fact.date);
            if (fact.mrrDelta == 0)
                continue;
            const std::optional<qint64> amount = conversions.of(fact.currency)(fact.mrrDelta, fact.date);
            if (!amount) {
                // One tally for different things: a currency of an engine's MRR without a rate, a
                // fact that could not be converted, and the sales that each engine counted itself.
                ++data.unconverted;
                continue;
            }
            changes.append(MRRChange(fact.date, MRRMovement::kind(fact.kind, *amount), *amount));
        }
    }
    // One engine without a start for its events is enough to leave the movement and the MRR change
    // unset, and the summaries then get an empty list of changes.
    const bool haveEvents = allEngines(engines, [](const Engine &e) { return e.eventsFrom > 0; });
    if (haveEvents) {
        const qint64 from = in.now.toSecsSinceEpoch() - kMovementWindow;
        for (const MRRChange &change : std::as_const(changes))
            if (change.ts >= from)
                data.movement.add(change.kind, change.amount);
        data.mrrChange = data.movement.net();
    }

    // A single engine whose ledger has no start yet holds back the sales and summaries of all;
    // what was filled in above is still returned.
    if (anyEngine(engines, [](const Engine &e) { return e.ledgerFrom <= 0; }))
        return data;

    QList<SaleIndex> sales;
    std::optional<qint64> earliestSale;
    for (const Engine &engine : engines) {
        sales.append(engine.sales.index);
        data.unconverted += engine.sales.unconverted;
        // An engine without sales has no earliest one and leaves the minimum as it is.
        if (const std::optional<qint64> earliest = engine.sales.index.earliest())
            earliestSale = std::min(earliestSale.value_or(*earliest), *earliest);
    }

    data.complete = allEngines(engines, [](const Engine &e) { return e.ledgerComplete; });
    // The latest start counts, because the engines are covered together only from there on. With
    // ledgers from 1,000 and 5,000 it is 5,000; before that the first would stand alone.
    qint64 latestLedgerFrom = 0;
    qint64 latestEventsFrom = 0;
    for (const Engine &engine : engines) {
        latestLedgerFrom = std::max(latestLedgerFrom, engine.ledgerFrom);
        latestEventsFrom = std::max(latestEventsFrom, engine.eventsFrom);
    }
    // Complete ledgers set no lower limit, hence the distant past. With no start of events known,
    // the distant future stands in for it.
    const QDateTime historyStart = data.complete ? Calendar::distantPast() : fromSeconds(latestLedgerFrom);
    const QDateTime eventsStart = latestEventsFrom > 0 ? fromSeconds(latestEventsFrom) : Calendar::distantFuture();
    const QDateTime allTimeStart = data.complete && earliestSale ? fromSeconds(*earliestSale) : historyStart;
    // With complete ledgers but no sale there is no first date, so all time starts in the distant
    // past and this flag tells that start from a real one.
    data.allTimeUnbounded = data.complete && !earliestSale;

    data.summaries = Summarizer::summarize(sales, cancellations, haveEvents ? changes : QList<MRRChange>{}, in.now,
        historyStart, eventsStart, allTimeStart, in.calendar);
    // Set only while some ledger is incomplete, so an absent coverage goes with a full history or
    // with an early return above.
    if (!data.complete)
        data.coverage = historyStart;
    return data;
}

} // namespace zephlow
