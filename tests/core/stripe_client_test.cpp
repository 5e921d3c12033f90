/*
 * Drives the Stripe client against a fake server and checks both what is sent and what comes back.
 * Answers are queued or set per path, a coroutine task is run to its end by blockOn, and the
 * requests the server recorded are then inspected. Failures fall into two types: StripeAPIError
 * for an answer with a status other than 200, and NetworkError for transport trouble, refused
 * addresses and bodies that cannot be used. The fixture tests share one server and client with
 * default limits, while the transport tests build their own to set short time-outs and small caps.
 */
#include "core/network.h"
#include "core/stripe_client.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace zephlow;
using namespace std::chrono_literals;

namespace {

// Tests look for this text in request targets and error messages, where it must not turn up.
const QString kKey = QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc");

// The failure of type E the task ends with, or absent (and a test failure).
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    // The handler for E has to come first: if E derives from std::exception, the general handler
    // would otherwise take it and report a wrong failure.
    try {
        blockOn(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "failed otherwise: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "did not fail";
    return std::nullopt;
}

// Counts turns of the event loop, to show that a wait did not block it.
class LoopTicks {
public:
    LoopTicks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        // At 10 ms about a hundred ticks pass in a second, so a wait of three seconds leaves a
        // wide margin over the hundred that the retry test asks for.
        m_timer.start(10ms);
    }
    [[nodiscard]] int count() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Builds a list answer in Stripe's shape whose rows hold nothing but an id. The flag is passed
// apart from the rows, so a page can claim more while being empty.
QByteArray page(const QStringList &ids, bool hasMore)
{
    QJsonArray data;
    for (const QString &id : ids)
        data.append(QJsonObject { { QStringLiteral("id"), id } });
    return FakeStripeServer::json(QJsonObject { { QStringLiteral("object"), QStringLiteral("list") },
        { QStringLiteral("data"), data }, { QStringLiteral("has_more"), hasMore } });
}

// A row whose id is missing or not text shows as "?", so it still counts in the comparison and
// does not vanish from it.
QStringList rowIds(const QList<JsonObject> &rows)
{
    QStringList ids;
    for (const JsonObject &row : rows)
        ids << row.text("id").value_or(QStringLiteral("?"));
    return ids;
}

// The server is declared before the client because members are built in that order and the
// client's base address comes from the running server.
class StripeClientTest : public ::testing::Test {
protected:
    FakeStripeServer server;
    StripeClient client { kKey, server.base() };
};

} // namespace

TEST_F(StripeClientTest, GetSendsTheKeyAsBearerAndNoHeaderOfItsOwn)
{
    server.setObject(QStringLiteral("account"),
        QByteArray(R"({"id":"acct_1","settings":{"dashboard":{"display_name":"Shop"}}})"));

    const JsonObject account = blockOn(client.get(QStringLiteral("account")));

    EXPECT_EQ(account.text("id"), QStringLiteral("acct_1"));
    ASSERT_EQ(server.requestCount(), 1);
    const FakeRequest request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    // No query means no "?" at all.
    EXPECT_EQ(request.target, "/v1/account");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey.toUtf8());
    // The client relies on the account's own API version and sends a plain GET, so none of these
    // belong in the request.
    for (const char *header : { "Content-Type", "Idempotency-Key", "Stripe-Version", "Stripe-Account" })
        EXPECT_FALSE(request.header(header).has_value()) << header;
}

TEST_F(StripeClientTest, DefaultBaseFollowsTheEnvironment)
{
    // The variable is set only while the client is built. The request made after it is unset still
    // reaches the fake, which shows that the base is settled at construction, and other tests do
    // not inherit the setting.
    qputenv("ZEPHLOW_STRIPE_API", server.origin().toString().toUtf8());
    const StripeClient configured(kKey);
    qunsetenv("ZEPHLOW_STRIPE_API");
    server.setObject(QStringLiteral("account"), QByteArray(R"({"id":"acct_1"})"));

    EXPECT_EQ(blockOn(configured.get(QStringLiteral("account"))).text("id"), QStringLiteral("acct_1"));
    EXPECT_EQ(server.requests().value(0).path, QStringLiteral("/v1/account"));
}

TEST_F(StripeClientTest, QueryItemsKeepTheirOrderAndSurviveEncoding)
{
    server.setObject(QStringLiteral("balance_transactions"), QByteArray("{}"));
    // The values hold characters that have a meaning in a URL. A raw "+" may be read as a space, a
    // raw "#" would end the query, and "100%25" must arrive as those six characters and not as
    // "100%". The repeated name must arrive twice.
    const QueryItems query {
        { QStringLiteral("created[lt]"), QStringLiteral("1700000000") },
        { QStringLiteral("limit"), QStringLiteral("1") },
        { QStringLiteral("a&b=c"), QStringLiteral("x&y=z") },
        { QStringLiteral("plus"), QStringLiteral("1+1") },
        { QStringLiteral("hash"), QStringLiteral("#top") },
        { QStringLiteral("space name"), QStringLiteral("a b") },
        { QStringLiteral("percent"), QStringLiteral("100%25") },
        { QStringLiteral("text"), QStringLiteral("Zürich/?") },
        { QStringLiteral("repeat"), QStringLiteral("1") },
        { QStringLiteral("repeat"), QStringLiteral("2") },
    };

    blockOn(client.get(QStringLiteral("balance_transactions"), query));

    ASSERT_EQ(server.requestCount(), 1);
    const FakeRequest request = server.requests().first();
    EXPECT_EQ(request.path, QStringLiteral("/v1/balance_transactions"));
    // Compares names, values and order at once, after the server has decoded them.
    EXPECT_EQ(request.query, query);
    EXPECT_FALSE(request.target.contains(kKey.toUtf8()));
}

