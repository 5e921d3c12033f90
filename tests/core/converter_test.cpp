/*
 * Checks how ledger entries become sales in one display currency. Converter::sale takes an entry's
 * stored figures if it was settled in that currency, else what the customer paid if that was in
 * it, else converts through a RateBook, and gives nothing when no rate serves. The RateBook and
 * the ChargeCustomers map are built from ledger entries beforehand and passed in, one for rates
 * near an entry's time, the other to find the customer behind a charge. SaleConverter has to give
 * the same amounts over a run of entries.
 */
#include "core/converter.h"

#include "support/ledger_printers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zephlow;

namespace {

const QString kEur = QStringLiteral("eur");
const QString kUsd = QStringLiteral("usd");
const QString gbp = QStringLiteral("gbp");

// net is passed in and not worked out from amount and fee, so a row can store one that does not
// add up. The fixed time lets the rate points in Amounts be placed around it.
LedgerEntry entry(const char *category, const char *currency, qint64 amount, qint64 fee, qint64 net)
{
    LedgerEntry e;
    e.id = QStringLiteral("txn_1");
    e.created = 1700000000;
    e.category = QString::fromUtf8(category);
    e.currency = QString::fromUtf8(currency);
    e.amount = amount;
    e.fee = fee;
    e.net = net;
    return e;
}

// Settled in currency, paid by the customer in source.
LedgerEntry paid(const char *category, const char *currency, qint64 amount, qint64 fee, const char *source,
                 qint64 sourceAmount, std::optional<double> rate)
{
    // Here net does add up. The rate is settled currency per source currency: 1100 usd for 1000
    // eur is 1.1. Going from source to settled therefore multiplies, and the way back divides.
    LedgerEntry e = entry(category, currency, amount, fee, amount - fee);
    e.sourceCurrency = QString::fromUtf8(source);
    e.sourceAmount = sourceAmount;
    e.exchangeRate = rate;
    return e;
}

// Overwrites both fields, so passing std::nullopt states that the entry has none.
LedgerEntry withCustomer(LedgerEntry e, std::optional<QString> chargeId, std::optional<QString> customer)
{
    e.chargeId = std::move(chargeId);
    e.customer = std::move(customer);
    return e;
}

// Uses the same time as entry(). The fields not named here, such as customer and
// isNewSubscription, keep their defaults.
Sale sale(const char *category, qint64 gross, qint64 fee, qint64 net)
{
    return Sale{.created = 1700000000, .category = QString::fromUtf8(category), .gross = gross, .fee = fee,
                .net = net};
}

} // namespace

