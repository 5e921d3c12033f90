// A poll with nothing new moves the events watermark without writing the
// whole events window again; new events are written as they arrive, and a
// restart asks from the watermark as it last moved.
#include "engine_fixture.h"
#include "support/counting_disk.h"
#include "support/failing_disk.h"

using namespace zephlow;
using namespace zephlow::test;

namespace {

constexpr qint64 kPoll = 15;

class EventsFileWritesTest : public EngineTest {
protected:
    // A busy window, written by a first step at kNow.
    void startWithWindow(QList<QJsonObject> extra = {})
    {
        for (int i = 0; i < 400; ++i) {
            events << chargeSucceeded(QStringLiteral("evt_%1").arg(i), kWindowStart + 3600 + i * 6000,
                QStringLiteral("cus_%1").arg(i));
        }
        events += extra;
        server.setRows("events", events);
        engine = makeEngine();
        syncAndSettle(*engine, false);
        ASSERT_EQ(engine->rawEvents().size(), events.size());
    }

    void poll()
    {
        advance(kPoll);
        syncAndSettle(*engine, false);
    }

    [[nodiscard]] qint64 lastSince() const
    {
        return server.requests("events").last().queryValue("created[gte]").value_or("0").toLongLong();
    }

    QList<QJsonObject> events;
    std::unique_ptr<AccountEngine> engine;
};

} // namespace

TEST_F(EventsFileWritesTest, NothingNewMovesOnlyTheWatermark)
{
    startWithWindow();
    const QByteArray window = readFile(cachePath("events.json"));
    auto disk = std::make_shared<CountingDisk>();
    {
        const AtomicFile::ScopedCalls counted(disk);
        // A minute of polls.
        for (int n = 0; n < 4; ++n)
            poll();
    }
    EXPECT_EQ(disk->of("events.json").commits, 0);
    // The bound a 24 MB window is held to: 30 MB a minute.
    EXPECT_LE(disk->of("events.json").bytes, qint64(window.size()) * 30 / 24);
    EXPECT_EQ(disk->of("watermark.json").commits, 4);
    EXPECT_EQ(readFile(cachePath("events.json")), window);
    // Beside the window as written, by its start.
    EXPECT_EQ(readFile(cachePath("watermark.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2})").arg(kWindowStart).arg(kNow + 60).toUtf8());

    // A restart goes on from the watermark as it last moved.
    engine.reset();
    advance(kPoll);
    engine = makeEngine();
    EXPECT_EQ(engine->watermark(), kNow + 60);
    EXPECT_EQ(engine->eventsFrom(), kWindowStart);
    EXPECT_EQ(engine->rawEvents().size(), 400);
    syncAndSettle(*engine, false);
    EXPECT_EQ(lastSince(), kNow + 60 - 300);
}

// events.json stays a whole file of its own: read without the watermark's
// file (as a program that knows only it reads it), it gives the window and a
// watermark as old as the file, and the server is asked from there.
TEST_F(EventsFileWritesTest, TheWindowReadsWithoutTheWatermarkFile)
{
    startWithWindow();
    for (int n = 0; n < 4; ++n)
        poll();
    engine.reset();
    ASSERT_TRUE(QFile::remove(cachePath("watermark.json")));

    advance(kPoll);
    engine = makeEngine();
    EXPECT_EQ(engine->watermark(), kNow);
    EXPECT_EQ(engine->rawEvents().size(), 400);
    syncAndSettle(*engine, false);
    EXPECT_EQ(lastSince(), kNow - 300);
}

// A watermark beside a window that could not be read counts for nothing:
// the first step asks for the whole window.
TEST_F(EventsFileWritesTest, AWatermarkWithoutAWindowIsNotTaken)
{
    writeFile(cachePath("watermark.json"), QStringLiteral(R"({"from":%1,"watermark":%2})")
                                               .arg(kWindowStart)
                                               .arg(kNow - 60)
                                               .toUtf8());
    engine = makeEngine();
    EXPECT_EQ(engine->watermark(), 0);
    syncAndSettle(*engine, false);
    EXPECT_EQ(lastSince(), kWindowStart);
}

TEST_F(EventsFileWritesTest, NewEventsAreWrittenAsTheyArrive)
{
    startWithWindow();
    auto disk = std::make_shared<CountingDisk>();
    const AtomicFile::ScopedCalls counted(disk);
    poll();
    events << chargeSucceeded("evt_fresh", now.toSecsSinceEpoch() - 5, "cus_fresh");
    server.setRows("events", events);
    poll();
    EXPECT_EQ(disk->of("events.json").commits, 1);
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("evt_fresh"));
    poll();
    poll();
    EXPECT_EQ(disk->of("events.json").commits, 1);
    EXPECT_EQ(disk->of("watermark.json").commits, 4);
}

