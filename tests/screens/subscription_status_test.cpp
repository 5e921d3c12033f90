// What the customer screen makes of one subscription: end, colour, words,
// date note, price, item names and order.
#include "screens/activity/subscription_status.h"

#include "../store/store_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephlow {
namespace {

// 2025-06-15 12:00 UTC and days around it.
constexpr qint64 kStatusNow = test::kStoreNow;
constexpr qint64 kDaySecs = 86400;

// Fills in only what most cases have in common. The id is built from the status, so two snapshots
// of the same status share an id until the caller sets another, as the ordering test does.
SubSnapshot sub(const QString &status)
{
    SubSnapshot s;
    s.id = QStringLiteral("sub_") + status;
    s.status = status;
    s.currency = QStringLiteral("usd");
    return s;
}

// Each snapshot goes through five functions whose answers have to agree: whether it has ended and
// its end date go with the colour, the short words and the longer note. The rows also fix which
// state wins when several apply.
TEST(SubStatusTest, StatusTintWordsAndNote)
{
    struct Case {
        const char *name;
        SubSnapshot sub;
        bool ended;
        // Set only when the subscription stops or has stopped. A coming renewal or the end of a
        // trial leaves it empty, even though the note shows that date.
        std::optional<qint64> end;
        // Holds the address of what the palette function returns, so that function must return a
        // reference to a colour that outlives the table. The check below compares the colours
        // themselves, not the addresses.
        const ThemeColor *tint;
        QString words;
        QString note;
    };
    // Takes the snapshot by value and returns the changed copy, so a row can be written as one
    // expression.
    auto with = [](SubSnapshot s, auto change) {
        change(s);
        return s;
    };
    const qint64 created = kStatusNow - 40 * kDaySecs; // May 6, 2025
    // The short words leave out the year and the note spells it out, so this one value appears as
    // both "Aug 14" and "Aug 14, 2025".
    const qint64 later = kStatusNow + 60 * kDaySecs; // Aug 14, 2025
    const Case cases[] = {
        {"canceled without dates", sub("canceled"), true, std::nullopt, &Palette::secondary(), "Ended", ""},
        {"canceled with start only", with(sub("canceled"), [&](SubSnapshot &s) { s.created = created; }), true,
         std::nullopt, &Palette::secondary(), "Ended", "Started May 6, 2025"},
        {"canceled at a date", with(sub("canceled"), [&](SubSnapshot &s) {
             // No endedAt is set here, so the end date comes from cancelAt. That date is 60 days
             // ahead, yet the words say "Ended": the status decides, not the clock.
             s.created = created;
             s.cancelAt = later;
         }),
         true, later, &Palette::secondary(), "Ended Aug 14", "Started May 6, 2025 \u00b7 ended Aug 14, 2025"},
        {"incomplete expired", sub("incomplete_expired"), true, std::nullopt, &Palette::secondary(), "Ended", ""},
        {"ended while active", with(sub("active"), [&](SubSnapshot &s) { s.endedAt = later; }), true, later,
         &Palette::secondary(), "Ended Aug 14", "Ended Aug 14, 2025"},
        {"cancels at period end", with(sub("active"), [&](SubSnapshot &s) {
             // The flag turns the period end into the end date. It needs both fields: the next row
             // sets the flag without a period end and reads as a plain active subscription.
             s.cancelAtPeriodEnd = true;
             s.periodEnd = later;
         }),
         false, later, &Palette::orange(), "Active until Aug 14", "Cancelled, last day Aug 14, 2025"},
        {"period end missing", with(sub("active"), [&](SubSnapshot &s) { s.cancelAtPeriodEnd = true; }), false,
         std::nullopt, &Palette::green(), "Active", ""},
        {"trial with end", with(sub("trialing"), [&](SubSnapshot &s) { s.trialEnd = later; }), false, std::nullopt,
         &Palette::blue(), "Trial until Aug 14", "Trial ends Aug 14, 2025"},
        {"trial that will cancel", with(sub("trialing"), [&](SubSnapshot &s) {
             // With both dates set, the cancellation wins over the trial: orange instead of blue,
             // and the note speaks of the last day, not of the trial's end.
             s.trialEnd = later;
             s.cancelAt = later;
         }),
         false, later, &Palette::orange(), "Active until Aug 14", "Cancelled, last day Aug 14, 2025"},
        {"trial without end", with(sub("trialing"), [&](SubSnapshot &s) { s.periodEnd = later; }), false,
         std::nullopt, &Palette::blue(), "Trialing", "Renews Aug 14, 2025"},
        {"past due", sub("past_due"), false, std::nullopt, &Palette::red(), "Past Due", ""},
        {"unpaid", sub("unpaid"), false, std::nullopt, &Palette::red(), "Unpaid", ""},
        {"incomplete", sub("incomplete"), false, std::nullopt, &Palette::green(), "Incomplete", ""},
        {"renews", with(sub("active"), [&](SubSnapshot &s) {
             // The same period end without the cancel flag is a renewal, so there is no end date.
             // The second part of a note starts in lower case after the dot; standing alone, as in
             // "Renews Aug 14, 2025", it takes a capital.
             s.created = created;
             s.periodEnd = later;
         }),
         false, std::nullopt, &Palette::green(), "Active", "Started May 6, 2025 \u00b7 renews Aug 14, 2025"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SubStatus::isEnded(c.sub), c.ended) << c.name;
        EXPECT_EQ(SubStatus::endDate(c.sub), c.end) << c.name;
        EXPECT_EQ(SubStatus::tint(c.sub), *c.tint) << c.name;
        EXPECT_EQ(SubStatus::statusText(c.sub), c.words) << c.name;
        EXPECT_EQ(SubStatus::dateNote(c.sub), c.note) << c.name;
    }
}

// The amount is rounded to a whole minor unit first, and only then is it decided whether the
// fraction is shown. So 4999.6 becomes 5000 and reads $50, while 4999.4 becomes 4999 and keeps its
// cents. From a hundred units up the fraction goes as well: 12345 reads $123.
TEST(SubStatusTest, MonthlyPriceRoundsThenDecidesCompact)
{
    const RateBook none;
    struct Case {
        // In minor units of the currency, possibly with a fraction: 4900 is 49 dollars, but 9900
        // is 9.900 dinars.
        double mrr;
        QString currency;
        // No value means that no price is shown at all, as for a zero or negative amount.
        std::optional<QString> price;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity gives no price, while a finite amount that is too large is clamped. 9.3e18 lies
    // just above the largest signed 64-bit value, 9223372036854775807, which as cents is
    // $92,233,720,368,547,758 once the fraction is dropped.
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, "usd", std::nullopt},
        {4900, "usd", "$49/mo"},
        {4950, "usd", "$49.50/mo"},
        {12345, "usd", "$123/mo"},
        {4999.6, "usd", "$50/mo"},
        {4999.4, "usd", "$49.99/mo"},
        {-500, "usd", std::nullopt},
        // No rate into the display currency: the subscription's own.
        {4900, "eur", "\u20ac49/mo"},
        // Whole amounts and the hundred-unit threshold in the currency's own
        // unit: a thousand fils to the dinar, every amount of yen.
        {9900, "kwd", "KWD\u00a09.900/mo"},
        {500, "kwd", "KWD\u00a00.500/mo"},
        {10000, "kwd", "KWD\u00a010/mo"},
        {1000, "kwd", "KWD\u00a01/mo"},
        {12345, "kwd", "KWD\u00a012.345/mo"},
        {99999, "kwd", "KWD\u00a099.999/mo"},
        {150250, "kwd", "KWD\u00a0150/mo"},
        {1500, "bhd", "BHD\u00a01.500/mo"},
        {250, "jod", "JOD\u00a00.250/mo"},
        {3000, "omr", "OMR\u00a03/mo"},
        {7100, "tnd", "TND\u00a07.100/mo"},
        {990, "lyd", "LYD\u00a09.90/mo"},
        {150, "iqd", "IQD\u00a01.50/mo"},
        {1550, "jpy", "\u00a51,550/mo"},
        {7, "jpy", "\u00a57/mo"},
        {2000, "usd", "$20/mo"},
        {2003, "usd", "$20.03/mo"},
        // Values that are no number show no price, and stop nothing; amounts
        // beyond 64 bits saturate at the largest.
        {nan, "usd", std::nullopt},
        {inf, "usd", std::nullopt},
        {1e300, "usd", "$92,233,720,368,547,758/mo"},
        {9.3e18, "usd", "$92,233,720,368,547,758/mo"},
    };
    for (const Case &c : cases) {
        SubSnapshot s = sub("active");
        s.mrr = c.mrr;
        s.currency = c.currency;
        // The last argument is left out here, so the amount itself decides whether the fraction is
        // dropped.
        EXPECT_EQ(SubStatus::price(s, none, QStringLiteral("usd"), kStatusNow), c.price) << c.mrr;
    }
}