TEST_F(StripeClientTest, SegmentKeepsAnIdInOnePathSegment)
{
    // The slash, question mark and percent sign would otherwise start a new segment, start a query
    // or read as an escape. Escaping the percent sign too keeps the id reversible: c%d becomes
    // c%25d.
    const QString id = QStringLiteral("cus_a/b?c%d");
    EXPECT_EQ(StripeClient::segment(id), QStringLiteral("cus_a%2Fb%3Fc%25d"));
    // Characters that a URL leaves unreserved pass unchanged, so ordinary ids look the same in the
    // path.
    EXPECT_EQ(StripeClient::segment(QStringLiteral("cus_Q8x-1._~")), QStringLiteral("cus_Q8x-1._~"));

    server.setObject(QStringLiteral("customers/cus_a%2Fb%3Fc%25d"), QByteArray(R"({"id":"cus_a/b?c%d"})"));
    // The segment is already escaped here, so get must not escape it again; the target checked
    // below would then hold %252F.
    const JsonObject customer = blockOn(client.get(QStringLiteral("customers/") + StripeClient::segment(id)));

    EXPECT_EQ(customer.text("id"), id);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().target, "/v1/customers/cus_a%2Fb%3Fc%25d");
    EXPECT_TRUE(server.requests().first().query.isEmpty());
}

TEST_F(StripeClientTest, PathThatClimbsOutOfTheBaseIsRefused)
{
    // Below /v1/ the two climbs lead to /account, outside the base. The task is ready at once and
    // the server sees nothing, so the refusal comes before any request is made.
    auto task = client.get(QStringLiteral("customers/../../account"));
    EXPECT_TRUE(task.isReady());
    const auto error = failureOf<NetworkError>(std::move(task));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isOffline());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(StripeClientTest, ListPagesWithLimitFirstAndTheLastIdAsCursor)
{
    QList<QJsonObject> rows;
    // The creation time rises with the number, so the newest row is sub_249 and the listing runs
    // downwards from there.
    for (int i = 0; i < 250; ++i) {
        rows << QJsonObject { { QStringLiteral("id"), QStringLiteral("sub_%1").arg(i) },
            { QStringLiteral("created"), 1000 + i }, { QStringLiteral("status"), QStringLiteral("active") } };
    }
    server.setRows(QStringLiteral("subscriptions"), rows);
    const QueryItems query { { QStringLiteral("status"), QStringLiteral("active") },
        { QStringLiteral("expand[]"), QStringLiteral("data.discounts") } };

    // At 100 rows a page, 250 rows take three requests: 249 to 150, 149 to 50 and 49 to 0. The
    // cursors are the last ids of the first two pages, sub_150 and sub_50. The cap of 400 pages
    // plays no part.
    const QList<JsonObject> listed = blockOn(client.list(QStringLiteral("subscriptions"), query, 400));

    // Newest first, as Stripe lists.
    ASSERT_EQ(listed.size(), 250);
    EXPECT_EQ(listed.first().text("id"), QStringLiteral("sub_249"));
    EXPECT_EQ(listed.last().text("id"), QStringLiteral("sub_0"));
    const QList<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    const QStringList firstNames { QStringLiteral("limit"), QStringLiteral("status"),
        QStringLiteral("expand[]") };
    EXPECT_EQ(requests[0].queryNames(), firstNames);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("limit")), QStringLiteral("100"));
    // The cursor is added after the caller's own items, and the limit and those items are sent
    // again with each page.
    EXPECT_EQ(requests[1].queryNames(), firstNames + QStringList { QStringLiteral("starting_after") });
    EXPECT_EQ(requests[1].queryValue(QStringLiteral("starting_after")), QStringLiteral("sub_150"));
    EXPECT_EQ(requests[2].queryValue(QStringLiteral("starting_after")), QStringLiteral("sub_50"));
}

