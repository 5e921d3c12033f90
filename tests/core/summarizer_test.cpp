/*
 * Checks the money arithmetic behind the period summaries, from a single sale applied to Totals up
 * to whole summaries and the range sums of SaleIndex. The summary tests fill an Inputs with sales,
 * cancellations and MRR changes, call run(), pick one period with of() and compare its lists with
 * sparse ones built by spread(). The SaleIndex tests at the end compare its sums over a range with
 * plainSums, which adds the same sales one at a time. Two themes recur: ranges hold their start
 * but not their end, and figures too large for 64 bits stop at the limit instead of wrapping. The
 * PrintTo overloads are what googletest calls to show a value when a comparison fails.
 */
#include "core/summarizer.h"
#include "support/calendar_support.h"
#include "support/ledger_printers.h"

#include <gtest/gtest.h>
#include <array>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace zephlow {

// Googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints; elsewhere a failure would fall back to another printer, such as a dump of bytes.
void PrintTo(const Totals &t, std::ostream *os)
{
    *os << "{gross " << t.gross << ", fees " << t.fees << ", refunds " << t.refunds << ", disputes "
        << t.disputes << ", net " << t.net << ", payments " << t.payments << '}';
}

void PrintTo(MRRMovement::Kind kind, std::ostream *os)
{
    // Indexed by the enumerator's value, so the names must stay in the order of the enumerators,
    // and a kind added to MRRMovement needs a name here.
    constexpr const char *kNames[] = { "new", "expansion", "contraction", "churn" };
    *os << kNames[static_cast<int>(kind)];
}

// Pairs the amount of a kind with its count, as in "churn -900 x2", because two movements with
// equal amounts still differ when their counts do.
void PrintTo(const MRRMovement &m, std::ostream *os)
{
    *os << "{new " << m.new_ << " x" << m.newCount << ", expansion " << m.expansion << " x"
        << m.expansionCount << ", contraction " << m.contraction << " x" << m.contractionCount << ", churn "
        << m.churn << " x" << m.churnCount << '}';
}

} // namespace zephlow

using namespace zephlow;
using zephlow::test::instant;
using zephlow::test::TimeZoneScope;
using Kind = MRRMovement::Kind;

namespace {

// A Friday at noon, in UTC like every test here unless it says otherwise.
const char *const kNowIso = "2024-03-15T12:00Z";
// As historyStart or eventsStart this lies before the ranges the tests use, so it stands for data
// that is complete for them.
const QDateTime kFarPast = instant("1970-01-01T00:00Z");
// As eventsStart this lies after the start of the tested periods, so none of them gets a movement.
const QDateTime kFarFuture = instant("9999-01-01T00:00Z");

// Sales, cancellations and MRR changes carry whole seconds since the epoch, while now and the
// range starts are QDateTime values that can hold a fraction of a second.
qint64 secs(const char *iso)
{
    return instant(iso).toSecsSinceEpoch();
}

// Net is passed in rather than worked out from gross and fee, so a test can show that the sale's
// own net is what counts.
Sale sale(const char *category, const char *at, qint64 gross, qint64 fee, qint64 net, bool isNew = false)
{
    return { secs(at), QString::fromLatin1(category), gross, fee, net, std::nullopt, isNew };
}

Sale charge(const char *at, qint64 gross)
{
    // The fee is a tenth rounded toward zero and net is the rest, so the two add up to gross
    // exactly: 1000 gives 100 and 900, 5 gives 0 and 5.
    return sale("charge", at, gross, gross / 10, gross - gross / 10);
}

// What summarize is given; every test changes only what it is about.
struct Inputs {
    // No order is required here; several tests list their sales newest first or mixed.
    QList<Sale> sales;
    // Times only, in seconds; the amount a cancellation costs is given separately, as a churn
    // entry in changes.
    QList<qint64> cancellations;
    QList<MRRChange> changes;
    // Kept as text and parsed in run(), so a test can give a fraction of a second or a UTC offset.
    const char *now = kNowIso;
    // How far back the sales are known. Without a value no period has a previousGross, and a later
    // start removes it from the periods whose previous range begins earlier.
    std::optional<QDateTime> historyStart = kFarPast;
    // Limits movement and canceledSubscriptions alone; it has no effect on totals or
    // previousGross.
    QDateTime eventsStart = kFarPast;
    // When unset, all time begins at the month of historyStart, and when that is unset too, 23
    // months before the current month.
    std::optional<QDateTime> allTimeStart;

    // The calendar is fetched on each call and not stored, so a test that needs another zone has
    // to open its TimeZoneScope before calling this.
    [[nodiscard]] QList<PeriodSummary> run() const
    {
        return Summarizer::summarize(sales, cancellations, changes, instant(now), historyStart, eventsStart,
            allTimeStart, Calendar::current());
    }
};

// A copy, so that it may be taken from the result of run() directly.
PeriodSummary of(const QList<PeriodSummary> &summaries, Period period)
{
    // Uses the period's value as the index, which works because summaries come in the order of
    // Period::allCases(). NothingToSummarise checks that order, and a change to it would make the
    // other tests read the wrong period.
    return summaries.at(static_cast<int>(period));
}

// Sparse expectations of a per-bucket list: index to value, the rest zero.
QList<qint64> spread(qsizetype size, const std::map<qsizetype, qint64> &values)
{
    // The list gets its full length first, so an index in values must be below size. For example,
    // size 24 with { 9, 1500 } gives 24 entries, all zero but entry 9.
    QList<qint64> list(size, 0);
    for (const auto &[index, value] : values)
        list[index] = value;
    return list;
}

} // namespace

// Shows which categories reach which figure: charges fill gross, fees and payments, while refunds
// and disputes go to figures of their own and touch neither gross nor fees.
TEST(Totals, ApplyBySaleCategory)
{
    struct Case {
        const char *category;
        qint64 gross, fee, net;
        // In the order gross, fees, refunds, disputes, net, payments.
        Totals expected;
    };
    // Refunds and disputes arrive with a negative gross and are stored with the sign turned, so
    // -1500 reads as 1500 refunded. A category that is not matched exactly, such as "Charge" with
    // a capital, changes nothing, not even net.
    const Case cases[] = {
        { "charge", 4900, 172, 4728, { 4900, 172, 0, 0, 4728, 1 } },
        // A refund lowers net by its own net, fee included.
        { "refund", -1500, -30, -1530, { 0, 0, 1500, 0, -1530, 0 } },
        { "partial_capture_reversal", -200, 0, -200, { 0, 0, 200, 0, -200, 0 } },
        { "dispute", -2000, 1500, -3500, { 0, 0, 0, 2000, -3500, 0 } },
        // Money coming back from a dispute lowers the disputed amount.
        { "dispute_reversal", 2000, -1500, 3500, { 0, 0, 0, -2000, 3500, 0 } },
        { "adjustment", 999, 1, 998, {} },
        { "payout", -10000, 0, -10000, {} },
        { "Charge", 4900, 172, 4728, {} },
        { "", 4900, 172, 4728, {} },
    };
    for (const Case &c : cases) {
        // A new Totals for each case, so that one category's effect cannot hide in another's.
        Totals totals;
        totals.apply(sale(c.category, kNowIso, c.gross, c.fee, c.net));
        EXPECT_EQ(totals, c.expected) << c.category;
    }

    Totals running;
    for (const Case &c : cases)
        running.apply(sale(c.category, kNowIso, c.gross, c.fee, c.net));
    // The same sales in one Totals: refunds are 1500 + 200 = 1700, the dispute of 2000 and its
    // reversal leave 0, and net comes to 2998.
    EXPECT_EQ(running, (Totals { 4900, 172, 1700, 0, 4728 - 1530 - 200 - 3500 + 3500, 1 }));
}

// Absurd amounts saturate at the largest magnitude both signs hold, as every
// amount does, instead of wrapping round to the other sign.
TEST(Totals, AbsurdAmountsSaturate)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // This value has no positive counterpart in 64 bits, so turning its sign, as a refund does,
    // has to end at kMax. That is also why the lower limit is -kMax and not kMin.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case {
        const char *name;
        QList<Sale> sales;
        Totals expected;
    };
    // The last case shows that Totals clamps after each sale: two charges leave net at kMax rather
    // than twice that, and the refund of kMax then brings it to 0. The order of sales can
    // therefore matter here, unlike in MRRMovement, whose net follows the whole.
    const Case cases[] = {
        { "two of the largest charges", { sale("charge", kNowIso, kMax, kMax, kMax), sale("charge", kNowIso, kMax, 1, kMax) },
            { kMax, kMax, 0, 0, kMax, 2 } },
        { "refunds of the smallest amount", { sale("refund", kNowIso, kMin, 0, kMin), sale("refund", kNowIso, kMin, 0, kMin) },
            { 0, 0, kMax, 0, -kMax, 0 } },
        { "a dispute reversed beyond the top", { sale("dispute_reversal", kNowIso, kMax, 0, kMax),
            sale("dispute_reversal", kNowIso, kMax, 0, kMax) }, { 0, 0, 0, -kMax, kMax, 0 } },
        { "back from the edge", { sale("charge", kNowIso, kMax, 0, kMax), sale("charge", kNowIso, kMax, 0, kMax),
            sale("refund", kNowIso, -kMax, 0, -kMax) }, { kMax, 0, kMax, 0, 0, 2 } },
    };
    for (const Case &c : cases) {
        Totals totals;
        for (const Sale &s : c.sales)
            totals.apply(s);
        EXPECT_EQ(totals, c.expected) << c.name;
    }
}

