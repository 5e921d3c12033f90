/*
 * Checks the events step of a sync: which events are asked for and kept, what is derived from them
 * (facts, stories, names, product ids), and which callback hears of it. Tests alternate between
 * setting the server's events, moving the clock and syncing. The first step fills the window
 * silently; later ones ask from a little before the watermark, drop what has left the window, and
 * report facts of unknown events as new or, after a long gap, as away. Several tests end an engine
 * or make a second one to see the same state come back from the cache.
 */
#include "engine_fixture.h"

using namespace zephlow;
using namespace zephlow::test;

namespace {

class EventSyncTest : public EngineTest {
protected:
    EventSyncTest()
    {
        // Made before the test body runs, so a test that writes a cache file first has to make a
        // new engine and set the callbacks it needs on that one.
        engine = makeEngine();
        engine->setOnNewFacts([this](const QList<Fact> &facts) { newFacts.append(facts); });
        engine->setOnAwayFacts([this](const QList<Fact> &facts, qint64 since) {
            awayFacts.append(facts);
            awaySince.append(since);
        });
    }

    void setEvents(const QList<QJsonObject> &events) { server.setRows("events", events); }

    [[nodiscard]] QStringList rawIds() const
    {
        QStringList ids;
        for (const RawEvent &event : engine->rawEvents())
            ids << event.id.value_or("?");
        return ids;
    }

    [[nodiscard]] static QStringList eventIds(const QList<Fact> &facts)
    {
        QStringList ids;
        for (const Fact &fact : facts)
            ids << fact.eventId;
        return ids;
    }

    // The created[gte] of the last events request.
    [[nodiscard]] qint64 lastSince() const
    {
        // Needs an events request to have been made; without the parameter it gives 0.
        return server.requests("events").last().queryValue("created[gte]").value_or("0").toLongLong();
    }

    std::unique_ptr<AccountEngine> engine;
    QList<Fact> newFacts;
    QList<Fact> awayFacts;
    QList<qint64> awaySince;
};

} // namespace

TEST_F(EventSyncTest, FirstStepKeepsTheWholeWindowAndReportsNothing)
{
    QList<QJsonObject> events;
    for (int i = 0; i < 200; ++i) {
        // The last event is at kWindowStart + 199 * 12000 = kWindowStart + 2388000, inside a
        // window of 2591880 seconds, and evt_0 sits right on its start.
        events << subscriptionCreated(
            QStringLiteral("evt_%1").arg(i), kWindowStart + i * 12000, QStringLiteral("cus_%1").arg(i));
    }
    setEvents(events);
    syncAndSettle(*engine, false);

    EXPECT_EQ(engine->rawEvents().size(), 200);
    EXPECT_EQ(rawIds().first(), "evt_0");
    EXPECT_EQ(engine->facts().size(), 200);
    EXPECT_EQ(engine->stories().size(), 200);
    // With no watermark to compare with, the first step takes what it finds as known history.
    EXPECT_TRUE(newFacts.isEmpty());
    EXPECT_TRUE(awayFacts.isEmpty());
    EXPECT_EQ(engine->eventsFrom(), kWindowStart);
    EXPECT_EQ(engine->watermark(), kNow);
}

TEST_F(EventSyncTest, FirstStepWithoutEventsStillSetsTheWindow)
{
    syncAndSettle(*engine, false);
    EXPECT_TRUE(engine->rawEvents().isEmpty());
    EXPECT_EQ(engine->eventsFrom(), kWindowStart);
    EXPECT_EQ(engine->watermark(), kNow);
    EXPECT_EQ(readFile(cachePath("events.json")),
        QStringLiteral(R"({"from":%1,"watermark":%2,"events":[]})").arg(kWindowStart).arg(kNow).toUtf8());

    advance(15);
    syncAndSettle(*engine, false);
    // The step asks from 300 seconds before the watermark. The overlap catches events listed late
    // and brings known ones again, which are told by their ids.
    EXPECT_EQ(lastSince(), kNow - 300);
}