TEST(ConverterSale, Amounts)
{
    // Two points for usd>eur: 0.9 and, closer to the entries' time, 0.8.
    LedgerEntry older = paid("charge", "eur", 900, 0, "usd", 1000, 0.9);
    // The rows stand at 1700000000, which is 100 million seconds after this point and 100 seconds
    // before the next, so the book has to answer 0.8 for them.
    older.created = 1600000000;
    LedgerEntry newer = paid("charge", "eur", 800, 0, "usd", 1000, 0.8);
    newer.created = 1700000100;
    // The third entry adds gbp>usd at 1.25. Pounds and euros have no pair of their own, and the
    // book does not go from one to the other through dollars, so that row gives no sale.
    const RateBook rates(QList<LedgerEntry>{older, newer, paid("charge", "usd", 1250, 0, "gbp", 1000, 1.25)});

    LedgerEntry ownWithSource = paid("charge", "eur", 2000, 60, "usd", 2200, 0.9);
    // 2000 less 60 is 1940, so 1111 in the result shows that the stored net was taken over.
    ownWithSource.net = 1111;
    LedgerEntry noSourceAmount = paid("charge", "usd", 1000, 30, "eur", 0, 1.25);
    // A source currency without its amount is not enough to say what the customer paid, so this
    // entry has to go through the book.
    noSourceAmount.sourceAmount.reset();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();

    struct Case {
        const char *name;
        LedgerEntry entry;
        std::optional<Sale> expected;
    };
    // The source amount gives the size and the settled amount the sign: -2000 with a source of
    // 1800 or -1800 gives -1800, and 2000 with -1800 gives 1800. Net is then worked out again, as
    // 2000 less 91. In the yen row, 10 yen over 165 is 0.0606 euros, or 6 cents, because yen have
    // no minor unit. The lowest 64-bit value has no positive counterpart, so it passes only as a
    // negative, and taking a fee of 100 from it leaves the range.
    const Case cases[] = {
        // Own currency: everything as stored, even a net that does not add up.
        {"own currency", entry("charge", "eur", 2000, 60, 1111), sale("charge", 2000, 60, 1111)},
        {"own currency beats the source", ownWithSource, sale("charge", 2000, 60, 1111)},
        {"own currency, not a sale", entry("payout", "eur", -5000, 0, -5000), sale("payout", -5000, 0, -5000)},
        // Paid in the display currency: what the customer paid; the fee
        // through the entry's own rate: 100 / 100 / 1.1 * 100 = 90.9.
        {"paid in display", paid("charge", "usd", 2200, 100, "eur", 2000, 1.1), sale("charge", 2000, 91, 1909)},
        {"refund keeps its sign", paid("refund", "usd", -2000, 0, "eur", 1800, 1.1), sale("refund", -1800, 0, -1800)},
        {"negative source amount", paid("refund", "usd", -2000, 0, "eur", -1800, 1.1),
         sale("refund", -1800, 0, -1800)},
        {"positive amount, negative source", paid("charge", "usd", 2000, 0, "eur", -1800, 1.1),
         sale("charge", 1800, 0, 1800)},
        // Without a usable rate of its own, the fee goes through the book (usd>eur
        // at 0.8, nearest in time), and counts as 0 when it has none.
        {"no rate of its own", paid("charge", "usd", 2200, 100, "eur", 2000, std::nullopt),
         sale("charge", 2000, 80, 1920)},
        {"rate zero", paid("charge", "usd", 2200, 100, "eur", 2000, 0.0), sale("charge", 2000, 80, 1920)},
        {"fee without any rate", paid("charge", "chf", 2200, 100, "eur", 2000, std::nullopt),
         sale("charge", 2000, 0, 2000)},
        {"fee in yen", paid("charge", "jpy", 330, 10, "eur", 200, 165.0), sale("charge", 200, 6, 194)},
        // Neither: both amounts through the book; the stored net is not used.
        {"converted", entry("charge", "usd", 1000, 30, 1), sale("charge", 800, 24, 776)},
        {"no pair between the two", entry("charge", "gbp", 1000, 40, 960), std::nullopt},
        {"converted refund", entry("refund", "usd", -1000, 0, -1000), sale("refund", -800, 0, -800)},
        {"no rate at all", entry("charge", "chf", 1000, 30, 970), std::nullopt},
        {"source in display but no source amount", noSourceAmount, sale("charge", 800, 24, 776)},
        // Amounts past the signed 64-bit range give no sale rather than wrapping.
        {"source amount of the lowest value", paid("charge", "usd", 1, 0, "eur", kMin, 1.1), std::nullopt},
        {"refund of the lowest value", paid("refund", "usd", -1, 0, "eur", kMin, 1.1), sale("refund", kMin, 0, kMin)},
        {"net past the range", paid("refund", "usd", -1, 100, "eur", kMin, 1.0), std::nullopt},
    };
    // The empty map as the last argument means that no customer can be found through a charge,
    // which leaves the rows to the money alone.
    for (const Case &c : cases)
        EXPECT_EQ(Converter::sale(c.entry, kEur, rates, {}), c.expected) << c.name;
    // Into dollars, gbp goes through its direct pair, eur through the reverse one.
    EXPECT_EQ(Converter::sale(entry("charge", "gbp", 1000, 40, 960), kUsd, rates, {}), sale("charge", 1250, 50, 1200));
    // Divides by the usd>eur rate: 800 over 0.8 is 1000 and the fee of 16 becomes 20. The nearest
    // point still decides, as 0.9 would give 889.
    EXPECT_EQ(Converter::sale(entry("charge", "eur", 800, 16, 784), kUsd, rates, {}), sale("charge", 1000, 20, 980));
}

// The flag needs the exact category and a description that begins with the exact words, so case
// and a leading space count. Text after them, such as a note on an ended trial, does not matter.
TEST(ConverterSale, NewSubscription)
{
    struct Case {
        const char *category;
        std::optional<QString> description;
        bool isNew;
    };
    const Case cases[] = {
        {"charge", QStringLiteral("Subscription creation"), true},
        {"charge", QStringLiteral("Subscription creation (trial ended)"), true},
        {"charge", QStringLiteral("Subscription update"), false},
        {"charge", QStringLiteral("subscription creation"), false},
        {"charge", QStringLiteral(" Subscription creation"), false},
        {"charge", QString(), false},
        {"charge", std::nullopt, false},
        {"refund", QStringLiteral("Subscription creation"), false},
        {"Charge", QStringLiteral("Subscription creation"), false},
    };
    for (const Case &c : cases) {
        LedgerEntry e = entry(c.category, "usd", 1000, 0, 1000);
        e.description = c.description;
        // Entry and display currency are both usd, so an empty book is enough for a sale.
        const auto result = Converter::sale(e, kUsd, RateBook(), {});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->isNewSubscription, c.isNew) << c.category << " " << c.description.value_or("none").toStdString();
    }
}

