/*
 * Drives an AccountEngine against a fake Stripe server and checks how its cached ledger of balance
 * transactions grows. A sync step extends the covered range forward to the present; a backfill
 * walks back from the range's start in fixed chunks until a one-row probe finds nothing older.
 * Each engine test blocks on these coroutines and compares what was requested, the ids in ledger
 * order and the covered range. Clock, server and change counter belong to the fixture, so tests
 * reset them between steps. The last test calls LedgerHistory directly.
 */
#include "core/background_work.h"
#include "engine_fixture.h"
#include "sync/ledger_history.h"

#include <algorithm>
#include <atomic>

using namespace zephlow;
using namespace zephlow::test;

namespace {

// Width in seconds of one backfill chunk, 180 * 86400. The expected bounds below are built from
// it, so it has to match the step the engine takes.
constexpr qint64 kChunk = 15552000;

class LedgerSyncTest : public EngineTest {
protected:
    void setTransactions(const QList<QJsonObject> &rows) { server.setRows("balance_transactions", rows); }

    // An engine whose cached ledger covers from `from` on and is incomplete.
    std::unique_ptr<AccountEngine> engineCoveringFrom(qint64 from)
    {
        // The file has to be there before makeEngine(), which reads it. With `to` at kNow a sync
        // asks only from an hour before that, and with `complete` false a backfill still has work.
        writeFile(cachePath("ledger.json"),
            QStringLiteral(R"({"from":%1,"to":%2,"complete":false,"entries":[]})")
                .arg(from)
                .arg(kNow)
                .toUtf8());
        return makeEngine();
    }

    [[nodiscard]] QStringList ledgerIds(const AccountEngine &engine) const
    {
        QStringList ids;
        for (const LedgerEntry &entry : engine.ledger())
            ids << entry.id;
        return ids;
    }

    // "gte..lt" of each balance transaction request, "probe<lt" for probes,
    // "+" marking an expanded one.
    [[nodiscard]] QStringList ledgerRequests() const
    {
        QStringList out;
        for (const FakeRequest &r : server.requests("balance_transactions")) {
            // The limit of one row is all that tells a probe from a chunk here.
            if (r.queryValue("limit") == "1") {
                out << "probe<" + r.queryValue("created[lt]").value_or("?");
                continue;
            }
            // A missing lower bound shows as ? and breaks the comparison, while a missing upper
            // one is normal for a sync step: 100..200+ is an expanded chunk, 100..+ an expanded
            // step with an open end.
            out << r.queryValue("created[gte]").value_or("?") + ".."
                    + r.queryValue("created[lt]").value_or("")
                    + (r.queryValues("expand[]") == QStringList { "data.source" } ? "+" : "");
        }
        return out;
    }
};

QString num(qint64 value)
{
    return QString::number(value);
}

} // namespace

