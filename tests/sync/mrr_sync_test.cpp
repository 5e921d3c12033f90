/*
 * Checks how a sync turns Stripe's subscription listings into the engine's MRR figures. The active
 * listing is asked for first, then the past-due one; the subscriptions are counted on the
 * background pool, and the result replaces the old parts, counts and sync time together. If a
 * listing fails, all of those stay as they were. Most of the work is seen from outside, through
 * the requests sent and the figures read after the sync. The last test blocks the pool itself, to
 * catch the engine between the last answer and the end of the count.
 */
#include "core/background_work.h"
#include "engine_fixture.h"

#include <QSemaphore>
#include <QThreadPool>

using namespace zephlow;
using namespace zephlow::test;

namespace {

class MRRSyncTest : public EngineTest {
protected:
    static QJsonObject subscription(const QString &id, SubscriptionBuilder builder = SubscriptionBuilder())
    {
        return builder.set("id", id).json();
    }

    // A single, final page: has_more is false, so no second one is asked for.
    static QByteArray page(const QList<QJsonObject> &rows)
    {
        QJsonArray data;
        for (const QJsonObject &row : rows)
            data.append(row);
        return FakeStripeServer::json(
            QJsonObject { { "object", "list" }, { "data", data }, { "has_more", false } });
    }

    // status and expand[] of each subscription listing, "status+" when expanded.
    [[nodiscard]] QStringList listings() const
    {
        QStringList out;
        for (const FakeRequest &r : server.requests("subscriptions")) {
            out << r.queryValue("status").value_or("?")
                    + (r.queryValues("expand[]") == QStringList { "data.discounts" } ? "+" : "");
        }
        return out;
    }
};

} // namespace

// Empty listings are a result too: mrrLoaded() turns true and the sync time is set, which tells an
// account without subscriptions from one not yet read.
TEST_F(MRRSyncTest, AnAccountWithoutSubscriptionsHasNoMRR)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    blockOn(engine->sync(true));
    EXPECT_TRUE(engine->mrrParts().isEmpty());
    EXPECT_EQ(engine->activeSubscriptions(), 0);
    EXPECT_EQ(engine->pastDueSubscriptions(), 0);
    EXPECT_TRUE(engine->mrrLoaded());
    EXPECT_EQ(engine->lastMRRSync(), now);
    EXPECT_EQ(listings(), (QStringList { "active+", "past_due+" }));
    EXPECT_EQ(server.requests("subscriptions").first().queryNames(),
        (QStringList { "limit", "status", "expand[]" }));
    settle(*engine);
}

TEST_F(MRRSyncTest, SumsPartsPerLowerCaseCurrencyAndCountsEachKind)
{
    server.setRows("subscriptions",
        QList<QJsonObject> {
            subscription("sub_usd"),
            subscription("sub_upper", SubscriptionBuilder().set("currency", "USD")),
            subscription("sub_none", SubscriptionBuilder().remove("currency")),
            subscription("sub_free",
                SubscriptionBuilder().set("currency", "eur").discount(discount(percentCoupon(100)))),
            subscription("sub_paused", SubscriptionBuilder().paused()),
            subscription(
                "sub_paused_cancel", SubscriptionBuilder().paused().set("cancel_at_period_end", true)),
            subscription("sub_cancel", SubscriptionBuilder().set("cancel_at_period_end", true)),
            subscription("sub_metered", SubscriptionBuilder().items({ item(meteredPrice()) })),
            subscription("sub_late", SubscriptionBuilder().status("past_due")),
        });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    blockOn(engine->sync(true));

    EXPECT_EQ(engine->mrrParts().keys().size(), 2);
    const MRRParts usd = engine->mrrParts().value("usd");
    // Seven of the nine at 2000 each: sub_free is in eur and sub_metered adds nothing. USD in
    // capitals and a missing currency both land under usd, and the past-due one counts as well.
    EXPECT_DOUBLE_EQ(usd.gross, 7 * 2000);
    EXPECT_DOUBLE_EQ(usd.foreverOff, 0);
    EXPECT_DOUBLE_EQ(usd.paused.afterForever, 2 * 2000);
    EXPECT_DOUBLE_EQ(usd.canceling.afterForever, 2000);
    const MRRParts eur = engine->mrrParts().value("eur");
    EXPECT_DOUBLE_EQ(eur.gross, 2000);
    EXPECT_DOUBLE_EQ(eur.foreverOff, 2000);

    // All but sub_late. sub_paused_cancel counts only as paused, which is why paused is 2 and
    // canceling 1.
    EXPECT_EQ(engine->activeSubscriptions(), 8);
    EXPECT_EQ(engine->pastDueSubscriptions(), 1);
    EXPECT_EQ(engine->discountedSubscriptions(), 1);
    EXPECT_EQ(engine->freeSubscriptions(), 1);
    EXPECT_EQ(engine->pausedSubscriptions(), 2);
    EXPECT_EQ(engine->cancelingSubscriptions(), 1);
    settle(*engine);
}

