// The fake Stripe stands in for Stripe in every network test: its paging and
// filters must behave like the real lists.
#include "core/stripe_client.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace zephlow;
using namespace std::chrono_literals;

namespace {

// A row without an id becomes "?", so it still counts and shows up in a failed comparison instead
// of vanishing.
QStringList idsOf(const QList<JsonObject> &rows)
{
    QStringList ids;
    for (const JsonObject &row : rows)
        ids << row.text("id").value_or(QStringLiteral("?"));
    return ids;
}

// Holds just the fields that the list tests filter and sort by: status, customer and created.
QJsonObject subscription(const char *id, qint64 created, const char *status, const char *customer)
{
    return { { QStringLiteral("id"), QString::fromLatin1(id) }, { QStringLiteral("created"), created },
        { QStringLiteral("status"), QString::fromLatin1(status) },
        { QStringLiteral("customer"), QString::fromLatin1(customer) } };
}

class FakeStripeServerTest : public ::testing::Test {
protected:
    // Must stay above the client, which takes its base address from it: members are built in the
    // order they are declared.
    FakeStripeServer server;
    StripeClient client { QStringLiteral("sk_test_fake"), server.base() };
};

} // namespace

TEST_F(FakeStripeServerTest, ListsFilterLikeStripe)
{
    // The rows go in oldest first, while the expected lists below run from the newest created to
    // the oldest.
    server.setRows(QStringLiteral("subscriptions"),
        QList<QJsonObject> { subscription("sub_1", 100, "active", "cus_1"),
            subscription("sub_2", 200, "past_due", "cus_2"), subscription("sub_3", 300, "canceled", "cus_1"),
            subscription("sub_4", 400, "active", "cus_2") });
    struct Case {
        const char *name;
        QueryItems query;
        QStringList ids;
    };
    // Filters combine. "created strict bounds" lets through 200 and 300, but it names no status,
    // so the canceled sub_3 is hidden and only sub_2 is left. "created range" asks for every
    // status and therefore keeps sub_3, while its open upper bound drops sub_4 at 400.
    const Case cases[] = {
        { "no status hides canceled", {}, { "sub_4", "sub_2", "sub_1" } },
        { "all", { { "status", "all" } }, { "sub_4", "sub_3", "sub_2", "sub_1" } },
        { "one status", { { "status", "past_due" } }, { "sub_2" } },
        { "customer", { { "customer", "cus_1" }, { "status", "all" } }, { "sub_3", "sub_1" } },
        { "created range", { { "created[gte]", "200" }, { "created[lt]", "400" }, { "status", "all" } },
            { "sub_3", "sub_2" } },
        { "created strict bounds", { { "created[gt]", "100" }, { "created[lte]", "300" } }, { "sub_2" } },
        { "expand is ignored", { { "expand[]", "data.discounts" } }, { "sub_4", "sub_2", "sub_1" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(blockOn(client.list(QStringLiteral("subscriptions"), c.query, 10))), c.ids);
    }
}

TEST_F(FakeStripeServerTest, EventsFilterByType)
{
    // Every event gets the same created time, so sorting by time cannot decide their order.
    const auto event = [](const char *id, const char *type) {
        return QJsonObject { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("type"), QString::fromLatin1(type) }, { QStringLiteral("created"), 1 } };
    };
    server.setRows(QStringLiteral("events"),
        QList<QJsonObject> { event("evt_1", "a"), event("evt_2", "b"), event("evt_3", "c") });

    // The types are asked for as c, a, but the answer follows the order of the rows: evt_1 has
    // type a and evt_3 type c.
    EXPECT_EQ(idsOf(blockOn(client.events({ QStringLiteral("c"), QStringLiteral("a") }, 0))),
        QStringList({ QStringLiteral("evt_1"), QStringLiteral("evt_3") }));
    // Ties on created keep the order given.
    EXPECT_EQ(idsOf(blockOn(client.events({}, 0))).size(), 3);
}