// The fact decides first and the sign of the delta second. Signups, conversions, recoveries and
// undone cancellations are new, and the three ways of stopping are churn, whatever the amount; for
// the other facts a gain is expansion and anything else contraction.
TEST(MRRMovement, KindOfEveryFactKind)
{
    struct Case {
        FactKind fact;
        // Zero has its own column because it falls on the side of contraction, not expansion,
        // where the sign decides.
        Kind gain, none, loss; // for a delta of +100, 0 and -100
    };
    const Case cases[] = {
        { FactKind::signup, Kind::new_, Kind::new_, Kind::new_ },
        { FactKind::trialConverted, Kind::new_, Kind::new_, Kind::new_ },
        { FactKind::recovered, Kind::new_, Kind::new_, Kind::new_ },
        { FactKind::cancelUndone, Kind::new_, Kind::new_, Kind::new_ },
        { FactKind::canceled, Kind::churn, Kind::churn, Kind::churn },
        { FactKind::cancelScheduled, Kind::churn, Kind::churn, Kind::churn },
        { FactKind::paused, Kind::churn, Kind::churn, Kind::churn },
        { FactKind::paymentFailed, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::trial, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::upgrade, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::addOn, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::moreSeats, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::planSwitch, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::downgrade, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::removedAddOn, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::fewerSeats, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::pastDue, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::refund, Kind::expansion, Kind::contraction, Kind::contraction },
        { FactKind::payment, Kind::expansion, Kind::contraction, Kind::contraction },
    };
    // Collects the facts the table names, for the completeness check after the loop.
    std::set<FactKind> covered;
    for (const Case &c : cases) {
        SCOPED_TRACE(FactKinds::rawValue(c.fact).toStdString());
        covered.insert(c.fact);
        EXPECT_EQ(MRRMovement::kind(c.fact, 100), c.gain);
        EXPECT_EQ(MRRMovement::kind(c.fact, 0), c.none);
        EXPECT_EQ(MRRMovement::kind(c.fact, -100), c.loss);
        // Together with the call for 0 this fixes the boundary: one unit up is already a gain.
        EXPECT_EQ(MRRMovement::kind(c.fact, 1), c.gain);
        // The most negative delta cannot be negated in 64 bits, so it shows that the choice does
        // not depend on doing so.
        EXPECT_EQ(MRRMovement::kind(c.fact, std::numeric_limits<qint64>::min()), c.loss);
    }
    // The set drops repeats, so a fact listed twice cannot make up for a missing one. A new
    // FactKind without a row in the table fails here.
    EXPECT_EQ(covered.size(), size_t(FactKinds::allCases().size()));
}

TEST(MRRMovement, AddKeepsSignsAndCounts)
{
    // A default movement has no changes at all, which is different from one whose changes add up
    // to zero.
    MRRMovement movement;
    EXPECT_TRUE(movement.isEmpty());
    EXPECT_EQ(movement.net(), 0);

    movement.add(Kind::expansion, 4900);
    movement.add(Kind::contraction, -4900);
    // Changes that cancel out are still a movement.
    EXPECT_EQ(movement.net(), 0);
    // Emptiness depends on the counts and not on the amounts: one expansion of 4900 and one
    // contraction of -4900 net to 0 but are two changes.
    EXPECT_FALSE(movement.isEmpty());

    movement.add(Kind::new_, 2900);
    movement.add(Kind::new_, -100); // a signup that lowered MRR stays new, with its sign
    movement.add(Kind::churn, -900);
    movement.add(Kind::churn, 0);
    movement.add(Kind::contraction, 0);
    // Four amounts, then four counts in the same order. New is 2900 - 100 = 2800 from two changes,
    // and contraction and churn each count their zero change, which makes them 2 as well.
    EXPECT_EQ(movement, (MRRMovement { 2800, 4900, -4900, -900, 2, 1, 2, 2 }));
    EXPECT_EQ(movement.net(), 2800 + 4900 - 4900 - 900);

    // A single change of zero is the smallest movement that is not empty.
    MRRMovement zeroOnly;
    zeroOnly.add(Kind::contraction, 0);
    EXPECT_FALSE(zeroOnly.isEmpty());
    EXPECT_EQ(zeroOnly.net(), 0);
}

// Each kind reads saturated, and the net keeps the sign and size of the
// whole, whatever the order of the changes.
TEST(MRRMovement, AbsurdAmountsKeepTheSignOfTheWhole)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Nine of these fit into 64 bits and ten do not, as the limit is about 9.22e18.
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    struct Case {
        const char *name;
        QList<std::pair<Kind, qint64>> changes;
        // The amounts new, expansion, contraction and churn, followed by their counts in the same
        // order.
        std::array<qint64, 8> read;
        // Kept apart from the amounts because it cannot be worked out from them once one of them
        // has been clamped.
        qint64 net;
    };
    // The gains pass the limit at 12e18 while the whole, 12e18 - 4e18 = 8e18, fits. A sum that
    // clamped on the way would end at about 5.2e18 instead.
    QList<std::pair<Kind, qint64>> twelveUpFourDown;
    for (int i = 0; i < 16; ++i)
        twelveUpFourDown.append(i < 12 ? std::pair(Kind::new_, kE18) : std::pair(Kind::churn, -kE18));
    // Net has to come from the unclamped sums. With every kind at its edge the clamped amounts add
    // up to 0, yet the whole is 2 * (2^63 - 1) - 2 * 2^63 = -2. Three signups against two
    // cancellations of kMax leave one kMax, where the clamped amounts would again give 0. The case
    // of 2^53 + 1 fails if a sum passes through a double, which cannot hold that number.
    const Case cases[] = {
        { "new beyond the top", { { Kind::new_, kMax }, { Kind::new_, kMax } }, { kMax, 0, 0, 0, 2, 0, 0, 0 }, kMax },
        { "churn beyond the bottom", { { Kind::churn, kMin }, { Kind::churn, -1 } }, { 0, 0, 0, -kMax, 0, 0, 0, 2 },
            -kMax },
        { "every kind at its edge", { { Kind::new_, kMax }, { Kind::expansion, kMax }, { Kind::contraction, kMin },
            { Kind::churn, kMin } }, { kMax, kMax, -kMax, -kMax, 1, 1, 1, 1 }, -2 },
        { "gains beyond the top in net only", { { Kind::new_, kMax - 5 }, { Kind::expansion, 10 } },
            { kMax - 5, 10, 0, 0, 1, 1, 0, 0 }, kMax },
        { "amounts near the edge of a double", { { Kind::expansion, (qint64(1) << 53) + 1 },
            { Kind::expansion, (qint64(1) << 53) + 1 } }, { 0, (qint64(1) << 54) + 2, 0, 0, 0, 2, 0, 0 },
            (qint64(1) << 54) + 2 },
        { "three signups and two cancellations of the largest amount",
            { { Kind::new_, kMax }, { Kind::new_, kMax }, { Kind::new_, kMax }, { Kind::churn, -kMax },
                { Kind::churn, -kMax } },
            { kMax, 0, 0, -kMax, 3, 0, 0, 2 }, kMax },
        { "the cancellations first", { { Kind::churn, -kMax }, { Kind::churn, -kMax }, { Kind::new_, kMax },
            { Kind::new_, kMax }, { Kind::new_, kMax } }, { kMax, 0, 0, -kMax, 3, 0, 0, 2 }, kMax },
        { "twelve gains of 1e18 and four losses: a net that fits, exact", twelveUpFourDown,
            { kMax, 0, 0, -4 * kE18, 12, 0, 0, 4 }, 8 * kE18 },
    };
    for (const Case &c : cases) {
        MRRMovement m;
        // Added strictly in the order listed, which is what sets the two cases with the same
        // signups and cancellations apart.
        for (const auto &[kind, amount] : c.changes)
            m.add(kind, amount);
        const std::array<qint64, 8> read { m.new_, m.expansion, m.contraction, m.churn, m.newCount,
            m.expansionCount, m.contractionCount, m.churnCount };
        EXPECT_EQ(read, c.read) << c.name;
        EXPECT_EQ(m.net(), c.net) << c.name;
    }
}