TEST_F(StripeClientTest, ListEndsAtTheFirstEndingRule)
{
    struct Case {
        const char *name;
        QByteArray firstPage;
        int maxPages;
        int requests;
        QStringList ids;
    };
    const QByteArray more = page({ QStringLiteral("a"), QStringLiteral("b") }, true);
    // A listing goes on only while has_more is the boolean true, the page has rows, its last row
    // has a text id to use as cursor and the cap is not reached. Ending by any of these rules is
    // not an error: the rows read so far are returned, including the one whose id is a number.
    const Case cases[] = {
        { "cap of two, more always", more, 2, 2, { "a", "b", "c", "d" } },
        { "cap of one", more, 1, 1, { "a", "b" } },
        { "no more", page({ QStringLiteral("a") }, false), 400, 1, { "a" } },
        { "more but no rows", page({}, true), 400, 1, {} },
        { "has_more not a boolean", R"({"data":[{"id":"a"}],"has_more":"true"})", 400, 1, { "a" } },
        { "last row without a text id", R"({"data":[{"id":"a"},{"id":7}],"has_more":true})", 400, 1,
            { "a", "?" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer fake;
        // The queued page is served once and the standing answer afterwards. The second page
        // differs from the first, since a repeated page would fail the listing, and it says there
        // is more, so only the cap can stop the first row.
        fake.enqueue(QStringLiteral("things"), FakeAnswer::json(c.firstPage));
        fake.setAnswer(QStringLiteral("things"), FakeAnswer::json(page({ QStringLiteral("c"), QStringLiteral("d") }, true)));
        const StripeClient lister(kKey, fake.base());

        const QList<JsonObject> rows = blockOn(lister.list(QStringLiteral("things"), {}, c.maxPages));

        EXPECT_EQ(rowIds(rows), c.ids);
        EXPECT_EQ(fake.requestCount(), c.requests);
        // The second request must continue after b, the last row of the first page.
        if (c.requests == 2) {
            EXPECT_EQ(fake.requests()[1].queryValue(QStringLiteral("starting_after")), QStringLiteral("b"));
        }
    }
}

TEST_F(StripeClientTest, APageWithoutItsRowsFailsTheListing)
{
    struct Case {
        const char *name;
        QByteArray firstPage;
    };
    // Unlike an odd has_more, an unusable data field fails the listing. Returning the rows that
    // could be read would make an incomplete list look complete.
    const Case cases[] = {
        { "data not only objects", R"({"data":[{"id":"a"},3],"has_more":true})" },
        { "data not a list", R"({"data":{"id":"a"},"has_more":false})" },
        { "no data", R"({"has_more":true})" },
        { "not an object", R"([{"id":"a"}])" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer fake;
        fake.setAnswer(QStringLiteral("things"), FakeAnswer::json(c.firstPage));
        const StripeClient lister(kKey, fake.base());

        const auto error = failureOf<NetworkError>(lister.list(QStringLiteral("things"), {}, 400));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(),
            QStringLiteral("Stripe's answer to \"things\" could not be read. Zephlow will retry."));
        EXPECT_FALSE(error->isOffline());
        EXPECT_EQ(fake.requestCount(), 1);
    }
}

TEST_F(StripeClientTest, AListThatDoesNotMoveOnFailsAtTheRepeatedPage)
{
    // Every page the same rows and "more": a cursor the server ignores.
    server.setAnswer(QStringLiteral("things"), FakeAnswer::json(page({ QStringLiteral("a"), QStringLiteral("b") }, true)));

    // The first request ends at b, and the second asks for what follows b but gets the same rows.
    // The client stops there, after two requests, instead of collecting duplicates up to the cap
    // of 400 pages.
    const auto error = failureOf<NetworkError>(client.list(QStringLiteral("things"), {}, 400));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Stripe's list of \"things\" did not move on past \"b\"."));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(StripeClientTest, ListWithCapZeroSendsNothing)
{
    // With no page allowed the task is finished when it is returned, and its result is an empty
    // list rather than an error.
    auto task = client.list(QStringLiteral("products"), {}, 0);
    EXPECT_TRUE(task.isReady());
    EXPECT_TRUE(blockOn(std::move(task)).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(StripeClientTest, FailingPageFailsTheWholeListing)
{
    // The first page succeeds and the second does not. The caller gets the error and not the row
    // already read, so it cannot take a partial list for the whole.
    server.enqueue(QStringLiteral("things"), FakeAnswer::json(page({ QStringLiteral("a") }, true)));
    server.enqueue(
        QStringLiteral("things"), FakeStripeServer::error(500, QStringLiteral("Something went wrong")));

    const auto error = failureOf<StripeAPIError>(client.list(QStringLiteral("things"), {}, 400));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 500);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(StripeClientTest, EventsAskForTheTypesSinceATime)
{
    const auto event = [](const char *id, const char *type, qint64 created) {
        return QJsonObject { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("type"), QString::fromLatin1(type) }, { QStringLiteral("created"), created } };
    };
    // Of the four, evt_2 has a type not asked for and evt_4 is older than 100. The event made at
    // exactly 100 stays, as the bound is inclusive.
    server.setRows(QStringLiteral("events"),
        QList<QJsonObject> {
            event("evt_1", "customer.subscription.created", 100),
            event("evt_2", "charge.succeeded", 200),
            event("evt_3", "customer.subscription.deleted", 300),
            event("evt_4", "customer.subscription.created", 50),
        });

    const QList<JsonObject> events = blockOn(client.events(
        { QStringLiteral("customer.subscription.created"), QStringLiteral("customer.subscription.deleted") },
        100));

    EXPECT_EQ(rowIds(events), QStringList({ QStringLiteral("evt_3"), QStringLiteral("evt_1") }));
    ASSERT_EQ(server.requestCount(), 1);
    const FakeRequest request = server.requests().first();
    EXPECT_EQ(request.path, QStringLiteral("/v1/events"));
    // Each type is sent as an item of its own under the same name, in the order given and after
    // the limit and the time.
    const QueryItems expected {
        { QStringLiteral("limit"), QStringLiteral("100") },
        { QStringLiteral("created[gte]"), QStringLiteral("100") },
        { QStringLiteral("types[]"), QStringLiteral("customer.subscription.created") },
        { QStringLiteral("types[]"), QStringLiteral("customer.subscription.deleted") },
    };
    EXPECT_EQ(request.query, expected);
}

TEST_F(StripeClientTest, RateLimitIsRetriedThreeTimesWithGrowingWaits)
{
    // Three refusals are queued ahead of the good answer, so the call succeeds on its fourth
    // request, the last one it would make.
    server.enqueue(QStringLiteral("account"),
        { FakeStripeServer::error(429, QStringLiteral("Too many requests")),
            FakeStripeServer::error(429, QStringLiteral("Too many requests")),
            FakeStripeServer::error(429, QStringLiteral("Too many requests")) });
    server.setObject(QStringLiteral("account"), QByteArray(R"({"id":"acct_1"})"));
    const LoopTicks ticks;

    const JsonObject account = blockOn(client.get(QStringLiteral("account")));

    EXPECT_EQ(account.text("id"), QStringLiteral("acct_1"));
    const QList<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    // The wait grows by half a second with each retry, 3 seconds in all.
    const std::chrono::milliseconds waits[] = { 500ms, 1000ms, 1500ms };
    for (int i = 0; i < 3; ++i) {
        // Measured between arrivals at the server, so it includes the time of the request itself.
        // The lower bound is the promise; the 1500 ms on top only leave room for a slow machine.
        const auto gap = requests[i + 1].arrived - requests[i].arrived;
        EXPECT_GE(gap, waits[i]) << "retry " << i + 1;
        EXPECT_LT(gap, waits[i] + 1500ms) << "retry " << i + 1;
        // The same request each time.
        EXPECT_EQ(requests[i + 1].target, requests[0].target);
        EXPECT_EQ(requests[i + 1].header("Authorization"), requests[0].header("Authorization"));
    }
    // Three seconds of waiting, and the event loop kept turning.
    EXPECT_GT(ticks.count(), 100);
}

TEST_F(StripeClientTest, FourthRateLimitFails)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString message;
    };
    const Case cases[] = {
        { "Stripe's message", FakeStripeServer::error(429, QStringLiteral("Request rate limit exceeded.")),
            QStringLiteral("Request rate limit exceeded.") },
        { "no message", FakeAnswer::json("{}", 429), QStringLiteral("Stripe returned HTTP 429") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer fake;
        // A standing answer, so every attempt is refused: the first request and three retries make
        // four, and the last refusal becomes the error.
        fake.setAnswer(QStringLiteral("events"), c.answer);
        const StripeClient limited(kKey, fake.base());

        const auto error = failureOf<StripeAPIError>(limited.get(QStringLiteral("events")));

        ASSERT_TRUE(error);
        EXPECT_EQ(*error, StripeAPIError(429, c.message));
        EXPECT_FALSE(error->isPermission());
        EXPECT_EQ(fake.requestCount(), 4);
    }
}

TEST_F(StripeClientTest, EveryOtherStatusFailsAtOnce)
{
    // Keeps the permission flag apart from the status, as only 401 and 403 in this table are to be
    // read as a problem with the key.
    struct Case {
        const char *name;
        FakeAnswer answer;
        qint64 status;
        QString message;
        bool permission;
    };
    const QString fallback = QStringLiteral("Stripe returned HTTP %1");
    // Only 200 counts as success, so even a 201 with a good body fails. The message comes from
    // error.message when that is text. With an empty or HTML body, a number in its place or an
    // error that is no object, the status is named instead. An empty text is still text and is
    // kept as it is.
    const Case cases[] = {
        { "server error",
            FakeStripeServer::error(500, QStringLiteral("Something went wrong on Stripe's end.")), 500,
            QStringLiteral("Something went wrong on Stripe's end."), false },
        { "unavailable without body", FakeAnswer::text(503, ""), 503, fallback.arg(503), false },
        { "forbidden",
            FakeStripeServer::error(
                403, QStringLiteral("The provided key does not have the required permissions")),
            403, QStringLiteral("The provided key does not have the required permissions"), true },
        { "unauthorized with a challenge",
            FakeStripeServer::error(401, QStringLiteral("Invalid API Key provided: sk_test_****p7dc"))
                .withHeader("WWW-Authenticate", "Basic realm=\"Stripe\""),
            401, QStringLiteral("Invalid API Key provided: sk_test_****p7dc"), true },
        { "bad request",
            FakeStripeServer::error(400, QStringLiteral("Received unknown parameter: expand[0]")), 400,
            QStringLiteral("Received unknown parameter: expand[0]"), false },
        { "not found as HTML", FakeAnswer::text(404, "<html><body>Not here</body></html>", "text/html"), 404,
            fallback.arg(404), false },
        { "another success code", FakeAnswer::json(R"({"id":"acct_1"})", 201), 201, fallback.arg(201),
            false },
        { "redirect", FakeAnswer::json("{}", 302).withHeader("Location", "/elsewhere"), 302,
            fallback.arg(302), false },
        { "error without text message", FakeAnswer::json(R"({"error":{"message":42}})", 402), 402,
            fallback.arg(402), false },
        { "error not an object", FakeAnswer::json(R"({"error":"card_declined"})", 402), 402,
            fallback.arg(402), false },
        { "empty message kept", FakeAnswer::json(R"({"error":{"message":""}})", 400), 400, QString(""),
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer fake;
        fake.setAnswer(QStringLiteral("account"), c.answer);
        const StripeClient failing(kKey, fake.base());

        const auto error = failureOf<StripeAPIError>(failing.get(QStringLiteral("account")));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), c.status);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->errorDescription(), c.message);
        EXPECT_EQ(error->isPermission(), c.permission);
        // The text of what() may end up in a log, so it is searched for the key as well.
        EXPECT_FALSE(QString::fromUtf8(error->what()).contains(kKey));
        // Not retried, and a redirect is not followed.
        EXPECT_EQ(fake.requestCount(), 1);
    }
}

TEST_F(StripeClientTest, RedirectToAnotherHostIsNotFollowed)
{
    // A second server on its own port stands for the other host. Its request count tells whether
    // the redirect was followed, which the error alone would not show.
    FakeHttpServer elsewhere;
    server.setAnswer(QStringLiteral("account"),
        FakeAnswer::json("{}", 307).withHeader("Location", elsewhere.url("/v1/account").toEncoded()));

    const auto error = failureOf<StripeAPIError>(client.get(QStringLiteral("account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 307);
    EXPECT_EQ(error->message(), QStringLiteral("Stripe returned HTTP 307"));
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(StripeClientTest, SuccessBodyThatIsNotAnObjectFailsTheRequest)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
    };
    // All of these arrive with status 200, so the failure has to come from reading the body. The
    // two nested rows go 10,000 levels deep, past what Qt's JSON parser accepts, and must end as
    // an error rather than exhaust the stack. The byte 0xff cannot occur in valid UTF-8.
    const Case cases[] = {
        { "array", FakeAnswer::json(R"([{"id":"acct_1"}])") },
        { "cut off", FakeAnswer::json(R"({"id": "acct_1")") },
        { "captive portal", FakeAnswer::text(200, "<html><body>Sign in to the Wi-Fi</body></html>", "text/html") },
        { "empty", FakeAnswer::json("") },
        { "text", FakeAnswer::json(R"("acct_1")") },
        { "invalid UTF-8", FakeAnswer::json("{\"id\":\"acct_\xff\"}") },
        { "nested too deep", FakeAnswer::json(QByteArray(10000, '[') + QByteArray(10000, ']')) },
        { "objects nested too deep",
            FakeAnswer::json(QByteArray("{\"a\":").repeated(10000) + "1" + QByteArray(10000, '}')) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the standing answer on the fixture's server, so the same client meets each body
        // in turn and a bad answer must not spoil the next request.
        server.setAnswer(QStringLiteral("account"), c.answer);
        const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(),
            QStringLiteral("Stripe's answer to \"account\" could not be read. Zephlow will retry."));
        EXPECT_FALSE(error->isTimedOut());
    }
    // The same bodies with another status still fail as that status.
    server.setAnswer(QStringLiteral("account"), FakeAnswer::text(503, "<html></html>", "text/html"));
    // The status is judged before the body is required to be JSON; otherwise an HTML error page
    // would hide the 503.
    const auto error = failureOf<StripeAPIError>(client.get(QStringLiteral("account")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 503);
}

TEST_F(StripeClientTest, ConnectionClosedWithoutAnAnswer)
{
    server.setAnswer(QStringLiteral("account"), FakeAnswer::closeConnection());

    const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::RemoteHostClosedError);
    // A lost connection counts as being offline, not as a time-out, and callers can tell the two
    // apart by these flags.
    EXPECT_TRUE(error->isOffline());
    EXPECT_FALSE(error->isTimedOut());
    EXPECT_FALSE(error->errorDescription().isEmpty());
    // Qt itself may resend once on a fresh connection; the client adds nothing.
    EXPECT_GE(server.requestCount(), 1);
    EXPECT_LE(server.requestCount(), 2);
}

TEST(StripeClientTransport, NothingListening)
{
    // An address where nothing listens makes the connection fail at once. The path is set by hand
    // because the origin has none and the client's requests lie below /v1/.
    QUrl base = FakeHttpServer::unusedOrigin();
    base.setPath(QStringLiteral("/v1/"));
    const StripeClient client(kKey, base);

    const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(error->isTimedOut());
    EXPECT_FALSE(error->errorDescription().contains(kKey));
}

TEST(StripeClientTransport, SilentServerTimesOut)
{
    FakeStripeServer server;
    // The answer would come after 10 seconds, long past the client's 300 ms. The upper bound of 5
    // seconds below shows that the client did not wait for it.
    server.setAnswer(QStringLiteral("account"), FakeAnswer::json("{}").after(10s));
    const StripeClient client(kKey, server.base(), 300ms);
    QElapsedTimer clock;
    clock.start();

    const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimedOut());
    EXPECT_FALSE(error->isOffline());
    // Qt's time-out timer is coarse: it may fire a little early.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    // A time-out is not retried; only a 429 is.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(StripeClientTransport, AnAnswerLargerThanTheCapIsNotRead)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
    };
    // Only 1000 bytes are there to send, but the header announces 2 GiB. The client therefore has
    // to refuse by the announced length, before it has read that much.
    FakeAnswer announced = FakeAnswer::json(QByteArray(1000, ' '));
    announced.announcedLength = qint64(2) << 30;
    // No length is announced here and the body has no end, so only counting the bytes as they
    // arrive can stop it.
    FakeAnswer endless = FakeAnswer::json(QByteArray(16 * 1024, ' '));
    endless.endless = true;
    // The third body is 256 * 1024 letters plus 9 characters of JSON around them, so it passes the
    // cap by 9 bytes.
    const Case cases[] = {
        { "a 2 GB Content-Length", announced },
        { "an endless chunked body", endless },
        { "a body just over the cap", FakeAnswer::json("{\"id\":\"" + QByteArray(256 * 1024, 'a') + "\"}") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer server;
        server.setAnswer(QStringLiteral("account"), c.answer);
        StripeClient::Limits limits;
        limits.maxBytes = 256 * 1024;
        const StripeClient client(kKey, server.base(), limits);
        QElapsedTimer clock;
        clock.start();

        const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

        ASSERT_TRUE(error);
        // The cap is told in units of 1024 * 1024 bytes: 262,144 of them read as 0.25 MB.
        EXPECT_EQ(error->errorDescription(),
            QStringLiteral("Stripe's answer to \"account\" was larger than 0.25 MB. Zephlow stopped reading it."));
        EXPECT_FALSE(error->isTimedOut());
        // Far below any idle time the endless body could run into, since it keeps sending.
        EXPECT_LT(clock.elapsed(), 10000);
    }
    // Just at the cap is read.
    FakeStripeServer server;
    // The 9 characters around the letters make this 262,143 bytes. The cap is then set to the
    // body's own size, so a body of exactly the cap must be accepted and only one byte more
    // refused.
    const QByteArray body = "{\"id\":\"" + QByteArray(256 * 1024 - 10, 'a') + "\"}";
    server.setAnswer(QStringLiteral("account"), FakeAnswer::json(body));
    StripeClient::Limits limits;
    limits.maxBytes = body.size();
    EXPECT_EQ(blockOn(StripeClient(kKey, server.base(), limits).get(QStringLiteral("account"))).text("id")->size(),
        256 * 1024 - 10);
}

TEST(StripeClientTransport, ATricklingAnswerEndsAtTheDeadline)
{
    FakeStripeServer server;
    FakeAnswer trickle = FakeAnswer::json(R"({"id":"acct_1","padding":"................................"})");
    // A byte every 100 ms never trips the idle time-out.
    trickle.trickle = 100ms;
    server.setAnswer(QStringLiteral("account"), trickle);
    StripeClient::Limits limits;
    // The idle limit restarts with each byte, and at one per 100 ms it is not reached. The
    // deadline covers the whole answer and ends it after 800 ms, while the full body would take
    // over five seconds.
    limits.idle = 2s;
    limits.deadline = 800ms;
    const StripeClient client(kKey, server.base(), limits);
    QElapsedTimer clock;
    clock.start();

    const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimedOut());
    // This wording belongs to the deadline, so it also shows which of the two limits ended the
    // request.
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Stripe's answer to \"account\" took too long."));
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(server.requestCount(), 1);
}

// A connection closed in the middle of an answer is a lost connection, as
// one closed before any answer; an answer that stops coming, its connection
// left open, times out.
TEST(StripeClientTransport, AConnectionLostMidAnswerIsOfflineAndAStalledOneTimesOut)
{
    FakeAnswer cut = FakeAnswer::json(R"({"id":"acct_1","padding":"................................"})");
    cut.trickle = 20ms;
    cut.closeAfter = 10;
    // Its headers and part of its body, then nothing.
    FakeAnswer stalled = FakeAnswer::json(R"({"id":"acct_1")");
    // Announces 1000 bytes but holds only a few, so the client goes on waiting for the rest on an
    // open connection.
    stalled.announcedLength = 1000;
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool timedOut;
        bool offline;
    };
    const Case cases[] = {
        {"closed mid-answer", cut, false, true},
        {"closed before answering", FakeAnswer::closeConnection(), false, true},
        {"stalled mid-answer", stalled, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStripeServer server;
        // Qt sends a request again once when its connection closed unanswered.
        server.setAnswer(QStringLiteral("account"), c.answer);
        StripeClient::Limits limits;
        // The idle limit is much shorter than the deadline, so the stalled answer ends after about
        // a second.
        limits.idle = 1s;
        limits.deadline = 10s;
        const StripeClient client(kKey, server.base(), limits);

        const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->isTimedOut(), c.timedOut);
        EXPECT_EQ(error->isOffline(), c.offline);
    }
}