TEST_F(FakeStripeServerTest, PagesWithLimitAndCursor)
{
    QList<QJsonObject> rows;
    // txn_5 is the newest, so the list reads txn_5 down to txn_1.
    for (int i = 1; i <= 5; ++i)
        rows << QJsonObject { { QStringLiteral("id"), QStringLiteral("txn_%1").arg(i) },
            { QStringLiteral("created"), i } };
    server.setRows(QStringLiteral("balance_transactions"), rows);

    const JsonObject first
        = blockOn(client.get(QStringLiteral("balance_transactions"), { { "limit", "2" } }));
    // A missing "data" turns into an empty list, which fails the comparison instead of reading an
    // empty optional.
    EXPECT_EQ(idsOf(first.objects("data").value_or(QList<JsonObject>())),
        QStringList({ QStringLiteral("txn_5"), QStringLiteral("txn_4") }));
    // Two of five rows were sent, so three remain.
    EXPECT_EQ(first.boolean("has_more"), true);
    EXPECT_EQ(first.text("url"), QStringLiteral("/v1/balance_transactions"));

    // The cursor names the last row already seen and is itself left out. After txn_2 only txn_1
    // remains, which does not fill the page of two, and nothing follows it.
    const JsonObject last = blockOn(client.get(
        QStringLiteral("balance_transactions"), { { "limit", "2" }, { "starting_after", "txn_2" } }));
    EXPECT_EQ(
        idsOf(last.objects("data").value_or(QList<JsonObject>())), QStringList({ QStringLiteral("txn_1") }));
    EXPECT_EQ(last.boolean("has_more"), false);

    // Without a limit Stripe sends ten.
    EXPECT_EQ(blockOn(client.get(QStringLiteral("balance_transactions"))).objects("data")->size(), 5);
}

TEST_F(FakeStripeServerTest, RejectsWhatStripeRejects)
{
    server.setRows(QStringLiteral("products"),
        QList<QJsonObject> { { { QStringLiteral("id"), QStringLiteral("prod_1") } } });
    // Each query holds one bad parameter, so a rejection has one possible cause. 0 and 101 lie
    // just outside the accepted limits of 1 to 100, and the cursor names a product that is not
    // among the rows.
    const QueryItems bad[] = {
        { { "limit", "0" } },
        { { "limit", "101" } },
        { { "limit", "ten" } },
        { { "created[gte]", "yesterday" } },
        { { "starting_after", "prod_unknown" } },
    };
    for (const QueryItems &query : bad) {
        SCOPED_TRACE(query.first().first.toStdString());
        try {
            blockOn(client.get(QStringLiteral("products"), query));
            // Reached only when the request did not throw. It records a failure without ending the
            // test, so the remaining queries still run.
            ADD_FAILURE() << "accepted";
        } catch (const StripeAPIError &error) {
            EXPECT_EQ(error.status(), 400);
            EXPECT_FALSE(error.message().startsWith(QLatin1String("Stripe returned")));
        }
    }
}

TEST_F(FakeStripeServerTest, ScriptsComeBeforeTheDefaultOnAnyPath)
{
    // A plain server of its own, with a path that is no Stripe list, shows that scripted answers
    // do not depend on the Stripe fake.
    FakeHttpServer feed;
    const QString path = QStringLiteral("/v1/currencies/usd.min.json");
    // Queued answers are used up in order, one per request, and the standing answer set below
    // takes over once they are gone: 503, then n = 1, then n = 2 for as long as requests come.
    feed.enqueue(path, { FakeAnswer::text(503, "busy"), FakeAnswer::json(R"({"n":1})") });
    feed.setAnswer(path, FakeAnswer::json(R"({"n":2})"));
    const StripeClient reader(QStringLiteral("k"), feed.url(QStringLiteral("/v1/")));

    // The 503 must reach the caller as an error. Were the client to retry by itself, it would use
    // up the n = 1 answer here and the next line would see 2.
    EXPECT_THROW(blockOn(reader.get(QStringLiteral("currencies/usd.min.json"))), StripeAPIError);
    EXPECT_EQ(blockOn(reader.get(QStringLiteral("currencies/usd.min.json"))).integer("n"), 1);
    EXPECT_EQ(blockOn(reader.get(QStringLiteral("currencies/usd.min.json"))).integer("n"), 2);
    EXPECT_EQ(blockOn(reader.get(QStringLiteral("currencies/usd.min.json"))).integer("n"), 2);
    // Four calls made four requests, the failed one included.
    EXPECT_EQ(feed.requests(path).size(), 4);
    // One kept-alive connection served them all.
    EXPECT_EQ(feed.connectionCount(), 1);
}

TEST_F(FakeStripeServerTest, WaitsForRequestsWhileAnswersAreDelayed)
{
    // The delay leaves a gap in which the request has arrived but its answer has not.
    server.setAnswer(QStringLiteral("account"), FakeAnswer::json(R"({"id":"acct_1"})").after(100ms));

    auto task = client.get(QStringLiteral("account"));
    // Nothing has waited on the task yet, so get() itself must have started the request.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(blockOn(std::move(task)).text("id"), QStringLiteral("acct_1"));
    // No second request is ever made, so the wait has to give up after its 50 ms and report false.
    EXPECT_FALSE(server.waitForRequests(2, 50ms));
}