// Two euro entries a year apart carry different rates, so the result shows which one was used. The
// older rate would give 4950 × 1.1 = 5445, or $54.45.
TEST(SubStatusTest, PriceConvertsAtTheTimeOfDrawing)
{
    // Stripe paid out euros at 1.1 dollars a year ago and at 1.2 now.
    LedgerEntry old = test::entry(QStringLiteral("txn_old"), kStatusNow - 365 * kDaySecs, 1100);
    old.sourceCurrency = QStringLiteral("eur");
    // Source amount, rate and the entry's own amount agree: 1000 × 1.1 = 1100 here, and 1000 × 1.2
    // = 1200 below.
    old.sourceAmount = 1000;
    old.exchangeRate = 1.1;
    LedgerEntry recent = test::entry(QStringLiteral("txn_new"), kStatusNow - kDaySecs, 1200);
    recent.sourceCurrency = QStringLiteral("eur");
    recent.sourceAmount = 1000;
    recent.exchangeRate = 1.2;
    const RateBook rates({old, recent});
    SubSnapshot s = sub("active");
    s.mrr = 4950;
    // Upper case on purpose of the check: the entries say "eur", and the rate must be found all
    // the same.
    s.currency = QStringLiteral("EUR");
    // 49.50 € at 1.2 is $59.40; the fraction stays because 4950 is not whole.
    EXPECT_EQ(SubStatus::price(s, rates, QStringLiteral("usd"), kStatusNow), "$59.40/mo");
    // Passing true asks for the compact form whatever the amount, so $59.40 loses its fraction
    // although it is below a hundred.
    EXPECT_EQ(SubStatus::price(s, rates, QStringLiteral("usd"), kStatusNow, true), "$59/mo");
}

