// The MRR tab's texts as input-to-output tables: the breakdown over the two
// settings and the counts, the conversion note, the headline and the counts.
#include "core/money.h"
#include "screens/mrr/mrr_texts.h"
#include "support/qt_print.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

const QString kUsd = QStringLiteral("usd");

// A line as one text: title|value|note|flags, flags f (faded), s (struck
// through) and S (strong).
QString describe(const MrrLine &line)
{
    QString flags;
    if (line.faded)
        flags += u'f';
    if (line.struck())
        flags += u's';
    if (line.strong)
        flags += u'S';
    return line.title + u'|' + line.value + u'|' + line.note.value_or(QString()) + u'|' + flags;
}

QStringList describe(const QList<MrrLine> &lines)
{
    QStringList out;
    for (const MrrLine &line : lines)
        out << describe(line);
    return out;
}

struct BreakdownCase {
    const char *name;
    std::function<void(DashboardData &)> set;
    bool subtractLimited;
    bool churnOnSchedule;
    QStringList expected;
};

TEST(MrrTexts, BreakdownFollowsTheSettingsAndTheCounts)
{
    const QString gross = QStringLiteral("Subscriptions before discounts|$500.00||");
    const QString mrr = QStringLiteral("MRR|$470.00||S");
    const QString forever = QStringLiteral("Forever coupons|\u2212$30.00||");
    const QString limitedOff = QStringLiteral("Time-limited coupons|\u2212$10.00|not subtracted|fs");
    const QString limitedOn = QStringLiteral("Time-limited coupons|\u2212$10.00||");
    const auto discounted = [](DashboardData &d) {
        d.mrrForeverOff = 3000;
        d.mrrLimitedOff = 1000;
        d.mrrCanceling = 5000;
        d.mrrPaused = 2000;
    };
    const BreakdownCase cases[] = {
        { "nothing discounted: zero amounts, unsigned and never struck",
            [](DashboardData &d) { d.mrr = 50000; }, false, true,
            { gross, QStringLiteral("Forever coupons|$0.00||"),
                QStringLiteral("Time-limited coupons|$0.00|not subtracted|f"),
                QStringLiteral("MRR|$500.00||S") } },
        { "time-limited coupons not subtracted are struck through", discounted, false, true,
            { gross, forever, limitedOff, mrr } },
        { "time-limited coupons subtracted", discounted, true, true, { gross, forever, limitedOn, mrr } },
        { "cancellations not counted: the zero amount, faded, never struck",
            [&](DashboardData &d) {
                discounted(d);
                d.cancelingSubscriptions = 3;
            },
            true, false,
            { gross, forever, limitedOn,
                QStringLiteral("Scheduled to cancel|$0.00|3 subscriptions, counted until they end|f"),
                mrr } },
        { "one cancellation counted",
            [&](DashboardData &d) {
                discounted(d);
                d.cancelingSubscriptions = 1;
            },
            true, true,
            { gross, forever, limitedOn, QStringLiteral("Scheduled to cancel|\u2212$50.00|1 subscription|"),
                mrr } },
        { "one cancellation not counted",
            [&](DashboardData &d) {
                discounted(d);
                d.cancelingSubscriptions = 1;
            },
            false, false,
            { gross, forever, limitedOff,
                QStringLiteral("Scheduled to cancel|$0.00|1 subscription, counted until they end|f"), mrr } },
        { "paused, never plural; no line without paused subscriptions",
            [&](DashboardData &d) {
                discounted(d);
                d.pausedSubscriptions = 2;
            },
            true, true,
            { gross, forever, limitedOn, QStringLiteral("Paused|\u2212$20.00|2 with payments paused|"),
                mrr } },
        { "free subscriptions noted; a negative part reads as zero",
            [](DashboardData &d) {
                d.mrr = 50000;
                d.mrrForeverOff = -500;
                d.freeSubscriptions = 1;
            },
            true, true,
            { gross, QStringLiteral("Forever coupons|$0.00|1 free with 100% off|"),
                QStringLiteral("Time-limited coupons|$0.00||"), QStringLiteral("MRR|$500.00||S") } },
        { "no MRR: a dash", [](DashboardData &d) { d.mrr.reset(); }, true, true,
            { gross, QStringLiteral("Forever coupons|$0.00||"),
                QStringLiteral("Time-limited coupons|$0.00||"), QStringLiteral("MRR|\u2014||S") } },
    };
    for (const BreakdownCase &c : cases) {
        DashboardData data;
        data.mrrGross = 50000;
        data.mrr = 47000;
        c.set(data);
        EXPECT_EQ(describe(MrrTexts::breakdown(data, kUsd, c.subtractLimited, c.churnOnSchedule)), c.expected)
            << c.name;
    }
}

TEST(MrrTexts, Counts)
{
    DashboardData data;
    data.activeSubscriptions = 1250;
    data.discountedSubscriptions = 4;
    EXPECT_EQ(describe(MrrTexts::counts(data)),
        QStringList({ "Active|1250||", "Past due|0||", "With a coupon|4||" }));
    data.pastDueSubscriptions = 1;
    data.unconverted = 2;
    EXPECT_EQ(describe(MrrTexts::counts(data)),
        QStringList({ "Active|1250||", "Past due|1|still counted, like Stripe does|", "With a coupon|4||",
            "Not converted|2|no Stripe rate for this currency yet|f" }));
}