// The refusal is not carried over to the next listing: active is repeated plain after the 400, and
// past_due tries the expansion again.
TEST_F(MRRSyncTest, ARefusedExpansionIsListedAgainWithoutItStatusByStatus)
{
    server.setRows("subscriptions", QList<QJsonObject> { subscription("sub_1") });
    server.enqueue(
        "subscriptions", FakeStripeServer::error(400, "This property cannot be expanded (data.discounts)."));
    std::unique_ptr<AccountEngine> engine = makeEngine();
    blockOn(engine->sync(true));
    EXPECT_EQ(engine->error(), std::nullopt);
    EXPECT_EQ(listings(), (QStringList { "active+", "active", "past_due+" }));
    EXPECT_EQ(server.requests("subscriptions")[1].queryNames(), (QStringList { "limit", "status" }));
    EXPECT_EQ(engine->activeSubscriptions(), 1);
    settle(*engine);
}

TEST_F(MRRSyncTest, AFailedListingKeepsTheOldFigures)
{
    server.setRows("subscriptions", QList<QJsonObject> { subscription("sub_1") });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    const QDateTime synced = now;

    struct Case {
        const char *name;
        QList<FakeAnswer> answers;
        QString error;
    };
    // A 403 is not repeated; a repeat would have been answered from the rows and left no error. A
    // 400 gets one repeat, whose message is the one reported. In the last case an active page with
    // two subscriptions arrives, but the failed past-due listing discards it, so the count stays
    // 1.
    const Case cases[] = {
        { "refused", { FakeStripeServer::error(403, "The key lacks rak_subscription_read.") },
            "The key lacks rak_subscription_read." },
        { "repeat fails too",
            { FakeStripeServer::error(400, "No expansion."), FakeStripeServer::error(400, "Bad request.") },
            "Bad request." },
        { "past due fails",
            { FakeAnswer::json(page({ subscription("sub_1"), subscription("sub_2") })),
                FakeStripeServer::error(500, "Something broke.") },
            "Something broke." },
    };
    for (const Case &c : cases) {
        // Moves the clock so that a sync time updated by a failed sync would differ from `synced`.
        advance(1);
        server.enqueue("subscriptions", c.answers);
        blockOn(engine->sync(true));
        EXPECT_EQ(engine->error(), c.error) << c.name;
        EXPECT_EQ(engine->activeSubscriptions(), 1) << c.name;
        EXPECT_DOUBLE_EQ(engine->mrrParts().value("usd").gross, 2000) << c.name;
        EXPECT_EQ(engine->lastMRRSync(), synced) << c.name;
        settle(*engine);
    }
}

// A subscription can change status between the two requests. Here sub_1 counts as past due and
// sub_2 as active, and the gross is 2 * 2000, not 3 * 2000 for the three rows received.
TEST_F(MRRSyncTest, ASubscriptionInBothListingsCountsOnceAsTheLaterListingSawIt)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    server.enqueue("subscriptions",
        { FakeAnswer::json(page({ subscription("sub_1"), subscription("sub_2") })),
            FakeAnswer::json(page({ subscription("sub_1", SubscriptionBuilder().status("past_due")) })) });
    blockOn(engine->sync(true));
    EXPECT_EQ(engine->activeSubscriptions(), 1);
    EXPECT_EQ(engine->pastDueSubscriptions(), 1);
    EXPECT_DOUBLE_EQ(engine->mrrParts().value("usd").gross, 2 * 2000);
    settle(*engine);
}