TEST(StripeClientTransport, KeyIsNeverSentOverAnUnsafeBase)
{
    // Whatever leaks out goes to the fake through a proxy, never to the network.
    FakeHttpServer trap;
    // The client sends through this shared manager, so a proxy set on it also catches the client's
    // requests. It must be put back, or later tests in the same process would go through the trap.
    QNetworkAccessManager *network = Network::shared();
    const QNetworkProxy previous = network->proxy();
    network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), trap.port()));
    // Runs on any way out, including the early return of a failed ASSERT in the loop.
    const auto restore = qScopeGuard([&] { network->setProxy(previous); });

    // Plain http to a named host, plain http to an address that is not the local one, a scheme
    // other than http, and a relative address without a host. Plain http to the local machine does
    // work, as the fake server shows.
    const char *bases[] = {
        "http://api.stripe.com/v1/",
        "http://192.0.2.20:8080/v1/",
        "ftp://127.0.0.1/v1/",
        "/v1/",
    };
    for (const char *base : bases) {
        SCOPED_TRACE(base);
        const StripeClient client(kKey, QUrl(QString::fromLatin1(base)));
        // All three calls are started before any result is looked at, so each is seen to be
        // finished without the event loop having turned.
        auto get = client.get(QStringLiteral("account"));
        auto list = client.list(QStringLiteral("products"), {}, 20);
        auto events = client.events({ QStringLiteral("charge.succeeded") }, 0);
        // Failed before anything was handed to the network.
        EXPECT_TRUE(get.isReady());
        EXPECT_TRUE(list.isReady());
        EXPECT_TRUE(events.isReady());
        // The listing calls return the same task type and can share a loop. The single get returns
        // another and is checked by itself.
        for (auto *task : { &list, &events }) {
            const auto error = failureOf<NetworkError>(std::move(*task));
            ASSERT_TRUE(error);
            EXPECT_FALSE(error->errorDescription().contains(kKey));
        }
        EXPECT_TRUE(failureOf<NetworkError>(std::move(get)).has_value());
    }
    // Checked after all bases, so one request from any of them is enough to fail the test.
    EXPECT_EQ(trap.requestCount(), 0);
}

