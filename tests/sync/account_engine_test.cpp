/*
 * Runs an account engine against a fake Stripe server and a clock the tests move by hand, then
 * checks what it asked for, cached, computed and told its owner. Most tests fill the server's
 * rows, build an engine, let a sync settle, clear the request log, and sync again after advancing
 * the clock, so that what remains is the effect of one cycle. The fixture's counter of change
 * calls and its cache folder are shared within a test, which is why tests with several cases drop
 * the cache between them. Later tests make facts on the background pool and control the order in
 * which those rebuilds end. The last ones need no server: they check the wording of errors and an
 * engine built from sample data.
 */
#include "engine_fixture.h"

#include "core/background_work.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace zephlow;
using namespace zephlow::test;
using namespace std::chrono_literals;

namespace {

// These texts are compared for equality, both through a whole sync and through describe(), so a
// change of wording in the engine must be made here as well.
const QString kRejected = QStringLiteral("Stripe rejected this key. It may have been deleted or expired.");
const QString kOffline = QStringLiteral("You're offline. Zephlow will retry.");
const QString kTimedOut = QStringLiteral("Stripe took too long to answer. Zephlow will retry.");

// The sample subscription refers to this product, so its id turns up in productIdsSeen() even when
// the product listing has given it no name.
constexpr const char *kProduct = "prod_QXg1hqf4jFNsqG";

// A subscription update that schedules a cancellation at period end.
QJsonObject cancelScheduled(const QString &id, qint64 created)
{
    QJsonObject subscription = SubscriptionBuilder().json();
    subscription["cancel_at_period_end"] = true;
    // The previous value is what makes this a change: the subscription says true now and false
    // before. The engine turns that into one cancelScheduled fact, worth -2000 while scheduled
    // cancellations count as churn.
    return EventBuilder("customer.subscription.updated", subscription)
        .previous(QJsonObject { { "cancel_at_period_end", false } })
        .id(id)
        .created(created)
        .json();
}

// Lets the work on the background pool end, and what it posts back run.
void finishAside()
{
    // A result delivered by processEvents() may start further work, so one round is not enough.
    // waitForDone() has no time limit here: a rebuild still held by a gate would block this for
    // good, so gates must be opened first.
    for (int round = 0; round < 3; ++round) {
        backgroundPool().waitForDone();
        QCoreApplication::processEvents();
    }
}

class AccountEngineTest : public EngineTest {
protected:
    // One product, one new subscription, one charge, one active subscription
    // and the customer's record.
    void fillAccount()
    {
        server.setRows("products", QList<QJsonObject> { { { "id", kProduct }, { "name", "Pro" } } });
        server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 3600) });
        server.setRows("balance_transactions", QList<QJsonObject> { transaction("txn_1", kNow - 7200) });
        server.setRows("subscriptions", QList<QJsonObject> { SubscriptionBuilder().json() });
        // A single record is answered under its own path, apart from the lists above. Only cus_1
        // has one, so a look-up of another customer finds nobody.
        server.setObject("customers/cus_1",
            QJsonObject { { "id", "cus_1" }, { "object", "customer" }, { "name", "Jenny Rosen" },
                { "email", "jenny@example.com" }, { "created", 1700000000 } });
    }
};

} // namespace

TEST_F(AccountEngineTest, FirstForcedSyncWritesTheThreeFilesInTheirForms)
{
    fillAccount();
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);

    EXPECT_EQ(engine->error(), std::nullopt);
    EXPECT_EQ(engine->lastSync(), now);
    // The file is compared as a whole, so the order of keys and the lack of white space are part
    // of the expected form. The net amount is the charge less its fee: 2000 - 88 = 1912.
    // "complete" is true because the backfill has already reached the start of the ledger.
    EXPECT_EQ(readFile(cachePath("ledger.json")),
        QStringLiteral(R"({"from":%1,"to":%2,"complete":true,"entries":[)"
                       R"({"id":"txn_1","created":%3,"category":"charge","currency":"usd","amount":2000,)"
                       R"("fee":88,"net":1912,"customer":"cus_1","chargeId":"ch_1"}]})")
            .arg(kLedgerStart)
            .arg(kNow)
            .arg(kNow - 7200)
            .toUtf8());
    EXPECT_EQ(readFile(cachePath("meta.json")),
        QByteArray(
            R"({"products":{"prod_QXg1hqf4jFNsqG":"Pro"},"customers":{"cus_1":)"
            R"({"name":"Jenny Rosen","email":"jenny@example.com","created":1700000000}},"missing":[]})"));
    // The event is expected exactly as the server sent it, inside the envelope of window start and
    // watermark. The watermark is the time of the sync, not that of the newest event, which is an
    // hour older.
    EXPECT_EQ(readFile(cachePath("events.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2,"events":[)").arg(kWindowStart).arg(kNow).toUtf8()
            + FakeStripeServer::json(subscriptionCreated("evt_1", kNow - 3600)) + "]}");

    // Start and end of the sync, the backfill's start, chunk and end, and the names.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_1")), "Jenny Rosen");
    EXPECT_EQ(engine->activeSubscriptions(), 1);
    EXPECT_TRUE(engine->mrrLoaded());
}