// The change is the difference from the previous gross divided by that gross, so 12500 after 10000
// is 2500 / 10000 = 0.25. It has no value unless the previous gross is known and above zero.
TEST(PeriodSummary, Change)
{
    struct Case {
        qint64 gross;
        std::optional<qint64> previousGross;
        std::optional<double> change;
    };
    // For the smallest gross against the largest previous one, the true difference would be about
    // -2 times the previous gross; clamped to the 64-bit range it gives -1.0.
    const Case cases[] = {
        { 12500, 10000, 0.25 },
        { 5000, 10000, -0.5 },
        { 0, 10000, -1.0 },
        { 10000, 10000, 0.0 },
        // Nothing sold before: no growth to show rather than an infinite one.
        { 5000, 0, std::nullopt },
        { 5000, std::nullopt, std::nullopt },
        { 5000, -100, std::nullopt },
        // Absurd figures: the difference saturates rather than overflow.
        { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -1.0 },
        { std::numeric_limits<qint64>::max(), 1, double(std::numeric_limits<qint64>::max() - 1) },
    };
    // Which window is used does not matter, as the expected change depends on the two gross
    // figures alone.
    const QList<PeriodWindow> windows = PeriodWindow::all(instant(kNowIso), Calendar::current());
    for (const Case &c : cases) {
        PeriodSummary summary(windows.first());
        summary.totals.gross = c.gross;
        summary.previousGross = c.previousGross;
        // Compares doubles exactly, which works because the expected quotients have an exact
        // binary form or are the rounded value itself. The -1 for a missing previous gross appears
        // in the message only.
        EXPECT_EQ(summary.change(), c.change) << c.gross << " against " << c.previousGross.value_or(-1);
    }
}

TEST(Summarizer, NothingToSummarise)
{
    const Inputs inputs;
    const QList<PeriodSummary> summaries = inputs.run();
    // Passes kFarPast as the start of all time, since Inputs leaves allTimeStart unset and
    // summarize then goes back to historyStart, which is the same instant.
    const QList<PeriodWindow> windows = PeriodWindow::all(instant(kNowIso), Calendar::current(), kFarPast);
    // Asserted rather than expected, because the loop uses the same index for summaries, windows
    // and Period::allCases().
    ASSERT_EQ(summaries.size(), 8);
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const PeriodSummary &s = summaries[i];
        SCOPED_TRACE(s.period().rawValue().toStdString());
        // This is the order that of() relies on.
        EXPECT_EQ(s.period(), Period::allCases()[i]);
        EXPECT_EQ(s.id(), s.period());
        EXPECT_EQ(s.window().current, windows[i].current);
        EXPECT_EQ(s.window().buckets, windows[i].buckets);
        // The lists have one entry per bucket even when nothing happened, so a caller can pair
        // them with the window's buckets by index.
        const QList<qint64> zeros(windows[i].buckets.size(), 0);
        EXPECT_EQ(s.totals, Totals());
        EXPECT_EQ(s.series, zeros);
        EXPECT_EQ(s.counts, zeros);
        EXPECT_EQ(s.mrrGains, zeros);
        EXPECT_EQ(s.mrrLosses, zeros);
        EXPECT_EQ(s.mrrNet, zeros);
        EXPECT_EQ(s.newSubscriptions, 0);
        // Zero means that the history is known and held no sales, while no value means that it
        // cannot be told. All time has nothing before it, so it has no value however far the
        // history reaches.
        EXPECT_EQ(s.previousGross, s.period() == Period::allTime ? std::nullopt : std::optional<qint64>(0));
        EXPECT_EQ(s.change(), std::nullopt);
        // A movement that is present but empty, since the events reach back far enough; it would
        // have no value if they did not.
        EXPECT_EQ(s.movement, MRRMovement());
        EXPECT_EQ(s.canceledSubscriptions, 0);
    }
}

// The comparison is known for a period when the history reaches back to the
// start of its previous range.
TEST(Summarizer, PreviousGrossKnownFromHistoryStart)
{
    using P = Period;
    struct Case {
        const char *name;
        std::optional<QDateTime> historyStart;
        // The periods expected to have a previousGross; the rest must have none.
        std::set<Period> known;
    };
    const std::set<Period> allButAllTime { P::today, P::yesterday, P::last7, P::last30, P::thisMonth,
        P::thisYear, P::last12m };
    // The start itself still counts as reached: at 16 January last30 has its comparison, and one
    // second later it has lost it. ThisMonth keeps its own in both cases because its previous
    // range begins on 1 February.
    const Case cases[] = {
        { "whole history", kFarPast, allButAllTime },
        { "unknown", std::nullopt, {} },
        // Previous ranges of last30 and thisMonth begin on 16 January and 1 February.
        { "at the start of last30's previous range", instant("2024-01-16T00:00Z"),
            { P::today, P::yesterday, P::last7, P::last30, P::thisMonth } },
        { "a second later", instant("2024-01-16T00:00:01Z"),
            { P::today, P::yesterday, P::last7, P::thisMonth } },
        { "the earliest any comparison needs", PeriodWindow::historyStart(instant(kNowIso), Calendar::current()),
            allButAllTime },
        { "after every previous start", instant("2024-03-15T00:00Z"), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.historyStart = c.historyStart;
        // Given explicitly so that all time does not move with the history start under test.
        inputs.allTimeStart = instant("2020-01-01T00:00Z");
        // One charge in every previous range, one in every current range.
        inputs.sales = { charge("2024-03-14T11:00Z", 1000), charge("2024-03-15T11:00Z", 3000) };
        for (const PeriodSummary &s : inputs.run()) {
            SCOPED_TRACE(s.period().rawValue().toStdString());
            if (!c.known.contains(s.period())) {
                // Today's previous range holds a charge of 1000 in every case, so an unknown
                // figure must stay without a value even when some sales for it are at hand.
                EXPECT_EQ(s.previousGross, std::nullopt);
                EXPECT_EQ(s.change(), std::nullopt);
                continue;
            }
            // Yesterday's charge is in today's previous range; for the other
            // periods nothing was sold before.
            if (s.period() == P::today) {
                EXPECT_EQ(s.previousGross, 1000);
                // (3000 - 1000) / 1000 = 2.0, a threefold gross.
                EXPECT_EQ(s.change(), 2.0);
            } else {
                EXPECT_EQ(s.previousGross, 0);
                EXPECT_EQ(s.change(), std::nullopt);
            }
        }
    }
}

// A range holds its start and not its end. Now is in the last half second of
// the day, so the current ranges end half a second into tomorrow.
TEST(Summarizer, SalesOnRangeEdges)
{
    struct Case {
        const char *at;
        Period period;
        // Whether the sale counts in the period's own range. It can be true while bucket is -1,
        // because a range may run past its last bucket.
        bool current;
        int bucket; // -1: in no bucket
        // Whether the sale counts in previousGross. That range covers as much time as has passed
        // in the current one, so for thisMonth it stops in the middle of February and 29 February
        // is in neither.
        bool previous;
    };
    // The same sale at midnight of 16 March separates the bucket layouts: today's 24 hours and
    // last7's 7 days end there, while thisMonth has all 31 days and puts it into bucket 15,
    // counted from 1 March as 0.
    const Case cases[] = {
        { "2024-03-15T00:00Z", Period::today, true, 0, false },
        // Today's previous range reaches just past its own start, but a
        // current charge is never counted twice.
        { "2024-03-15T00:00Z", Period::yesterday, false, -1, false },
        { "2024-03-14T23:59:59Z", Period::yesterday, true, 23, false },
        { "2024-03-14T23:59:59Z", Period::today, false, -1, true },
        { "2024-03-14T00:00Z", Period::today, false, -1, true },
        { "2024-03-13T23:59:59Z", Period::today, false, -1, false },
        { "2024-03-13T00:00Z", Period::yesterday, false, -1, true },
        { "2024-03-12T23:59:59Z", Period::yesterday, false, -1, false },
        { "2024-03-15T23:59:59Z", Period::today, true, 23, false },
        // The second after now: inside the range, past its last bucket.
        { "2024-03-16T00:00Z", Period::today, true, -1, false },
        { "2024-03-16T00:00Z", Period::last7, true, -1, false },
        { "2024-03-16T00:00Z", Period::thisMonth, true, 15, false },
        { "2024-03-16T00:00:01Z", Period::today, false, -1, false },
        { "2024-03-16T00:00:01Z", Period::thisMonth, false, -1, false },
        { "2024-03-09T00:00Z", Period::last7, true, 0, false },
        { "2024-03-08T23:59:59Z", Period::last7, false, -1, true },
        { "2024-03-02T00:00Z", Period::last7, false, -1, true },
        { "2024-03-01T23:59:59Z", Period::last7, false, -1, false },
        { "2024-03-01T00:00Z", Period::thisMonth, true, 0, false },
        { "2024-02-29T23:59:59Z", Period::thisMonth, false, -1, false },
        { "2024-02-16T00:00Z", Period::thisMonth, false, -1, true },
        { "2024-02-01T00:00Z", Period::thisMonth, false, -1, true },
        { "2024-01-31T23:59:59Z", Period::thisMonth, false, -1, false },
        { "2024-01-01T00:00Z", Period::thisYear, true, 0, false },
        { "2023-12-31T23:59:59Z", Period::thisYear, false, -1, false },
        { "2023-03-16T00:00Z", Period::thisYear, false, -1, true },
        { "2023-03-16T00:00:01Z", Period::thisYear, false, -1, false },
        { "2023-01-01T00:00Z", Period::thisYear, false, -1, true },
        { "2022-01-01T00:00Z", Period::allTime, true, 0, false },
        { "2021-12-31T23:59:59Z", Period::allTime, false, -1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.at) + " " + c.period.rawValue().toStdString());
        Inputs inputs;
        // The ranges end at 2024-03-16T00:00:00.5Z, so a sale at 00:00:00 is inside and one at
        // 00:00:01 is outside.
        inputs.now = "2024-03-15T23:59:59.500Z";
        inputs.allTimeStart = instant("2022-01-01T00:00Z");
        inputs.sales = { charge(c.at, 700) };
        // Binding the returned copy to a const reference keeps it alive to the end of the loop
        // body.
        const PeriodSummary &s = of(inputs.run(), c.period);
        EXPECT_EQ(s.totals.payments, c.current ? 1 : 0);
        EXPECT_EQ(s.totals.gross, c.current ? 700 : 0);
        const auto size = s.window().buckets.size();
        // A sale without a bucket must leave the whole series at zero rather than be pushed into
        // the last bucket.
        EXPECT_EQ(s.series, c.bucket < 0 ? spread(size, {}) : spread(size, { { c.bucket, 700 } }));
        EXPECT_EQ(s.counts, c.bucket < 0 ? spread(size, {}) : spread(size, { { c.bucket, 1 } }));
        // All time has no previous range and so no figure to compare.
        if (c.period != Period::allTime) {
            EXPECT_EQ(s.previousGross, c.previous ? 700 : 0);
        }
    }
}

