/*
 * Checks that the JSON text of an event stays byte for byte the same while it is held in memory,
 * left in the cached events.json or moved from one to the other. Some tests drive the pieces
 * alone: finding the events in a document, the limits on a place in a file, and copies and moves
 * of a text or a record. The others run a whole engine, and their order matters: events.json is
 * written before makeEngine() reads it, the server's rows are set before a sync, and the file and
 * the engine's lists are compared after it.
 */
#include "engine_fixture.h"
#include "support/qt_print.h"
#include "sync/event_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace zephlow;
using namespace zephlow::test;

namespace {

using Spans = std::vector<EventText::Span>;

// The texts the spans cut from text.
QStringList cut(std::string_view text, const Spans &spans)
{
    // Offsets and sizes count UTF-8 bytes, so the cut is made on the bytes and only the piece is
    // decoded. substr throws for an offset past the end, but merely shortens a size that runs over
    // it.
    QStringList texts;
    for (const auto &[offset, size] : spans)
        texts << QString::fromUtf8(text.substr(offset, size));
    return texts;
}

// Looks at events.json on disk, not through the engine, so a test sees what was really saved.
class EventTextTest : public EngineTest {
protected:
    // Takes the bytes as they are, so a test decides the spacing too. An engine has to be made
    // afterwards to start from them.
    void writeEvents(const QByteArray &bytes) { writeFile(cachePath("events.json"), bytes); }
    [[nodiscard]] QList<QJsonObject> savedEvents() const
    {
        // Qt's own parser reads the file, independently of the span finder under test. Text that
        // is not valid JSON gives an empty list here, not a failure of its own. The loop holds the
        // array itself, which shares its data and so outlives the temporary document.
        QList<QJsonObject> events;
        for (const QJsonValue &value :
            QJsonDocument::fromJson(readFile(cachePath("events.json")))["events"].toArray())
            events << value.toObject();
        return events;
    }
    // In file order, with an empty string for an event without an id, so that a wrong order, a
    // duplicate or a nameless event shows in a comparison.
    [[nodiscard]] QStringList savedIds() const
    {
        QStringList ids;
        for (const QJsonObject &event : savedEvents())
            ids << event["id"].toString();
        return ids;
    }
};

} // namespace

TEST(EventSpans, FindTheEventsOfTheListWhereverTheyStand)
{
    struct Case {
        const char *name;
        std::string_view text;
        // An empty list means that the events were found and there are none; nullopt means that no
        // spans may be given at all.
        std::optional<QStringList> events;
    };
    // In "as saved" the list opens at byte 33, so the spans are offset 34 with size 10 and, past
    // the comma, offset 45 with size 26. Brackets inside texts must not count, nor may an escaped
    // quote end a text. One bad element or a cut end voids the whole result, even when complete
    // events came before it. An escaped key that spells "events" does so too, although a plain one
    // follows.
    const Case cases[] = {
        { "as saved", R"({"from":1,"watermark":2,"events":[{"id":"a"},{"id":"b","n":[1,{"c":2}]}]})",
            QStringList { R"({"id":"a"})", R"({"id":"b","n":[1,{"c":2}]})" } },
        { "spaced", " {\n \"events\" : [ {\"id\" : \"a\"} ,\n\t{ } ] , \"from\":1}\n",
            QStringList { R"({"id" : "a"})", "{ }" } },
        { "brackets and quotes in texts", R"({"events":[{"t":"}]{[\"\\"},{"u":"\\\\"}]})",
            QStringList { R"({"t":"}]{[\"\\"})", R"({"u":"\\\\"})" } },
        { "after other members",
            R"({"a":{"events":[{"x":1}]},"b":"events","c":[true,null],"events":[{"y":2}]})",
            QStringList { R"({"y":2})" } },
        { "the first of two", R"({"events":[{"a":1}],"events":[{"b":2},{"c":3}]})",
            QStringList { R"({"a":1})" } },
        { "empty", R"({"events":[]})", QStringList {} },
        { "no list", R"({"from":1,"watermark":2})", std::nullopt },
        { "a key with escapes", R"({"ev\u0065nts":[{"a":1}],"events":[{"b":2}]})", std::nullopt },
        { "an element not an object", R"({"events":[{"a":1},3]})", std::nullopt },
        { "the list not a list", R"({"events":{"a":1}})", std::nullopt },
        { "cut short in a text", R"({"events":[{"a":"b)", std::nullopt },
        { "cut short in an event", R"({"events":[{"a":{"b":1})", std::nullopt },
        { "a top-level list", R"([{"events":[]}])", std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (const Case &c : cases) {
        const std::optional<Spans> spans = EventText::eventSpans(c.text);
        // Stops the test on a mismatch, since below *c.events is read after a look at spans alone.
        ASSERT_EQ(spans.has_value(), c.events.has_value()) << c.name;
        if (spans) {
            EXPECT_EQ(cut(c.text, *spans), *c.events) << c.name;
        }
    }
}