TEST_F(EventSyncTest, KnownEventsOnlyMoveTheWatermarkAndPruneWithoutARebuild)
{
    setEvents(
        { subscriptionCreated("evt_old", kWindowStart + 10), subscriptionCreated("evt_new", kNow - 60) });
    syncAndSettle(*engine, false);
    ASSERT_EQ(engine->facts().size(), 2);

    // 15 seconds on, the window starts at kWindowStart + 15 and evt_old, at + 10, is out. evt_new
    // lies in the 300 seconds asked for again but is known, so no new fact comes of it.
    advance(15);
    syncAndSettle(*engine, false);
    EXPECT_EQ(rawIds(), QStringList { "evt_new" });
    EXPECT_EQ(engine->facts().size(), 2) << "facts of pruned events stay until the next rebuild";
    EXPECT_EQ(engine->watermark(), kNow + 15);
    EXPECT_EQ(engine->eventsFrom(), kWindowStart + 15);
    EXPECT_TRUE(newFacts.isEmpty());
    // The file drops what aged out of the window with its next whole write,
    // at most ten minutes on.
    advance(600);
    syncAndSettle(*engine, false);
    EXPECT_FALSE(readFile(cachePath("events.json")).contains("evt_old"));
}

TEST_F(EventSyncTest, NewFactsAreAwayFactsAfterMoreThanTenMinutes)
{
    struct Case {
        qint64 gap;
        bool away;
    };
    // A gap of 600 seconds does not count as away yet; 601 does.
    for (const Case c : { Case { 15, false }, Case { 600, false }, Case { 601, true } }) {
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        engine = makeEngine();
        engine->setOnNewFacts([this](const QList<Fact> &facts) { newFacts = facts; });
        engine->setOnAwayFacts([this](const QList<Fact> &facts, qint64 since) {
            awayFacts = facts;
            awaySince = { since };
        });
        newFacts.clear();
        awayFacts.clear();
        awaySince.clear();
        setEvents({ subscriptionCreated("evt_1", kNow - 60) });
        syncAndSettle(*engine, false);

        advance(c.gap);
        setEvents(
            { subscriptionCreated("evt_1", kNow - 60), chargeSucceeded("evt_2", kNow + c.gap - 5, "cus_2"),
                subscriptionCreated("evt_3", kNow + c.gap - 5, "cus_3") });
        syncAndSettle(*engine, false);
        EXPECT_EQ(lastSince(), kNow - 300) << c.gap;
        const QList<Fact> &reported = c.away ? awayFacts : newFacts;
        EXPECT_EQ(eventIds(reported), (QStringList { "evt_2", "evt_3" })) << c.gap;
        EXPECT_TRUE((c.away ? newFacts : awayFacts).isEmpty()) << c.gap;
        // An away report carries the watermark from before the gap, kNow; new facts come without
        // one.
        EXPECT_EQ(awaySince, c.away ? QList<qint64> { kNow } : QList<qint64> {}) << c.gap;
        // The next case's engine has the same config.id and would load this cache.
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(EventSyncTest, AfterFortyDaysTheGapStartsAtTheWindow)
{
    setEvents({ subscriptionCreated("evt_1", kNow - 60) });
    syncAndSettle(*engine, false);

    advance(40 * 86400);
    // The window is 30 days less 120 seconds: 2592000 - 120 = 2591880. Its start, kNow + 864120,
    // is later than the watermark less 300, so the request begins there.
    const qint64 start = kNow + 40 * 86400 - 2591880;
    setEvents({ subscriptionCreated("evt_2", kNow + 40 * 86400 - 60, "cus_2") });
    syncAndSettle(*engine, false);
    EXPECT_EQ(lastSince(), start);
    EXPECT_EQ(eventIds(awayFacts), QStringList { "evt_2" });
    // Not the old watermark: the ten days or so between it and the window's start were not
    // fetched.
    EXPECT_EQ(awaySince, QList<qint64> { start });
    EXPECT_EQ(rawIds(), QStringList { "evt_2" });
    // evt_2 is new and sets off a rebuild, which drops the fact of the pruned evt_1.
    EXPECT_EQ(engine->facts().size(), 1);
}

TEST_F(EventSyncTest, AnEventCreatedAtTheWindowStartStays)
{
    // The window's start once the clock has moved 100 seconds; evt_before lies one second ahead of
    // it and goes, evt_at stays.
    const qint64 laterStart = kNow + 100 - 2591880;
    setEvents({ subscriptionCreated("evt_before", laterStart - 1), subscriptionCreated("evt_at", laterStart),
        subscriptionCreated("evt_new", kNow - 10) });
    syncAndSettle(*engine, false);
    ASSERT_EQ(engine->rawEvents().size(), 3);

    advance(100);
    syncAndSettle(*engine, false);
    EXPECT_EQ(rawIds(), (QStringList { "evt_at", "evt_new" }));
}

TEST_F(EventSyncTest, EventsAreKeptInCreationOrderOnceEach)
{
    setEvents({ subscriptionCreated("evt_b", kNow - 100), subscriptionCreated("evt_a", kNow - 200) });
    syncAndSettle(*engine, false);
    EXPECT_EQ(rawIds(), (QStringList { "evt_a", "evt_b" }));

    // A late arrival with an earlier time, an event seen twice in one answer,
    // and one without an id.
    QJsonObject noId = subscriptionCreated("x", kNow - 20);
    noId.remove("id");
    // evt_c was created before evt_b but is listed later; at kNow - 150 it is within the 300
    // seconds asked for again. evt_a is missing from this list and stays all the same.
    setEvents({ subscriptionCreated("evt_b", kNow - 100), subscriptionCreated("evt_c", kNow - 150, "cus_c"),
        subscriptionCreated("evt_c", kNow - 150, "cus_c"), noId });
    advance(15);
    syncAndSettle(*engine, false);
    // Placed by creation time (-200, -150, -100), not by arrival. The event without an id is
    // dropped, or a "?" would stand here.
    EXPECT_EQ(rawIds(), (QStringList { "evt_a", "evt_c", "evt_b" }));
    EXPECT_EQ(eventIds(newFacts), QStringList { "evt_c" });
}

// The ids of the window follow its events: an event that left the window is
// new again when it comes back, but one whose id a kept event still has (a
// cached window may repeat an id) is not.
TEST_F(EventSyncTest, TheWindowsIdsFollowTheEventsThatLeaveIt)
{
    const auto stored = [](const char *id, qint64 created) {
        return QStringLiteral(R"({"id":"%1","object":"event","type":"customer.subscription.created","created":%2,)"
                              R"("livemode":true,"data":{"object":{"id":"sub_1","object":"subscription"}}})")
            .arg(QLatin1String(id))
            .arg(created);
    };
    writeFile(cachePath("events.json"),
        QStringLiteral(R"({"from":%1,"watermark":%2,"events":[%3,%4,%5]})")
            .arg(kWindowStart)
            .arg(kNow)
            .arg(stored("evt_gone", kWindowStart + 5), stored("evt_twice", kWindowStart + 6),
                stored("evt_twice", kNow - 50))
            .toUtf8());
    // The fixture's engine was made before the file existed; this one reads it when it is made,
    // with the repeated id left in.
    engine = makeEngine();
    ASSERT_EQ(rawIds(), (QStringList { "evt_gone", "evt_twice", "evt_twice" }));

    // Both early events leave the window; the later of the repeated one stays.
    advance(15);
    // Forgetting the id evt_twice here along with its early copy would let the next sync take it
    // in a second time.
    syncAndSettle(*engine, false);
    ASSERT_EQ(rawIds(), QStringList { "evt_twice" });

    setEvents({ subscriptionCreated("evt_gone", kNow + 10), subscriptionCreated("evt_twice", kNow + 10) });
    advance(15);
    syncAndSettle(*engine, false);
    // evt_gone is taken again at kNow + 10; the new evt_twice is refused, as the copy at kNow - 50
    // holds the id.
    EXPECT_EQ(rawIds(), (QStringList { "evt_twice", "evt_gone" }));
}

TEST_F(EventSyncTest, ChargesNameTheirCustomers)
{
    setEvents({ chargeSucceeded("evt_1", kNow - 300, "cus_1", "", "jenny@example.com"),
        chargeSucceeded("evt_2", kNow - 200, "cus_2", "Ann Lee"),
        chargeSucceeded("evt_3", kNow - 100, "cus_2", QJsonValue(), QJsonValue()) });
    syncAndSettle(*engine, false);
    // An empty billing name gives way to the email, until a later charge brings a name.
    EXPECT_EQ(engine->inlineNames().value("cus_1"), "jenny@example.com");
    EXPECT_EQ(engine->inlineNames().value("cus_2"), "Ann Lee")
        << "a charge without a name keeps the earlier one";

    setEvents({ chargeSucceeded("evt_4", kNow + 5, "cus_1", "Jenny Rosen") });
    advance(15);
    syncAndSettle(*engine, false);
    EXPECT_EQ(engine->inlineNames().value("cus_1"), "Jenny Rosen");
}

// A window of a thousand and more events keeps its names apart from the
// events' passing memory: the same names, the last one told winning, in any
// script, as a small window has them.
TEST_F(EventSyncTest, ALargeWindowNamesItsCustomersAsASmallOneDoes)
{
    const QString names[] = { QStringLiteral("Jenny Rosen"), QStringLiteral("José Núñez"),
        QStringLiteral("Даша 😀"), QString() };
    constexpr int kEvents = 1200;
    constexpr int kCustomers = 37;
    QList<QJsonObject> events;
    QHash<QString, QString> expected;
    for (int i = 0; i < kEvents; ++i) {
        const QString customer = QStringLiteral("cus_%1").arg(i % kCustomers);
        // cus_0 goes back and forth between two names: i = 0 gives index 0, i = 37 gives (1 + 37)
        // % 4 = 2. cus_1 alternates between a name and none: i = 1 gives 1, i = 38 gives 3. So
        // both a change of name and a charge without one are met.
        const QString &name = names[(i / kCustomers + i) % std::size(names)];
        // Sent newest first, as Stripe lists them.
        events.prepend(chargeSucceeded(QStringLiteral("evt_%1").arg(i), kNow - kEvents + i, customer,
            name.isEmpty() ? QJsonValue() : QJsonValue(name), name.isEmpty() ? QJsonValue("") : QJsonValue()));
        // The loop runs in creation order, so the last name told stays and a charge without one
        // changes nothing.
        if (!name.isEmpty())
            expected.insert(customer, name);
    }
    setEvents(events);
    syncAndSettle(*engine, false);
    ASSERT_EQ(engine->rawEvents().size(), kEvents);
    EXPECT_EQ(engine->inlineNames(), expected);
}

TEST_F(EventSyncTest, OnlySubscriptionObjectsShowWhichProductsAreSold)
{
    QJsonObject invoice = stripeInvoice();
    invoice["lines"] = QJsonObject { { "data", QJsonArray { item(stripePrice()) } } };
    // The same shape a subscription has, price included, so the shape cannot tell them apart; the
    // kind of object decides.
    invoice["items"] = QJsonObject { { "data", QJsonArray { item(stripePrice()) } } };
    setEvents({ EventBuilder("invoice.payment_failed", invoice).id("evt_1").created(kNow - 10).json() });
    syncAndSettle(*engine, false);
    EXPECT_TRUE(engine->productIdsSeen().isEmpty());

    setEvents({ subscriptionCreated("evt_2", kNow + 5) });
    advance(15);
    syncAndSettle(*engine, false);
    EXPECT_EQ(engine->productIdsSeen(), QSet<QString> { "prod_QXg1hqf4jFNsqG" });
}

TEST_F(EventSyncTest, AfterARestartNewFactsSinceTheCachedWatermarkAreAwayFacts)
{
    setEvents({ subscriptionCreated("evt_1", kNow - 60) });
    syncAndSettle(*engine, false);
    engine.reset();

    advance(3600);
    setEvents(
        { subscriptionCreated("evt_1", kNow - 60), subscriptionCreated("evt_2", kNow + 3000, "cus_2") });
    engine = makeEngine();
    engine->setOnAwayFacts([this](const QList<Fact> &facts, qint64 since) {
        awayFacts = facts;
        awaySince = { since };
    });
    syncAndSettle(*engine, false);
    // The cached watermark kNow serves as if the engine had run on: an hour is more than ten
    // minutes, so evt_2 gives an away fact.
    EXPECT_EQ(lastSince(), kNow - 300);
    EXPECT_EQ(eventIds(awayFacts), QStringList { "evt_2" });
    EXPECT_EQ(awaySince, QList<qint64> { kNow });
}

// A fact's id is its event's id, "#" and its place among that event's facts,
// in whatever characters the event's id has; a later sync that merges new
// events with those kept, and a rebuild from the cache, read every id alike.
TEST_F(EventSyncTest, FactIdsReadAlikeAfterAMergeAndARebuild)
{
    // Back from past due with a cancellation scheduled: two facts.
    const auto twoFacts = [](const QString &id, qint64 created) {
        return EventBuilder("customer.subscription.updated",
            SubscriptionBuilder().set("cancel_at_period_end", true).json())
            .previous({ { "status", "past_due" }, { "cancel_at_period_end", false } })
            .id(id)
            .created(created)
            .livemode(true)
            .json();
    };
    // The three ids share their first 21 characters and end in ASCII, in Latin-1 letters and in
    // characters beyond Latin-1, so a mistake tied to the width of characters shows in one of
    // them.
    const QString ascii = QStringLiteral("evt_1NQlBg2eZvKYlo2C0a1b2c3d");
    const QString latin1 = QStringLiteral("evt_1NQlBg2eZvKYlo2C0\u00e9\u00e9\u00e9\u00e9");
    const QString wide = QStringLiteral("evt_1NQlBg2eZvKYlo2C0\u20ac\u20acab");
    const auto factIds = [](const AccountEngine &engine) {
        QStringList ids;
        for (const Fact &fact : engine.facts())
            ids << fact.id.toString();
        return ids;
    };
    setEvents({ twoFacts(ascii, kNow - 300), twoFacts(latin1, kNow - 200), subscriptionCreated(wide, kNow - 100) });
    syncAndSettle(*engine, false);
    QStringList expected { ascii + "#0", ascii + "#1", latin1 + "#0", latin1 + "#1", wide + "#0" };
    ASSERT_EQ(factIds(*engine), expected);
    const QList<Fact> before = engine->facts();

    setEvents({ subscriptionCreated(wide, kNow - 100), twoFacts(QStringLiteral("evt_new"), kNow + 10) });
    advance(60);
    syncAndSettle(*engine, false);
    expected << "evt_new#0" << "evt_new#1";
    ASSERT_EQ(factIds(*engine), expected);
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(engine->facts()[i].id == before[i].id) << i;
        // Equal ids must hash alike, or a hash keyed by them would miss entries.
        EXPECT_EQ(qHash(engine->facts()[i].id), qHash(before[i].id)) << i;
    }
    EXPECT_EQ(factIds(*engine).mid(before.size()), (QStringList { "evt_new#0", "evt_new#1" }));
    QStringList newIds;
    for (const Fact &fact : std::as_const(newFacts))
        newIds << fact.id.toString();
    EXPECT_EQ(newIds, (QStringList { "evt_new#0", "evt_new#1" }));

    const std::unique_ptr<AccountEngine> again = makeEngine();
    EXPECT_EQ(factIds(*again), expected);
    for (qsizetype i = 0; i < again->facts().size(); ++i)
        EXPECT_TRUE(again->facts()[i].id == engine->facts()[i].id) << i;
    // A story's id is built from its first fact's id, so it stays the same over a rebuild as long
    // as that fact comes first.
    for (const Story &story : again->stories())
        EXPECT_EQ(story.id, config.id + u':' + story.facts.first().id.toString());
}