TEST_F(StripeClientTest, OperationsRunTogetherAndOutliveTheirClient)
{
    server.setObject(QStringLiteral("customers/cus_1"),
        FakeStripeServer::json({ { QStringLiteral("id"), QStringLiteral("cus_1") } }));
    // The delay keeps this answer outstanding while the client is destroyed and the other answer
    // is read.
    server.setAnswer(QStringLiteral("customers/cus_2"), FakeAnswer::json(R"({"id":"cus_2"})").after(200ms));
    auto owned = std::make_unique<StripeClient>(kKey, server.base());

    auto slow = owned->get(QStringLiteral("customers/cus_2"));
    auto fast = owned->get(QStringLiteral("customers/cus_1"));
    // Both tasks are still unfinished here. They have to hold their own copies of the key, the
    // base and the limits, since anything read from the client after this point would be gone.
    owned.reset();

    EXPECT_EQ(blockOn(std::move(fast)).text("id"), QStringLiteral("cus_1"));
    EXPECT_EQ(blockOn(std::move(slow)).text("id"), QStringLiteral("cus_2"));
}

TEST(StripeClientKey, IsLiveUnlessTheKeyHoldsTheTestMarker)
{
    struct Case {
        const char *key;
        bool live;
    };
    // Only the exact text "_test_" makes a key a test key, wherever it stands. Without the closing
    // underscore, or in capitals, the key counts as live, and so does an empty one: in doubt the
    // client assumes real money.
    const Case cases[] = {
        { "sk_live_51H8abc", true },
        { "rk_live_51H8abc", true },
        { "sk_test_51H8abc", false },
        { "rk_test_51H8abc", false },
        { "_test_abc", false },
        { "abc_test_", false },
        { "sk_testabc", true },
        { "sk_TEST_abc", true },
        { "", true },
    };
    for (const Case &c : cases) {
        const StripeClient client(QString::fromLatin1(c.key), QUrl(QStringLiteral("https://127.0.0.1/v1/")));
        EXPECT_EQ(client.isLive(), c.live) << c.key;
        EXPECT_EQ(client.key(), QString::fromLatin1(c.key));
    }
}