// The cached events' texts stay in the file and are read from it again when
// it is written: what was cached comes back byte for byte, through two saves
// (the second reads the file the first wrote).
TEST_F(EventTextTest, CachedEventsAreWrittenBackAsTheyWereRead)
{
    const QByteArray first = FakeStripeServer::json(subscriptionCreated("evt_1", kNow - 900));
    const QByteArray second = FakeStripeServer::json(chargeSucceeded("evt_2", kNow - 800, "cus_2"));
    // The watermark is later than both events. The line break and spaces after the comma belong to
    // neither event's text, so they must not come back when the file is saved.
    writeEvents("{\"from\":" + QByteArray::number(kWindowStart) + ",\"watermark\":"
        + QByteArray::number(kNow - 700) + ",\"events\":[" + first + ",\n  " + second + "]}");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    ASSERT_EQ(engine->rawEvents().size(), 2);
    // Making the engine read the cache without a sync, and the text was left where it stands.
    EXPECT_TRUE(engine->rawEvents()[0].text.inFile());
    const qsizetype facts = engine->facts().size();

    // These rows hold evt_3 alone, so the texts of evt_1 and evt_2 can only come from the cached
    // file.
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_3", kNow - 60) });
    syncAndSettle(*engine, true);
    EXPECT_EQ(savedIds(), (QStringList { "evt_1", "evt_2", "evt_3" }));
    // The list is now joined by bare commas, while the texts inside are unchanged. The last comma
    // shows that another event follows them.
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("[" + first + "," + second + ","));
    EXPECT_EQ(engine->facts().size(), facts + 1) << "the facts were rebuilt from the texts in the file";

    // The clock now stands at kNow + 600, which puts evt_4, created at kNow + 500, in the past.
    advance(600);
    server.setRows("events", QList<QJsonObject> { chargeSucceeded("evt_4", kNow + 500, "cus_3") });
    syncAndSettle(*engine, true);
    EXPECT_EQ(savedIds(), (QStringList { "evt_1", "evt_2", "evt_3", "evt_4" }));
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("[" + first + "," + second + ","));
    for (const RawEvent &raw : engine->rawEvents())
        EXPECT_TRUE(raw.text.inFile()) << "saved, every text is read from the new file";
    // The parsed view must find its text at the new place as well, not only the raw bytes.
    EXPECT_EQ((*engine->rawEvents()[1].event).id, "evt_2");

    // A fresh engine reads what was saved as the first one had it.
    const QList<Fact> had = engine->facts();
    // The assignment destroys the old engine once the new one is made, so its facts were copied
    // beforehand.
    engine = makeEngine();
    EXPECT_EQ(engine->rawEvents().size(), 4);
    EXPECT_EQ(engine->facts().size(), had.size());
}