TEST(ConverterSale, Customer)
{
    // The customer in the map differs from the one on the entry, so a result shows which of the
    // two was used.
    const ChargeCustomers map(QList<LedgerEntry>{withCustomer(
        entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_1"), QStringLiteral("cus_map"))});
    struct Case {
        const char *name;
        std::optional<QString> chargeId;
        std::optional<QString> customer;
        std::optional<QString> expected;
    };
    // The entry's own customer wins even when its charge is in the map. The map is asked only when
    // there is none, and a charge it does not know leaves the sale without a customer.
    const Case cases[] = {
        {"own customer", QStringLiteral("ch_1"), QStringLiteral("cus_own"), QStringLiteral("cus_own")},
        {"through the charge", QStringLiteral("ch_1"), std::nullopt, QStringLiteral("cus_map")},
        {"charge not in the map", QStringLiteral("ch_2"), std::nullopt, std::nullopt},
        {"no charge", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // A refund of the charge, converted: the customer does not depend on the case.
        const LedgerEntry e = withCustomer(entry("refund", "usd", -1000, 0, -1000), c.chargeId, c.customer);
        // Serves the second call only, where 1000 dollars have to become euros. The first takes
        // the entry as settled and does without rates, so the two calls cover a stored and a
        // converted sale.
        const RateBook rates(QList<LedgerEntry>{paid("charge", "eur", 900, 0, "usd", 1000, 0.9)});
        EXPECT_EQ(Converter::sale(e, kUsd, RateBook(), map)->customer, c.expected) << c.name;
        EXPECT_EQ(Converter::sale(e, kEur, rates, map)->customer, c.expected) << c.name;
    }
}

TEST(Converter, ChargeCustomers)
{
    const QList<LedgerEntry> entries = {
        withCustomer(entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_1"), QStringLiteral("cus_a")),
        withCustomer(entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_2"), QStringLiteral("cus_b")),
        // A later entry of the same charge replaces the customer.
        withCustomer(entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_1"), QStringLiteral("cus_c")),
        // Only charges with both values count.
        withCustomer(entry("refund", "usd", -1000, 0, -1000), QStringLiteral("ch_3"), QStringLiteral("cus_d")),
        withCustomer(entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_4"), std::nullopt),
        withCustomer(entry("charge", "usd", 1000, 0, 1000), std::nullopt, QStringLiteral("cus_e")),
        withCustomer(entry("Charge", "usd", 1000, 0, 1000), QStringLiteral("ch_5"), QStringLiteral("cus_f")),
        // A later entry without a customer leaves the charge's one.
        withCustomer(entry("charge", "usd", 1000, 0, 1000), QStringLiteral("ch_2"), std::nullopt),
    };
    const ChargeCustomers customers(entries);
    const struct {
        const char16_t *charge;
        std::optional<QString> expected;
    } cases[] = {
        {u"ch_1", QStringLiteral("cus_c")},
        {u"ch_2", QStringLiteral("cus_b")},
        {u"ch_3", std::nullopt},
        {u"ch_4", std::nullopt},
        {u"ch_5", std::nullopt},
        {u"ch_", std::nullopt},
        {u"", std::nullopt},
    };
    // The last two rows ask for a bare prefix of the known ids and for the empty text: a lookup
    // needs the whole id.
    for (const auto &c : cases)
        EXPECT_EQ(customers.customer(c.charge), c.expected) << QString::fromUtf16(c.charge).toStdString();
    // ch_1 and ch_2 are left: a repeated charge stays one key, and the entries that do not count
    // leave no key without a customer.
    EXPECT_EQ(customers.size(), 2);

    // A map made from nothing answers like any other, which is what callers without a ledger rely
    // on.
    EXPECT_EQ(ChargeCustomers().customer(u"ch_1"), std::nullopt);
    EXPECT_EQ(ChargeCustomers(QList<LedgerEntry>()).size(), 0);
}

TEST(Converter, PreferredAndBalanceCurrency)
{
    // Settled in dollars and paid in euros, so it counts as eur for the preferred currency and as
    // usd for the balance.
    const LedgerEntry eurCharge = paid("charge", "usd", 1100, 30, "eur", 1000, 1.1);
    const LedgerEntry usdCharge = entry("charge", "usd", 1000, 30, 970);
    const LedgerEntry gbpCharge = entry("charge", "gbp", 1000, 30, 970);
    const LedgerEntry eurRefund = paid("refund", "usd", -1100, 0, "eur", 1000, 1.1);
    const LedgerEntry gbpPayout = entry("payout", "gbp", -1000, 0, -1000);
    struct Case {
        const char *name;
        QList<LedgerEntry> entries;
        std::optional<QString> preferred;
        std::optional<QString> balance;
    };
    // The preferred currency counts charges by what the customer paid in, or by the settled
    // currency when no source is given. The balance currency counts every entry by its settled
    // currency. With the two payouts, gbp and usd stand at two entries each, so gbp takes the
    // balance by sorting first, while the single charge is enough to make usd preferred.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"refunds only", {eurRefund, eurRefund}, std::nullopt, kUsd},
        {"paid in euros", {eurCharge, usdCharge, eurCharge}, kEur, kUsd},
        {"charges outnumber other entries", {gbpPayout, gbpPayout, usdCharge, eurRefund}, kUsd, gbp},
        {"not a charge by case", {entry("Charge", "gbp", 1, 0, 1)}, std::nullopt, gbp},
        // Ties go to the code that sorts first, whatever the order.
        {"tie", {usdCharge, gbpCharge, eurCharge}, kEur, kUsd},
        {"tie reversed", {eurCharge, gbpCharge, usdCharge}, kEur, kUsd},
        {"balance tie", {gbpCharge, usdCharge}, gbp, gbp},
        {"balance tie reversed", {usdCharge, gbpCharge}, gbp, gbp},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Converter::preferredCurrency(c.entries), c.preferred) << c.name;
        EXPECT_EQ(Converter::balanceCurrency(c.entries), c.balance) << c.name;
    }
}

// One converter over a ledger in several currencies gives for every entry what
// Converter::sale gives for it alone.
TEST(SaleConverter, AgreesWithSaleEntryByEntry)
{
    // Two points of one pair, 1.1 at time 1000 and 1.3 at time 3000: an entry before 2000 takes
    // the first, a later one the second.
    LedgerEntry rateEarly = paid("charge", "usd", 1100, 40, "eur", 1000, 1.1);
    rateEarly.created = 1000;
    LedgerEntry rateLate = paid("charge", "usd", 1300, 40, "eur", 1000, 1.3);
    rateLate.created = 3000;
    const RateBook rates(QList<LedgerEntry>{rateEarly, rateLate});
    auto at = [](LedgerEntry e, qint64 created) {
        e.created = created;
        return e;
    };
    // The times run forward to 2950 and then back to 1100, after the later rate has been in use. A
    // converter that held on to that rate would give the seventh entry 1300 dollars instead of
    // 1100. The currencies change from entry to entry in the same way, with pounds, which have no
    // rate, in between.
    const QList<LedgerEntry> ledger = {
        rateEarly,
        at(entry("charge", "usd", 5000, 100, 4900), 1100),
        at(entry("charge", "eur", 1000, 100, 900), 1200),
        at(entry("charge", "gbp", 1000, 100, 900), 1300),
        at(entry("refund", "eur", -500, 0, -500), 2900),
        at(paid("charge", "gbp", 800, 30, "eur", 1000, 0.8), 2950),
        at(entry("charge", "eur", 1000, 10, 990), 1100),
        rateLate,
        at(entry("charge", "gbp", 1, 0, 1), 3100),
    };
    // Gross in euros and in dollars.
    const std::pair<std::optional<qint64>, std::optional<qint64>> expected[] = {
        {1000, 1100},
        {4545, 5000},
        {1000, 1100},
        {std::nullopt, std::nullopt},
        {-500, -650}, // at the later rate
        {1000, std::nullopt}, // what the customer paid; no rate from pounds
        {1000, 1100},
        {1000, 1300},
        {std::nullopt, std::nullopt},
    };
    for (const QString &display : {kEur, kUsd}) {
        // One converter takes all nine entries in turn, so anything it keeps from one call is
        // there at the next.
        SaleConverter converter(display, rates);
        for (qsizetype i = 0; i < ledger.size(); ++i) {
            SCOPED_TRACE(display.toStdString() + " entry " + std::to_string(i));
            const std::optional<Sale> alone = Converter::sale(ledger[i], display, rates, {});
            const std::optional<SaleConverter::Amounts> amounts = converter.amounts(ledger[i]);
            // Has to stop the test on a difference, since amounts is read below whenever alone
            // holds a sale.
            ASSERT_EQ(amounts.has_value(), alone.has_value());
            // Two equal results could both be wrong, so the gross is also held against fixed
            // figures: 5000 over 1.1 is 4545.45, so 4545, and -500 times 1.3 is -650.
            EXPECT_EQ(alone ? std::optional(alone->gross) : std::nullopt,
                display == kEur ? expected[i].first : expected[i].second);
            if (!alone)
                continue;
            EXPECT_EQ(amounts->gross, alone->gross);
            EXPECT_EQ(amounts->fee, alone->fee);
            EXPECT_EQ(amounts->net, alone->net);
        }
    }
}