// Events that only age out of the window are dropped from the file at most
// ten minutes later: until then the file holds a few more, which the next
// step prunes again.
TEST_F(EventsFileWritesTest, AWindowOnlyPrunedIsWrittenAtMostEveryTenMinutes)
{
    startWithWindow({ chargeSucceeded("evt_ageing", kWindowStart + 10, "cus_old") });
    auto disk = std::make_shared<CountingDisk>();
    const AtomicFile::ScopedCalls counted(disk);
    poll();
    ASSERT_EQ(engine->rawEvents().size(), 400);
    EXPECT_EQ(disk->of("events.json").commits, 0);
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("evt_ageing"));

    advance(600 - 2 * kPoll);
    poll();
    EXPECT_EQ(disk->of("events.json").commits, 1);
    EXPECT_FALSE(readFile(cachePath("events.json")).contains("evt_ageing"));
}

// The watermark moves only over a window on disk that holds every event
// fetched up to it: a window that could not be written holds it back, so a
// restart fetches its events again.
TEST_F(EventsFileWritesTest, AWindowThatCouldNotBeWrittenHoldsTheWatermarkBack)
{
    startWithWindow();
    poll();
    events << chargeSucceeded("evt_fresh", now.toSecsSinceEpoch() + 5, "cus_fresh");
    server.setRows("events", events);
    {
        auto disk = std::make_shared<FailingDisk>(FailingDisk::Step::full, QStringLiteral("events.json"));
        const AtomicFile::ScopedCalls full(disk);
        poll();
        EXPECT_GE(disk->failures(), 1);
    }
    EXPECT_EQ(readFile(cachePath("watermark.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2})").arg(kWindowStart).arg(kNow + 15).toUtf8());

    engine.reset();
    engine = makeEngine();
    EXPECT_EQ(engine->watermark(), kNow + 15);
    syncAndSettle(*engine, false);
    EXPECT_EQ(lastSince(), kNow + 15 - 300);
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("evt_fresh"));
}

// Written while the disk stays whole, the next poll writes what is owed.
TEST_F(EventsFileWritesTest, AWindowOwedIsWrittenByTheNextPoll)
{
    startWithWindow();
    events << chargeSucceeded("evt_fresh", now.toSecsSinceEpoch() + 5, "cus_fresh");
    server.setRows("events", events);
    {
        auto disk = std::make_shared<FailingDisk>(FailingDisk::Step::full, QStringLiteral("events.json"));
        const AtomicFile::ScopedCalls full(disk);
        poll();
    }
    EXPECT_FALSE(readFile(cachePath("events.json")).contains("evt_fresh"));
    poll();
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("evt_fresh"));
    EXPECT_EQ(readFile(cachePath("watermark.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2})").arg(kWindowStart + 30).arg(kNow + 30).toUtf8());
}

