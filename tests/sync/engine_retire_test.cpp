/*
 * Checks that an engine falls silent once it is retired or destroyed, whatever it was doing: not
 * yet started, waiting for an answer, inside a callback, or with a merge queued on the background
 * pool. The tests that end a waiting job note the callbacks, requests and cache files just before
 * the end, let the engine go, and compare afterwards. Where the engine is destroyed, drain() has
 * to come before the comparison, since leftover work could otherwise run after the checks.
 */
#include "core/background_work.h"
#include "engine_fixture.h"

#include <QSemaphore>
#include <QThreadPool>

using namespace zephlow;
using namespace zephlow::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kEmptyList = R"({"object":"list","data":[],"has_more":false})";

class EngineRetireTest : public EngineTest {
protected:
    EngineRetireTest()
    {
        // With an event to fetch, a sync that went on after its engine's end would leave traces in
        // the cache.
        server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60, "cus_1") });
    }

    // Counts every callback of the engine.
    void watch(AccountEngine &engine)
    {
        // Takes the place of the callback makeEngine set, so from here on changes stands still and
        // callbacks counts instead.
        engine.setOnChange([this] { ++callbacks; });
        engine.setOnNewFacts([this](const QList<Fact> &) { ++callbacks; });
        engine.setOnAwayFacts([this](const QList<Fact> &, qint64) { ++callbacks; });
    }

    // Waits until the server has answered everything asked so far and the
    // answers have been delivered. Sent answers and finished work aside are
    // waited for, not timed: a busy machine would leave them for after the
    // test's checks, which would then pass without proving anything.
    void drain(qsizetype requests)
    {
        // First the requests, then the held answers: with no request in yet, nothing is held back
        // either, and the second wait would end too soon.
        ASSERT_TRUE(waitFor([&] { return server.requestCount() >= requests; }));
        ASSERT_TRUE(waitFor([&] { return server.answersHeldBack() == 0; }));
        const QDateTime until = QDateTime::currentDateTimeUtc().addMSecs(400);
        ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > until; }));
        // A finished pool job may hand its result to this thread, and taking it may start another
        // job. Each round waits for the pool and then delivers, so three rounds follow a chain of
        // three such steps.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(backgroundPool().waitForDone(10000));
            QCoreApplication::processEvents();
        }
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
    // The second request is the one for events, whose answer is held for 200 ms, so retire() falls
    // in the middle of that wait.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 2; }));
    // The sync may have called back and written meta.json before this point; what counts is that
    // neither happens again.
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
    // The field requests is how many the job has sent when it comes to rest on delayedPath: a sync
    // asks for products and then events, the names job for both customers at once.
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
        // The ledger is left incomplete so that the backfill has something to ask for, and written
        // anew because the cache is removed after each case.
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
        // The job is still waiting for its answer here. If it went on with the destroyed engine,
        // that could show as a callback, a further request or a changed file.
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
    // The callback now owns the string alone. If retire() destroyed the callback while it runs,
    // the read of held after it would be of freed memory.
    held.reset();
    blockOn(engine->sync(true));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(cacheExists());

    engine = makeEngine();
    // A first sync reports no new facts, so evt_1 has to be known before evt_2 can set off the
    // callback below.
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

namespace {

// Holds every thread of the background pool until released: work sent aside
// meanwhile waits in the pool's queue.
class HeldPool {
public:
    // Blocks until each of its jobs has a thread. Returning sooner would leave threads that have
    // not taken their job yet free to run other work.
    HeldPool()
    {
        QThreadPool &pool = backgroundPool();
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            // The jobs share the semaphores instead of pointing to this object, since a thread may
            // still be in acquire() when the object is gone.
            pool.start([started = m_started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
        m_started->acquire(threads);
        m_threads = threads;
    }
    ~HeldPool() { release(); }

    void release()
    {
        // With 4 threads the gate gets 4 permits the first time and 0 after that, so the
        // destructor may follow an explicit release.
        m_gate->release(m_threads);
        m_threads = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads = 0;
};

} // namespace

TEST_F(EngineRetireTest, AnEngineDestroyedWhileItsMergeRunsAsideIsNeverTouchedAgain)
{
    // The ledger covers kLedgerStart to kNow and is unfinished, so a backfill asks for what is
    // older. It needs an entry because a QList without storage does not report itself detached,
    // and the check for a share taken would be true from the start.
    const QByteArray storedLedger = QStringLiteral(
        R"({"from":%1,"to":%2,"complete":false,"entries":[{"id":"txn_1","created":%3,"category":"charge","currency":"usd","amount":100,"fee":0,"net":100}]})")
                                        .arg(kLedgerStart)
                                        .arg(kNow)
                                        .arg(kLedgerStart + 10)
                                        .toUtf8();
    struct Case {
        const char *name;
        // Readies the engine, with the pool free.
        std::function<void(AccountEngine &)> prepare;
        // Starts the job whose merge is held.
        std::function<void(AccountEngine &)> start;
        // The merge has taken its share of the list it merges into, so it
        // waits in the pool's queue.
        std::function<bool(const AccountEngine &)> waiting;
    };
    const Case cases[] = {
        { "a sync's events",
            [this](AccountEngine &e) {
                syncAndSettle(e, true);
                server.setRows("events",
                    QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60),
                        subscriptionCreated("evt_2", kNow + 5, "cus_2") });
                advance(15);
            },
            [](AccountEngine &e) { QCoro::Task<void> t = e.sync(false); },
            [](const AccountEngine &e) { return !e.rawEvents().isDetached(); } },
        { "a backfill's ledger",
            [this](AccountEngine &) {
                server.setRows(
                    "balance_transactions", QList<QJsonObject> { transaction("txn_0", kLedgerStart - 100) });
            },
            [](AccountEngine &e) { QCoro::Task<void> t = e.backfill(); },
            [](const AccountEngine &e) { return !e.ledger().isDetached(); } },
    };
    for (const Case &c : cases) {
        writeFile(cachePath("ledger.json"), storedLedger);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        c.prepare(*engine);
        watch(*engine);
        // What the engine holds is its own once the work of earlier steps
        // has let go of it, until the merge takes a share.
        ASSERT_TRUE(waitFor([&] { return !c.waiting(*engine); })) << c.name;
        // Held after prepare, whose sync needs the pool, and kept in an optional so that it can be
        // let go at a chosen point.
        std::optional<HeldPool> held(std::in_place);
        c.start(*engine);
        ASSERT_TRUE(waitFor([&] { return c.waiting(*engine); })) << c.name;
        const int before = callbacks;
        const qsizetype requests = server.requestCount();
        const QByteArray ledger = readFile(cachePath("ledger.json"));
        const QByteArray events = readFile(cachePath("events.json"));
        // The engine goes first and the pool is freed second, so the merge gets its thread with no
        // engine left. The other way round it might finish in time and prove nothing.
        engine.reset();
        held.reset();
        drain(requests);

        EXPECT_EQ(callbacks, before) << c.name;
        EXPECT_EQ(server.requestCount(), requests) << c.name << ": nothing further asked";
        EXPECT_EQ(readFile(cachePath("ledger.json")), ledger) << c.name;
        EXPECT_EQ(readFile(cachePath("events.json")), events) << c.name;
        AccountEngine::removeCache(config.id);
    }
}
