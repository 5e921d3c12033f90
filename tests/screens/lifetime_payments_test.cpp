// What a customer paid, since when, and whether older history may still be
// missing.
#include "screens/activity/lifetime_payments.h"

#include "../store/store_fixture.h"
#include "core/rate_book.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// A hundred days before the fixture's fixed clock. The expected tiles spell out its month, so
// moving either number changes "Mar 2025", and with it the "Jan 2025" of the charge dated 40 days
// earlier (Jan 26).
constexpr qint64 kFirst = test::kStoreNow - 100 * 86400; // Mar 7, 2025
const QString kLifetimeCurrency = QStringLiteral("usd");

// The id is built from the creation time, so two charges of one second would share an id; cases
// with several charges therefore space them a second apart.
LedgerEntry charge(qint64 created, qint64 amount)
{
    return test::entry(QStringLiteral("txn_%1").arg(created), created, amount);
}

// The amount is passed on with the sign it is given: callers hand in a negative one, as money
// leaving the account.
LedgerEntry refund(qint64 created, qint64 amount)
{
    return test::entry(QStringLiteral("re_%1").arg(created), created, amount, kLifetimeCurrency, QStringLiteral("refund"));
}

TEST(LifetimePaymentsTest, TilesCountPaymentsAndRefunds)
{
    struct Case {
        const char *name;
        QList<LedgerEntry> entries;
        LifetimeTile paid;
        LifetimeTile first;
    };
    // The rate book is empty, so gbp has no value in usd. A gbp charge then adds nothing to the
    // sum, yet raises the count and can be the first payment; a gbp refund leaves "no refunds".
    // Refunds are shown in whole units: 500 + 250 is 750 cents, $7.50, which reads "$8 refunded".
    const Case cases[] = {
        {"one charge", {charge(kFirst, 4900)}, {"Paid", "$49.00", "1 payment"}, {"First payment", "Mar 2025", "no refunds"}},
        {"two charges", {charge(kFirst, 4900), charge(kFirst + 1, 4900)}, {"Paid", "$98.00", "2 payments"},
         {"First payment", "Mar 2025", "no refunds"}},
        {"just under the compact figure", {charge(kFirst, 99999)}, {"Paid", "$999.99", "1 payment"},
         {"First payment", "Mar 2025", "no refunds"}},
        {"compact from a thousand", {charge(kFirst, 100000)}, {"Paid", "$1,000", "1 payment"},
         {"First payment", "Mar 2025", "no refunds"}},
        {"refunds add up as positive", {charge(kFirst, 4900), refund(kFirst + 1, -500), refund(kFirst + 2, -250)},
         {"Paid", "$49.00", "1 payment"}, {"First payment", "Mar 2025", "$8 refunded"}},
        {"a refund without a rate counts nothing",
         {charge(kFirst, 4900), test::entry("re_x", kFirst + 1, -500, "gbp", "refund")},
         {"Paid", "$49.00", "1 payment"}, {"First payment", "Mar 2025", "no refunds"}},
        {"a charge without a rate still counts",
         {test::entry("txn_gbp", kFirst - 86400 * 40, 1000, "gbp"), charge(kFirst, 4900)},
         {"Paid", "$49.00", "2 payments"}, {"First payment", "Jan 2025", "no refunds"}},
    };
    for (const Case &c : cases) {
        const auto l = LifetimePayments::compute(c.entries, RateBook(), kLifetimeCurrency, true, 0);
        // An empty result ends the test here, before the lines below dereference it.
        ASSERT_TRUE(l) << c.name;
        // The short form is what the figure fitting takes; its tests show it.
        LifetimeTile paid = l->paidTile(kLifetimeCurrency);
        EXPECT_FALSE(paid.valueShort.isEmpty()) << c.name;
        // The rows of the table leave the short form empty, so it has to be cleared before the
        // tiles are compared whole.
        paid.valueShort.clear();
        EXPECT_EQ(paid, c.paid) << c.name;
        EXPECT_EQ(l->firstTile(kLifetimeCurrency), c.first) << c.name;
    }
}

// The paid figure drops its fraction from a thousand major units of the
// display currency, whatever its decimals.
TEST(LifetimePaymentsTest, CompactFromAThousandOfTheDisplayCurrency)
{
    struct Case {
        qint64 amount;
        const char *currency;
        const char *paid;
    };
    // The limit follows the currency's decimals, not the raw number: 1000000 in kwd, with three
    // decimals, is 1,000 and loses its fraction, while 999999 is still 999.999. In usd, with two,
    // 100000 is already enough.
    const Case cases[] = {
        {123456, "kwd", "KWD\u00a0123.456"},
        {999999, "kwd", "KWD\u00a0999.999"},
        {1000000, "kwd", "KWD\u00a01,000"},
        {999, "jpy", "\u00a5999"},
        {99999, "usd", "$999.99"},
        {100000, "usd", "$1,000"},
    };
    for (const Case &c : cases) {
        const QString currency = QString::fromLatin1(c.currency);
        // The charge is in the display currency itself, so the empty rate book does not matter.
        const QList<LedgerEntry> entries{test::entry(QStringLiteral("txn_1"), kFirst, c.amount, currency)};
        const auto l = LifetimePayments::compute(entries, RateBook(), currency, true, 0);
        ASSERT_TRUE(l) << c.amount;
        // The expected texts hold a no-break space and a yen sign, so they are read as UTF-8;
        // Latin-1 would garble them.
        EXPECT_EQ(l->paidTile(currency).value, QString::fromUtf8(c.paid)) << c.amount << " " << c.currency;
    }
}

