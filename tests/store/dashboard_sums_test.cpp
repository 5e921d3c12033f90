// MRR parts and movement kinds past 64 bits: each is summed wide and read
// saturated only once combined, so the MRR and the net movement have the
// sign and size of the whole.
#include "store/dashboard_compute.h"
#include "store_fixture.h"

#include <limits>

namespace zephlow {

// Lives in zephlow and not in the test namespace because GoogleTest finds a PrintTo by
// argument-dependent lookup, in the namespace of the type. The optional amounts compared below
// print through it when they differ.
void PrintTo(const DashboardData::Amount &amount, std::ostream *os)
{
    *os << amount.amount << ' ' << amount.currency.toStdString();
}

namespace test {
namespace {

// The value a sum above the range reads as, about 9.22e18.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// Nine of these fit in a qint64 and ten do not. Its small multiples are also exact as doubles, so
// the rows can expect exact results from literals such as 1.3e19.
constexpr qint64 kE18 = 1'000'000'000'000'000'000;
constexpr qint64 kDay = 86400;

// An engine with its MRR loaded and its ledger complete. Its events start 40 days back, further
// than the facts of three days ago and the 30-day period reach.
DashboardInputs::Engine engine(
    QHash<QString, MRRParts> parts, QList<Fact> facts = {}, std::optional<QString> balance = std::nullopt)
{
    DashboardInputs::Engine e;
    e.subscriptions.parts = std::move(parts);
    e.subscriptions.active = 1;
    e.facts = std::move(facts);
    e.mrrLoaded = true;
    e.ledgerComplete = true;
    e.eventsFrom = kStoreNow - 40 * kDay;
    e.ledgerFrom = kStoreNow - 400 * kDay;
    e.balanceCurrency = std::move(balance);
    return e;
}

DashboardInputs inputs(QList<DashboardInputs::Engine> engines)
{
    DashboardInputs in;
    in.engines = std::move(engines);
    in.display = QStringLiteral("usd");
    in.now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
    // The first test overrides this for each row; the other tests keep time-limited discounts
    // taken off.
    in.subtractLimitedDiscounts = true;
    return in;
}

MRRParts parts(double gross, double foreverOff = 0, double limitedOff = 0)
{
    MRRParts p;
    p.gross = gross;
    p.foreverOff = foreverOff;
    p.limitedOff = limitedOff;
    return p;
}

TEST(DashboardSums, MrrPartsPastSixtyFourBitsMakeTheWholeMrr)
{
    // Both leave 5e18 of a gross of 2e19 once their 1.5e19 is taken off. Clamping each side to
    // kMax first would leave 0.
    MRRParts paused = parts(2e19);
    paused.paused = { 1.5e19, 0 };
    MRRParts canceling = parts(2e19);
    canceling.canceling = { 1.5e19, 0 };
    // Rows are filled by position, so the three booleans in each read churnOnSchedule,
    // subtractLimited, liveRates. Fields left out at the end keep their defaults: no forever
    // discount and no amount in the balance currency.
    struct Row {
        const char *name;
        QList<DashboardInputs::Engine> engines;
        bool churnOnSchedule = false;
        bool subtractLimited = true;
        bool liveRates = false;
        qint64 mrr;
        qint64 gross;
        qint64 foreverOff = 0;
        std::optional<DashboardData::Amount> inStripeCurrency = std::nullopt;
    };
    // With the rates below a dollar is two euros: 1.6e19 less 1.2e19 in euros reads as 8e18 less
    // 6e18 in dollars, and an MRR of 6e18 dollars becomes 1.2e19 euros, which saturates. In the
    // ordinary row the parts round to 1251, 36 and 13, leaving 1202, and the euro amount is twice
    // that rounded figure, 2404; doubling the unrounded 1201.6 would give 2403.
    const Row rows[] = {
        { "twelve prices of 1e18 and one at half off forever", { engine({ { "usd", parts(1.3e19, 5e17) } }) },
            false, true, false, kMax, kMax, 5 * kE18 / 10 },
        { "a gross and a forever discount both past 64 bits", { engine({ { "usd", parts(2e19, 1e19) } }) },
            false, true, false, kMax, kMax, kMax },
        { "both past 64 bits, leaving 1e18", { engine({ { "usd", parts(1.3e19, 1.2e19) } }) }, false, true,
            false, kE18, kMax, kMax },
        { "a discount of the whole gross", { engine({ { "usd", parts(1.3e19, 1.3e19) } }) }, false, true,
            false, 0, kMax, kMax },
        { "paused past 64 bits", { engine({ { "usd", paused } }) }, false, true, false, 5 * kE18, kMax },
        { "cancelling past 64 bits, counted until it ends", { engine({ { "usd", canceling } }) }, false, true,
            false, kMax, kMax },
        { "cancelling past 64 bits, taken off at once", { engine({ { "usd", canceling } }) }, true, true,
            false, 5 * kE18, kMax },
        { "time-limited past 64 bits, taken off", { engine({ { "usd", parts(2e19, 0, 1.5e19) } }) }, false,
            true, false, 5 * kE18, kMax },
        { "time-limited past 64 bits, left on", { engine({ { "usd", parts(2e19, 0, 1.5e19) } }) }, false,
            false, false, kMax, kMax },
        { "two accounts whose grosses together pass 64 bits",
            { engine({ { "usd", parts(6e18) } }), engine({ { "usd", parts(6e18, 6e18) } }) }, false, true,
            false, 6 * kE18, kMax, 6 * kE18 },
        { "euros past 64 bits at the market rate", { engine({ { "eur", parts(1.6e19, 1.2e19) } }) }, false,
            true, true, 2 * kE18, 8 * kE18, 6 * kE18 },
        { "the MRR in the balance currency past 64 bits",
            { engine({ { "usd", parts(1.2e19, 6e18) } }, {}, "eur") }, false, true, true, 6 * kE18, kMax,
            6 * kE18, DashboardData::Amount { kMax, "eur" } },
        { "ordinary amounts", { engine({ { "usd", parts(1250.5, 36.4, 12.5) } }, {}, "eur") }, false, true,
            true, 1251 - 36 - 13, 1251, 36, DashboardData::Amount { 2404, "eur" } },
    };
    for (const Row &row : rows) {
        DashboardInputs in = inputs(row.engines);
        in.churnOnSchedule = row.churnOnSchedule;
        in.subtractLimitedDiscounts = row.subtractLimited;
        if (row.liveRates)
            in.live = rates(kStoreNow - 60, { { "usd", 1.0 }, { "eur", 2.0 } });
        const DashboardData data = DashboardCompute::compute(in);
        // Stops the test before the next line reads an MRR that is not there.
        ASSERT_TRUE(data.mrr) << row.name;
        EXPECT_EQ(qint64(*data.mrr), row.mrr) << row.name;
        EXPECT_EQ(data.mrrGross, row.gross) << row.name;
        EXPECT_EQ(data.mrrForeverOff, row.foreverOff) << row.name;
        EXPECT_EQ(data.mrrInStripeCurrency, row.inStripeCurrency) << row.name;
        EXPECT_EQ(data.unconverted, 0) << row.name;
    }
}

// The MRR itself is kept whole, past 64 bits too, for what is taken from it
// or divided; it reads saturated.
TEST(DashboardSums, TheMrrKeepsItsWholePastSixtyFourBits)
{
    struct Row {
        const char *name;
        MRRParts parts;
        // Wide enough for the expected 2e19, which a qint64 cannot hold.
        __int128 whole;
        qint64 read;
    };
    // The factor is widened before it is multiplied, since 20 * kE18 in 64 bits would overflow.
    const Row rows[] = {
        { "a gross past 64 bits", parts(2e19), __int128(20) * kE18, kMax },
        { "a gross and a forever discount past 64 bits", parts(2e19, 1e19), __int128(10) * kE18, kMax },
        { "both past 64 bits, leaving 1e18", parts(1.3e19, 1.2e19), kE18, kE18 },
        { "ordinary amounts", parts(1250.5, 36.4, 12.5), 1251 - 36 - 13, 1251 - 36 - 13 },
    };
    for (const Row &row : rows) {
        const DashboardData data = DashboardCompute::compute(inputs({ engine({ { "usd", row.parts } }) }));
        ASSERT_TRUE(data.mrr) << row.name;
        // Compared as a plain condition, so a failure shows the row's name but not the two values.
        EXPECT_TRUE(data.mrr->whole() == row.whole) << row.name;
        EXPECT_EQ(qint64(*data.mrr), row.read) << row.name;
    }
}

TEST(DashboardSums, MovementKindsPastSixtyFourBitsNetTheWhole)
{
    // Facts of the last days, a signup's gain or a cancellation's loss each.
    const auto facts = [](const QList<qint64> &deltas) {
        QList<Fact> list;
        for (const qint64 delta : deltas) {
            // The position in the list gives each fact its own event, its own customer and a time
            // one minute after the one before, so the facts stay in the order of the deltas.
            const qint64 n = list.size();
            list.append(
                fact(QStringLiteral("evt_%1").arg(n), delta > 0 ? FactKind::signup : FactKind::canceled,
                    kStoreNow - 3 * kDay + n * 60, QStringLiteral("cus_%1").arg(n), delta));
        }
        return list;
    };
    // The tenth signup takes a running sum past kMax. Clamped there, the four cancellations would
    // bring it down to about 5.2e18 and not to the true 8e18.
    QList<qint64> twelveUpFourDown;
    for (int i = 0; i < 16; ++i)
        twelveUpFourDown.append(i < 12 ? kE18 : -kE18);
    struct Row {
        const char *name;
        QList<qint64> deltas;
        qint64 net;
    };
    // Clamping signups and cancellations separately would make the first three rows net 0. Their
    // whole nets are exactly kMax or -kMax, so these are true sums and not saturated ones.
    const Row rows[] = {
        { "three signups and two cancellations of the largest amount", { kMax, kMax, kMax, -kMax, -kMax },
            kMax },
        { "the cancellations first", { -kMax, -kMax, kMax, kMax, kMax }, kMax },
        { "two signups and three cancellations", { kMax, -kMax, kMax, -kMax, -kMax }, -kMax },
        { "twelve signups of 1e18 and four cancellations: a net that fits", twelveUpFourDown, 8 * kE18 },
        { "ordinary amounts", { 4900, -900, 2900 }, 6900 },
    };
    for (const Row &row : rows) {
        const DashboardData data
            = DashboardCompute::compute(inputs({ engine({ { "usd", parts(100) } }, facts(row.deltas)) }));
        EXPECT_EQ(data.mrrChange, row.net) << row.name;
        EXPECT_EQ(data.movement.net(), row.net) << row.name;
        // The same net is expected of each period, so all the facts have to fall inside all three.
        // Moving kStoreNow or the facts' three days can break this for the month.
        for (const Period period : { Period::last7, Period::last30, Period::thisMonth }) {
            const PeriodSummary *summary = data.summary(period);
            ASSERT_TRUE(summary && summary->movement) << row.name;
            EXPECT_EQ(summary->movement->net(), row.net)
                << row.name << " " << period.rawValue().toStdString();
        }
    }
}

} // namespace
} // namespace test
} // namespace zephlow
