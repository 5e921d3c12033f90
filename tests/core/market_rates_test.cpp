/*
 * These tests pin how exchange rates are read, applied, aged and stored. Feed JSON goes in through
 * fromFeed together with the time it was fetched, and gives either a table of units per US dollar
 * or no value. Rates between two currencies and conversions of amounts in minor units are then
 * worked out from that table. The stored form has its own reader, which is stricter about member
 * types than the feed reader. Most rates are built directly from one fixed fetch time, so no
 * result depends on the clock.
 */
#include "core/market_rates.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zephlow;

namespace {

// The 250 ms are a quarter second, which a double holds exactly, so the stored form can be
// compared with equality and still shows that milliseconds survive.
const QDateTime kFetched(QDate(2024, 3, 5), QTime(8, 30, 15, 250), QTimeZone::utc());

// The smallest table with a real conversion: one dollar buys 0.9 euro. Several tests compare
// against the whole object, so a change here also changes the stored text they expect.
MarketRates usdEur()
{
    return MarketRates { QStringLiteral("2024-03-05"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("eur"), 0.9 } }, kFetched };
}

using Rates = std::map<QString, double>;

} // namespace

TEST(MarketRates, FeedParsing)
{
    struct Case {
        const char *name;
        const char *json;
        // No value means the feed must be refused. Otherwise the whole map is compared, so an
        // extra code fails as well as a missing one.
        std::optional<Rates> perUSD;
    };
    // A feed is refused when no currency other than the dollar is left, because nothing could then
    // be converted. A single bad member costs only itself: zero, negative and non-numeric rates
    // are dropped and the rest kept. The dollar is filled in as 1 only when absent, so a given
    // 1.01 stays 1.01.
    const Case cases[] = {
        { "only the dollar", R"({"date":"2024-03-05","usd":{"usd":1}})", std::nullopt },
        { "empty rates", R"({"date":"2024-03-05","usd":{}})", std::nullopt },
        { "codes lower-cased", R"({"date":"2024-03-05","usd":{"usd":1,"EUR":0.9}})",
            Rates { { "usd", 1.0 }, { "eur", 0.9 } } },
        { "dollar added when missing", R"({"date":"2024-03-05","usd":{"jpy":150}})",
            Rates { { "usd", 1.0 }, { "jpy", 150.0 } } },
        { "dollar member replaces 1", R"({"date":"2024-03-05","usd":{"usd":1.01,"eur":0.9}})",
            Rates { { "usd", 1.01 }, { "eur", 0.9 } } },
        { "unusable members dropped",
            R"({"date":"2024-03-05","usd":{"eur":0.9,"zero":0,"neg":-2,"text":"1.5","nil":null,"flag":true,"list":[1]}})",
            Rates { { "usd", 1.0 }, { "eur", 0.9 } } },
        { "nothing usable left", R"({"date":"2024-03-05","usd":{"zero":0,"neg":-2,"text":"1.5","nil":null}})",
            std::nullopt },
        { "other keys ignored", R"({"date":"2024-03-05","eur":{"usd":1.1},"usd":{"gbp":0.8}})",
            Rates { { "usd", 1.0 }, { "gbp", 0.8 } } },
        { "no date", R"({"usd":{"eur":0.9}})", std::nullopt },
        { "numeric date", R"({"date":20240305,"usd":{"eur":0.9}})", std::nullopt },
        { "rates not an object", R"({"date":"2024-03-05","usd":[0.9]})", std::nullopt },
        { "no rates", R"({"date":"2024-03-05"})", std::nullopt },
        { "top level not an object", R"([{"date":"2024-03-05","usd":{"eur":0.9}}])", std::nullopt },
        { "not JSON", "<html>Service Unavailable</html>", std::nullopt },
        { "empty body", "", std::nullopt },
    };
    for (const auto &c : cases) {
        const auto rates = MarketRates::fromFeed(QByteArray(c.json), kFetched);
        // The assertion ends the test on a mismatch, so the dereferences below never touch an
        // empty optional.
        ASSERT_EQ(rates.has_value(), c.perUSD.has_value()) << c.name;
        if (!rates)
            continue;
        EXPECT_EQ(rates->perUSD, *c.perUSD) << c.name;
        EXPECT_EQ(rates->date, QStringLiteral("2024-03-05")) << c.name;
        // The fetch time is the one passed in, independent of the feed's own date.
        EXPECT_EQ(rates->fetched, kFetched) << c.name;
    }
}