TEST(SubStatusTest, ItemNamesAndOrder)
{
    Catalog catalog;
    catalog.products.insert(QStringLiteral("prod_pro"), QStringLiteral("Pro"));
    SubItem named;
    named.productId = QStringLiteral("prod_pro");
    SubItem seats = named;
    seats.quantity = 3;
    // Without a product id there is no name to look up, and the line falls back to "Plan".
    SubItem unnamed;
    // Holds the catalog by reference, so the product inserted further down is found too.
    const auto line = [&](const SubItem &item) {
        return SubStatus::itemLine(SubStatus::itemName(item, catalog), SubStatus::itemCount(item));
    };
    EXPECT_EQ(line(named), "Pro");
    EXPECT_EQ(line(seats), "Pro \u00d73");
    EXPECT_EQ(SubStatus::itemName(seats, catalog), "Pro");
    EXPECT_EQ(SubStatus::itemCount(seats), "\u00d73");
    EXPECT_EQ(line(unnamed), "Plan");
    // A name read right to left does not turn the count around.
    catalog.products.insert(QStringLiteral("prod_he"), QStringLiteral("\u05de\u05e7\u05e6\u05d5\u05e2\u05d9"));
    SubItem hebrew = seats;
    hebrew.productId = QStringLiteral("prod_he");
    // The name is wrapped in U+2068 and U+2069, which isolate its direction and keep the count
    // after it. With a quantity of 1 there is no count to protect, and the name stays bare.
    EXPECT_EQ(line(hebrew), "\u2068\u05de\u05e7\u05e6\u05d5\u05e2\u05d9\u2069 \u00d73");
    hebrew.quantity = 1;
    EXPECT_EQ(line(hebrew), "\u05de\u05e7\u05e6\u05d5\u05e2\u05d9");

    QList<SubSnapshot> subs;
    const std::optional<qint64> created[] = {300, std::nullopt, 100, 100};
    for (int i = 0; i < 4; ++i) {
        SubSnapshot s = sub(QStringLiteral("active"));
        s.id = QString::number(i);
        s.created = created[i];
        subs << s;
    }
    QStringList order;
    for (const SubSnapshot &s : SubStatus::ordered(subs))
        order << s.id;
    // Newest first, with a missing start time last. Subscriptions 2 and 3 both start at 100 and
    // keep the order they came in.
    EXPECT_EQ(order, (QStringList{"0", "2", "3", "1"}));
}

} // namespace
} // namespace zephlow