TEST_F(StripeClientTest, LedgerParsesBalanceTransactionsAndSkipsTheUnusable)
{
    // The amounts agree with each other, 2000 - 88 = 1912, and the source is named after the
    // creation time, so an entry can be traced back to its row.
    const auto transaction = [](const char *id, qint64 created) {
        return QJsonObject { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("object"), QStringLiteral("balance_transaction") },
            { QStringLiteral("created"), created }, { QStringLiteral("currency"), QStringLiteral("usd") },
            { QStringLiteral("amount"), 2000 }, { QStringLiteral("fee"), 88 },
            { QStringLiteral("net"), 1912 },
            { QStringLiteral("reporting_category"), QStringLiteral("charge") },
            { QStringLiteral("source"), QStringLiteral("ch_%1").arg(created) } };
    };
    // Its time of 250 lies inside both ranges asked for below. It is missing from the results
    // because it has no currency, not because of its date.
    QJsonObject unusable = transaction("txn_bad", 250);
    unusable.remove(QStringLiteral("currency"));
    server.setRows(QStringLiteral("balance_transactions"),
        QList<QJsonObject> { transaction("txn_1", 100), transaction("txn_2", 200), unusable,
            transaction("txn_3", 300), transaction("txn_4", 400) });

    struct Case {
        const char *name;
        std::optional<qint64> until;
        bool expand;
        QueryItems query;
        QStringList ids;
    };
    // The start is inclusive and the end exclusive. From 200 on, txn_2 to txn_4 remain, newest
    // first; with an end of 300, txn_3 falls out as well. The items appear in the query only when
    // they are asked for.
    const Case cases[] = {
        { "open end", std::nullopt, false, { { "limit", "100" }, { "created[gte]", "200" } },
            { "txn_4", "txn_3", "txn_2" } },
        { "end and expansion", 300, true,
            { { "limit", "100" }, { "created[gte]", "200" }, { "created[lt]", "300" },
                { "expand[]", "data.source" } },
            { "txn_2" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are counted per case, so those of the case before must go.
        server.clearRequests();

        const QList<LedgerEntry> entries = blockOn(client.ledger(200, c.until, c.expand));

        QStringList ids;
        for (const LedgerEntry &entry : entries)
            ids << entry.id;
        EXPECT_EQ(ids, c.ids);
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().first().path, QStringLiteral("/v1/balance_transactions"));
        EXPECT_EQ(server.requests().first().query, c.query);
    }
    // From time 0 all five rows match and four are usable. The last entry is the oldest, txn_1,
    // made at 100, which explains ch_100.
    const QList<LedgerEntry> all = blockOn(client.ledger(0, std::nullopt, false));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.last().amount, 2000);
    EXPECT_EQ(all.last().chargeId, QStringLiteral("ch_100"));
}