TEST(Summarizer, SeriesPerBucketForEveryPeriod)
{
    Inputs inputs;
    // Rounded down to the month, so the buckets run from January 2022 to March 2024: 12 + 12 + 3 =
    // 27.
    inputs.allTimeStart = instant("2022-01-15T00:00Z");
    inputs.sales = {
        charge("2024-03-15T09:30Z", 1000),
        charge("2024-03-15T09:45Z", 500),
        sale("refund", "2024-03-15T10:00Z", -700, 0, -700),
        charge("2024-03-14T18:00Z", 2000),
        charge("2024-03-10T08:00Z", 4000),
        sale("dispute", "2024-03-10T09:00Z", -4000, 1500, -5500),
        charge("2024-02-20T00:00Z", 8000),
        charge("2023-06-01T00:00Z", 16000),
        charge("2022-05-10T00:00Z", 32000),
        // Before all time: nowhere.
        charge("2021-12-31T23:59:59Z", 64000),
    };
    struct Case {
        Period period;
        qsizetype buckets;
        // Gross of the charges by bucket index; buckets not listed must be zero.
        std::map<qsizetype, qint64> series;
        // Number of charges by bucket index. The refund and the dispute must not raise it.
        std::map<qsizetype, qint64> counts;
    };
    // Indexes count from the start of the period. Last30 begins on 15 February, so 20 February is
    // 5 and 10 March is 15 + 9 = 24. Last12m begins in April 2023, so June is 2 and March 2024 is
    // 11, with 1500 + 2000 + 4000 = 7500 from four charges.
    const Case cases[] = {
        { Period::today, 24, { { 9, 1500 } }, { { 9, 2 } } },
        { Period::yesterday, 24, { { 18, 2000 } }, { { 18, 1 } } },
        { Period::last7, 7, { { 1, 4000 }, { 5, 2000 }, { 6, 1500 } }, { { 1, 1 }, { 5, 1 }, { 6, 2 } } },
        { Period::last30, 30, { { 5, 8000 }, { 24, 4000 }, { 28, 2000 }, { 29, 1500 } },
            { { 5, 1 }, { 24, 1 }, { 28, 1 }, { 29, 2 } } },
        { Period::thisMonth, 31, { { 9, 4000 }, { 13, 2000 }, { 14, 1500 } },
            { { 9, 1 }, { 13, 1 }, { 14, 2 } } },
        { Period::thisYear, 12, { { 1, 8000 }, { 2, 7500 } }, { { 1, 1 }, { 2, 4 } } },
        { Period::last12m, 12, { { 2, 16000 }, { 10, 8000 }, { 11, 7500 } },
            { { 2, 1 }, { 10, 1 }, { 11, 4 } } },
        { Period::allTime, 27, { { 4, 32000 }, { 17, 16000 }, { 25, 8000 }, { 26, 7500 } },
            { { 4, 1 }, { 17, 1 }, { 25, 1 }, { 26, 4 } } },
    };
    const QList<PeriodSummary> summaries = inputs.run();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period.rawValue().toStdString());
        const PeriodSummary &s = of(summaries, c.period);
        // Asserted first, because the lists built by spread() take this length.
        ASSERT_EQ(s.window().buckets.size(), c.buckets);
        EXPECT_EQ(s.series, spread(c.buckets, c.series));
        EXPECT_EQ(s.counts, spread(c.buckets, c.counts));
        qint64 gross = 0;
        for (qint64 g : s.series)
            gross += g;
        // Holds here because no charge lies past the last bucket of its period; SalesOnRangeEdges
        // covers the case where the two differ.
        EXPECT_EQ(s.totals.gross, gross);
    }
    // Refunds and disputes count in the totals of their range, never in a bucket.
    const Totals &today = of(summaries, Period::today).totals;
    // The two charges bring 1500 gross, 150 fees and 1350 net; the refund lowers net to 650 and
    // leaves gross as it was.
    EXPECT_EQ(today, (Totals { 1500, 150, 700, 0, 1350 - 700, 2 }));
    // The reference to a member of the returned copy keeps the whole copy alive for the rest of
    // the test.
    const Totals &week = of(summaries, Period::last7).totals;
    EXPECT_EQ(week, (Totals { 7500, 750, 700, 4000, 6750 - 700 - 5500, 4 }));
}

TEST(Summarizer, NewSubscriptionsCountWhateverTheCategory)
{
    Inputs inputs;
    // The adjustment is a new subscription in a category that the totals leave out, so it must
    // show up in one figure and not in the other.
    inputs.sales = {
        sale("charge", "2024-03-15T08:00Z", 4900, 172, 4728, true),
        sale("adjustment", "2024-03-15T09:00Z", 100, 0, 100, true),
        sale("charge", "2024-03-15T10:00Z", 900, 56, 844, false),
        sale("charge", "2024-03-13T10:00Z", 900, 56, 844, true),
    };
    const QList<PeriodSummary> summaries = inputs.run();
    const PeriodSummary &today = of(summaries, Period::today);
    EXPECT_EQ(today.newSubscriptions, 2);
    // Only the two charges: 4900 + 900 gross, 172 + 56 fees and 4728 + 844 net.
    EXPECT_EQ(today.totals, (Totals { 5800, 228, 0, 0, 5572, 2 }));
    EXPECT_EQ(of(summaries, Period::yesterday).newSubscriptions, 0);
    // Two from today and the one of 13 March, which is too early for yesterday.
    EXPECT_EQ(of(summaries, Period::last7).newSubscriptions, 3);
}

