/*
 * Checks where the engine gets a customer's name: from the records kept in meta.json, from the
 * billing details of charges, or by asking the server for the customer. A test sets up the cache
 * and the fake server's answers, makes an engine, and then either syncs, which picks the customers
 * itself, or calls ensureNames with chosen ids. What is compared afterwards is the ids looked up,
 * the stored records and the number of change callbacks.
 */
#include "engine_fixture.h"

using namespace zephlow;
using namespace zephlow::test;
using namespace std::chrono_literals;

namespace {

// Long enough that six requests sent together arrive within it on a busy
// machine.
constexpr std::chrono::milliseconds kAnswerDelay = 1500ms;

QJsonObject customer(const QString &id, const QString &name)
{
    return QJsonObject { { "id", id }, { "object", "customer" }, { "name", name }, { "email", QJsonValue() },
        { "created", 1700000000 } };
}

class CustomerNamesTest : public EngineTest {
protected:
    // The customer ids looked up, in the order asked.
    [[nodiscard]] QStringList lookedUp() const
    {
        QStringList ids;
        for (const FakeRequest &request : server.requests()) {
            // The prefix is 14 characters long, so "/v1/customers/cus_1" gives "cus_1".
            if (request.path.startsWith("/v1/customers/"))
                ids << request.path.mid(14);
        }
        return ids;
    }
};

} // namespace

TEST_F(CustomerNamesTest, NamesComeFromRecordsThenFromCharges)
{
    // Three kinds of record: a name, nothing at all, and an empty name beside an email. They have
    // to be on disk before the engine that reads them is made.
    writeFile(cachePath("meta.json"),
        R"({"products":{},"customers":{"cus_1":{"name":"Jenny"},"cus_2":{},"cus_3":{"name":"","email":"x@y.io"}},"missing":[]})");
    server.setRows("events",
        QList<QJsonObject> { chargeSucceeded("evt_1", kNow - 60, "cus_2", "Ann Lee"),
            chargeSucceeded("evt_2", kNow - 50, "cus_1", "Jenny Rosen") });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, false);
    // The charge calls cus_1 Jenny Rosen, but the name in the record wins.
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_1")), "Jenny");
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_2")), "Ann Lee") << "an empty record gives way";
    // An empty name counts as none, so the email stands in.
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_3")), "x@y.io");
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_4")), std::nullopt);
    EXPECT_EQ(engine->customerName(std::nullopt), std::nullopt);
    EXPECT_TRUE(lookedUp().isEmpty()) << "every customer has a record";
}

TEST_F(CustomerNamesTest, ARefusedRightOrNoClientMeansNoLookUps)
{
    // With the customers right already marked missing, the sync meets cus_1 without a record and
    // still asks nothing.
    writeFile(cachePath("meta.json"), R"({"products":{},"customers":{},"missing":["customers"]})");
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60, "cus_1") });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, false);
    changes = 0;
    blockOn(engine->ensureNames({ "cus_1" }));
    EXPECT_TRUE(lookedUp().isEmpty());
    EXPECT_EQ(changes, 0);

    AccountEngine::Preview preview;
    preview.config.id = QStringLiteral("sample3");
    // A preview is given no client, so ensureNames has to finish without an answer for blockOn to
    // return.
    AccountEngine sample(preview);
    blockOn(sample.ensureNames({ "cus_1" }));
    EXPECT_TRUE(lookedUp().isEmpty());
}

TEST_F(CustomerNamesTest, PicksUpToTheLimitStoriesWithChangesFirst)
{
    QList<QJsonObject> events;
    // These 30 charges are all newer than the 20 subscriptions below: the oldest charge is at kNow
    // - 100000, the newest subscription at kNow - 200000 + 19 * 60 = kNow - 198860. Picking by
    // time alone would take the charges first.
    for (int i = 0; i < 30; ++i)
        events << chargeSucceeded(
            QStringLiteral("evt_p%1").arg(i), kNow - 100000 + i * 60, QStringLiteral("cus_p%1").arg(i));
    for (int i = 0; i < 20; ++i)
        events << subscriptionCreated(
            QStringLiteral("evt_s%1").arg(i), kNow - 200000 + i * 60, QStringLiteral("cus_s%1").arg(i));
    // cus_s0 again, in a story of its own a day later.
    events << chargeSucceeded("evt_again", kNow - 200000 + 86400, "cus_s0");
    server.setRows("events", events);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, false);

    // All 20 subscribers come first; the 20 places left of 40 go to the newest charges, cus_p29
    // down to cus_p10. cus_s0 has two stories but takes one place.
    QStringList expected;
    for (int i = 19; i >= 0; --i)
        expected << QStringLiteral("cus_s%1").arg(i);
    for (int i = 29; i >= 10; --i)
        expected << QStringLiteral("cus_p%1").arg(i);
    QStringList asked = lookedUp();
    EXPECT_EQ(asked.size(), 40);
    // Requests of one batch run side by side and may arrive in any order, so the ids are compared
    // sorted.
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(engine->customers().size(), 40) << "404s are remembered as empty records";

    // The next sync asks for the rest only.
    server.clearRequests();
    advance(15);
    syncAndSettle(*engine, false);
    // 50 customers less the 40 with records leaves cus_p0 to cus_p9.
    EXPECT_EQ(lookedUp().size(), 10);
}