TEST_F(AccountEngineTest, FirstSyncAsksForEveryStepThenBackfills)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, false);

    const QList<FakeRequest> requests = server.requests();
    // Five requests belong to the cycle itself, the MRR step taking two of them. The order of the
    // last two is left open, as they come after the cycle.
    ASSERT_EQ(requests.size(), 7);
    EXPECT_EQ(requestedPaths().mid(0, 5),
        (QStringList { "products", "events", "balance_transactions", "subscriptions", "subscriptions" }));
    EXPECT_EQ(requests[1].queryValue("created[gte]"), QString::number(kWindowStart));
    EXPECT_EQ(requests[1].queryValues("types[]"), NoticeKinds::eventTypes());
    EXPECT_EQ(requests[2].queryValue("created[gte]"), QString::number(kLedgerStart));
    // The ledger step of the cycle has a lower bound and no upper one, so it reads up to the
    // present.
    EXPECT_EQ(requests[2].queryValue("created[lt]"), std::nullopt);
    EXPECT_EQ(engine->ledgerFrom(), kLedgerStart);
    EXPECT_TRUE(engine->ledgerComplete());
}

TEST_F(AccountEngineTest, SecondEngineOverTheSameFolderShowsTheCacheBeforeAnyRequest)
{
    fillAccount();
    server.setRows("events",
        QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 3600),
            chargeSucceeded("evt_2", kNow - 1800, "cus_2", "Ann Lee") });
    std::unique_ptr<AccountEngine> first = makeEngine();
    syncAndSettle(*first, true);
    // With the log emptied here, a count of zero after the second engine is built shows that its
    // constructor reads the cache and sends nothing.
    server.clearRequests();

    std::unique_ptr<AccountEngine> second = makeEngine();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(second->ledger(), first->ledger());
    EXPECT_EQ(second->ledgerFrom(), first->ledgerFrom());
    EXPECT_TRUE(second->ledgerComplete());
    EXPECT_EQ(second->customers(), first->customers());
    ASSERT_EQ(second->facts().size(), first->facts().size());
    for (qsizetype i = 0; i < first->facts().size(); ++i) {
        EXPECT_EQ(second->facts()[i].id, first->facts()[i].id);
        EXPECT_EQ(second->facts()[i].phrase, first->facts()[i].phrase);
    }
    ASSERT_EQ(second->stories().size(), 2);
    EXPECT_EQ(second->stories().first().id, first->stories().first().id);
    // The server holds no record for cus_2. The name was given only inside the charge event, so it
    // has to survive in the cache without a look-up.
    EXPECT_EQ(second->customerName(QStringLiteral("cus_2")), "Ann Lee");
    EXPECT_FALSE(second->mrrLoaded()) << "MRR is not cached";
}

TEST_F(AccountEngineTest, UnforcedSyncAsksForEventsSinceTheWatermarkAndNothingElseWhenNothingIsDue)
{
    fillAccount();
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    server.clearRequests();
    changes = 0;

    // One minute is below the shortest interval of the other steps, 300 seconds, so only the
    // events are due.
    advance(60);
    syncAndSettle(*engine, false);
    ASSERT_EQ(requestedPaths(), QStringList { "events" });
    // The request reaches back 300 seconds before the watermark, which the first sync left at
    // kNow. Afterwards the watermark stands at the new sync time, kNow + 60, though no event was
    // new.
    EXPECT_EQ(server.requests().first().queryValue("created[gte]"), QString::number(kNow - 300));
    EXPECT_EQ(engine->lastSync(), now);
    EXPECT_EQ(engine->watermark(), kNow + 60);
    // Just the start and the end of the sync are told: there is no backfill left to do and no name
    // to look up.
    EXPECT_EQ(changes, 2);
}