// The only row is an hour old, yet the range counts as covered from kLedgerStart, because that is
// what was asked for. The requests are compared before settle(), since the sync goes on to a
// backfill that adds its own.
TEST_F(LedgerSyncTest, FirstStepCoversSixtyDaysWhateverTheOldestRow)
{
    setTransactions({ transaction("txn_1", kNow - 3600) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    blockOn(engine->sync(true));
    EXPECT_EQ(ledgerRequests(), QStringList { num(kLedgerStart) + "..+" });
    EXPECT_EQ(engine->ledgerFrom(), kLedgerStart);
    EXPECT_EQ(engine->ledgerTo(), kNow);
    EXPECT_EQ(engine->lastLedgerSync(), now);
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_1"), "cus_1");
    settle(*engine);
}

// Once a listing is cut short, nothing is known of the time before its oldest row, so the covered
// start must move up to that row. Keeping kLedgerStart would make a backfill skip the rest.
TEST_F(LedgerSyncTest, AFirstStepCutShortByTheRowCapCoversFromItsOldestRow)
{
    QList<QJsonObject> rows;
    // One row per second, newest first: i = 0 is at kNow - 1000 and i = 35999 at kNow - 36999.
    for (int i = 0; i < 36000; ++i)
        rows << transaction(
            QStringLiteral("txn_%1").arg(i), kNow - 1000 - i, 100, "cus_1", QStringLiteral("ch_%1").arg(i));
    setTransactions(rows);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    blockOn(engine->sync(true));
    EXPECT_EQ(engine->ledger().size(), 36000);
    EXPECT_EQ(engine->ledgerFrom(), kNow - 1000 - 35999);
    EXPECT_EQ(engine->ledger().first().created, kNow - 1000 - 35999);
    settle(*engine);
}

// The second step starts an hour before the end already covered, not before the new present. Its
// answer leaves out txn_1, two hours old, which must survive from the first step.
TEST_F(LedgerSyncTest, LaterStepsOverlapAnHourAndKeepTheCoveredStart)
{
    setTransactions({ transaction("txn_1", kNow - 7200) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    server.clearRequests();

    advance(301);
    setTransactions(
        { transaction("txn_1", kNow - 7200), transaction("txn_2", kNow + 100, 500, "cus_2", "ch_2") });
    syncAndSettle(*engine, false);
    EXPECT_EQ(ledgerRequests(), QStringList { num(kNow - 3600) + "..+" });
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_1", "txn_2" }));
    EXPECT_EQ(engine->ledgerFrom(), kLedgerStart);
    EXPECT_EQ(engine->ledgerTo(), kNow + 301);
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_2"), "cus_2");
}

TEST_F(LedgerSyncTest, MergingKeepsTheFirstOfAnIdAndTheOrderOfEqualTimes)
{
    setTransactions({ transaction("txn_b", kNow - 500), transaction("txn_a", kNow - 500) });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    // Newest first as Stripe lists them; equal times keep the listing's order.
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_b", "txn_a" }));

    // The same id again with other data, and a new row at the same time.
    QJsonObject changed = transaction("txn_a", kNow - 100, 9999);
    // The copy of txn_a already held wins whole. Had the new time, kNow - 100, been taken, txn_a
    // would sort after txn_c at kNow - 500; had the new data been taken, the amount would be 9999.
    setTransactions({ changed, transaction("txn_c", kNow - 500, 300, "cus_3", "ch_3") });
    advance(301);
    syncAndSettle(*engine, false);
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_b", "txn_a", "txn_c" }));
    EXPECT_EQ(engine->ledger()[1].amount, 2000);
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_3"), "cus_3");
}

// Sorting moves entries after they were merged, so what is remembered about them must still hold
// in their new places: ids have to filter out repeats, and a charge maps to the customer of its
// last entry in ledger order, not of the last row to arrive.
TEST_F(LedgerSyncTest, RowsSortedIntoPlaceAreStillKnownByIdAndChargesFollowLedgerOrder)
{
    // Newest first, so the ledger is sorted after each step.
    setTransactions({ transaction("txn_d", kNow - 200, 500, "cus_2", "ch_2"),
        transaction("txn_c", kNow - 300, 500, "cus_1", "ch_1") });
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_c", "txn_d" }));

    // An older entry of the same charge comes last but sorts first: the
    // charge keeps the customer of its latest entry.
    advance(301);
    setTransactions({ transaction("txn_d", kNow - 200, 500, "cus_2", "ch_2"),
        transaction("txn_c", kNow - 300, 500, "cus_1", "ch_1"),
        transaction("txn_a", kNow - 1000, 500, "cus_9", "ch_1") });
    syncAndSettle(*engine, false);
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_c", "txn_d" }));
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_1"), "cus_1");
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_2"), "cus_2");

    advance(301);
    // Every earlier row comes again, because the step starts at kNow + 301 - 3600, before txn_a at
    // kNow - 1000. Only txn_e may be added.
    setTransactions({ transaction("txn_e", kNow + 500, 500, "cus_3", "ch_3"),
        transaction("txn_d", kNow - 200, 500, "cus_2", "ch_2"),
        transaction("txn_c", kNow - 300, 500, "cus_1", "ch_1"),
        transaction("txn_a", kNow - 1000, 500, "cus_9", "ch_1") });
    syncAndSettle(*engine, false);
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_c", "txn_d", "txn_e" }));
    EXPECT_EQ(engine->entries(QStringLiteral("cus_1")).size(), 1);
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_3"), "cus_3");
}

TEST_F(LedgerSyncTest, ACachedLedgerThatRepeatsAnIdStillKnowsEveryIdLater)
{
    const auto stored = [](const char *id, qint64 created) {
        return QStringLiteral(R"({"id":"%1","created":%2,"category":"charge","currency":"usd","amount":100,"fee":0,"net":100})")
            .arg(QLatin1String(id))
            .arg(created);
    };
    // Sorted, so only the repeat moves the later entries up.
    writeFile(cachePath("ledger.json"),
        QStringLiteral(R"({"from":%1,"to":%2,"complete":true,"entries":[%3,%4,%5,%6,%7]})")
            .arg(kLedgerStart)
            .arg(kNow)
            .arg(stored("txn_a", kNow - 500), stored("txn_b", kNow - 400), stored("txn_a", kNow - 300),
                stored("txn_c", kNow - 200), stored("txn_d", kNow - 100))
            .toUtf8());
    // The second txn_a, at index 2, is dropped on reading, which moves txn_c from index 3 to 2 and
    // txn_d from 4 to 3. Ids remembered by their old places would let a repeat in during the sync
    // below.
    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_b", "txn_c", "txn_d" }));

    setTransactions({ transaction("txn_e", kNow + 100), transaction("txn_d", kNow - 100),
        transaction("txn_c", kNow - 200), transaction("txn_a", kNow - 500) });
    advance(301);
    syncAndSettle(*engine, false);
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_b", "txn_c", "txn_d", "txn_e" }));
}

// Both coroutines change the same ledger, one at each end of its range, so neither may overwrite
// what the other merged meanwhile, in memory or in the file.
TEST_F(LedgerSyncTest, ASyncAndABackfillMergingAtOnceKeepEveryEntryInOrder)
{
    // Enough rows in each chunk and in the sync's answer that their merges,
    // on other threads, run at the same time.
    constexpr int kOld = 3000;
    constexpr int kNew = 1500;
    const qint64 from = kLedgerStart;
    QList<QJsonObject> rows;
    QStringList expected;
    // Goes from the oldest row to the newest, so that expected fills up in ledger order. Rows lie
    // 3 * kChunk / kOld = 15552 seconds apart, 1000 to a chunk. The extra second keeps row 0 below
    // `from`, the exclusive end of the first chunk.
    for (int i = kOld - 1; i >= 0; --i) {
        // Spread over three chunks.
        const qint64 created = from - 1 - qint64(i) * (3 * kChunk / kOld);
        rows << transaction(QStringLiteral("txn_old_%1").arg(i), created);
        expected << QStringLiteral("txn_old_%1").arg(i);
    }
    // These lie from kNow - 3000 to kNow - 1501, inside the hour the sync overlaps, so the sync
    // brings them and no chunk does.
    for (int i = 0; i < kNew; ++i) {
        rows << transaction(QStringLiteral("txn_new_%1").arg(i), kNow - 3000 + i);
        expected << QStringLiteral("txn_new_%1").arg(i);
    }
    setTransactions(rows);
    std::unique_ptr<AccountEngine> engine = engineCoveringFrom(from);
    advance(301);

    // The task starts running when it is made, so the backfill is under way when sync() begins.
    // Waiting for it here would make the merges follow each other.
    QCoro::Task<void> backfilling = engine->backfill();
    blockOn(engine->sync(true));
    blockOn(std::move(backfilling));
    settle(*engine);

    EXPECT_EQ(ledgerIds(*engine), expected);
    EXPECT_TRUE(engine->ledgerComplete());
    EXPECT_EQ(engine->ledgerTo(), kNow + 301);
    // The last write holds them all.
    EXPECT_EQ(readFile(cachePath("ledger.json")).count(R"({"id":"txn_)"), kOld + kNew);
}

// The first chunk holds txn_recent and the second is empty, so a probe looks for the next older
// row and finds txn_old. The walk resumes at gapRow + 1, because created[lt] excludes its own
// value and gapRow would miss that row. The next empty chunk leads to a probe without rows, which
// ends the walk.
TEST_F(LedgerSyncTest, BackfillWalksBackInChunksAndProbesAcrossGaps)
{
    const qint64 from = kLedgerStart;
    const qint64 gapRow = from - 3 * 365 * 86400;
    setTransactions(
        { transaction("txn_recent", from - 86400), transaction("txn_old", gapRow, 100, "cus_2", "ch_2"),
            transaction("txn_older", gapRow - 1000, 100, "cus_2", "ch_3") });
    std::unique_ptr<AccountEngine> engine = engineCoveringFrom(from);
    changes = 0;
    blockOn(engine->backfill());

    EXPECT_EQ(ledgerRequests(),
        (QStringList { num(from - kChunk) + ".." + num(from) + "+",
            num(from - 2 * kChunk) + ".." + num(from - kChunk) + "+", "probe<" + num(from - 2 * kChunk),
            num(gapRow + 1 - kChunk) + ".." + num(gapRow + 1) + "+",
            num(gapRow + 1 - 2 * kChunk) + ".." + num(gapRow + 1 - kChunk) + "+",
            "probe<" + num(gapRow + 1 - 2 * kChunk) }));
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_older", "txn_old", "txn_recent" }));
    EXPECT_TRUE(engine->ledgerComplete());
    EXPECT_FALSE(engine->backfilling());
    EXPECT_EQ(engine->ledgerFrom(), gapRow + 1 - kChunk);
    // Start, four chunks, end.
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(
        readFile(cachePath("ledger.json"))
            .startsWith(QStringLiteral(R"({"from":%1,"to":%2,"complete":true,"entries":[{"id":"txn_older")")
                            .arg(gapRow + 1 - kChunk)
                            .arg(kNow)
                            .toUtf8()));
}

// An empty chunk leaves the covered start where it was. The three changes are the start, the chunk
// and the end; the probe reports none of its own.
TEST_F(LedgerSyncTest, AnEmptyChunkAndAnEmptyProbeCompleteTheLedger)
{
    std::unique_ptr<AccountEngine> engine = engineCoveringFrom(kLedgerStart);
    changes = 0;
    blockOn(engine->backfill());
    EXPECT_EQ(ledgerRequests(),
        (QStringList { num(kLedgerStart - kChunk) + ".." + num(kLedgerStart) + "+",
            "probe<" + num(kLedgerStart - kChunk) }));
    EXPECT_EQ(server.requests("balance_transactions").last().queryNames(),
        (QStringList { "created[lt]", "limit" }));
    EXPECT_TRUE(engine->ledgerComplete());
    EXPECT_EQ(engine->ledgerFrom(), kLedgerStart);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(readFile(cachePath("ledger.json")),
        QStringLiteral(R"({"from":%1,"to":%2,"complete":true,"entries":[]})")
            .arg(kLedgerStart)
            .arg(kNow)
            .toUtf8());
}

// A complete ledger is not backfilled again, so an answer that is no list must leave it incomplete
// and set an error. A row without a time gives the walk nowhere to resume, which counts as the end
// of history.
TEST_F(LedgerSyncTest, AProbeRowWithoutATimeCompletesTheLedgerButAProbeWithoutRowsFails)
{
    struct Case {
        const char *answer;
        bool complete;
    };
    const Case cases[] = {
        { R"({"data":[{"id":"txn_1"}]})", true },
        // Not a list page: nothing is known of older history.
        { R"({"data":"none"})", false },
        { R"({})", false },
    };
    for (const Case &c : cases) {
        std::unique_ptr<AccountEngine> engine = engineCoveringFrom(kLedgerStart);
        server.enqueue(
            "balance_transactions", FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})"));
        server.enqueue("balance_transactions", FakeAnswer::json(c.answer));
        blockOn(engine->backfill());
        EXPECT_EQ(engine->ledgerComplete(), c.complete) << c.answer;
        EXPECT_EQ(engine->ledgerFrom(), kLedgerStart) << c.answer;
        EXPECT_EQ(engine->error().has_value(), !c.complete) << c.answer;
        EXPECT_FALSE(engine->backfilling()) << c.answer;
    }
}

// A start of 0 means there is no covered range to walk back from, and a complete ledger has
// nothing left to fetch. Both return without a request or a change.
TEST_F(LedgerSyncTest, ABackfillStartsOnlyWhenThereIsHistoryToFetch)
{
    struct Case {
        const char *name;
        QByteArray ledgerFile;
    };
    const Case cases[] = {
        { "nothing covered yet", R"({"from":0,"to":0,"entries":[]})" },
        { "complete", R"({"from":5,"to":9,"complete":true,"entries":[]})" },
    };
    for (const Case &c : cases) {
        writeFile(cachePath("ledger.json"), c.ledgerFile);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        changes = 0;
        blockOn(engine->backfill());
        EXPECT_EQ(changes, 0) << c.name;
        EXPECT_EQ(server.requestCount(), 0) << c.name;
    }

    // One at a time.
    std::unique_ptr<AccountEngine> engine = engineCoveringFrom(kLedgerStart);
    // The delay keeps the first backfill waiting while the second is called. The two requests
    // counted at the end are the first one's chunk and probe.
    server.enqueue("balance_transactions",
        FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})")
            .after(std::chrono::milliseconds(100)));
    QCoro::Task<void> running = engine->backfill();
    EXPECT_TRUE(engine->backfilling());
    changes = 0;
    blockOn(engine->backfill());
    EXPECT_EQ(changes, 0);
    blockOn(std::move(running));
    EXPECT_EQ(ledgerRequests().size(), 2);
}

// The good chunk is merged, saved and moves the covered start back by kChunk, so a later backfill
// can resume from there. Unlike an unusable probe answer, the 500 leaves error() unset.
TEST_F(LedgerSyncTest, AFailedChunkEndsTheBackfillQuietlyAndKeepsWhatCameBefore)
{
    setTransactions({ transaction("txn_1", kLedgerStart - 100) });
    std::unique_ptr<AccountEngine> engine = engineCoveringFrom(kLedgerStart);
    server.enqueue("balance_transactions",
        { FakeAnswer::json(FakeStripeServer::json(QJsonObject { { "object", "list" },
              { "data", QJsonArray { transaction("txn_1", kLedgerStart - 100) } }, { "has_more", false } })),
            FakeStripeServer::error(500, "Something broke.") });
    changes = 0;
    blockOn(engine->backfill());
    EXPECT_FALSE(engine->backfilling());
    EXPECT_FALSE(engine->ledgerComplete());
    EXPECT_EQ(engine->ledgerFrom(), kLedgerStart - kChunk);
    EXPECT_EQ(ledgerIds(*engine), QStringList { "txn_1" });
    EXPECT_EQ(engine->error(), std::nullopt);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(readFile(cachePath("ledger.json")).contains("txn_1"));
}

// Either status is first taken as a refusal of the expansion alone: the step is repeated without
// it and the permission noted as missing, also in meta.json. The note holds for the backfill chunk
// that follows and for the next engine over this cache, whose first request is already plain.
TEST_F(LedgerSyncTest, ARefusedExpansionMarksSourcesMissingAndFetchesWithoutIt)
{
    for (const int status : { 403, 401 }) {
        setTransactions({ transaction("txn_1", kNow - 100) });
        server.clearRequests();
        std::unique_ptr<AccountEngine> engine = makeEngine();
        server.enqueue(
            "balance_transactions", FakeStripeServer::error(status, "The key may not expand sources."));
        blockOn(engine->sync(true));
        EXPECT_EQ(engine->error(), std::nullopt) << status;
        EXPECT_EQ(ledgerIds(*engine), QStringList { "txn_1" }) << status;
        EXPECT_TRUE(engine->missing().contains(Permission::sources)) << status;
        EXPECT_TRUE(readFile(cachePath("meta.json")).contains(R"("missing":["sources"])")) << status;
        settle(*engine);
        EXPECT_EQ(ledgerRequests().mid(0, 3),
            (QStringList { num(kLedgerStart) + "..+", num(kLedgerStart) + "..",
                num(kLedgerStart - kChunk) + ".." + num(kLedgerStart) }))
            << status;

        // Also for an engine made later over the same cache.
        server.clearRequests();
        engine = makeEngine();
        advance(1);
        blockOn(engine->sync(true));
        EXPECT_EQ(ledgerRequests().first(), num(kNow - 3600) + "..") << status;
        settle(*engine);
        // Puts back the clock and drops the cache, or the second status would start with sources
        // already noted as missing and not try the expansion.
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        AccountEngine::removeCache(config.id);
    }
}

// A rejected key looks like a refused expansion at first, so it takes the second 401 to fail the
// step and set the error. Nothing is covered then: the start is 0 and the last sync lies in the
// year 1.
TEST_F(LedgerSyncTest, ARefusedRetryFailsTheStepAndSourcesStayMissing)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    server.enqueue("balance_transactions",
        { FakeStripeServer::error(401, "Invalid API Key provided"),
            FakeStripeServer::error(401, "Invalid API Key provided") });
    blockOn(engine->sync(true));
    EXPECT_EQ(engine->error(), "Stripe rejected this key. It may have been deleted or expired.");
    EXPECT_TRUE(engine->missing().contains(Permission::sources));
    EXPECT_EQ(engine->ledgerFrom(), 0);
    EXPECT_EQ(engine->lastLedgerSync(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    settle(*engine);
}

// A cached ledger read newest first is handed over whole and sorted where it
// was read, not copied; once the work is stopped (the quit), the sort ends
// unfinished, every entry still there.
TEST(LedgerHistoryTest, ALedgerReadOutOfOrderIsSortedWhereItWasReadUnlessStopped)
{
    constexpr int kCount = 20000;
    // Entries 0 and 1 are at kNow, 19998 and 19999 at kNow - 9999, so the sorted list begins with
    // txn_19998, txn_19999 and ends with txn_0, txn_1.
    const auto newestFirst = [] {
        QList<LedgerEntry> rows;
        for (int i = 0; i < kCount; ++i) {
            LedgerEntry entry;
            entry.id = QStringLiteral("txn_%1").arg(i);
            // Pairs at one time, which keep their order.
            entry.created = kNow - i / 2;
            rows.append(entry);
        }
        return rows;
    };
    const auto createdEarlier = [](const LedgerEntry &a, const LedgerEntry &b) { return a.created < b.created; };
    QList<LedgerEntry> expected = newestFirst();
    std::stable_sort(expected.begin(), expected.end(), createdEarlier);

    QList<LedgerEntry> rows = newestFirst();
    // Taken before the move. constData() does not detach, so the same address afterwards means
    // that the buffer itself was sorted.
    const LedgerEntry *const read = rows.constData();
    const QList<LedgerEntry> sorted = LedgerHistory::withEntries({}, std::move(rows));
    EXPECT_EQ(sorted.constData(), read);
    EXPECT_EQ(sorted, expected);

    // Set only now, so the sort above could run to its end. The flag is declared before the
    // WorkStop built on it and so outlives it.
    std::atomic_bool stop = true;
    const WorkStop stopped(stop);
    QList<LedgerEntry> unfinished = LedgerHistory::withEntries({}, newestFirst());
    EXPECT_FALSE(std::is_sorted(unfinished.cbegin(), unfinished.cend(), createdEarlier));
    // Where a stopped sort leaves the entries is not fixed, so both lists are ordered by their
    // unique ids to show that none was lost or doubled.
    std::sort(unfinished.begin(), unfinished.end(),
        [](const LedgerEntry &a, const LedgerEntry &b) { return a.id < b.id; });
    std::sort(expected.begin(), expected.end(), [](const LedgerEntry &a, const LedgerEntry &b) { return a.id < b.id; });
    EXPECT_EQ(unfinished, expected);
}