TEST(MarketRates, CrossRate)
{
    const MarketRates rates { QStringLiteral("2024-03-05"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("eur"), 0.9 }, { QStringLiteral("gbp"), 0.8 } },
        kFetched };
    // Codes match whatever their case on either side, though the table's keys are lower case.
    EXPECT_EQ(rates.rate(QStringLiteral("EUR"), QStringLiteral("eur")), 1.0);
    // Equal codes are 1 even when the feed does not know them.
    EXPECT_EQ(rates.rate(QStringLiteral("xyz"), QStringLiteral("XYZ")), 1.0);
    EXPECT_EQ(rates.rate(QStringLiteral("usd"), QStringLiteral("eur")), 0.9);
    // Both rates are per dollar, so EUR to GBP is the target's rate over the source's: 0.8 / 0.9,
    // about 0.889. The comparison is exact, so a rewrite through a rounded reciprocal could fail
    // in the last bit.
    EXPECT_EQ(rates.rate(QStringLiteral("EUR"), QStringLiteral("GBP")), 0.8 / 0.9);
    EXPECT_EQ(rates.rate(QStringLiteral("gbp"), QStringLiteral("usd")), 1.0 / 0.8);
    // A code missing on either side gives no rate, rather than falling back to 1 or 0.
    EXPECT_EQ(rates.rate(QStringLiteral("eur"), QStringLiteral("xyz")), std::nullopt);
    EXPECT_EQ(rates.rate(QStringLiteral("xyz"), QStringLiteral("eur")), std::nullopt);

    // A rate of zero can only come from a stored value; it must not divide.
    MarketRates broken = rates;
    broken.perUSD[QStringLiteral("eur")] = 0;
    EXPECT_EQ(broken.rate(QStringLiteral("eur"), QStringLiteral("usd")), std::nullopt);
}

TEST(MarketRates, Conversion)
{
    const MarketRates rates = usdEur();
    // 1000 cents are 10 dollars, which give 9 euros or 900 cents.
    EXPECT_EQ(rates.convert(1000, QStringLiteral("usd"), QStringLiteral("eur")), 900);
    EXPECT_EQ(rates.convert(900, QStringLiteral("EUR"), QStringLiteral("USD")), 1000);
    EXPECT_EQ(rates.convert(-1000, QStringLiteral("usd"), QStringLiteral("eur")), -900);
    EXPECT_EQ(rates.convert(1000, QStringLiteral("usd"), QStringLiteral("xyz")), std::nullopt);

    // Scales differ: 1 usd cent at 150 yen per dollar is 1.5 yen, rounded away from zero.
    const MarketRates yen { QStringLiteral("d"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("jpy"), 150.0 } }, kFetched };
    EXPECT_EQ(yen.convert(1, QStringLiteral("usd"), QStringLiteral("jpy")), 2);
    EXPECT_EQ(yen.convert(-1, QStringLiteral("usd"), QStringLiteral("jpy")), -2);
    // The way back crosses the scales too: 150 yen have no minor unit, make 1 dollar, and so 100
    // cents.
    EXPECT_EQ(yen.convert(150, QStringLiteral("jpy"), QStringLiteral("usd")), 100);

    // A result beyond the signed 64-bit range has no value.
    const MarketRates absurd { QStringLiteral("d"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("zzz"), 1e300 } }, kFetched };
    // About 9.2e18 times 1e300 exceeds even the range of a double.
    EXPECT_EQ(absurd.convert(INT64_MAX, QStringLiteral("usd"), QStringLiteral("zzz")), std::nullopt);
    // Here the product, about -1e302, is still a finite double, so a check for infinity alone
    // would not be enough; the 64-bit bounds must be tested on the negative side too.
    EXPECT_EQ(absurd.convert(-100, QStringLiteral("usd"), QStringLiteral("zzz")), std::nullopt);
    const MarketRates huge { QStringLiteral("d"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("zzz"), 1e308 } }, kFetched };
    EXPECT_EQ(huge.convert(INT64_MAX, QStringLiteral("usd"), QStringLiteral("zzz")), std::nullopt);
}