TEST_F(CustomerNamesTest, KnownAndEmptyIdsAskNothing)
{
    writeFile(cachePath("meta.json"), R"({"products":{},"customers":{"cus_1":{}},"missing":[]})");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    const QByteArray meta = readFile(cachePath("meta.json"));
    changes = 0;
    blockOn(engine->ensureNames({ "cus_1", "" }));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(readFile(cachePath("meta.json")), meta);
}

TEST_F(CustomerNamesTest, AnIdIsOnePathSegment)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    // Left unescaped, the dots would climb from /v1/customers/cus_1 to /v1/balance, and the rest
    // would turn into a query and a fragment. Escaping the slashes, "?", "=" and "#" keeps the
    // whole id in one segment; the dots may stay as they are.
    blockOn(engine->ensureNames({ "cus_1/../../balance?x=1#y" }));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().rawPath, "/v1/customers/cus_1%2F..%2F..%2Fbalance%3Fx%3D1%23y");
    EXPECT_TRUE(server.requests().first().query.isEmpty());
}

TEST_F(CustomerNamesTest, LooksUpInBatchesOfSix)
{
    QStringList ids;
    for (int i = 0; i < 13; ++i) {
        ids << QStringLiteral("cus_%1").arg(i);
        server.setAnswer("customers/" + ids.last(),
            FakeAnswer::json(FakeStripeServer::json(customer(ids.last(), QStringLiteral("Name %1").arg(i))))
                .after(kAnswerDelay));
    }
    std::unique_ptr<AccountEngine> engine = makeEngine();
    changes = 0;
    QCoro::Task<void> running = engine->ensureNames(ids);
    // The coroutine runs up to its first wait inside the call, so all 13 ids are marked already,
    // those of the later batches too.
    EXPECT_EQ(engine->fetchingNames().size(), 13);
    blockOn(std::move(running));

    const QList<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 13);
    const auto at = [&](int i) { return requests[i].arrived - requests[0].arrived; };
    // Each answer leaves the server kAnswerDelay after its request came: six
    // in flight together arrive within that time, and a batch that waits for
    // the one before arrives at least that long after its last request.
    EXPECT_LT(at(5), kAnswerDelay) << "the first six run together";
    EXPECT_GE(at(6) - at(5), kAnswerDelay) << "the next six wait for all of them";
    EXPECT_LT(at(11) - at(6), kAnswerDelay);
    EXPECT_GE(at(12) - at(11), kAnswerDelay);
    EXPECT_EQ(engine->customers().size(), 13);
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_12")), "Name 12");
    EXPECT_TRUE(engine->fetchingNames().isEmpty());
    // One callback for the whole run, not one a batch.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(
        readFile(cachePath("meta.json")).contains(R"("cus_12":{"name":"Name 12","created":1700000000})"));
}

TEST_F(CustomerNamesTest, ARefusalStopsTheLookUpsAndMarksTheRightMissing)
{
    QStringList ids;
    for (int i = 0; i < 13; ++i) {
        ids << QStringLiteral("cus_%1").arg(i);
        server.setObject("customers/" + ids.last(), customer(ids.last(), QStringLiteral("Name %1").arg(i)));
    }
    server.setAnswer("customers/cus_3", FakeStripeServer::error(403, "The key lacks rak_customer_read."));
    std::unique_ptr<AccountEngine> engine = makeEngine();
    changes = 0;
    blockOn(engine->ensureNames(ids));

    EXPECT_EQ(lookedUp().size(), 6);
    // cus_3 is in the first batch. The other five answers of that batch are kept, and cus_6 to
    // cus_12 are not asked.
    EXPECT_EQ(engine->customers().size(), 5);
    // Unlike a 404, a refusal leaves no empty record, as it says nothing about the customer.
    EXPECT_FALSE(engine->customers().contains("cus_3"));
    EXPECT_TRUE(engine->fetchingNames().isEmpty());
    EXPECT_TRUE(engine->missing().contains(Permission::customers));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(readFile(cachePath("meta.json")).endsWith(R"("missing":["customers"]})"));

    server.clearRequests();
    // cus_7 has no record, so it is the missing right that holds these calls back.
    engine->fetchNames(40);
    blockOn(engine->ensureNames({ "cus_7" }));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CustomerNamesTest, AFailedLookUpIsAskedAgainLater)
{
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60, "cus_1") });
    // Twice: Qt resends once on a closed connection.
    server.enqueue("customers/cus_1", { FakeAnswer::closeConnection(), FakeAnswer::closeConnection() });
    server.setObject("customers/cus_1", customer("cus_1", "Jenny"));
    std::unique_ptr<AccountEngine> engine = makeEngine();
    // The lost connection leaves no record, where a 404 would leave an empty one and end the
    // asking.
    syncAndSettle(*engine, false);
    EXPECT_FALSE(engine->customers().contains("cus_1"));

    advance(15);
    // No new event is needed: cus_1 still lacks a record, so this sync looks it up again.
    syncAndSettle(*engine, false);
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_1")), "Jenny");
}