TEST(MrrTexts, Subtitle)
{
    AccountConfig a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("Acme");
    AccountConfig b = a;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Beta");
    const QString what = QStringLiteral("active and past-due subscriptions");
    const QString dot = QStringLiteral(" \u00b7 ");
    EXPECT_EQ(MrrTexts::subtitle(std::nullopt, { a }), what);
    EXPECT_EQ(MrrTexts::subtitle(QStringLiteral("a"), { a }), "Acme" + dot + what);
    EXPECT_EQ(MrrTexts::subtitle(std::nullopt, { a, b }), "All accounts" + dot + what);
    EXPECT_EQ(MrrTexts::subtitle(QStringLiteral("b"), { a, b }), "Beta" + dot + what);
    EXPECT_EQ(MrrTexts::subtitle(QStringLiteral("gone"), { a, b }), "All accounts" + dot + what);
    EXPECT_EQ(MrrTexts::subtitle(QStringLiteral("gone"), { a }), what);
}

MarketRates feed()
{
    return MarketRates { QStringLiteral("2025-01-15"), { { "usd", 1.0 }, { "eur", 0.9213 }, { "gbp", 0.8 } },
        {} };
}

TEST(MrrTexts, RateNote)
{
    const QString head
        = QStringLiteral("Currencies are converted like Stripe does, at the day's market rate (");
    struct Case {
        const char *name;
        std::function<void(DashboardData &)> set;
        QStringList currencies;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "nothing converted", [](DashboardData &) {}, { "eur", "usd" }, std::nullopt },
        { "no market rates", [](DashboardData &d) { d.mrrConverted = true; }, { "eur", "usd" },
            QStringLiteral(
                "Other currencies are converted at the rate Stripe applied to recent payments (market rates "
                "couldn't be loaded).") },
        { "the first other currency",
            [](DashboardData &d) {
                d.mrrConverted = true;
                d.mrrRate = feed();
            },
            { "eur", "gbp", "usd" }, head + "1 USD = 0.9213 EUR, 2025-01-15)." },
        { "the Stripe currency before the list",
            [](DashboardData &d) {
                d.mrrRate = feed();
                d.mrrInStripeCurrency = DashboardData::Amount { 100, QStringLiteral("gbp") };
            },
            { "eur", "gbp", "usd" }, head + "1 USD = 0.8000 GBP, 2025-01-15)." },
        { "only the display currency",
            [](DashboardData &d) {
                d.mrrConverted = true;
                d.mrrRate = feed();
            },
            { "usd" }, head + "1 USD = 1.0000 USD, 2025-01-15)." },
        { "the feed lacks the other currency",
            [](DashboardData &d) {
                d.mrrConverted = true;
                d.mrrRate = feed();
            },
            { "jpy", "usd" }, head + "2025-01-15)." },
    };
    for (const Case &c : cases) {
        DashboardData data;
        c.set(data);
        EXPECT_EQ(MrrTexts::rateNote(data, kUsd, c.currencies), c.expected) << c.name;
    }
}

TEST(MrrTexts, RateNoteHasAPointAndFourDecimalsInAnyLocale)
{
    const QLocale before;
    const icu::Locale money = Money::locale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Money::setLocale(icu::Locale("de_DE"));
    DashboardData data;
    data.mrrConverted = true;
    data.mrrRate = feed();
    const std::optional<QString> note = MrrTexts::rateNote(data, kUsd, { "eur" });
    QLocale::setDefault(before);
    Money::setLocale(money);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->contains(QStringLiteral("1 USD = 0.9213 EUR, "))) << note->toStdString();
}

TEST(MrrTexts, Footnote)
{
    const QString sentence
        = QStringLiteral("Both settings are in Stripe under Billing \u2192 Overview \u2192 Configure. "
                         "Match them here to get the same number.");
    EXPECT_EQ(MrrTexts::footnote(std::nullopt), sentence);
    EXPECT_EQ(MrrTexts::footnote(QStringLiteral("Note.")), sentence + " Note.");
}

TEST(MrrHero, FigureRunRateAndPerPayingCustomer)
{
    DashboardData data;
    data.mrr = 10000;
    data.activeSubscriptions = 2;
    data.pastDueSubscriptions = 2;
    data.freeSubscriptions = 1;
    MrrHero h = MrrHero::make(data, kUsd, QStringLiteral("scope"), std::nullopt);
    EXPECT_EQ(h.figure, "$100.00");
    EXPECT_EQ(h.arr, "ARR $1,200");
    // 10,000 minor units over 3 paying subscriptions: 3,333, shown whole.
    EXPECT_EQ(h.perPaying, "$33 per paying customer");
    EXPECT_EQ(h.tooltip, "scope");
    EXPECT_FALSE(h.chip);
    EXPECT_FALSE(h.missing);

    // Every subscription free: nobody pays.
    data.freeSubscriptions = 5;
    EXPECT_FALSE(MrrHero::make(data, kUsd, {}, std::nullopt).perPaying);
    EXPECT_EQ(MrrTexts::paying(data), 0);
}