TEST(Summarizer, MovementAndCancellations)
{
    Inputs inputs;
    inputs.now = "2024-03-15T23:59:59.500Z";
    // Exactly the start of thisMonth, which therefore still has its movement, while last30 begins
    // in February and has none.
    inputs.eventsStart = instant("2024-03-01T00:00Z");
    inputs.changes = {
        { secs("2024-03-15T08:10Z"), Kind::new_, 4900 },
        { secs("2024-03-15T08:20Z"), Kind::new_, 900 },
        { secs("2024-03-15T09:00Z"), Kind::expansion, 4900 },
        { secs("2024-03-15T09:30Z"), Kind::contraction, -4900 },
        { secs("2024-03-15T10:00Z"), Kind::contraction, 0 },
        { secs("2024-03-15T11:00Z"), Kind::churn, -900 },
        // In today's range, past its last bucket.
        { secs("2024-03-16T00:00Z"), Kind::churn, -2900 },
        { secs("2024-03-14T12:00Z"), Kind::expansion, 1000 },
        { secs("2024-03-02T12:00Z"), Kind::churn, -4900 },
        { secs("2024-02-20T12:00Z"), Kind::new_, 9900 },
    };
    // One second separates the second and third entries: the range still holds midnight but not
    // the second after it.
    inputs.cancellations = { secs("2024-03-15T11:00Z"), secs("2024-03-16T00:00Z"),
        secs("2024-03-16T00:00:01Z"), secs("2024-03-02T12:00Z"), secs("2024-02-20T12:00Z") };

    struct Case {
        Period period;
        std::optional<MRRMovement> movement;
        std::optional<qint64> cancellations;
        std::map<qsizetype, qint64> gains;
        std::map<qsizetype, qint64> losses;
    };
    // Today's churn is -900 - 2900 = -3800 from two changes, but only the -900 has a bucket,
    // number 11. ThisMonth does have a bucket for 16 March, so there the -2900 shows at index 15.
    // Contraction counts 2 because the change of zero counts too, although it leaves its bucket at
    // 0.
    const Case cases[] = {
        { Period::today, MRRMovement { 5800, 4900, -4900, -3800, 2, 1, 2, 2 }, 2,
            { { 8, 5800 }, { 9, 4900 } }, { { 9, -4900 }, { 10, 0 }, { 11, -900 } } },
        { Period::yesterday, MRRMovement { 0, 1000, 0, 0, 0, 1, 0, 0 }, 0, { { 12, 1000 } }, {} },
        { Period::last7, MRRMovement { 5800, 5900, -4900, -3800, 2, 2, 2, 2 }, 2,
            { { 5, 1000 }, { 6, 10700 } }, { { 6, -5800 } } },
        { Period::thisMonth, MRRMovement { 5800, 5900, -4900, -8700, 2, 2, 2, 3 }, 3,
            { { 13, 1000 }, { 14, 10700 } }, { { 1, -4900 }, { 14, -5800 }, { 15, -2900 } } },
        // These start before the events do.
        { Period::last30, std::nullopt, std::nullopt, {}, {} },
        { Period::thisYear, std::nullopt, std::nullopt, {}, {} },
        { Period::last12m, std::nullopt, std::nullopt, {}, {} },
        { Period::allTime, std::nullopt, std::nullopt, {}, {} },
    };
    const QList<PeriodSummary> summaries = inputs.run();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period.rawValue().toStdString());
        const PeriodSummary &s = of(summaries, c.period);
        const auto size = s.window().buckets.size();
        EXPECT_EQ(s.movement, c.movement);
        EXPECT_EQ(s.canceledSubscriptions, c.cancellations);
        // Periods without a movement must still have lists of full length, filled with zeros, even
        // though changes lie within their ranges.
        EXPECT_EQ(s.mrrGains, spread(size, c.gains));
        EXPECT_EQ(s.mrrLosses, spread(size, c.losses));
        // Losses are stored as negative amounts, so the net of a bucket is the plain sum of the
        // two. That works for small amounts only; AbsurdAmountsSaturateEveryFigure shows a net
        // that the clamped lists no longer give.
        QList<qint64> net = spread(size, c.gains);
        for (qsizetype k = 0; k < size; ++k)
            net[k] += spread(size, c.losses)[k];
        EXPECT_EQ(s.mrrNet, net);
    }
}