TEST_F(AccountEngineTest, EachStepRunsWhenStrictlyMoreThanItsIntervalHasPassed)
{
    struct Case {
        qint64 after;
        QStringList paths;
    };
    const QString p = "products", e = "events", l = "balance_transactions", s = "subscriptions";
    // Each interval is tested on the second where it is not yet due and on the next one: 300 for
    // the ledger, 900 for MRR, 3600 for products. At 900 seconds MRR is still left out; at 901 its
    // two requests appear. Events are asked for in every row.
    const Case cases[] = {
        { 300, { e } },
        { 301, { e, l } },
        { 900, { e, l } },
        { 901, { e, l, s, s } },
        { 3600, { e, l, s, s } },
        { 3601, { p, e, l, s, s } },
    };
    for (const Case &c : cases) {
        // The clock was moved by the case before. It must go back, and the cache must be gone, or
        // this engine would start from another case's times.
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        syncAndSettle(*engine, true);
        server.clearRequests();
        advance(c.after);
        syncAndSettle(*engine, false);
        EXPECT_EQ(requestedPaths(), c.paths) << c.after;
        // A later engine over the same folder would load these files and their sync times, so each
        // case removes them.
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(AccountEngineTest, NewEventsBringTheLedgerAndMRRStepsForward)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    server.clearRequests();

    // An update that tells nothing: no fact, yet it is news.
    server.setRows("events",
        QList<QJsonObject> { EventBuilder("customer.subscription.updated", SubscriptionBuilder().json())
                                 .id("evt_9")
                                 .created(kNow + 10)
                                 .json() });
    int callbacks = 0;
    engine->setOnNewFacts([&](const QList<Fact> &) { ++callbacks; });
    engine->setOnAwayFacts([&](const QList<Fact> &, qint64) { ++callbacks; });
    // Thirty seconds make neither the ledger nor MRR due by time. Their requests below can come
    // only from the new event.
    advance(30);
    syncAndSettle(*engine, false);
    EXPECT_EQ(requestedPaths(),
        (QStringList { "events", "balance_transactions", "subscriptions", "subscriptions" }));
    // The event carries no previous values and yields no fact, so neither callback has anything to
    // tell, even though the event moved the other steps forward.
    EXPECT_EQ(callbacks, 0);
}

TEST_F(AccountEngineTest, AProductWithoutANameIsListedOnceTenMinutesHavePassed)
{
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    // The engine knows the id from the event but not the name, since the product list was empty at
    // the first sync. This is the state that brings the next listing forward.
    EXPECT_TRUE(engine->productIdsSeen().contains(kProduct));
    EXPECT_FALSE(engine->catalog().products.contains(kProduct));

    server.clearRequests();
    // The limit is strict: at exactly 600 seconds nothing is listed, and one second later it is.
    // Both times are far below the usual 3600 seconds, so the unnamed product is the reason. The
    // sync at 600 does not restart the count, as it listed nothing.
    advance(600);
    syncAndSettle(*engine, false);
    EXPECT_FALSE(requestedPaths().contains("products"));

    server.setRows("products", QList<QJsonObject> { { { "id", kProduct }, { "name", "Pro" } } });
    server.clearRequests();
    advance(1);
    syncAndSettle(*engine, false);
    EXPECT_EQ(requestedPaths().first(), "products");
    EXPECT_EQ(engine->catalog().products.value(kProduct), "Pro");
    // No new event comes with this sync, so the name can enter the phrase only by making the old
    // facts again.
    EXPECT_TRUE(engine->facts().first().phrase.contains("Pro")) << "facts are rebuilt with the name";
}

TEST_F(AccountEngineTest, ARefusedProductListingIsARightMissingNotAFailure)
{
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60) });
    // A 403 is forgiven for products, whose names are an extra. The same status on subscriptions
    // ends the cycle with an error, as the table of failed steps shows.
    server.setAnswer("products", FakeStripeServer::error(403, "The key lacks rak_product_read."));
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    EXPECT_EQ(engine->error(), std::nullopt);
    EXPECT_EQ(engine->lastSync(), now);
    EXPECT_TRUE(engine->missing().contains(Permission::products));
    EXPECT_EQ(engine->rawEvents().size(), 1) << "the cycle went on";
    // The customer's look-up found nobody (404), which is remembered too.
    EXPECT_EQ(readFile(cachePath("meta.json")),
        R"({"products":{},"customers":{"cus_1":{}},"missing":["products"]})");

    // The right is missing: unnamed products are not worth another listing.
    server.clearRequests();
    // At 700 seconds the unnamed product would normally bring a listing, the limit being 600. The
    // missing right holds it back.
    advance(700);
    syncAndSettle(*engine, false);
    EXPECT_FALSE(requestedPaths().contains("products"));
}