namespace {

// Holds every thread of the background pool until released, so that work
// sent aside meanwhile waits for it.
class PoolHeld {
public:
    // Starts one blocking job per thread and returns only when all of them run, so jobs already on
    // the pool have to end first.
    PoolHeld()
    {
        for (int i = 0; i < m_threads; ++i) {
            // Each job shares ownership of the gates, because its last release() may still be
            // running when the destructor's wait is over and the holder is gone.
            backgroundPool().start([gates = m_gates] {
                gates->started.release();
                gates->released.acquire();
                gates->left.release();
            });
        }
        m_gates->started.acquire(m_threads);
    }
    // Lets the jobs go, then waits until each has reached its last step, so the threads are free
    // for the work queued behind them.
    ~PoolHeld()
    {
        m_gates->released.release(m_threads);
        m_gates->left.acquire(m_threads);
    }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore released;
        QSemaphore left;
    };
    const int m_threads = backgroundPool().maxThreadCount();
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
};

} // namespace

// All three cases stop at the same point, with both answers in and the count waiting for the pool.
// The kept engine shows that the count does arrive once the pool is free; the others show that it
// then changes no figure and calls nothing.
TEST_F(MRRSyncTest, AnEngineRetiredOrDestroyedWhileItsSubscriptionsAreCountedIsNeverTouched)
{
    enum class Then { keep, retire, destroy };
    const std::pair<const char *, Then> cases[] = {
        { "kept", Then::keep },
        { "retired", Then::retire },
        { "destroyed", Then::destroy },
    };
    for (const auto &[name, then] : cases) {
        SCOPED_TRACE(name);
        server.clearRequests();
        // The past-due listing comes late, once the pool is held.
        server.enqueue("subscriptions",
            { FakeAnswer::json(page({ subscription("sub_1"), subscription("sub_2") })),
                FakeAnswer::json(page({})).after(std::chrono::milliseconds(200)) });
        std::unique_ptr<AccountEngine> engine = makeEngine();
        int calls = 0;
        engine->setOnChange([&calls] { ++calls; });
        std::optional<QCoro::Task<void>> running = engine->sync(true);
        ASSERT_TRUE(waitFor([&] { return server.requests("subscriptions").size() >= 2; }));
        // Each case releases the pool at its own moment; if an ASSERT returns early, the
        // destructor still does.
        std::optional<PoolHeld> held;
        held.emplace();
        // The answer is in by now, and its count waits for the pool. Sent
        // however late a busy machine makes it, then given time to arrive.
        ASSERT_TRUE(waitFor([&] { return server.answersHeldBack() == 0; }));
        const QDateTime until = QDateTime::currentDateTimeUtc().addMSecs(300);
        ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > until; }));
        // Had the count already finished, the cases below would prove nothing.
        ASSERT_FALSE(engine->mrrLoaded());
        ASSERT_TRUE(engine->busy());
        const int before = calls;

        if (then == Then::keep) {
            held.reset();
            blockOn(*std::move(running));
            EXPECT_TRUE(engine->mrrLoaded());
            EXPECT_EQ(engine->activeSubscriptions(), 2);
            EXPECT_DOUBLE_EQ(engine->mrrParts().value("usd").gross, 2 * 2000);
            settle(*engine);
            continue;
        }
        if (then == Then::retire) {
            // Retired before the pool is released, so the count ends for an engine that must
            // ignore it. The sync's task still has to finish, without figures and without an
            // error.
            engine->retire();
            held.reset();
            blockOn(*std::move(running));
            EXPECT_FALSE(engine->mrrLoaded());
            EXPECT_EQ(engine->activeSubscriptions(), 0);
            EXPECT_TRUE(engine->mrrParts().isEmpty());
            EXPECT_EQ(engine->error(), std::nullopt);
        } else {
            // The sync's task goes first, leaving the job to end by itself.
            running.reset();
            engine.reset();
            held.reset();
            // The count ends on the pool and reports back here.
            for (int round = 0; round < 3; ++round) {
                // Work handed back to this thread needs its event loop and may start more on the
                // pool, so the two take turns.
                ASSERT_TRUE(backgroundPool().waitForDone(10000));
                QCoreApplication::processEvents();
            }
            const QDateTime later = QDateTime::currentDateTimeUtc().addMSecs(300);
            ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > later; }));
        }
        // Covers retire() as well, which must not report a change itself.
        EXPECT_EQ(calls, before);
        EXPECT_EQ(server.requests("subscriptions").size(), 2) << "nothing further asked";
    }
}