TEST_F(StripeClientTest, LargeBodiesAreReadAsSmallOnesAre)
{
    // A page of rows each padded to 2 KB: 300 KB, well past what is parsed
    // on the spot.
    const QString padding(2000, u'x');
    QJsonArray data;
    // Counts down because this page is served as it stands, and Stripe's lists run from newest to
    // oldest.
    for (int i = 149; i >= 0; --i)
        data.append(QJsonObject { { "id", QStringLiteral("sub_%1").arg(i) }, { "note", padding } });
    const QByteArray large = FakeStripeServer::json(
        QJsonObject { { "object", "list" }, { "data", data }, { "has_more", false } });
    // Guards the test itself: if the page were to shrink below this size, the rows would no longer
    // try the path for large bodies.
    ASSERT_GT(large.size(), 256 * 1024);

    server.setAnswer(QStringLiteral("subscriptions"), FakeAnswer::json(large));
    const QList<JsonObject> listed = blockOn(client.list(QStringLiteral("subscriptions"), {}, 1));
    ASSERT_EQ(listed.size(), 150);
    EXPECT_EQ(listed.first().text("id"), QStringLiteral("sub_149"));
    EXPECT_EQ(listed.last().text("id"), QStringLiteral("sub_0"));
    EXPECT_EQ(listed.last().text("note"), padding);

    struct Case {
        const char *name;
        QByteArray body;
    };
    // Each spoils the same large page in one way. The last swaps a single byte near the end and
    // keeps the length, so the fault shows only once the body has been read almost to its end.
    const Case unreadable[] = {
        { "cut off", large.left(large.size() - 3) },
        { "an array", '[' + large + ']' },
        { "invalid UTF-8", large.left(large.size() - 30) + "\xff" + large.right(29) },
    };
    for (const Case &c : unreadable) {
        SCOPED_TRACE(c.name);
        server.setAnswer(QStringLiteral("account"), FakeAnswer::json(c.body));
        const auto error = failureOf<NetworkError>(client.get(QStringLiteral("account")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(),
            QStringLiteral("Stripe's answer to \"account\" could not be read. Zephlow will retry."));
    }

    // A large refusal still tells Stripe's own message.
    const QByteArray refusal = FakeStripeServer::json(QJsonObject { { "error",
        QJsonObject { { "message", "No such account" }, { "padding", QString(100000, u'y') } } } });
    server.setAnswer(QStringLiteral("account"), FakeAnswer::json(refusal, 404));
    const auto error = failureOf<StripeAPIError>(client.get(QStringLiteral("account")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 404);
    EXPECT_EQ(error->message(), QStringLiteral("No such account"));
}

TEST_F(StripeClientTest, AMonthsLongLedgerReadsIntoTheSameEntriesInTheSameOrder)
{
    // Enough rows to be read on another thread, every hundredth unusable.
    QList<QJsonObject> rows;
    QStringList expected;
    // The rows 7, 107 and so on up to 2407 lose their currency, 25 in all, which leaves 2475
    // entries to expect.
    for (int i = 0; i < 2500; ++i) {
        QJsonObject row { { "id", QStringLiteral("txn_%1").arg(i) }, { "object", "balance_transaction" },
            { "created", 1000 + i }, { "currency", "usd" }, { "amount", 100 + i }, { "fee", 3 },
            { "net", 97 + i }, { "reporting_category", "charge" },
            { "source", QStringLiteral("ch_%1").arg(i) } };
        if (i % 100 == 7)
            row.remove(QStringLiteral("currency"));
        else
            expected.prepend(QStringLiteral("txn_%1").arg(i));
        // Unusable rows are served like the others and only the client drops them. The expected
        // ids were prepended instead, as the listing comes newest first.
        rows << row;
    }
    server.setRows(QStringLiteral("balance_transactions"), rows);

    const QList<LedgerEntry> entries = blockOn(client.ledger(0, std::nullopt, false));

    QStringList ids;
    for (const LedgerEntry &entry : entries)
        ids << entry.id;
    // Comparing the whole list finds entries lost, doubled or reordered where pages or portions of
    // the work are joined.
    EXPECT_EQ(ids, expected);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().amount, 100 + 2499);
    EXPECT_EQ(entries.first().chargeId, QStringLiteral("ch_2499"));
    // 2500 rows at 100 a page. The dropped rows still fill their pages, and the last full page
    // says there is no more, so no 26th request follows.
    EXPECT_EQ(server.requestCount(), 25);
}