// A total kept in 128 bits converts at the same rate, past 64 bits too: the
// result saturates only when read.
TEST(MarketRates, ConversionOfAWideTotal)
{
    using Saturated::WideSum;
    const MarketRates yen { QStringLiteral("d"),
        { { QStringLiteral("usd"), 1.0 }, { QStringLiteral("jpy"), 150.0 } }, kFetched };
    const QString usd = QStringLiteral("usd");
    const QString jpy = QStringLiteral("jpy");
    // Within 64 bits, the same amounts as the plain conversion.
    for (const qint64 amount : { qint64(1), qint64(-1), qint64(150), qint64(123456789), qint64(INT64_MAX / 2) })
        for (const auto &[from, to] : { std::pair(usd, jpy), std::pair(jpy, usd) })
            EXPECT_EQ(yen.convert(WideSum(amount), from, to), yen.convert(amount, from, to)) << amount;
    // 1.5e21 yen, past 64 bits, are 1e21 cents.
    const std::optional<WideSum> dollars = yen.convert(WideSum::rounded(1.5e21), jpy, usd);
    // 1.5e21 yen / 150 are 1e19 dollars, or 1e21 cents. The whole value is kept, while reading it
    // as qint64 clamps to INT64_MAX.
    ASSERT_TRUE(dollars);
    EXPECT_TRUE(dollars->whole() == __int128(1000) * 1'000'000'000'000'000'000);
    EXPECT_EQ(qint64(*dollars), INT64_MAX);
    // The largest amount of cents is 1.38e19 yen, which no 64 bits hold.
    EXPECT_EQ(yen.convert(INT64_MAX, usd, jpy), std::nullopt);
    // The same amount has no value as a plain qint64 but does as a wide sum, so callers that add
    // up before converting should stay wide until the end.
    const std::optional<WideSum> yens = yen.convert(WideSum(INT64_MAX), usd, jpy);
    ASSERT_TRUE(yens);
    // The expected value follows the steps cents to dollars to yen; the double literal itself
    // rounds to 2^63.
    EXPECT_EQ(*yens, WideSum::rounded(9223372036854775807.0 / 100 * 150));
    EXPECT_EQ(qint64(*yens), INT64_MAX);
    EXPECT_EQ(yen.convert(WideSum(1), usd, QStringLiteral("xyz")), std::nullopt);
}

TEST(MarketRates, StaleOnlyAfterFortyEightHours)
{
    const MarketRates rates = usdEur();
    EXPECT_FALSE(rates.isStale(kFetched));
    // 172800 s are exactly 48 hours, and the limit itself still counts as fresh; one second more
    // does not.
    EXPECT_FALSE(rates.isStale(kFetched.addSecs(172800)));
    EXPECT_TRUE(rates.isStale(kFetched.addSecs(172801)));
    // The same instant in another zone is no older.
    EXPECT_FALSE(rates.isStale(kFetched.addSecs(172800).toTimeZone(QTimeZone("Asia/Tokyo"))));
}

TEST(MarketRates, StoredRoundTrip)
{
    const MarketRates rates = usdEur();
    const QByteArray stored = rates.toStored();
    EXPECT_EQ(MarketRates::fromStored(stored), rates) << stored.constData();

    // 2024-03-05 08:30:15.250 UTC is 731320215.25 s after 2001-01-01.
    const auto read = MarketRates::fromStored(
        R"({"fetched":731320215.25,"perUSD":{"usd":1,"eur":0.9},"date":"2024-03-05"})");
    // The round trip alone would still pass if writer and reader changed their reference date
    // together. This fixed text, and the check on the written number below, hold the format in
    // place for data already stored.
    EXPECT_EQ(read, rates);
    EXPECT_TRUE(stored.contains("\"fetched\":731320215.25")) << stored.constData();
}

TEST(MarketRates, StoredFormNeedsEveryKeyWithItsType)
{
    // Each text breaks one requirement. Unlike in the feed, one rate of the wrong type rejects
    // everything instead of being dropped. A numeric time can fail as well: 1e300 seconds is
    // beyond what a date can hold.
    const char *broken[] = {
        R"({"perUSD":{"usd":1},"fetched":1})",
        R"({"date":"d","fetched":1})",
        R"({"date":"d","perUSD":{"usd":1}})",
        R"({"date":1,"perUSD":{"usd":1},"fetched":1})",
        R"({"date":"d","perUSD":[1],"fetched":1})",
        R"({"date":"d","perUSD":{"usd":"1"},"fetched":1})",
        R"({"date":"d","perUSD":{"usd":1},"fetched":"2024-03-05"})",
        R"({"date":"d","perUSD":{"usd":1},"fetched":null})",
        R"({"date":"d","perUSD":{"usd":1},"fetched":1e300})",
        R"(["d"])",
        "not json",
    };
    for (const char *json : broken)
        EXPECT_EQ(MarketRates::fromStored(QByteArray(json)), std::nullopt) << json;

    // Empty is not the same as missing: an empty date and an empty table are accepted here,
    // although a feed without rates is refused. Zero seconds is the reference date itself.
    const auto empty = MarketRates::fromStored(R"({"date":"","perUSD":{},"fetched":0})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->fetched, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
}