// Sums past 64 bits stay at the largest amount, never turning their sign.
TEST(LifetimePaymentsTest, AbsurdSumsSaturate)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Each sum overflows in its own way. The second charge takes the first past the maximum; the
    // smallest 64-bit number has no positive counterpart, so turning that refund positive
    // overflows before the next one is even added.
    const auto l = LifetimePayments::compute({charge(kFirst, kMax - 5), charge(kFirst + 1, kMax / 2),
                                                 refund(kFirst + 2, std::numeric_limits<qint64>::min()),
                                                 refund(kFirst + 3, -kMax)},
        RateBook(), kLifetimeCurrency, true, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->paid, kMax);
    EXPECT_EQ(l->refunded, kMax);
    // A charge that no longer fits into the sum is still counted.
    EXPECT_EQ(l->count, 2);
}

// Without a payment there is no result at all, rather than one of zeros: refunds alone do not make
// one, nor does a negative entry of another category.
TEST(LifetimePaymentsTest, NoChargeNoBlock)
{
    EXPECT_FALSE(LifetimePayments::compute({}, RateBook(), kLifetimeCurrency, true, 0));
    EXPECT_FALSE(LifetimePayments::compute({refund(kFirst, -500)}, RateBook(), kLifetimeCurrency, true, 0));
    LedgerEntry dispute = charge(kFirst, -4900);
    dispute.category = QStringLiteral("dispute");
    EXPECT_FALSE(LifetimePayments::compute({dispute}, RateBook(), kLifetimeCurrency, true, 0));
}

// The source amount gives the size and the booked amount the sign: 10000 and -10000 both count as
// 10000 while 9000 is booked, and as -10000 once -9000 is.
TEST(LifetimePaymentsTest, ASourceAmountCarriesTheEntrySign)
{
    // 100 € paid, 90 $ booked; euros count in euros.
    LedgerEntry paid = test::entry(QStringLiteral("txn_eur"), kFirst, 9000);
    paid.sourceCurrency = QStringLiteral("eur");
    paid.sourceAmount = 10000;
    EXPECT_EQ(LifetimePayments::value(paid, RateBook(), QStringLiteral("eur")), 10000);
    paid.sourceAmount = -10000;
    EXPECT_EQ(LifetimePayments::value(paid, RateBook(), QStringLiteral("eur")), 10000);
    paid.amount = -9000;
    EXPECT_EQ(LifetimePayments::value(paid, RateBook(), QStringLiteral("eur")), -10000);
    // With no rate for the euro there is no value in usd; the booked 9000 does not stand in for
    // it.
    EXPECT_EQ(LifetimePayments::value(paid, RateBook(), kLifetimeCurrency), std::nullopt);
}

TEST(LifetimePaymentsTest, OlderHistoryMayStillBeLoading)
{
    constexpr qint64 kTwoDays = 172800;
    struct Case {
        const char *name;
        bool complete;
        qint64 ledgerFrom;
        bool loadingOlder;
        const char *title;
    };
    // Older history counts as loading while the ledger is incomplete and starts less than two days
    // before the first charge: a gap of 172800 seconds is enough to settle it, 172799 is not. A
    // start of 0 means no ledger, so nothing is loading, and a complete ledger settles it even
    // with no gap.
    const Case cases[] = {
        {"ledger starts a day before", false, kFirst - 86400, true, "Since"},
        {"ledger starts exactly two days before", false, kFirst - kTwoDays, false, "First payment"},
        {"ledger starts two days less a second before", false, kFirst - kTwoDays + 1, true, "Since"},
        {"no ledger fetched", false, 0, false, "First payment"},
        {"complete", true, kFirst, false, "First payment"},
    };
    for (const Case &c : cases) {
        const auto l = LifetimePayments::compute({charge(kFirst, 4900)}, RateBook(), kLifetimeCurrency, c.complete, c.ledgerFrom);
        ASSERT_TRUE(l) << c.name;
        EXPECT_EQ(l->loadingOlder, c.loadingOlder) << c.name;
        // The title follows the flag: "Since" claims less than "First payment" while an earlier
        // charge may still turn up.
        EXPECT_EQ(l->firstTile(kLifetimeCurrency).title, c.title) << c.name;
    }
}

} // namespace
} // namespace zephlow