TEST_F(AccountEngineTest, AFailedStepEndsTheCycleWithItsTextUntilASuccessClearsIt)
{
    struct Case {
        const char *name;
        const char *path;
        FakeAnswer answer;
        QString error;
        QStringList paths;
        // Answers queued: Qt itself resends a request whose connection
        // closed, once or twice depending on when it sees the close.
        int times = 1;
        StripeClient::Limits limits { 500ms };
    };
    // A byte every 100 ms never lets the idle time-out end the answer; the
    // whole answer's deadline does.
    FakeAnswer trickle = FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})");
    // The body is 44 bytes, so at 100 ms a byte it would take about 4.4 seconds. That passes the
    // 800 ms deadline of its case, while the gap between bytes stays far below the 2 second idle
    // limit.
    trickle.trickle = 100ms;
    // A connection lost in the middle of an answer is lost as one lost
    // before it, however slowly the answer came.
    FakeAnswer cutShort = trickle;
    // Even the whole body at this pace takes less than a second, below both limits of its case.
    // The lost connection is therefore the only thing that can end it, and the text must be the
    // offline one rather than the time-out.
    cutShort.trickle = 20ms;
    cutShort.closeAfter = 10;
    // The paths of a row end with the step that failed, which shows that the steps after it were
    // not begun. Rows without limits of their own use 500 ms, so the answer held back for 2
    // seconds times out.
    const Case cases[] = {
        { "events rejected", "events",
            FakeStripeServer::error(401, "Invalid API Key provided: rk_test_****abcd"), kRejected,
            { "products", "events" } },
        { "events offline", "events", FakeAnswer::closeConnection(), kOffline, { "products", "events" }, 3 },
        { "events timed out", "events", FakeAnswer::json("{}").after(2s), kTimedOut,
            { "products", "events" } },
        { "events trickled past the deadline", "events", trickle, kTimedOut, { "products", "events" }, 1,
            { .idle = 2s, .deadline = 800ms } },
        { "events cut short mid-answer", "events", cutShort, kOffline, { "products", "events" }, 1,
            { .idle = 2s, .deadline = 10s } },
        { "ledger refused", "balance_transactions", FakeStripeServer::error(500, "Something broke."),
            "Something broke.", { "products", "events", "balance_transactions" } },
        { "MRR refused", "subscriptions",
            FakeStripeServer::error(403, "The key lacks rak_subscription_read."),
            "The key lacks rak_subscription_read.",
            { "products", "events", "balance_transactions", "subscriptions" } },
    };
    for (const Case &c : cases) {
        server.clearRequests();
        std::unique_ptr<AccountEngine> engine = makeEngine(c.limits);
        // Queued answers are used up one request at a time, unlike the rows set on the server.
        // Once they are gone, the normal answers return and the next cycle can succeed.
        for (int i = 0; i < c.times; ++i)
            server.enqueue(QString::fromLatin1(c.path), c.answer);
        blockOn(engine->sync(true));
        EXPECT_EQ(engine->error(), c.error) << c.name;
        EXPECT_EQ(engine->lastSync(), std::nullopt) << c.name;
        EXPECT_FALSE(engine->busy());
        QStringList asked = requestedPaths();
        // This count must be taken before duplicates are removed, since that would hide a second
        // request. An undisturbed MRR step asks twice, so one request at most means the step
        // stopped at its failure.
        EXPECT_LE(asked.count("subscriptions"), 1) << c.name << ": the rest of the cycle is skipped";
        // Resends by Qt put the same path in the log several times. Only the order of the steps
        // matters here.
        asked.removeDuplicates();
        EXPECT_EQ(asked, c.paths) << c.name;
        settle(*engine);
        // The failure was told, so no resend is under way: what Qt did not
        // need of the queue must not answer the next cycle.
        server.dropQueued(QString::fromLatin1(c.path));

        advance(1);
        // The second cycle has to clear the error and set the first sync time, as the failed cycle
        // left lastSync() empty.
        blockOn(engine->sync(true));
        EXPECT_EQ(engine->error(), std::nullopt) << c.name;
        EXPECT_EQ(engine->lastSync(), now) << c.name;
        settle(*engine);
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(AccountEngineTest, ASyncCallWhileSyncingIsRefusedWithoutEffect)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    // The delay keeps the first sync waiting inside its events step, long enough for the second
    // call to meet it there.
    server.enqueue(
        "events", FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})").after(200ms));
    QCoro::Task<void> running = engine->sync(true);
    // Two requests mean that products has been answered and events is under way, so the engine is
    // surely in the middle of its cycle.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 2; }));
    EXPECT_TRUE(engine->busy());
    const int before = changes;
    blockOn(engine->sync(true));
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(engine->busy());
    // The task is awaited here, not dropped, so that the first sync runs to its end before the
    // engine is checked and destroyed.
    blockOn(std::move(running));
    EXPECT_FALSE(engine->busy());
    settle(*engine);
    EXPECT_EQ(requestedPaths().count("events"), 1);
}

