#include "engine_fixture.h"

using namespace zephlow;
using namespace zephlow::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kEmptyList = R"({"object":"list","data":[],"has_more":false})";

class EngineRetireTest : public EngineTest {
protected:
    EngineRetireTest()
    {
        server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60, "cus_1") });
    }

    // Counts every callback of the engine.
    void watch(AccountEngine &engine)
    {
        engine.setOnChange([this] { ++callbacks; });
        engine.setOnNewFacts([this](const QList<Fact> &) { ++callbacks; });
        engine.setOnAwayFacts([this](const QList<Fact> &, qint64) { ++callbacks; });
    }

    // Waits until the server has answered everything asked so far and the
    // answers have been delivered.
    void drain(qsizetype requests)
    {
        ASSERT_TRUE(waitFor([&] { return server.requestCount() >= requests; }));
        const QDateTime until = QDateTime::currentDateTimeUtc().addMSecs(400);
        ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > until; }));
    }

    [[nodiscard]] bool cacheExists() const { return QDir(*AccountEngine::directory(config.id)).exists(); }

    int callbacks = 0;
};

} // namespace

TEST_F(EngineRetireTest, ARetiredEngineAsksNothingWritesNothingAndCallsNothing)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    watch(*engine);
    engine->retire();
    EXPECT_TRUE(engine->retired());
    blockOn(engine->sync(true));
    blockOn(engine->ensureNames({ "cus_1" }));
    blockOn(engine->backfill());
    engine->fetchNames(40);
    EXPECT_EQ(blockOn(engine->loadDetail(QStringLiteral("cus_1"))), CustomerDetail {});
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(cacheExists());
}

TEST_F(EngineRetireTest, ASyncRetiredWhileItWaitsEndsQuietly)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    watch(*engine);
    server.enqueue("events",
        FakeAnswer::json(
            FakeStripeServer::json(QJsonObject { { "object", "list" },
                { "data", QJsonArray { subscriptionCreated("evt_1", kNow - 60) } }, { "has_more", false } }))
            .after(200ms));
    QCoro::Task<void> running = engine->sync(true);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 2; }));
    const int before = callbacks;
    const QByteArray meta = readFile(cachePath("meta.json"));
    engine->retire();
    blockOn(std::move(running));

    EXPECT_EQ(callbacks, before);
    EXPECT_FALSE(QFile::exists(cachePath("events.json")));
    EXPECT_EQ(readFile(cachePath("meta.json")), meta);
    EXPECT_TRUE(engine->rawEvents().isEmpty());
    EXPECT_EQ(engine->error(), std::nullopt);
    EXPECT_EQ(requestedPaths(), (QStringList { "products", "events" }));
    AccountEngine::removeCache(config.id);
    EXPECT_FALSE(cacheExists());
}

TEST_F(EngineRetireTest, AnEngineDestroyedWhileItsJobsWaitIsNeverTouchedAgain)
{
    struct Case {
        const char *name;
        std::function<void(AccountEngine &)> start;
        const char *delayedPath;
        qsizetype requests;
    };
    const Case cases[] = {
        { "sync", [](AccountEngine &e) { QCoro::Task<void> t = e.sync(true); }, "events", 2 },
        { "backfill", [](AccountEngine &e) { QCoro::Task<void> t = e.backfill(); }, "balance_transactions",
            1 },
        { "names",
            [](AccountEngine &e) {
                QCoro::Task<void> t = e.ensureNames({ "cus_1", "cus_2" });
            },
            "customers/cus_1", 2 },
        { "detail", [](AccountEngine &e) { QCoro::Task<CustomerDetail> t = e.loadDetail("cus_1"); },
            "subscriptions", 1 },
    };
    for (const Case &c : cases) {
        writeFile(
            cachePath("ledger.json"), R"({"from":1700000000,"to":1749988000,"complete":false,"entries":[]})");
        server.clearRequests();
        server.enqueue(QString::fromLatin1(c.delayedPath), FakeAnswer::json(kEmptyList).after(200ms));
        std::unique_ptr<AccountEngine> engine = makeEngine();
        watch(*engine);
        c.start(*engine);
        ASSERT_TRUE(waitFor([&] { return server.requestCount() >= c.requests; })) << c.name;
        const int before = callbacks;
        const QByteArray ledger = readFile(cachePath("ledger.json"));
        engine.reset();
        drain(c.requests);

        EXPECT_EQ(callbacks, before) << c.name;
        EXPECT_EQ(server.requestCount(), c.requests) << c.name << ": nothing further asked";
        EXPECT_EQ(readFile(cachePath("ledger.json")), ledger) << c.name;
        EXPECT_FALSE(QFile::exists(cachePath("events.json"))) << c.name;
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(EngineRetireTest, TheOwnerMayRetireTheEngineFromInsideACallback)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    // Captures that die with the callback when retire() drops it.
    auto held = std::make_shared<QString>(QStringLiteral("store"));
    engine->setOnChange([&, held] {
        ++callbacks;
        engine->retire();
        EXPECT_EQ(*held, "store");
    });
    held.reset();
    blockOn(engine->sync(true));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(cacheExists());

    engine = makeEngine();
    syncAndSettle(*engine, true);
    server.setRows("events",
        QList<QJsonObject> {
            subscriptionCreated("evt_1", kNow - 60), subscriptionCreated("evt_2", kNow + 5, "cus_2") });
    engine->setOnNewFacts([&](const QList<Fact> &) {
        ++callbacks;
        engine->retire();
    });
    server.clearRequests();
    advance(15);
    blockOn(engine->sync(false));
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(requestedPaths(), QStringList { "events" }) << "the cycle stops at once";
}
