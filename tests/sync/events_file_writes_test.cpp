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
    EXPECT_EQ(readFile(cachePath("watermark.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2})").arg(kWindowStart + 60).arg(kNow + 60).toUtf8());

    // A restart goes on from the watermark as it last moved.
    engine.reset();
    advance(kPoll);
    engine = makeEngine();
    EXPECT_EQ(engine->watermark(), kNow + 60);
    EXPECT_EQ(engine->eventsFrom(), kWindowStart + 60);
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
        QStringLiteral(R"({"from":%1,"watermark":%2})").arg(kWindowStart + 15).arg(kNow + 15).toUtf8());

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