// Cancellations and MRR changes are complete only from eventsStart on: a
// period gets a movement when its current range starts there or later.
TEST(Summarizer, MovementOnlyWhereEventsReachBack)
{
    using P = Period;
    struct Case {
        const char *name;
        QDateTime eventsStart;
        // The periods expected to have a movement and a cancellation count; the two come and go
        // together.
        std::set<Period> withMovement;
    };
    // The limit is inclusive: with events from 9 March on, last7 has a movement, and one second
    // later it has none.
    const Case cases[] = {
        { "whole history", kFarPast,
            { P::today, P::yesterday, P::last7, P::last30, P::thisMonth, P::thisYear, P::last12m,
                P::allTime } },
        { "no events fetched", kFarFuture, {} },
        { "from this month", instant("2024-03-01T00:00Z"),
            { P::today, P::yesterday, P::last7, P::thisMonth } },
        { "from the start of last7", instant("2024-03-09T00:00Z"), { P::today, P::yesterday, P::last7 } },
        { "a second later", instant("2024-03-09T00:00:01Z"), { P::today, P::yesterday } },
        { "from today", instant("2024-03-15T00:00Z"), { P::today } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.eventsStart = c.eventsStart;
        // After kFarPast, so that the case of the whole history covers all time as well.
        inputs.allTimeStart = instant("2023-01-01T00:00Z");
        inputs.changes = { { secs("2024-03-15T08:00Z"), Kind::expansion, 500 },
            { secs("2024-03-15T09:00Z"), Kind::churn, -500 } };
        // At the time of the churn above, but counted from its own list.
        inputs.cancellations = { secs("2024-03-15T09:00Z") };
        for (const PeriodSummary &s : inputs.run()) {
            SCOPED_TRACE(s.period().rawValue().toStdString());
            const QList<qint64> zeros(s.window().buckets.size(), 0);
            if (c.withMovement.contains(s.period())) {
                ASSERT_TRUE(s.movement.has_value());
                // Yesterday has a movement, even if nothing moved.
                EXPECT_EQ(s.movement->isEmpty(), s.period() == P::yesterday);
                EXPECT_EQ(s.canceledSubscriptions, s.period() == P::yesterday ? 0 : 1);
            } else {
                // No value rather than an empty movement, so that missing events cannot be taken
                // for a quiet period.
                EXPECT_EQ(s.movement, std::nullopt);
                EXPECT_EQ(s.canceledSubscriptions, std::nullopt);
                EXPECT_EQ(s.mrrGains, zeros);
                EXPECT_EQ(s.mrrLosses, zeros);
            }
        }
    }
}

TEST(Summarizer, AllTimeStartsAtTheHistoryWhenItsStartIsUnknown)
{
    struct Case {
        const char *name;
        std::optional<QDateTime> allTimeStart;
        std::optional<QDateTime> historyStart;
        const char *start;
        qsizetype buckets;
    };
    // A known all-time start wins even over an earlier history start, and both are rounded down to
    // the first of their month. June 2023 to March 2024 makes 10 buckets; with neither given, the
    // 23 months back and the current one make 24.
    const Case cases[] = {
        { "all-time start", instant("2023-06-20T00:00Z"), instant("2022-01-01T00:00Z"), "2023-06-01T00:00Z",
            10 },
        { "history start", std::nullopt, instant("2022-01-10T00:00Z"), "2022-01-01T00:00Z", 27 },
        { "neither: 23 months back", std::nullopt, std::nullopt, "2022-04-01T00:00Z", 24 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.allTimeStart = c.allTimeStart;
        inputs.historyStart = c.historyStart;
        inputs.sales = { charge("2022-02-01T00:00Z", 100), charge("2024-03-01T00:00Z", 200) };
        const PeriodSummary &all = of(inputs.run(), Period::allTime);
        EXPECT_EQ(all.window().current.start, instant(c.start));
        EXPECT_EQ(all.series.size(), c.buckets);
        EXPECT_EQ(all.previousGross, std::nullopt);
        // The charge of 1 February 2022 counts only in the case that starts in January 2022; in
        // the others only the 200 remains.
        EXPECT_EQ(all.totals.gross, instant(c.start) <= instant("2022-02-01T00:00Z") ? 300 : 200);
    }
}

// A sale lies in a bucket by its instant, whatever the local clock showed.
TEST(Summarizer, BucketsAcrossAClockChange)
{
    // Must come before run(), which asks for the current calendar. Berlin skips from 02:00 to
    // 03:00 on this day.
    TimeZoneScope zone("Europe/Berlin");
    Inputs inputs;
    inputs.now = "2024-03-31T12:00+02:00";
    inputs.sales = {
        charge("2024-03-31T01:59:59+01:00", 100),
        charge("2024-03-31T03:00+02:00", 200), // one hour later
        charge("2024-03-30T23:30+01:00", 400),
    };
    const QList<PeriodSummary> summaries = inputs.run();
    const PeriodSummary &today = of(summaries, Period::today);
    // One hour is missing from the day, so there are 23 buckets.
    ASSERT_EQ(today.series.size(), 23);
    // The two charges are one second apart in real time, on either side of the skipped hour. They
    // fall into neighbouring buckets, and 03:00 is index 2 rather than 3.
    EXPECT_EQ(today.series, spread(23, { { 1, 100 }, { 2, 200 } }));
    const PeriodSummary &month = of(summaries, Period::thisMonth);
    // Day buckets are local days: 30 March at 23:30 is index 29, and both charges of 31 March
    // share index 30.
    EXPECT_EQ(month.series, spread(31, { { 29, 400 }, { 30, 300 } }));
}

// Sales kept per account in their own indexes add up to what one list of all
// of them gives, whatever their order.
TEST(Summarizer, SalesSplitOverIndexesCountAsOneList)
{
    // Out of time order, with two charges at the same second on 14 March that the split below puts
    // into different indexes.
    const QList<Sale> sales = {
        sale("refund", "2024-03-15T10:00Z", -700, 0, -700),
        charge("2024-03-15T09:45Z", 500),
        charge("2022-05-10T00:00Z", 32000),
        sale("charge", "2024-03-15T09:30Z", 1000, 100, 900, true),
        charge("2024-03-14T18:00Z", 2000),
        sale("dispute", "2024-03-10T09:00Z", -4000, 1500, -5500),
        charge("2024-03-10T08:00Z", 4000),
        charge("2023-06-01T00:00Z", 16000),
        sale("adjustment", "2024-03-10T08:00Z", 300, 0, 300, true),
        charge("2024-02-20T00:00Z", 8000),
        charge("2024-03-14T18:00Z", 2500),
    };
    Inputs inputs;
    inputs.allTimeStart = instant("2022-01-15T00:00Z");
    inputs.sales = sales;
    const QList<PeriodSummary> whole = inputs.run();

    // Parts of four, none, six and one sale; the empty index must add nothing.
    const QList<SaleIndex> split = {
        SaleIndex(sales.mid(0, 4)), SaleIndex(), SaleIndex(sales.mid(4, 6)), SaleIndex(sales.mid(10))};
    // The overload for several indexes. Changes and cancellations are left empty because the
    // comparison below is about figures from sales.
    const QList<PeriodSummary> parts = Summarizer::summarize(split, {}, {}, instant(kNowIso), inputs.historyStart,
        inputs.eventsStart, inputs.allTimeStart, Calendar::current());
    ASSERT_EQ(parts.size(), whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(whole[i].period().rawValue().toStdString());
        EXPECT_EQ(parts[i].totals, whole[i].totals);
        EXPECT_EQ(parts[i].series, whole[i].series);
        EXPECT_EQ(parts[i].counts, whole[i].counts);
        EXPECT_EQ(parts[i].previousGross, whole[i].previousGross);
        EXPECT_EQ(parts[i].newSubscriptions, whole[i].newSubscriptions);
    }
    // Fixed figures besides the comparison, since both ways of summing could agree on a wrong
    // result.
    EXPECT_EQ(of(whole, Period::today).totals, (Totals{1500, 150, 700, 0, 1350 - 700, 2}));
    EXPECT_EQ(of(whole, Period::last7).newSubscriptions, 2);
    // 2000 and 2500 were sold at the same second and kept in different indexes.
    EXPECT_EQ(of(whole, Period::yesterday).series[18], 4500);
}

// Running totals pass through huge amounts; a range that does not hold them
// still adds up exactly.
TEST(Summarizer, AHugeSaleLeavesOtherRangesExact)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    Inputs inputs;
    inputs.allTimeStart = instant("2022-01-15T00:00Z");
    // The huge charge and refund lie in mid-2023, outside the ranges checked below, but earlier
    // than the sales in them, so a total running from the first sale passes through them.
    inputs.sales = {
        charge("2023-06-01T00:00Z", kMax - 10),
        sale("refund", "2023-07-01T00:00Z", -kMax, 0, -kMax),
        charge("2024-03-15T09:30Z", 1000),
        charge("2024-03-14T09:30Z", 400),
    };
    const QList<PeriodSummary> summaries = inputs.run();
    EXPECT_EQ(of(summaries, Period::today).totals, (Totals{1000, 100, 0, 0, 900, 1}));
    EXPECT_EQ(of(summaries, Period::today).previousGross, 400);
    // 1000 + 400 gross. A running total that had been clamped at the huge sale could no longer
    // give this as a difference.
    EXPECT_EQ(of(summaries, Period::thisYear).totals, (Totals{1400, 140, 0, 0, 1260, 2}));
    EXPECT_EQ(of(summaries, Period::thisYear).previousGross, 0);
}

// Sales and MRR changes of absurd size: every figure of a period saturates
// instead of wrapping, also where each of several indexes alone fits.
TEST(Summarizer, AbsurdAmountsSaturateEveryFigure)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Two disputes of kMin add up to -2^64, which wraps to exactly 0 in 64 bits, so a wrapped sum
    // here would look like no dispute at all rather than a strange number.
    const QList<Sale> sales = {
        sale("charge", "2024-03-15T09:10Z", kMax, 1, kMax, true),
        sale("charge", "2024-03-15T09:20Z", kMax, 1, kMax),
        sale("refund", "2024-03-15T10:00Z", kMin, 0, kMin),
        sale("refund", "2024-03-15T10:30Z", -5, 0, -5),
        sale("dispute", "2024-03-15T11:00Z", kMin, 0, kMin),
        sale("dispute", "2024-03-15T11:10Z", kMin, 0, kMin),
        charge("2024-03-14T09:00Z", kMax),
        charge("2024-03-14T10:00Z", kMax),
        charge("2024-03-13T10:00Z", 500),
    };
    Inputs inputs;
    inputs.sales = sales;
    inputs.changes = {
        MRRChange(secs("2024-03-15T09:10Z"), Kind::new_, kMax),
        MRRChange(secs("2024-03-15T09:20Z"), Kind::expansion, kMax),
        MRRChange(secs("2024-03-15T09:30Z"), Kind::churn, kMin),
        MRRChange(secs("2024-03-15T09:40Z"), Kind::churn, kMin),
        MRRChange(secs("2024-03-15T09:50Z"), Kind::contraction, -1),
    };
    const QList<PeriodSummary> summaries = inputs.run();
    const PeriodSummary today = of(summaries, Period::today);
    // Gross, refunds and disputes stop at kMax while the fees, 1 + 1, stay exact. Net is 2 * kMax
    // less 3 * 2^63 and 5, which is below the range and stops at -kMax.
    EXPECT_EQ(today.totals, (Totals { kMax, 2, kMax, kMax, -kMax, 2 }));
    EXPECT_EQ(today.previousGross, kMax);
    EXPECT_EQ(today.newSubscriptions, 1);
    EXPECT_EQ(today.series[9], kMax);
    EXPECT_EQ(today.counts[9], 2);
    EXPECT_EQ(of(summaries, Period::last7).totals.gross, kMax);
    EXPECT_EQ(of(summaries, Period::yesterday).series[9], kMax);
    EXPECT_EQ(of(summaries, Period::yesterday).series[10], kMax);
    // Asserted before the movement is read through the optional below.
    ASSERT_TRUE(today.movement);
    const MRRMovement &m = *today.movement;
    EXPECT_EQ((std::array<qint64, 4> { m.new_, m.expansion, m.contraction, m.churn }),
        (std::array<qint64, 4> { kMax, kMax, -1, -kMax }));
    // Two gains of the largest amount, two losses of the most negative one
    // and one more: the whole is 3 lost.
    EXPECT_EQ(today.movement->net(), -3);
    EXPECT_EQ(today.mrrGains[9], kMax);
    EXPECT_EQ(today.mrrLosses[9], -kMax);
    // Gains and losses read as kMax and -kMax, which would add up to 0; the net is taken before
    // clamping and gives -3, like the movement's own.
    EXPECT_EQ(today.mrrNet[9], -3) << "the bucket keeps the sign of its whole";
    // A range apart from the absurd sales adds up exactly.
    EXPECT_EQ(of(summaries, Period::yesterday).previousGross, 500);

    // Accounts whose sales each fit, and together do not.
    const qint64 large = (qint64(1) << 61) - 1;
    QList<SaleIndex> accounts;
    // Six times 2^61 - 1 is above 2^63 - 1, although no single index comes near it, so the
    // clamping has to happen when the indexes are added together.
    for (int i = 0; i < 6; ++i)
        accounts.append(SaleIndex({ sale("charge", "2024-03-15T09:00Z", large, 0, 0) }));
    const QList<PeriodSummary> together = Summarizer::summarize(accounts, {}, {}, instant(kNowIso),
        inputs.historyStart, inputs.eventsStart, inputs.allTimeStart, Calendar::current());
    EXPECT_EQ(of(together, Period::today).totals, (Totals { kMax, 0, 0, 0, 0, 6 }));
    EXPECT_EQ(of(together, Period::today).series[9], kMax);
    accounts.removeLast();
    accounts.removeLast();
    const QList<PeriodSummary> fewer = Summarizer::summarize(accounts, {}, {}, instant(kNowIso),
        inputs.historyStart, inputs.eventsStart, inputs.allTimeStart, Calendar::current());
    // Four accounts give 4 * (2^61 - 1) = 2^63 - 4, three below the limit, and must come out
    // exact. Five would already be too many.
    EXPECT_EQ(of(fewer, Period::today).totals.gross, 4 * large);
}