// A file the engine read, written over in place by someone else meanwhile,
// no longer holds the texts where they were: none is taken from it, and the
// file is not rewritten from it.
TEST_F(EventTextTest, AFileWrittenOverInPlaceGivesNoTexts)
{
    const QByteArray events = "{\"from\":" + QByteArray::number(kWindowStart)
        + ",\"watermark\":" + QByteArray::number(kNow - 700) + ",\"events\":["
        + FakeStripeServer::json(subscriptionCreated("evt_1", kNow - 900)) + "]}";
    writeEvents(events);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    ASSERT_EQ(engine->rawEvents().size(), 1);

    QByteArray other = events;
    // An id of the same length keeps every offset and the file's size, so the old place would
    // still yield well-formed JSON, but of another event.
    other.replace("evt_1", "evt_X");
    {
        QFile file(cachePath("events.json"));
        // ReadWrite does not truncate, so the bytes change within the same file. Replacing the
        // file by a new one would not test this.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(other);
        // The same size, so only its time of last write tells.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(engine->rawEvents()[0].text.bytes(), std::nullopt);

    // The new event gives the sync something to save, so an untouched file afterwards means that
    // the write was given up, not that none was due.
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_2", kNow - 60) });
    syncAndSettle(*engine, true);
    EXPECT_EQ(readFile(cachePath("events.json")), other) << "not rewritten from a file that changed";
}

TEST(EventText, TextsStandInAFileOnlyWithinWhatTheParserReads)
{
    // Widened before the shift, which would overflow a 32-bit int.
    constexpr qint64 kFourGB = qint64(1) << 32;
    struct Case {
        const char *name;
        qint64 offset;
        qsizetype size;
        bool fits;
    };
    // The end of the text decides, not its start: kFourGB - 101 + 100 ends at kFourGB - 1 and
    // fits, while one byte more ends at kFourGB and does not. An empty text fits as well, but a
    // negative number never does.
    const Case cases[] = {
        { "at the start", 0, 120, true },
        { "empty", 5, 0, true },
        { "ending at the last byte the parser reads", kFourGB - 101, 100, true },
        { "ending a byte beyond it", kFourGB - 100, 100, false },
        { "starting beyond it", kFourGB + 10, 10, false },
        { "larger than it", 0, qsizetype(kFourGB), false },
        { "a negative offset", -1, 10, false },
        { "a negative size", 10, -1, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(EventText::fits(c.offset, c.size), c.fits) << c.name;
}

// A text keeps what its holder marked on it, and reads from where it stands,
// through copies, moves and a move to another file; a place it cannot stand
// leaves it as it was.
TEST(EventText, KeepsItsMarkAndItsTextWhereverItIsHeld)
{
    // Declared first and so destroyed last, after the texts and file references that read from it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto fileWith = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the buffered bytes, so they are in the file before it is opened for
        // reading.
        file.close();
        return HeldFile::open(dir.filePath(name));
    };
    // The same text stands at offset 1 here, behind the bracket, and at offset 2 in the second
    // file, behind "xx". The é takes two bytes in UTF-8, so the text is 16 bytes long but 15
    // characters, and a size counted in characters would cut it short.
    const HeldFile::Ref first = fileWith("first", R"([{"id":"evt_é1"}])");
    const HeldFile::Ref second = fileWith("second", R"(xx{"id":"evt_é1"})");
    ASSERT_TRUE(first && second);
    const QByteArray text = R"({"id":"evt_é1"})";

    EventText inMemory(text);
    inMemory.setReadable(true);
    EventText inFile(first, 1, text.size());
    // A new text starts unmarked; the mark is set by its holder and not worked out from the text.
    EXPECT_FALSE(inFile.readable());
    EXPECT_FALSE(inMemory.inFile());
    EXPECT_TRUE(inFile.inFile());
    for (const EventText *held : { &inMemory, &inFile }) {
        EXPECT_EQ(held->size(), text.size());
        EXPECT_EQ(held->bytes(), text);
        // Starts with a bracket to show that appendTo adds to what is there and does not replace
        // it.
        QByteArray out = "[";
        EXPECT_TRUE(held->appendTo(out));
        EXPECT_EQ(out, "[" + text);
    }

    // The mark and the text pass through a copy and then a move; copy is not used again after it
    // was moved from.
    EventText copy = inMemory;
    EventText moved = std::move(copy);
    EXPECT_TRUE(moved.readable());
    EXPECT_EQ(moved.bytes(), text);
    moved.setReadable(false);
    EXPECT_TRUE(inMemory.readable()) << "a copy's mark is its own";

    // The start would be within the limit, but 16 bytes from there end 12 past 4 GB. Both refused
    // moves must leave the text in memory, as checked below.
    EXPECT_FALSE(inMemory.moveTo(second, (qint64(1) << 32) - 4)) << "beyond where a text can stand";
    EXPECT_FALSE(inMemory.moveTo(HeldFile::Ref(), 2)) << "no file";
    EXPECT_FALSE(inMemory.inFile());
    EXPECT_EQ(inMemory.bytes(), text);
    // The second file already holds these very bytes at offset 2, so the text reads the same after
    // the move.
    ASSERT_TRUE(inMemory.moveTo(second, 2));
    EXPECT_TRUE(inMemory.inFile());
    EXPECT_TRUE(inMemory.readable());
    EXPECT_EQ(inMemory.bytes(), text);
    EXPECT_EQ(moved.bytes(), text) << "the copy still holds the text in memory";
}

// The parsed view of a raw event reads its own record's text, wherever the
// record was copied or moved to.
TEST(RawEvent, EveryCopyReadsItsOwnText)
{
    // The parsed object is gone when the lambda returns, so the record must not depend on it.
    const auto event = [](const char *text) {
        const std::optional<JsonObject> object = Json::parseObject(std::string_view(text));
        EXPECT_TRUE(object.has_value()) << text;
        return RawEvent::from(object.value_or(JsonObject()));
    };
    // Out of order by creation time, so that sorting really moves records. The one without a type
    // has no parsed view.
    QList<RawEvent> events {
        event(R"({"id":"evt_3","type":"a.b","created":30,"data":{"object":{}}})"),
        event(R"({"id":"evt_1","created":10,"data":{"object":{}}})"),
        event(R"({"id":"evt_2","type":"a.b","created":20,"data":{"object":{}}})"),
    };
    // Shares its data with events only until the sort, whose non-const begin() detaches events.
    // This list then keeps its own records in the first order.
    const QList<RawEvent> before = events;
    std::sort(events.begin(), events.end(),
        [](const RawEvent &a, const RawEvent &b) { return a.created < b.created; });
    // Assigned over an existing record, to cover assignment besides the copies and moves of the
    // sort.
    RawEvent last;
    last = events.last();
    // Sorted, the list runs evt_1, evt_2, evt_3; nullptr marks the record without a parsed view.
    // The addresses hold because neither list changes after this.
    const QList<std::pair<const RawEvent *, const char *>> cases {
        { &events[0], nullptr },
        { &events[1], "evt_2" },
        { &events[2], "evt_3" },
        { &last, "evt_3" },
        { &before[0], "evt_3" },
        { &before[1], nullptr },
        { &before[2], "evt_2" },
    };
    for (const auto &[raw, id] : cases) {
        EXPECT_EQ(raw->event.has_value(), id != nullptr) << raw->id.value_or("?").toStdString();
        if (id) {
            EXPECT_EQ((*raw->event).id, id);
        }
    }
}

// Facts hold the very id text their event holds, however the events came
// in, and a window's many ids are laid in shared blocks.
TEST_F(EventTextTest, FactsShareTheIdsOfTheirEvents)
{
    // Every event, or every tenth, one that makes a fact; the others small,
    // so that many fit a file read whole (a sync asks only for the former).
    const auto eventsOf = [](int count, bool allFacts) {
        QList<QJsonObject> events;
        // The ids with an é fall on 7, 107, 207 and so on, which are also among those that make a
        // fact, so such ids are compared in the facts too.
        for (int i = 0; i < count; ++i) {
            // Now and then an id that is not ASCII, as no id of Stripe's is.
            const QString id = i % 100 == 7
                ? QStringLiteral("evt_\u00e9%1").arg(i)
                : QStringLiteral("evt_1NQlBg2eZvKYlo2C%1").arg(i, 8, 10, QChar(u'0'));
            const qint64 created = kWindowStart + 60 + i * 60;
            const QString customer = QStringLiteral("cus_%1").arg(i % 50);
            events << (allFacts || i % 10 == 7
                    ? subscriptionCreated(id, created, customer)
                    : EventBuilder(
                        "customer.created", QJsonObject { { "id", customer }, { "object", "customer" } })
                          .id(id)
                          .created(created)
                          .json());
        }
        return events;
    };
    const auto cache = [&](int count) {
        QJsonArray list;
        for (const QJsonObject &event : eventsOf(count, false))
            list.append(event);
        return FakeStripeServer::json(
            QJsonObject { { "from", kWindowStart }, { "watermark", kNow - 60 }, { "events", list } });
    };
    struct Case {
        const char *name;
        int events;
        bool synced; // else read from the cache
        // Whether the ids are expected to lie many to a block.
        bool inBlocks;
    };
    const Case cases[] = {
        { "a few cached", 20, false, false },
        { "a busy cached window", 1200, false, true },
        { "a large cached window, read event by event", 6000, false, true },
        { "a new account's first sync", 1200, true, true },
    };
    for (const Case &c : cases) {
        // Otherwise a case would start from the window that the case before it left on disk.
        AccountEngine::removeCache(config.id);
        std::unique_ptr<AccountEngine> engine;
        if (c.synced) {
            server.setRows("events", eventsOf(c.events, true));
            engine = makeEngine();
            syncAndSettle(*engine, true);
        } else {
            const QByteArray bytes = cache(c.events);
            // Guards the premise of the case: only the window of 6000 events may reach 1 MiB, and
            // the smaller ones must stay below it.
            EXPECT_EQ(bytes.size() >= 1 << 20, c.events >= 6000)
                << c.name << ": read event by event when large";
            writeEvents(bytes);
            engine = makeEngine();
        }
        ASSERT_EQ(engine->rawEvents().size(), c.events) << c.name;
        // Maps each id to the address of the characters its event holds, so that facts can be
        // compared by place and not by content.
        QHash<QString, const char16_t *> texts;
        QSet<const void *> blocks;
        for (const RawEvent &raw : engine->rawEvents()) {
            texts.insert(raw.id->toString(), raw.id->data());
            blocks.insert(CompactText::blockOf(raw.id->data()));
        }
        // Shared means more than ten ids to a block on average: 1200 events may use at most 119
        // blocks, while the 20 must use at least 2.
        EXPECT_EQ(blocks.size() * 10 < c.events, c.inBlocks) << c.name << " " << blocks.size();
        // When cached, only the events at 7, 17, 27 and so on make a fact: 2 of 20, 120 of 1200,
        // 600 of 6000.
        ASSERT_EQ(engine->facts().size(), c.synced ? c.events : c.events / 10) << c.name;
        // These are pointers, so an equal id stored elsewhere fails. An id that no event has looks
        // up as null and does not match the fact's text either.
        for (const Fact &fact : engine->facts())
            ASSERT_EQ(fact.eventId.data(), texts.value(fact.eventId))
                << c.name << " " << fact.eventId.toStdString();
    }
}