TEST_F(AccountEngineTest, ChangingTheChurnOptionRebuildsFactsAtOnce)
{
    server.setRows("events", QList<QJsonObject> { cancelScheduled("evt_1", kNow - 60) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    ASSERT_EQ(engine->facts().size(), 1);
    EXPECT_EQ(engine->facts().first().kind, FactKind::cancelScheduled);
    EXPECT_EQ(engine->facts().first().mrrDelta, -2000);

    const int before = changes;
    const qsizetype requests = server.requestCount();
    // The option is on from the start, so this call changes nothing. Switching it off makes a
    // cancellation that is merely scheduled worth 0 until it takes effect.
    engine->setChurnOnSchedule(true);
    EXPECT_EQ(engine->facts().first().mrrDelta, -2000);
    engine->setChurnOnSchedule(false);
    EXPECT_EQ(engine->facts().first().mrrDelta, 0);
    EXPECT_EQ(engine->stories().first().mrrDelta(), 0);
    // The facts are new as soon as the call returns, so the owner needs no notice. The variant
    // that rebuilds aside does tell the owner, when its result is in.
    EXPECT_EQ(changes, before);
    EXPECT_EQ(server.requestCount(), requests);
}

// The switch as the store makes it: the facts are made on another thread.
// Until they are in, those of the value before are read; a rebuild made with
// a value switched away from meanwhile is not taken.
TEST_F(AccountEngineTest, ChangingTheChurnOptionAsideTakesInOnlyFactsOfTheLastValue)
{
    server.setRows("events", QList<QJsonObject> { cancelScheduled("evt_1", kNow - 60) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    ASSERT_EQ(engine->facts().first().mrrDelta, -2000);

    struct Case {
        const char *name;
        QList<bool> switches;
        qint64 mrrDelta;
    };
    // The rows run on one engine, each starting from the value the row before left. With the
    // option on at first, they take 1, 1, 3 and 2 rebuilds. Reordering the rows changes these
    // numbers and may change what is shown at the start.
    const Case cases[] = {
        { "off", { false }, 0 },
        { "back on", { true }, -2000 },
        { "off, on and off again", { false, true, false }, 0 },
        { "on and off again", { true, false }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 shown = engine->facts().first().mrrDelta;
        const int before = changes;
        // A switch to the value it has makes nothing again.
        int rebuilds = 0;
        for (const bool on : c.switches) {
            // The comparison must come before the change, because churnOnSchedule() gives the new
            // value as soon as the call returns, while the facts still follow the old one.
            rebuilds += on != engine->churnOnSchedule();
            engine->changeChurnOnSchedule(on);
        }
        EXPECT_EQ(engine->churnOnSchedule(), c.switches.last());
        EXPECT_EQ(engine->facts().first().mrrDelta, shown) << "the facts before, until the new ones are in";
        // The owner is told once per rebuild, as each is over.
        ASSERT_TRUE(waitFor([&] { return changes == before + rebuilds; }));
        // The wait above ends at the expected number of calls. Letting all remaining work finish
        // and counting again catches a call too many, or an outdated result taken in late.
        finishAside();
        EXPECT_EQ(changes, before + rebuilds);
        EXPECT_EQ(engine->facts().first().mrrDelta, c.mrrDelta);
        EXPECT_EQ(engine->stories().first().mrrDelta(), c.mrrDelta);
    }
}

// A churn switch whose rebuild is still under way when a sync brings new
// events: the rebuild over the window before is never taken once the sync's
// is in, and the new events end up made with the new value and announced.
TEST_F(AccountEngineTest, ASyncMeetingAChurnSwitchEndsWithTheNewEventsUnderTheNewValue)
{
    server.setRows("events", QList<QJsonObject> { cancelScheduled("evt_1", kNow - 60) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    ASSERT_EQ(engine->facts().size(), 1);

    const auto holdsNew = [&engine] {
        return std::any_of(engine->facts().cbegin(), engine->facts().cend(),
            [](const Fact &fact) { return fact.eventId == u"evt_2"; });
    };
    bool shownNew = false;
    bool lostNew = false;
    // Both flags stay set once they are true, so a loss is noticed even if a later change brings
    // the new event back. Checking the facts at the end alone would miss it.
    engine->setOnChange([&] {
        ++changes;
        lostNew = lostNew || (shownNew && !holdsNew());
        shownNew = shownNew || holdsNew();
    });
    QList<Fact> announced;
    engine->setOnNewFacts([&](const QList<Fact> &facts) { announced += facts; });

    advance(120);
    server.setRows("events",
        QList<QJsonObject> { cancelScheduled("evt_2", kNow + 60), cancelScheduled("evt_1", kNow - 60) });
    // The sync starts without waiting for this rebuild, whose window holds evt_1 alone. Nothing
    // may be awaited between the two calls, or they would no longer meet.
    engine->changeChurnOnSchedule(false);
    blockOn(engine->sync(false));
    settle(*engine);
    finishAside();

    ASSERT_EQ(engine->facts().size(), 2);
    EXPECT_TRUE(holdsNew());
    for (const Fact &fact : engine->facts())
        EXPECT_EQ(fact.mrrDelta, 0) << fact.eventId.toString().toStdString();
    EXPECT_FALSE(lostNew) << "an older window's facts were taken after the newer ones";
    // Two rebuilds take part, but the new event is to be announced once, and the event known
    // before the sync not at all.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().eventId, u"evt_2");
}

namespace {

// Holds each rebuild made aside that reaches it, by its order of arrival,
// until the test opens its turn.
class RebuildGate {
public:
    // On the rebuild's thread.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // Turns count from 0 and are given out under the lock, so two rebuilds can't get the same
        // one. The wait gives the lock up while it sleeps, and it returns at once if the turn was
        // opened before the rebuild arrived.
        const int turn = m_arrived++;
        m_changed.wait(lock, [&] { return m_openAll || m_opened.count(turn) > 0; });
    }
    void open(int turn)
    {
        const std::lock_guard lock(m_mutex);
        m_opened.insert(turn);
        // All waiting rebuilds share one condition, so all are woken. Those whose turn is not open
        // go back to sleep.
        m_changed.notify_all();
    }
    void openAll()
    {
        const std::lock_guard lock(m_mutex);
        m_openAll = true;
        m_changed.notify_all();
    }
    [[nodiscard]] int arrived()
    {
        const std::lock_guard lock(m_mutex);
        // Rebuilds that have already passed are included, so the number never falls and a test can
        // wait for an exact value.
        return m_arrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    std::set<int> m_opened;
    // Once set, this also lets through rebuilds that arrive later, which opening single turns does
    // not.
    bool m_openAll = false;
};

} // namespace

// A churn switch while the rebuild of a sync that brought new events is
// under way: the sync's rebuild, made with the value before, is not taken,
// yet the new events are announced, from facts made with the new value,
// whichever of the two rebuilds ends first.
TEST_F(AccountEngineTest, AChurnSwitchDuringASyncsRebuildLeavesItsNewEventsAnnounced)
{
    struct Case {
        const char *name;
        bool switchEndsFirst;
    };
    const Case cases[] = {
        {"the sync's rebuild ends first", false},
        {"the switch's rebuild ends first", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountEngine::removeCache(config.id);
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        server.setRows("events", QList<QJsonObject> { cancelScheduled("evt_1", kNow - 60) });
        // The gate is declared before the engine and the guard after both. Leaving the scope
        // therefore runs the guard first, while gate and engine still exist, and the gate outlives
        // the engine that calls it.
        RebuildGate gate;
        std::unique_ptr<AccountEngine> engine = makeEngine();
        // Whatever fails below, no rebuild is left held.
        const auto release = qScopeGuard([&] {
            gate.openAll();
            finishAside();
        });
        syncAndSettle(*engine, true);
        ASSERT_EQ(engine->facts().size(), 1);
        const auto holdsNew = [&engine] {
            return std::any_of(engine->facts().cbegin(), engine->facts().cend(),
                [](const Fact &fact) { return fact.eventId == u"evt_2"; });
        };
        QList<Fact> announced;
        engine->setOnNewFacts([&](const QList<Fact> &facts) { announced += facts; });
        // Set after the first sync, so that its rebuild is not counted. From here turn 0 is the
        // rebuild of the second sync and turn 1 that of the switch.
        engine->setRebuildGate([&gate] { gate.pass(); });

        advance(120);
        server.setRows("events",
            QList<QJsonObject> { cancelScheduled("evt_2", kNow + 60), cancelScheduled("evt_1", kNow - 60) });
        QCoro::Task<void> running = engine->sync(false);
        // The sync's rebuild is held, over the window with the new event.
        ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }));
        // The window already holds both events while the facts still lack the new one. The switch
        // below must meet exactly this state, so that its own rebuild covers evt_2.
        ASSERT_EQ(engine->rawEvents().size(), 2);
        ASSERT_FALSE(holdsNew());
        const int before = changes;
        engine->changeChurnOnSchedule(false);
        ASSERT_TRUE(waitFor([&] { return gate.arrived() == 2; }));

        if (c.switchEndsFirst) {
            gate.open(1);
            // One change is the switch's own. The sync's rebuild is still held at turn 0, so it
            // can't be the cause.
            ASSERT_TRUE(waitFor([&] { return changes == before + 1; }));
            EXPECT_TRUE(holdsNew()) << "the switch's rebuild is over the sync's window";
        } else {
            gate.open(0);
            // The switch's rebuild is all that still runs: the sync's has
            // ended (its end is posted here, so events wait meanwhile), and
            // is then taken back on this thread.
            QElapsedTimer waited;
            waited.start();
            // Two pool threads are in use, one for each rebuild. The count falls to 1 when the
            // sync's has ended, the other being held at the gate. Events are not processed in this
            // loop, so the result is taken back at a known point below. Ten seconds bound the
            // wait.
            while (backgroundPool().activeThreadCount() > 1 && waited.elapsed() < 10000)
                QThread::yieldCurrentThread();
            ASSERT_EQ(backgroundPool().activeThreadCount(), 1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(holdsNew()) << "facts made with the value before are not taken";
        }
        EXPECT_TRUE(announced.isEmpty()) << "nothing is announced before facts hold the new event";
        // This has to come before the waits that follow: a rebuild still held would keep the pool
        // busy, and finishAside() would not return.
        gate.openAll();
        blockOn(std::move(running));
        settle(*engine);
        finishAside();

        ASSERT_EQ(engine->facts().size(), 2);
        for (const Fact &fact : engine->facts())
            EXPECT_EQ(fact.mrrDelta, 0) << fact.eventId.toString().toStdString();
        ASSERT_EQ(announced.size(), 1);
        EXPECT_EQ(announced.first().eventId, u"evt_2");
        EXPECT_EQ(announced.first().mrrDelta, 0) << "announced as made with the new value";
    }
}

// A retired engine's facts are not replaced, nor is its owner told; a deleted
// one is not reached at all.
TEST_F(AccountEngineTest, AnEngineRetiredWhileItsFactsAreMadeIsLeftAlone)
{
    server.setRows("events", QList<QJsonObject> { cancelScheduled("evt_1", kNow - 60) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    const int before = changes;
    engine->changeChurnOnSchedule(false);
    // The switch's result can't have been taken in yet, as no events were processed since.
    // Retiring comes first, so the facts keep -2000 and the owner hears nothing.
    engine->retire();
    finishAside();
    EXPECT_EQ(engine->facts().first().mrrDelta, -2000);
    EXPECT_EQ(changes, before);

    std::unique_ptr<AccountEngine> deleted = makeEngine();
    // The engine must have facts from the cache. Without them the switch would have nothing to
    // rebuild and the deletion would prove nothing.
    ASSERT_FALSE(deleted->facts().isEmpty());
    deleted->changeChurnOnSchedule(false);
    deleted.reset();
    finishAside();
    EXPECT_EQ(changes, before);
}

TEST(AccountEngineDescribeTest, WordsEachFailureForTheUser)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString text;
    };
    const Case cases[] = {
        { "401", std::make_exception_ptr(StripeAPIError(401, "Invalid API Key provided")), kRejected },
        { "403", std::make_exception_ptr(StripeAPIError(403, "The key lacks rak_balance_read.")),
            "The key lacks rak_balance_read." },
        { "429", std::make_exception_ptr(StripeAPIError(429, "Too many requests")), "Too many requests" },
        { "host not found",
            std::make_exception_ptr(
                NetworkError(QNetworkReply::HostNotFoundError, "Host api.stripe.com not found")),
            kOffline },
        { "connection lost",
            std::make_exception_ptr(NetworkError(QNetworkReply::RemoteHostClosedError, "Remote host closed")),
            kOffline },
        { "timed out",
            std::make_exception_ptr(NetworkError(QNetworkReply::OperationCanceledError, "Canceled", true)),
            kTimedOut },
        { "socket timed out",
            std::make_exception_ptr(NetworkError(QNetworkReply::TimeoutError, "Socket operation timed out")),
            kTimedOut },
        { "refused",
            std::make_exception_ptr(
                NetworkError(QNetworkReply::ConnectionRefusedError, "Connection refused")),
            "Connection refused" },
        { "other", std::make_exception_ptr(std::runtime_error("disk full")), "disk full" },
        // A server that repeats the key it was sent never puts it on screen.
        { "key repeated", std::make_exception_ptr(StripeAPIError(400, "No such key: sk_live_51HabcdEFGH1234wxyz")),
            QStringLiteral("No such key: sk_live_\u2026wxyz") },
        { "key in a transport error",
            std::make_exception_ptr(NetworkError(QNetworkReply::ProtocolFailure, "Bad header rk_test_abcdefgh9876")),
            QStringLiteral("Bad header rk_test_\u20269876") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountEngine::describe(c.error), c.text) << c.name;
}

TEST(PreviewEngineTest, HoldsSampleDataAndNeverSyncs)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
    AccountEngine::Preview preview;
    preview.config.id = QStringLiteral("sample1");
    preview.mrr.insert(QStringLiteral("usd"), 100);
    preview.active = 42;
    preview.history = 30;
    Fact fact;
    fact.id = QStringLiteral("evt_1#0");
    fact.kind = FactKind::signup;
    fact.date = kNow - 60;
    fact.eventId = QStringLiteral("evt_1");
    fact.customerId = QStringLiteral("cus_1");
    preview.facts = { fact };
    preview.customers.insert(
        QStringLiteral("cus_1"), CustomerInfo { QStringLiteral("Jenny"), std::nullopt, 1 });

    // The clock returns a fixed time, so the dates the engine derives from it can be compared
    // exactly.
    AccountEngine engine(preview, [now] { return now; });
    EXPECT_FALSE(engine.hasClient());
    EXPECT_EQ(engine.dir(), std::nullopt);
    // With no sample entries the ledger starts at 1 instead of being empty or unknown. The test
    // below shows that entries move it to the earliest of them.
    EXPECT_EQ(engine.ledgerFrom(), 1);
    EXPECT_TRUE(engine.ledgerComplete());
    // The history is given in days: 30 days of 86400 seconds before the clock's time.
    EXPECT_EQ(engine.eventsFrom(), kNow - 30 * 86400);
    const MRRParts usd = engine.mrrParts().value("usd");
    // The given amount of 100 is the net one. Gross is made up from it, so that the parts agree:
    // 104 - 3 - 1 = 100.
    EXPECT_DOUBLE_EQ(usd.gross, 104);
    EXPECT_DOUBLE_EQ(usd.foreverOff, 3);
    EXPECT_DOUBLE_EQ(usd.limitedOff, 1);
    EXPECT_DOUBLE_EQ(usd.net(), 100);
    EXPECT_EQ(engine.activeSubscriptions(), 42);
    EXPECT_EQ(engine.discountedSubscriptions(), 6);
    EXPECT_EQ(engine.freeSubscriptions(), 2);
    EXPECT_EQ(engine.pastDueSubscriptions(), 3);
    EXPECT_EQ(engine.pausedSubscriptions(), 0);
    EXPECT_TRUE(engine.mrrLoaded());
    EXPECT_EQ(engine.lastSync(), now.addSecs(-12));
    ASSERT_EQ(engine.stories().size(), 1);
    // A story's id is the account's id, a colon and the id of its fact, which keeps the same event
    // in two accounts apart.
    EXPECT_EQ(engine.stories().first().id, "sample1:evt_1#0");

    int changes = 0;
    engine.setOnChange([&] { ++changes; });
    // Both calls must end without a request or a notice. The unchanged sync time, 12 seconds
    // before the clock, shows that nothing was recorded either.
    blockOn(engine.sync(true));
    blockOn(engine.backfill());
    engine.setChurnOnSchedule(false);
    EXPECT_EQ(engine.facts().size(), 1) << "sample facts have no events to be rebuilt from";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(engine.lastSync(), now.addSecs(-12));

    // Without a client the details come from the sample customers alone, and the lack of
    // subscriptions is not reported as an error.
    const CustomerDetail detail = blockOn(engine.loadDetail(QStringLiteral("cus_1")));
    EXPECT_EQ(detail.info, preview.customers.value("cus_1"));
    EXPECT_TRUE(detail.subscriptions.isEmpty());
    EXPECT_EQ(detail.error, std::nullopt);
}

TEST(PreviewEngineTest, MergesTheSampleLedger)
{
    AccountEngine::Preview preview;
    preview.config.id = QStringLiteral("sample2");
    LedgerEntry a { .id = "txn_a", .created = 300, .amount = 1, .category = "charge", .currency = "usd" };
    LedgerEntry b { .id = "txn_b", .created = 200, .amount = 2, .category = "charge", .currency = "usd" };
    // The entry repeated under the same id is kept once, and the rest is ordered by time: created
    // 200 comes before 300, though it was given second. The ledger's start follows the earliest
    // entry.
    preview.ledger = { a, b, a };
    AccountEngine engine(preview);
    ASSERT_EQ(engine.ledger().size(), 2);
    EXPECT_EQ(engine.ledger().first().id, "txn_b");
    EXPECT_EQ(engine.ledgerFrom(), 200);
}
