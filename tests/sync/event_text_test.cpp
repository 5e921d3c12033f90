#include "engine_fixture.h"
#include "sync/event_text.h"

#include <QJsonDocument>

using namespace zephlow;
using namespace zephlow::test;

namespace {

using Spans = std::vector<EventText::Span>;

// The texts the spans cut from text.
QStringList cut(std::string_view text, const Spans &spans)
{
    QStringList texts;
    for (const auto &[offset, size] : spans)
        texts << QString::fromUtf8(text.substr(offset, size));
    return texts;
}

class EventTextTest : public EngineTest {
protected:
    void writeEvents(const QByteArray &bytes) { writeFile(cachePath("events.json"), bytes); }
    [[nodiscard]] QList<QJsonObject> savedEvents() const
    {
        QList<QJsonObject> events;
        for (const QJsonValue &value :
            QJsonDocument::fromJson(readFile(cachePath("events.json")))["events"].toArray())
            events << value.toObject();
        return events;
    }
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
        std::optional<QStringList> events;
    };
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
        ASSERT_EQ(spans.has_value(), c.events.has_value()) << c.name;
        if (spans)
            EXPECT_EQ(cut(c.text, *spans), *c.events) << c.name;
    }
}

// The cached events' texts stay in the file and are read from it again when
// it is written: what was cached comes back byte for byte, through two saves
// (the second reads the file the first wrote).
TEST_F(EventTextTest, CachedEventsAreWrittenBackAsTheyWereRead)
{
    const QByteArray first = FakeStripeServer::json(subscriptionCreated("evt_1", kNow - 900));
    const QByteArray second = FakeStripeServer::json(chargeSucceeded("evt_2", kNow - 800, "cus_2"));
    writeEvents("{\"from\":" + QByteArray::number(kWindowStart) + ",\"watermark\":"
        + QByteArray::number(kNow - 700) + ",\"events\":[" + first + ",\n  " + second + "]}");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    ASSERT_EQ(engine->rawEvents().size(), 2);
    EXPECT_TRUE(engine->rawEvents()[0].text.inFile());
    const qsizetype facts = engine->facts().size();

    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_3", kNow - 60) });
    syncAndSettle(*engine, true);
    EXPECT_EQ(savedIds(), (QStringList { "evt_1", "evt_2", "evt_3" }));
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("[" + first + "," + second + ","));
    EXPECT_EQ(engine->facts().size(), facts + 1) << "the facts were rebuilt from the texts in the file";

    advance(600);
    server.setRows("events", QList<QJsonObject> { chargeSucceeded("evt_4", kNow + 500, "cus_3") });
    syncAndSettle(*engine, true);
    EXPECT_EQ(savedIds(), (QStringList { "evt_1", "evt_2", "evt_3", "evt_4" }));
    EXPECT_TRUE(readFile(cachePath("events.json")).contains("[" + first + "," + second + ","));
    for (const RawEvent &raw : engine->rawEvents())
        EXPECT_TRUE(raw.text.inFile()) << "saved, every text is read from the new file";
    EXPECT_EQ((*engine->rawEvents()[1].event).id, "evt_2");

    // A fresh engine reads what was saved as the first one had it.
    const QList<Fact> had = engine->facts();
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
    other.replace("evt_1", "evt_X");
    {
        QFile file(cachePath("events.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(other);
        // The same size, so only its time of last write tells.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(engine->rawEvents()[0].text.bytes(), std::nullopt);

    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_2", kNow - 60) });
    syncAndSettle(*engine, true);
    EXPECT_EQ(readFile(cachePath("events.json")), other) << "not rewritten from a file that changed";
}