// The watermark's own file moves the window's watermark only when it is a
// file of this window, of a time already past: else the window's own
// watermark stands, and the events of the gap since are all fetched.
TEST_F(EventsFileWritesTest, AWatermarkThatIsNotThisWindowsOwnIsNotTaken)
{
    const QString other = *AccountEngine::directory(QStringLiteral("otherwindow")) + QStringLiteral("/watermark.json");
    const auto sideFile = [](qint64 from, qint64 watermark) {
        return QStringLiteral(R"({"from":%1,"watermark":%2})").arg(from).arg(watermark).toUtf8();
    };
    // Restarted this long after the window was fetched: the events of the
    // gap come as away facts.
    constexpr qint64 kGap = 1000;
    constexpr qint64 kYear9999 = 253402300000;
    struct Case {
        const char *name;
        // The watermark's file, or none to keep the one written.
        std::optional<QByteArray> side;
        // A link to another account's file holding side, instead.
        bool link = false;
    };
    const Case cases[] = {
        { "as written", std::nullopt },
        { "a day ahead", sideFile(kWindowStart, kNow + kGap + 86400) },
        { "a minute into the gap, from a day ahead",
            sideFile(kWindowStart + 86400, kNow + 60) },
        { "in the year 9999", sideFile(kYear9999, kYear9999) },
        { "a watermark in the year 9999", sideFile(kWindowStart, kYear9999) },
        { "negative", sideFile(kWindowStart, -kNow) },
        { "garbage", QByteArray("{\"from\":\"soon\",\"watermark\":[1]}") },
        { "not JSON", QByteArray("\x01\x02 watermark") },
        { "another window's start", sideFile(kWindowStart - 3600, kNow + 900) },
        { "a link to another account's", sideFile(kWindowStart, kNow + 900), true },
    };
    struct Outcome {
        QStringList ids;
        QStringList away;
        qint64 awaySince = 0;
        qint64 eventsFrom = 0;
        qint64 watermark = 0;
        qsizetype requests = 0;
        QByteArray eventsFile;
        bool operator==(const Outcome &) const = default;
    };
    std::optional<Outcome> clean;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        AccountEngine::removeCache(config.id);
        AccountEngine::removeCache(QStringLiteral("otherwindow"));
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        events.clear();
        startWithWindow();
        engine.reset();
        if (c.side && c.link) {
            writeFile(other, *c.side);
            ASSERT_TRUE(QFile::remove(cachePath("watermark.json")));
            ASSERT_TRUE(QFile::link(other, cachePath("watermark.json")));
        } else if (c.side) {
            writeFile(cachePath("watermark.json"), *c.side);
        }
        // Two new subscriptions while the program was not running.
        QList<QJsonObject> withGap = events;
        withGap << subscriptionCreated("evt_gap_1", kNow + 100, "cus_gap_1")
                << subscriptionCreated("evt_gap_2", kNow + 500, "cus_gap_2");
        server.setRows("events", withGap);
        server.clearRequests();
        advance(kGap);

        engine = makeEngine();
        Outcome outcome;
        engine->setOnAwayFacts([&outcome](const QList<Fact> &facts, qint64 since) {
            for (const Fact &fact : facts)
                outcome.away << fact.eventId;
            outcome.awaySince = since;
        });
        engine->setOnNewFacts([&outcome](const QList<Fact> &facts) {
            for (const Fact &fact : facts)
                outcome.away << QStringLiteral("new ") + fact.eventId;
        });
        syncAndSettle(*engine, false);
        for (const RawEvent &event : engine->rawEvents())
            outcome.ids << event.id.value_or("?");
        outcome.eventsFrom = engine->eventsFrom();
        outcome.watermark = engine->watermark();
        outcome.requests = server.requests("events").size();
        outcome.eventsFile = readFile(cachePath("events.json"));

        EXPECT_EQ(outcome.ids.count("evt_gap_1"), 1);
        EXPECT_EQ(outcome.ids.count("evt_gap_2"), 1);
        EXPECT_EQ(outcome.away, QStringList({ "evt_gap_1", "evt_gap_2" }));
        EXPECT_LE(outcome.eventsFrom, kNow + kGap);
        EXPECT_EQ(outcome.watermark, kNow + kGap);
        if (!clean) {
            clean = outcome;
        } else {
            EXPECT_TRUE(outcome == *clean) << "since " << lastSince() << ", window from " << outcome.eventsFrom;
        }
    }
    AccountEngine::removeCache(QStringLiteral("otherwindow"));
}

// A window said to be fetched in the future is no window: the next step
// fetches the whole window afresh and announces nothing, and no time ahead
// of the clock is written back.
TEST_F(EventsFileWritesTest, AWindowFromTheFutureIsNoWindow)
{
    const auto window = [](qint64 from, qint64 watermark) {
        return QStringLiteral(R"({"from":%1,"watermark":%2,"events":[]})").arg(from).arg(watermark).toUtf8();
    };
    struct Case {
        const char *name;
        QByteArray file;
    };
    const Case cases[] = {
        { "watermark a day ahead", window(kWindowStart, kNow + 86400) },
        { "start a day ahead", window(kNow + 86400, kNow) },
        { "both in the year 9999", window(253402300000, 253402300000) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        AccountEngine::removeCache(config.id);
        writeFile(cachePath("events.json"), c.file);
        writeFile(cachePath("watermark.json"), R"({"from":253402300000,"watermark":253402300000})");
        server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60, "cus_1") });
        engine = makeEngine();
        EXPECT_EQ(engine->eventsFrom(), 0);
        EXPECT_EQ(engine->watermark(), 0);
        int callbacks = 0;
        engine->setOnAwayFacts([&callbacks](const QList<Fact> &, qint64) { ++callbacks; });
        engine->setOnNewFacts([&callbacks](const QList<Fact> &) { ++callbacks; });
        syncAndSettle(*engine, false);
        EXPECT_EQ(lastSince(), kWindowStart);
        EXPECT_EQ(callbacks, 0);
        EXPECT_EQ(engine->rawEvents().size(), 1);
        EXPECT_TRUE(readFile(cachePath("events.json"))
                        .startsWith(QStringLiteral(R"({"from":%1,"watermark":%2,)").arg(kWindowStart).arg(kNow).toUtf8()));
    }
}