TEST(SaleIndex, SumsOfARange)
{
    // Given out of time order, with two sales at 200 of which the payout counts in no sum.
    const SaleIndex index(QList<Sale>{
        {300, QStringLiteral("charge"), 30, 3, 27, std::nullopt, true},
        {100, QStringLiteral("charge"), 10, 1, 9, std::nullopt, false},
        {200, QStringLiteral("refund"), -20, 0, -20, std::nullopt, false},
        {200, QStringLiteral("payout"), -99, 0, -99, std::nullopt, false},
    });
    // Size counts sales of any category, the payout included.
    EXPECT_EQ(index.size(), 4);
    EXPECT_EQ(index.earliest(), 100);
    EXPECT_EQ(SaleIndex().earliest(), std::nullopt);
    struct Case {
        qint64 from, to;
        // Sums are unsigned so that they wrap in a defined way; a negative sum is held as its
        // two's complement and reads correctly once converted back to qint64.
        quint64 chargeGross, charges, refundGross, newSubscriptions;
        qint64 net;
    };
    // The full range nets 27 + 9 - 20 = 16. Taking 300 as the end leaves out the new charge, which
    // gives 9 - 20 = -11. An empty or reversed range sums to zero.
    const Case cases[] = {
        {0, 1000, 40, 2, quint64(-20), 1, 16},
        {100, 300, 10, 1, quint64(-20), 0, -11}, // the end is outside
        {101, 300, 0, 0, quint64(-20), 0, -20},
        {300, 301, 30, 1, 0, 1, 27},
        {200, 200, 0, 0, 0, 0, 0},
        {300, 100, 0, 0, 0, 0, 0},
        {301, 1000, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const SaleIndex::Sums sums = index.sums(c.from, c.to);
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        EXPECT_EQ(sums.chargeGross, c.chargeGross);
        EXPECT_EQ(sums.charges, c.charges);
        EXPECT_EQ(sums.refundGross, c.refundGross);
        EXPECT_EQ(sums.newSubscriptions, c.newSubscriptions);
        EXPECT_EQ(qint64(sums.net), c.net);
    }
}

// A builder may take over the memory of an index it replaces, never that of
// an index still in use.
TEST(SaleIndex, ABuilderReusesOnlyAnIndexNothingElseHolds)
{
    // Takes the old index as an rvalue and hands it on to the builder, so the caller decides with
    // std::move whether another holder is left.
    const auto build = [](SaleIndex &&previous, qint64 gross) {
        SaleIndex::Builder builder(std::move(previous));
        // The later sale goes in first, so the builder also has to put them in order.
        builder.add(200, QStringLiteral("charge"), gross, 0, gross, false);
        builder.add(100, QStringLiteral("charge"), 1, 0, 1, false);
        return builder.build();
    };
    SaleIndex first = build(SaleIndex(), 10);
    // A second holder of the same sales. It must still read 10 + 1 = 11 after first has been given
    // to the next builder.
    const SaleIndex kept = first;
    const SaleIndex second = build(std::move(first), 20);
    EXPECT_EQ(kept.sums(0, 1000).chargeGross, 11u);
    EXPECT_EQ(second.sums(0, 1000).chargeGross, 21u);
    // The range from 150 leaves out the sale of 1 at time 100, so the sums follow time and not the
    // order of adding.
    EXPECT_EQ(second.sums(150, 1000).chargeGross, 20u);

    // Here nothing else holds the index, which is the case where its memory may be taken over; the
    // results must be the same as without that.
    SaleIndex alone = build(SaleIndex(), 30);
    const SaleIndex reused = build(std::move(alone), 40);
    EXPECT_EQ(reused.size(), 2);
    EXPECT_EQ(reused.earliest(), 100);
    EXPECT_EQ(reused.sums(150, 1000).chargeGross, 40u);
    // The builder receives a copy, so reused is still held and has to keep its two sales, as the
    // last check confirms.
    EXPECT_EQ(SaleIndex::Builder(SaleIndex(reused)).build().size(), 0) << "nothing added, nothing kept";
    EXPECT_EQ(reused.size(), 2);
}

namespace {

// What a range holds, added up one sale at a time.
SaleIndex::Sums plainSums(const QList<Sale> &sales, qint64 from, qint64 to)
{
    // Written without blocks or running totals, so that it shares no shortcut with the index it is
    // compared with. The sums wrap modulo 2^64, as those of the index do, which makes exact
    // comparison possible even after an overflow.
    SaleIndex::Sums sums;
    for (const Sale &s : sales) {
        if (s.created < from || s.created >= to)
            continue;
        if (s.category == u"charge") {
            sums.chargeGross += quint64(s.gross);
            sums.chargeFees += quint64(s.fee);
            sums.charges += 1;
            sums.net += quint64(s.net);
        } else if (s.category == u"refund" || s.category == u"partial_capture_reversal") {
            sums.refundGross += quint64(s.gross);
            sums.net += quint64(s.net);
        } else if (s.category == u"dispute" || s.category == u"dispute_reversal") {
            sums.disputeGross += quint64(s.gross);
            sums.net += quint64(s.net);
        }
        // Outside the chain of categories, because a new subscription counts whatever its
        // category, a payout included.
        if (s.isNewSubscription)
            sums.newSubscriptions += 1;
    }
    return sums;
}

// Sales of every category at the given times, their amounts from a small
// deterministic spread.
QList<Sale> salesAt(const std::vector<qint64> &times)
{
    // Nine entries, repeated in this order. EveryRangeSumsLikeThePlainSum changes sales by their
    // position in this cycle, so a new order would move its extreme amounts to other categories.
    const char *const categories[] = { "charge", "charge", "refund", "charge", "dispute", "payout", "charge",
        "dispute_reversal", "partial_capture_reversal" };
    QList<Sale> sales;
    for (size_t i = 0; i < times.size(); ++i) {
        // Gives values from -20000 to 79999, beginning with -20000 and -12081, so charges with a
        // negative gross occur as well.
        const qint64 gross = qint64(i * 7919 % 100000) - 20000;
        const qint64 fee = qint64(i % 13) * 31;
        // Cycles of 9, 13 and 5 share no factor, so categories, fees and new subscriptions combine
        // in changing ways; sale 5, for instance, is a payout that is a new subscription.
        sales.append({ times[i], QString::fromLatin1(categories[i % std::size(categories)]), gross, fee,
            gross - fee, std::nullopt, i % 5 == 0 });
    }
    return sales;
}

// Like sale(), but with the time in seconds, for times set by arithmetic or far outside ordinary
// dates.
Sale saleAt(const char *category, qint64 at, qint64 gross, qint64 fee, qint64 net, bool isNew = false)
{
    return { at, QString::fromLatin1(category), gross, fee, net, std::nullopt, isNew };
}

std::vector<qint64> steps(qint64 from, qint64 step, int count)
{
    std::vector<qint64> times;
    for (int i = 0; i < count; ++i)
        times.push_back(from + step * i);
    return times;
}

} // namespace

namespace zephlow {
// Has to be declared before the tests that compare whole Sums. Negative sums print as large
// unsigned numbers: -20 appears as 18446744073709551616 - 20.
void PrintTo(const SaleIndex::Sums &s, std::ostream *os)
{
    *os << "{gross " << s.chargeGross << ", fees " << s.chargeFees << ", charges " << s.charges << ", refunds "
        << s.refundGross << ", disputes " << s.disputeGross << ", net " << s.net << ", new " << s.newSubscriptions
        << '}';
}
} // namespace zephlow

// Every range between the sales' times (each, one before and one after, and
// the ends of time) sums as adding its sales one by one does.
TEST(SaleIndex, EveryRangeSumsLikeThePlainSum)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 k32 = std::numeric_limits<qint32>::max();
    // Without leap days, 31,536,000 seconds. It serves only as a large step.
    constexpr qint64 kYear = 365LL * 24 * 3600;

    QList<Sale> shuffled = salesAt(steps(1'700'000'000, 977, 150));
    // Leaves ordered stretches at both ends with a reversed one between them; the swap then moves
    // single sales far from their place.
    std::reverse(shuffled.begin() + 20, shuffled.begin() + 90);
    std::swap(shuffled[3], shuffled[140]);

    // Ten rising times, then 90 sales at 1010 and one at 1011. The equal run is longer than two
    // blocks of 32, so a range starting or ending at 1010 has to find the edge of the run across
    // blocks.
    std::vector<qint64> equal = steps(1000, 1, 10);
    equal.insert(equal.end(), 90, 1010);
    equal.push_back(1011);

    QList<Sale> large = salesAt(steps(5000, 60, 70));
    const qint64 amounts[] = { k32, k32 + 1, -k32 - 1, -k32 - 2, kMax, kMin, kMax - 10, 1LL << 40 };
    for (size_t i = 0; i < std::size(amounts); ++i) {
        // Steps of nine match the cycle of categories in salesAt, so these positions are charges
        // for gross and fee and refunds for net, which are amounts that reach the sums.
        large[qsizetype(i * 9)].gross = amounts[i];
        large[qsizetype(i * 9 + 1)].fee = amounts[i];
        large[qsizetype(i * 9 + 2)].net = amounts[i];
    }

    // Each charge alone fits; the running totals wrap many times over.
    QList<Sale> wrapping;
    for (int i = 0; i < 100; ++i)
        wrapping.append({ 100 + i, QStringLiteral("charge"), kMax - i, kMax / 3, kMin + i, std::nullopt, false });

    // Starts at the smallest time there is and then leaves gaps of many years, so offsets between
    // neighbours do not fit into small sizes.
    std::vector<qint64> farApart = { kMin, kMin + 1, -50 * kYear, -1, 0, 1, 9 * kYear, 9 * kYear + 1, 30 * kYear };
    for (int i = 0; i < 40; ++i)
        farApart.push_back(30 * kYear + 1 + i);
    // kMax itself is not used as a time: the end of a range is outside it and is at most kMax, so
    // no range could hold such a sale.
    farApart.insert(farApart.end(), { kMax - kYear, kMax - 1, kMax - 1 });

    // Groups of sales years apart, so that each fills a block alone: one
    // amount in each at and past the edges of one to eight bytes, as gross,
    // fee and as what net differs from gross less fee.
    std::vector<qint64> edges = { 0, -1, kMin, kMax };
    for (int bytes = 1; bytes < 8; ++bytes) {
        // The first value that no longer fits a signed number of that many bytes. For one byte it
        // is 128, which gives the edges 127, 128, -128 and -129.
        const qint64 top = qint64(1) << (8 * bytes - 1);
        edges.insert(edges.end(), { top - 1, top, -top, -top - 1 });
    }
    // Subtracts as unsigned and converts back, since something like kMin - 3 would overflow in
    // signed arithmetic, which is undefined.
    const auto minus = [](qint64 a, qint64 b) { return qint64(quint64(a) - quint64(b)); };
    QList<Sale> wideAmounts;
    for (size_t i = 0; i < edges.size(); ++i) {
        const qint64 e = edges[i];
        // Twenty years are about 631 million seconds, more than 2^29, which is about 537 million
        // and the reach tested with the offsets below.
        const qint64 at = -200 * kYear + qint64(i) * 20 * kYear;
        // Here net is exactly gross less fee, so gross is the only wide amount; in the next sale
        // the fee is.
        wideAmounts.append(saleAt("charge", at, e, 3, minus(e, 3)));
        wideAmounts.append(saleAt("charge", at + 1, 10, e, minus(10, e), true));
        // With gross and fee at zero, the whole of e is what net differs by. The dispute after it
        // is wide in all three amounts and differs by -e.
        wideAmounts.append(saleAt("refund", at + 2, 0, 0, e));
        wideAmounts.append(saleAt("dispute", at + 3, e, e, minus(0, e)));
    }
    // The same sales must give the same sums when each one arrives before those already added.
    QList<Sale> wideAmountsNewestFirst = wideAmounts;
    std::reverse(wideAmountsNewestFirst.begin(), wideAmountsNewestFirst.end());

    // Offsets from a group's first sale at and past the edges of what one
    // to four bytes hold with the flags, and of how far a block reaches.
    std::vector<qint64> offsetTimes;
    const qint64 offsets[] = { 31, 32, 8191, 8192, (1 << 21) - 1, 1 << 21, (1 << 28) - 1, 1 << 28,
        (1 << 28) + 1, (1 << 29) - 1, 1 << 29, (1 << 29) + 1 };
    for (size_t i = 0; i < std::size(offsets); ++i) {
        const qint64 first = qint64(i) * 40 * kYear;
        // Two neighbouring sales and a third at the offset under test. Groups start 40 years
        // apart, which is more than the largest offset, so they do not overlap.
        offsetTimes.insert(offsetTimes.end(), { first, first + 1, first + offsets[i] });
    }
    // One group with times just below, at and just past 2^29 seconds from its first sale, and one
    // at twice that.
    offsetTimes.insert(offsetTimes.end(), { 500 * kYear, 500 * kYear + (1 << 29) - 1, 500 * kYear + (1 << 29),
        500 * kYear + (1 << 29) + 5, 500 * kYear + (2 << 29) });

    // A sale earlier than all others after a few blocks in order.
    QList<Sale> lateEarliest = salesAt(steps(1'700'000'000, 600, 100));
    // 100 million seconds before the first of the hundred sales, and added last, so earliest()
    // must not rely on the order of adding.
    lateEarliest.append(salesAt({ 1'600'000'000 }));
    // The single sale from salesAt is a charge, so the extreme amount goes into chargeGross of
    // each range that holds it.
    lateEarliest.last().gross = kMin;

    const struct {
        const char *name;
        QList<Sale> sales;
    } cases[] = {
        { "none", {} },
        { "one block less one", salesAt(steps(200, 10, 31)) },
        { "one full block", salesAt(steps(200, 10, 32)) },
        { "two full blocks and one more", salesAt(steps(200, 10, 65)) },
        { "amounts at the edges of their sizes", wideAmounts },
        { "the same, newest first", wideAmountsNewestFirst },
        { "offsets at the edges of their sizes", salesAt(offsetTimes) },
        { "an earliest sale after a few blocks", lateEarliest },
        { "one sale", salesAt({ 1'700'000'000 }) },
        { "one full block and one more", salesAt(steps(200, 10, 33)) },
        { "many blocks in order", salesAt(steps(1'700'000'000, 3600, 200)) },
        { "out of order", shuffled },
        { "equal times across blocks", salesAt(equal) },
        { "amounts beyond 32 bits", large },
        { "wrap-around", wrapping },
        { "times far apart and at the ends", salesAt(farApart) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SaleIndex index(c.sales);
        // A wrong number of sales would make the many comparisons below pointless, so the test
        // stops here.
        ASSERT_EQ(index.size(), c.sales.size());
        // The ends of time belong to the bounds of every case, so ranges wider than the sales are
        // covered too.
        std::set<qint64> bounds = { kMin, 0, kMax };
        std::optional<qint64> earliest;
        for (const Sale &s : c.sales) {
            bounds.insert(s.created);
            // At the smallest time there is nothing before, and subtracting would overflow; the
            // check for kMax below is the counterpart.
            if (s.created > kMin)
                bounds.insert(s.created - 1);
            if (s.created < kMax)
                bounds.insert(s.created + 1);
            // Stays without a value when there are no sales, which is what earliest() must return
            // for an empty index.
            earliest = std::min(earliest.value_or(s.created), s.created);
        }
        EXPECT_EQ(index.earliest(), earliest);
        // Pairs each bound with each, reversed and empty ranges included, which must sum to zero.
        // The 200 sales an hour apart give 603 bounds and 363,609 ranges, each also added up
        // plainly, so the time this takes grows with the cube of the number of sales.
        for (const qint64 from : bounds)
            for (const qint64 to : bounds)
                ASSERT_EQ(index.sums(from, to), from < to ? plainSums(c.sales, from, to) : SaleIndex::Sums{})
                    << from << ".." << to;
    }
}

// A builder that takes over an index of other sales, given its own out of
// time order, keeps nothing of the old ones.
TEST(SaleIndex, ABuilderTakingOverAnIndexSumsOnlyItsOwnSales)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // More sales than the new index gets, so there is old data beyond the end of the new.
    QList<Sale> old = salesAt(steps(1'700'000'000, 60, 200));
    // Extreme amounts in the old sales, so that a single one left behind would throw the new sums
    // far off.
    old[7].gross = kMax;
    old[150].net = -kMax;
    // Shifted by half a minute, so no old sale shares its time with a new one.
    QList<Sale> fresh = salesAt(steps(1'700'000'000 + 30, 60, 120));
    // The first 40 stay in order and the rest arrive newest first, so the builder has to sort
    // after an ordered beginning.
    std::reverse(fresh.begin() + 40, fresh.end());
    fresh[100].fee = std::numeric_limits<qint64>::min();

    SaleIndex previous(old);
    // Moved and not copied, so that nothing else holds the old index and its memory may be taken
    // over.
    SaleIndex::Builder builder(std::move(previous));
    builder.reserve(fresh.size());
    for (const Sale &s : std::as_const(fresh))
        builder.add(s.created, s.category, s.gross, s.fee, s.net, s.isNewSubscription);
    const SaleIndex index = builder.build();

    ASSERT_EQ(index.size(), fresh.size());
    // The first new sale; the oldest of the old ones was 30 seconds earlier and must be gone.
    EXPECT_EQ(index.earliest(), 1'700'000'000 + 30);
    for (const Sale &s : std::as_const(fresh)) {
        // Times are 60 seconds apart, so this range holds a single sale and checks it alone.
        ASSERT_EQ(index.sums(s.created, s.created + 1), plainSums(fresh, s.created, s.created + 1))
            << s.created;
        // Ends just before this sale and so checks the sum of all earlier ones; an old sale left
        // in between would show here.
        ASSERT_EQ(index.sums(0, s.created), plainSums(fresh, 0, s.created)) << s.created;
    }
}
