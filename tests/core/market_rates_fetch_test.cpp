/*
 * Runs MarketRates::fetch against a local HTTP server that plays both places the rates can come
 * from. The fixture points two environment variables at that server. Each test then sets the
 * answers, lets blockOn run the fetch to its end, and checks both the returned rates and the
 * requests the server recorded. The requests matter as much as the rates, since they show whether
 * the mirror was asked at all.
 */
#include "core/market_rates.h"
#include "support/coro_wait.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace zephlow;

namespace {

// The variables set in SetUp hold just the prefix, here /primary; fetch itself adds the rest of
// the path.
const QString kPrimary = QStringLiteral("/primary/v1/currencies/usd.min.json");
const QString kMirror = QStringLiteral("/mirror/v1/currencies/usd.min.json");
const QByteArray kPrimaryFeed = R"({"date":"2024-03-05","usd":{"eur":0.9}})";
// Differs from the primary feed in date, rate and currencies, so a result shows which feed it came
// from. The upper-case EUR must come back as eur.
const QByteArray kMirrorFeed = R"({"date":"2024-03-04","usd":{"EUR":0.91,"gbp":0.8}})";

// Both feed locations on one local server, below two different prefixes.
class MarketRatesFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ZEPHLOW_RATES_PRIMARY", server.url(QStringLiteral("/primary")).toString().toUtf8());
        qputenv("ZEPHLOW_RATES_MIRROR", server.url(QStringLiteral("/mirror")).toString().toUtf8());
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so values left behind would send later
        // tests to a server that no longer exists.
        qunsetenv("ZEPHLOW_RATES_PRIMARY");
        qunsetenv("ZEPHLOW_RATES_MIRROR");
    }

    std::optional<MarketRates> fetch() { return blockOn(MarketRates::fetch(&session)); }

    // Declared before session, so it is destroyed after it and outlives the connections made to
    // it.
    FakeHttpServer server;
    QNetworkAccessManager session;
};

// The feed's opening, then blanks without end.
FakeAnswer endless()
{
    // The JSON lacks its two closing braces, so no amount of reading gives a complete document.
    FakeAnswer answer = FakeAnswer::json(R"({"date":"2024-03-05","usd":{"eur":0.9)" + QByteArray(64 << 10, ' '));
    answer.endless = true;
    return answer;
}

FakeAnswer huge(const QByteArray &body)
{
    FakeAnswer answer = FakeAnswer::json(body);
    // 2^36 bytes is 64 GiB. The cast comes first because the shift would overflow a 32-bit int.
    // The body stays short and valid, so the announced length is all that is wrong with it.
    answer.announcedLength = qint64(1) << 36;
    return answer;
}

} // namespace