// A run rate or a change past 64 bits stays at the largest amount of its
// sign.
TEST(MrrHero, AbsurdAmountsSaturate)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    const QString largest = QStringLiteral("$92,233,720,368,547,758");
    const QString largestShort = QStringLiteral("$92,233,720,369M");
    struct Case {
        qint64 mrr;
        QString arr;
        QString arrShort;
    };
    const Case cases[] = {
        {kE18, "ARR " + largest, "ARR " + largestShort},
        {kMax, "ARR " + largest, "ARR " + largestShort},
        {kE18 / 20, "ARR $6,000,000,000,000,000", "ARR $6,000,000,000M"},
        {-kE18, "ARR -" + largest, "ARR -" + largestShort},
    };
    for (const Case &c : cases) {
        DashboardData data;
        data.mrr = c.mrr;
        data.mrrChange = c.mrr;
        data.activeSubscriptions = 1;
        const MrrHero h = MrrHero::make(data, kUsd, {}, std::nullopt);
        EXPECT_EQ(h.arr, c.arr) << c.mrr;
        EXPECT_EQ(h.arrShort, c.arrShort) << c.mrr;
        ASSERT_TRUE(h.chip);
        EXPECT_EQ(h.chip->positive, c.mrr > 0);
        EXPECT_TRUE(h.chip->text.startsWith(c.mrr > 0 ? u'+' : QChar(0x2212))) << h.chip->text.toStdString();
        EXPECT_TRUE(h.chipShort.startsWith(c.mrr > 0 ? u'+' : QChar(0x2212))) << h.chipShort.toStdString();
        EXPECT_FALSE(h.chipShort.contains(u'-')) << h.chipShort.toStdString();
    }
}

// An MRR past 64 bits is shared out from its whole, not from the figure it
// shows: the share is true, and saturates only when it too passes them.
TEST(MrrHero, PerPayingCustomerFromTheWholeMrr)
{
    using Saturated::WideSum;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    struct Case {
        const char *name;
        WideSum mrr;
        qint64 paying;
        QString perPaying;
        QString perPayingShort;
    };
    const Case cases[] = {
        {"1e22 among 20,000", WideSum::of(__int128(10'000) * kE18), 20'000, "$5,000,000,000,000,000",
            "$5,000,000,000M"},
        {"twice the largest amount between two", WideSum::of(2 * __int128(kMax)), 2, "$92,233,720,368,547,758",
            "$92,233,720,369M"},
        {"a share past 64 bits, at the top", WideSum::of(3 * __int128(kMax)), 2, "$92,233,720,368,547,758",
            "$92,233,720,369M"},
        {"within 64 bits", 10'000, 3, "$33", "$33"},
    };
    for (const Case &c : cases) {
        DashboardData data;
        data.mrr = c.mrr;
        data.activeSubscriptions = c.paying;
        const MrrHero h = MrrHero::make(data, kUsd, {}, std::nullopt);
        ASSERT_TRUE(h.perPaying) << c.name;
        EXPECT_EQ(*h.perPaying, c.perPaying + " per paying customer") << c.name;
        EXPECT_EQ(h.perPayingShort, c.perPayingShort + " per paying customer") << c.name;
    }
}

TEST(MrrHero, WithoutMRRTheChipStillShows)
{
    DashboardData data;
    data.activeSubscriptions = 3;
    data.mrrChange = -2500;
    data.mrrMissing = 1;
    const MrrHero h = MrrHero::make(data, kUsd, {}, std::nullopt);
    EXPECT_EQ(h.figure, "\u2014");
    EXPECT_EQ(h.arr, "ARR \u2014");
    EXPECT_FALSE(h.perPaying);
    ASSERT_TRUE(h.chip);
    EXPECT_EQ(h.chip->text, "\u2212$25");
    EXPECT_FALSE(h.chip->positive);
    EXPECT_EQ(h.chip->suffix, " in 30d");
    EXPECT_EQ(h.missing, "Leaves out 1 account that didn't load.");
    EXPECT_EQ(MrrTexts::missing(2), "Leaves out 2 accounts that didn't load.");

    data.mrrChange = 0;
    EXPECT_FALSE(MrrHero::make(data, kUsd, {}, std::nullopt).chip);
}

TEST(MrrHero, StripeCurrencyLineCarriesTheRateNote)
{
    DashboardData data;
    data.mrr = 10000;
    data.mrrInStripeCurrency = DashboardData::Amount { 9213, QStringLiteral("eur") };
    const MrrHero h = MrrHero::make(data, kUsd, {}, QStringLiteral("the note"));
    EXPECT_EQ(h.stripeCurrency, "\u20ac92.13 in EUR, the currency Stripe's MRR chart uses");
    EXPECT_EQ(h.stripeTooltip, "the note");
}

} // namespace
} // namespace zephlow
