// Answers that cannot be used (a captive portal's page, a cut-off or mangled
// body, a list without its rows) and servers that never let a backfill end:
// each is an error of the account, and nothing it brought is kept.
#include "engine_fixture.h"

#include <QDirIterator>

using namespace zephlow;
using namespace zephlow::test;
using namespace std::chrono_literals;

namespace {

// Seconds, since the timestamps it is added to (kNow, created) are Unix seconds.
constexpr qint64 kDay = 86400;

// One row of the table: the name goes into the failure trace, the answer is what the server sends
// in place of the real list.
struct Body {
    const char *name;
    FakeAnswer answer;
};

QList<Body> unusableBodies()
{
    // The bodies fail at different depths. The cut-off one ends inside a number. The invalid UTF-8
    // one is a complete, empty list apart from the lone 0xff byte in its url, so a lenient reader
    // would take it for "no rows". The deep one is balanced, 10,000 openings and 10,000 closings
    // around a 1, so only its nesting is unusual. The last is valid JSON whose missing data must
    // not be read as an empty list either.
    return {
        { "captive portal page",
            FakeAnswer::text(200, "<html><body>Sign in to continue</body></html>", "text/html") },
        { "truncated body", FakeAnswer::json(R"({"object":"list","data":[{"id":"x","created":17)") },
        { "invalid UTF-8", FakeAnswer::json("{\"object\":\"list\",\"data\":[],\"has_more\":false,\"url\":\"\xff\"}") },
        { "10,000 levels deep",
            FakeAnswer::json(QByteArray("{\"a\":").repeated(10000) + "1" + QByteArray(10000, '}')) },
        { "list without data", FakeAnswer::json(R"({"object":"list","has_more":false,"url":"/v1/x"})") },
    };
}

// The requests that can be made to fail. The probe shares its path with the ledger and differs
// only in its limit.
enum class Place { events, ledger, subscriptions, probe };

const char *nameOf(Place place)
{
    switch (place) {
    case Place::events:
        return "events";
    case Place::ledger:
        return "ledger";
    case Place::subscriptions:
        return "subscriptions";
    case Place::probe:
        return "backfill probe";
    }
    return "?";
}

// Whether request goes to place.
bool reaches(Place place, const FakeRequest &request)
{
    // A request without a limit compares unequal to "1", so it does not count as a probe.
    const bool probe = request.queryValue("limit") == "1";
    switch (place) {
    case Place::events:
        return request.path.endsWith("/events");
    case Place::ledger:
        // Probes match here too: in the ledger round each request for balance transactions gets
        // the bad body, whatever its limit.
        return request.path.endsWith("/balance_transactions");
    case Place::subscriptions:
        return request.path.endsWith("/subscriptions");
    case Place::probe:
        return request.path.endsWith("/balance_transactions") && probe;
    }
    return false;
}

QJsonObject activeSubscription(const QString &id)
{
    return SubscriptionBuilder().set("id", id).json();
}

class UnusableAnswerTest : public EngineTest {
protected:
    // Every file of the account's cache folder and its bytes.
    [[nodiscard]] QMap<QString, QByteArray> cacheFiles() const
    {
        // Keyed by bare file name, so two snapshots are equal only if the same files exist with
        // the same bytes. The iterator does not descend into subfolders.
        QMap<QString, QByteArray> files;
        QDirIterator it(*AccountEngine::directory(config.id), QDir::Files);
        while (it.hasNext()) {
            it.next();
            files.insert(it.fileName(), readFile(it.filePath()));
        }
        return files;
    }