TEST_F(MarketRatesFetch, TriesPrimaryThenMirror)
{
    using Rates = std::map<QString, double>;
    struct Case {
        const char *name;
        FakeAnswer primary;
        FakeAnswer mirror;
        // Empty when fetch must return no rates.
        std::optional<Rates> perUSD;
        qsizetype mirrorRequests;
    };
    // The feed lists no usd, yet the result must hold it at 1.0.
    const Rates primaryRates { { "usd", 1.0 }, { "eur", 0.9 } };
    const Rates mirrorRates { { "usd", 1.0 }, { "eur", 0.91 }, { "gbp", 0.8 } };
    const Case cases[] = {
        { "primary good", FakeAnswer::json(kPrimaryFeed), FakeAnswer::json(kMirrorFeed), primaryRates, 0 },
        { "primary unavailable", FakeAnswer::text(503, "busy"), FakeAnswer::json(kMirrorFeed), mirrorRates,
            1 },
        { "primary not a feed", FakeAnswer::text(200, "<html>oops</html>", "text/html"),
            FakeAnswer::json(kMirrorFeed), mirrorRates, 1 },
        { "primary without rates", FakeAnswer::json(R"({"date":"2024-03-05","usd":{"usd":1}})"),
            FakeAnswer::json(kMirrorFeed), mirrorRates, 1 },
        { "primary feed with another status", FakeAnswer::json(kPrimaryFeed, 203),
            FakeAnswer::json(kMirrorFeed), mirrorRates, 1 },
        { "primary connection dropped", FakeAnswer::closeConnection(), FakeAnswer::json(kMirrorFeed),
            mirrorRates, 1 },
        // Cut off as it arrives, never held whole.
        { "primary without end", endless(), FakeAnswer::json(kMirrorFeed), mirrorRates, 1 },
        { "primary announcing a huge body", huge(kPrimaryFeed), FakeAnswer::json(kMirrorFeed), mirrorRates, 1 },
        { "both failing", FakeAnswer::text(503, "busy"), FakeAnswer::json("{", 200), std::nullopt, 1 },
        { "both unavailable", FakeAnswer::text(500, "down"), FakeAnswer::text(404, "gone"), std::nullopt, 1 },
    };
    for (const auto &c : cases) {
        // One server serves all the cases, so requests left from the last one would spoil the
        // counts.
        server.clearRequests();
        server.setAnswer(kPrimary, c.primary);
        server.setAnswer(kMirror, c.mirror);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto rates = fetch();
        const QDateTime after = QDateTime::currentDateTimeUtc();

        // Qt itself resends when a connection closes without an answer, up to
        // twice (its channel's reconnect attempts; how many it takes depends on
        // whether a kept-alive connection was reused); fetch adds nothing.
        const qsizetype primaryRequests = server.requests(kPrimary).size();
        EXPECT_GE(primaryRequests, 1) << c.name;
        EXPECT_LE(primaryRequests, c.primary.drop ? 3 : 1) << c.name;
        EXPECT_EQ(server.requests(kMirror).size(), c.mirrorRequests) << c.name;
        // Stops the whole test on a mismatch; past it, a result with rates means c.perUSD can be
        // dereferenced too.
        ASSERT_EQ(rates.has_value(), c.perUSD.has_value()) << c.name;
        if (!rates)
            continue;
        EXPECT_EQ(rates->perUSD, *c.perUSD) << c.name;
        EXPECT_GE(rates->fetched, before) << c.name;
        EXPECT_LE(rates->fetched, after) << c.name;
        // Comparing QDateTime values compares instants, so the bounds above would also accept a
        // local time.
        EXPECT_EQ(rates->fetched.timeSpec(), Qt::UTC) << c.name;
    }
}

TEST_F(MarketRatesFetch, PlainGetWithoutRedirects)
{
    // A redirect is an answer other than 200: the feed it points to is never
    // read.
    server.setAnswer(
        kPrimary, FakeAnswer::text(302, "").withHeader("Location", server.url("/elsewhere").toEncoded()));
    server.setAnswer(QStringLiteral("/elsewhere"), FakeAnswer::json(kPrimaryFeed));
    server.setAnswer(kMirror, FakeAnswer::json(kMirrorFeed));

    const auto rates = fetch();
    ASSERT_TRUE(rates.has_value());
    // The mirror's date; following the redirect would have given 2024-03-05.
    EXPECT_EQ(rates->date, QStringLiteral("2024-03-04"));
    EXPECT_TRUE(server.requests(QStringLiteral("/elsewhere")).isEmpty());

    const auto requests = server.requests();
    // One request to the primary and one to the mirror.
    ASSERT_EQ(requests.size(), 2);
    for (const FakeRequest &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.header("Authorization").has_value());
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(MarketRatesFetch, NothingListening)
{
    const QByteArray nowhere = FakeHttpServer::unusedOrigin().toString().toUtf8();
    // Replaces what SetUp stored, so both attempts fail to connect and fetch must return empty.
    qputenv("ZEPHLOW_RATES_PRIMARY", nowhere);
    qputenv("ZEPHLOW_RATES_MIRROR", nowhere);
    EXPECT_EQ(fetch(), std::nullopt);
}