    // Ledger ids first, then event ids, each in the engine's own order, so one comparison checks
    // both lists along with their order. An event without an id shows up as "?".
    [[nodiscard]] static QStringList ids(const AccountEngine &engine)
    {
        QStringList out;
        for (const LedgerEntry &entry : engine.ledger())
            out << entry.id;
        for (const RawEvent &event : engine.rawEvents())
            out << event.id.value_or("?");
        return out;
    }
};

TEST_F(UnusableAnswerTest, AnUnusableAnswerIsAnErrorAndLeavesTheCacheAsItWas)
{
    for (const Place place : { Place::events, Place::ledger, Place::subscriptions, Place::probe }) {
        for (const Body &body : unusableBodies()) {
            SCOPED_TRACE(std::string(nameOf(place)) + ", " + body.name);
            // All twenty combinations of place and body run inside one test and share its fixture.
            // Cache, override, recorded requests and clock therefore go back to the start each
            // time, or a round would begin with the rows and the later time left by the one
            // before.
            AccountEngine::removeCache(config.id);
            server.setOverride({});
            server.clearRequests();
            now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
            // 1,095 days back, earlier than the span the cached ledger written below claims to
            // cover.
            const qint64 oldRow = kNow - 3 * 365 * kDay;
            QList<QJsonObject> transactions { transaction("txn_a", kNow - 2 * kDay) };
            QList<QJsonObject> events { subscriptionCreated("evt_a", kNow - 2 * kDay) };
            QList<QJsonObject> subscriptions { activeSubscription("sub_a") };
            std::unique_ptr<AccountEngine> engine;
            if (place == Place::probe) {
                // A ledger that still lacks an old row, which only the probe finds.
                transactions << transaction("txn_old", oldRow, 100, "cus_2", "ch_2");
                // The file has to be there before makeEngine(), so that the engine starts from a
                // ledger that covers kLedgerStart to kNow, holds no entries and is marked
                // incomplete.
                writeFile(cachePath("ledger.json"),
                    QStringLiteral(R"({"from":%1,"to":%2,"complete":false,"entries":[]})")
                        .arg(kLedgerStart)
                        .arg(kNow)
                        .toUtf8());
                engine = makeEngine();
            } else {
                server.setRows("balance_transactions", transactions);
                server.setRows("events", events);
                server.setRows("subscriptions", subscriptions);
                engine = makeEngine();
                // A good first sync gives the failing one something to damage. The two assertions
                // below make sure that an error seen later comes from the bad answer and that the
                // ledger was complete beforehand.
                syncAndSettle(*engine, true);
                ASSERT_EQ(engine->error(), std::nullopt);
                ASSERT_TRUE(engine->ledgerComplete());
                // A day later, each list has a new row.
                advance(kDay);
                // One hour after the first sync and 23 hours before the new present, so these rows
                // fall in the stretch that the next sync has to fetch.
                transactions << transaction("txn_b", kNow + 3600, 500, "cus_1", "ch_b");
                events << subscriptionCreated("evt_b", kNow + 3600, "cus_2");
                subscriptions << activeSubscription("sub_b");
            }
            server.setRows("balance_transactions", transactions);
            server.setRows("events", events);
            server.setRows("subscriptions", subscriptions);
            // Taken after the good sync and before the override, so any difference found later was
            // made by the failing run.
            const QMap<QString, QByteArray> before = cacheFiles();
            const qint64 ledgerFrom = engine->ledgerFrom();
            const qint64 ledgerTo = engine->ledgerTo();
            const qint64 watermark = engine->watermark();
            const qint64 active = engine->activeSubscriptions();

            // Place and body are captured by copy, because an ASSERT can leave the test while the
            // override is still set and the loop's list is already gone. Returning nullopt lets
            // the server answer from its rows, so only the chosen place breaks.
            server.setOverride([place, body](const FakeRequest &request) -> std::optional<FakeAnswer> {
                if (reaches(place, request))
                    return body.answer;
                return std::nullopt;
            });
            if (place == Place::probe)
                blockOn(engine->backfill());
            else
                syncAndSettle(*engine, true);

            // Must be an ASSERT: the next line dereferences the error.
            ASSERT_TRUE(engine->error().has_value());
            EXPECT_TRUE(engine->error()->contains("could not be read")) << engine->error()->toStdString();
            EXPECT_EQ(engine->ledgerFrom(), ledgerFrom);
            EXPECT_EQ(engine->activeSubscriptions(), active);
            // A probe that cannot be read must not pass for "nothing older exists", which would
            // close the ledger without txn_old. For the other places the condition is false at
            // once, as their ledger was complete before the failure.
            EXPECT_FALSE(place == Place::probe && engine->ledgerComplete());
            // Limited to the rounds in which the ledger itself fails. When events or subscriptions
            // fail, this test makes no claim about the ledger's upper end or its file.
            if (place == Place::ledger || place == Place::probe) {
                EXPECT_EQ(engine->ledgerTo(), ledgerTo);
                EXPECT_EQ(readFile(cachePath("ledger.json")), before.value("ledger.json"));
            }
            if (place == Place::events || place == Place::probe) {
                // Nothing before the failing step writes anything new.
                EXPECT_EQ(engine->watermark(), watermark);
                EXPECT_EQ(cacheFiles(), before);
            }

            // A healthy server again: the same window is fetched, every row arrives.
            server.setOverride({});
            syncAndSettle(*engine, true);
            EXPECT_EQ(engine->error(), std::nullopt);
            if (place == Place::probe) {
                // The cached ledger already covers the recent weeks, where txn_a is.
                EXPECT_EQ(ids(*engine), (QStringList { "txn_old", "evt_a" }));
                EXPECT_TRUE(engine->ledgerComplete());
                // Only sub_a was put on the server in the probe round; the other rounds added
                // sub_b.
                EXPECT_EQ(engine->activeSubscriptions(), 1);
            } else {
                EXPECT_EQ(ids(*engine), (QStringList { "txn_a", "txn_b", "evt_a", "evt_b" }));
                EXPECT_EQ(engine->activeSubscriptions(), 2);
            }
        }
    }
}

// A server that answers every chunk with the same rows, whatever the bound.
TEST_F(UnusableAnswerTest, ABackfillAnsweredWithRowsNoOlderThanAskedEndsWithAnError)
{
    struct Case {
        const char *name;
        std::function<std::optional<FakeAnswer>(const FakeRequest &)> answer;
    };
    // The row is 100 seconds old, well inside the span the cached ledger covers, so it is never
    // older than the bound a backfill asks for.
    const QByteArray samePage = FakeStripeServer::json(QJsonObject { { "object", "list" },
        { "data", QJsonArray { transaction("txn_new", kNow - 100) } }, { "has_more", false } });
    // The same row with has_more set, so following the pages would never come to an end.
    const QByteArray morePage = FakeStripeServer::json(QJsonObject { { "object", "list" },
        { "data", QJsonArray { transaction("txn_new", kNow - 100) } }, { "has_more", true } });
    const QByteArray emptyPage = R"({"object":"list","data":[],"has_more":false})";
    const Case cases[] = {
        { "created[lt] ignored", [&](const FakeRequest &) { return FakeAnswer::json(samePage); } },
        { "every page has more", [&](const FakeRequest &) { return FakeAnswer::json(morePage); } },
        { "the probe ignores created[lt]",
            [&](const FakeRequest &request) {
                // Chunks come back empty and only the probe claims that a row is left, the same
                // recent one each time.
                return FakeAnswer::json(request.queryValue("limit") == "1" ? samePage : emptyPage);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, so that every engine starts from the same incomplete ledger.
        writeFile(cachePath("ledger.json"),
            QStringLiteral(R"({"from":%1,"to":%2,"complete":false,"entries":[]})")
                .arg(kLedgerStart)
                .arg(kNow)
                .toUtf8());
        std::unique_ptr<AccountEngine> engine = makeEngine();
        server.clearRequests();
        server.setOverride([&c](const FakeRequest &request) -> std::optional<FakeAnswer> {
            if (request.path.endsWith("/balance_transactions"))
                return c.answer(request);
            return std::nullopt;
        });
        QElapsedTimer clock;
        clock.start();

        blockOn(engine->backfill());

        // The two limits show that the backfill gives up after a few answers; without them, one
        // that looped for a long time before failing would pass as well.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_LE(server.requestCount(), 3);
        EXPECT_FALSE(engine->backfilling());
        EXPECT_FALSE(engine->ledgerComplete());
        ASSERT_TRUE(engine->error().has_value());
        EXPECT_FALSE(engine->error()->isEmpty());
        // The start of the ledger must not move back on the strength of rows that were not older.
        EXPECT_EQ(engine->ledgerFrom(), kLedgerStart);
        server.setOverride({});
    }
}

TEST_F(UnusableAnswerTest, TheBackfillNeverAsksForHistoryBeforeStripeExisted)
{
    // 2010-01-01 UTC.
    const qint64 stripeStart = 1262304000;
    // The probe keeps finding a row just before each chunk it is asked about.
    server.setOverride([](const FakeRequest &request) -> std::optional<FakeAnswer> {
        if (!request.path.endsWith("/balance_transactions"))
            return std::nullopt;
        // Every chunk is empty, so only the probe's answer sends the backfill further back.
        if (request.queryValue("limit") != "1")
            return FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})");
        // The row is one second older than the bound: asked for rows before 1,700,000,000, the
        // probe finds one at 1,699,999,999. Each answer thus makes progress, and nothing the
        // server says ends the backfill. The dereference relies on every probe carrying
        // created[lt].
        const qint64 before = request.queryValue("created[lt]")->toLongLong();
        return FakeAnswer::json(FakeStripeServer::json(QJsonObject { { "object", "list" },
            { "data", QJsonArray { transaction(QStringLiteral("txn_%1").arg(before), before - 1) } },
            { "has_more", true } }));
    });
    writeFile(cachePath("ledger.json"),
        QStringLiteral(R"({"from":%1,"to":%2,"complete":false,"entries":[]})").arg(kLedgerStart).arg(kNow).toUtf8());
    std::unique_ptr<AccountEngine> engine = makeEngine();

    blockOn(engine->backfill());

    // Reaching the earliest date counts as a complete ledger, not as an error, although the last
    // probe still reported an older row.
    EXPECT_TRUE(engine->ledgerComplete());
    EXPECT_EQ(engine->error(), std::nullopt);
    // A request with a lower bound may start exactly at the limit. One without it reaches back
    // without end, so its upper bound has to lie strictly after the limit, or it could only ask
    // for earlier rows. Fewer than 100 requests leaves under 50 pairs of chunk and probe for the
    // 16 years, so a chunk must span about four months or more on average.
    for (const FakeRequest &request : server.requests("balance_transactions")) {
        if (const std::optional<QString> since = request.queryValue("created[gte]"))
            EXPECT_GE(since->toLongLong(), stripeStart);
        else
            EXPECT_GT(request.queryValue("created[lt]")->toLongLong(), stripeStart);
    }
    // About 16 years of empty chunks, each followed by a probe.
    EXPECT_LT(server.requestCount(), 100);
}

} // namespace
