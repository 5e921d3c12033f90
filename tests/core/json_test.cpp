/*
 * Checks how JSON is parsed, read by type, layered and written back. Text or a file is parsed into
 * values and objects that keep their document alive, so what is read from them stays valid after
 * the parse result and the outer objects are gone. A typed read gives nothing for a missing key
 * and nothing for a value of another type. An overlay puts one object over another and must read,
 * count and write as if the two were merged. The last tests cover escaping on write and
 * Str::nonEmpty.
 */
#include "core/json.h"
#include "core/str.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zephlow;

namespace {

// A failed parse is recorded against the running test and an empty object returned, so the caller
// goes on. ASSERT_TRUE cannot be used in a function that returns a value.
JsonObject object(const char *text)
{
    auto parsed = Json::parseObject(std::string_view(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(JsonObject());
}

// A compact array of count objects, each with its index, a text that needs
// escaping and a nested object: a few MiB for tens of thousands.
QByteArray bigArray(int count, const char *tag)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        // In the raw strings \n and \" are JSON escapes, not C++ ones. For i = 3 and the tag first
        // the object is {"i":3,"tag":"first","text":"line\n\"é\" 3","nested":{"n":-3}}. There are
        // no spaces between tokens, because tests compare the array byte for byte with what toJson
        // writes.
        out += R"({"i":)" + QByteArray::number(i) + R"(,"tag":")" + tag + R"(","text":"line\n\"é\" )"
            + QByteArray::number(i) + R"(","nested":{"n":)" + QByteArray::number(-i) + "}}";
    }
    return out + ']';
}

// Returns void because the ASSERT macros need it. The file is closed, and its buffer written out,
// when file goes out of scope, so it can be read back once this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(Json, NotJsonOrNotAnObject)
{
    EXPECT_FALSE(Json::parse(std::string_view("{")).has_value());
    EXPECT_FALSE(Json::parse(std::string_view("<html>")).has_value());
    EXPECT_FALSE(Json::parseObject(std::string_view("[1,2]")).has_value());
    EXPECT_TRUE(Json::parseObject(std::string_view("{}"))->isEmpty());
}

TEST(Json, WholeNumbers)
{
    struct Case {
        const char *json;
        std::optional<qint64> integer;
        std::optional<double> number;
    };
    // As doubles 9223372036854775807 and 9223372036854775808 are the same value, 2^63, so number
    // cannot tell those rows apart. integer can: it gives INT64_MAX for the first and nothing for
    // the second.
    const Case cases[] = {
        {R"({"v": 42})", 42, 42.0},
        {R"({"v": -7})", -7, -7.0},
        {R"({"v": 9223372036854775807})", INT64_MAX, 9223372036854775807.0},
        {R"({"v": -9223372036854775808})", INT64_MIN, -9223372036854775808.0},
        // Above the signed range: a number, not a whole number.
        {R"({"v": 9223372036854775808})", std::nullopt, 9223372036854775808.0},
        // A fraction or an exponent makes a number that is not whole, whatever its value.
        {R"({"v": 1.0})", std::nullopt, 1.0},
        {R"({"v": 1e2})", std::nullopt, 100.0},
        {R"({"v": 2.5})", std::nullopt, 2.5},
        // Other types are not numbers at all.
        {R"({"v": true})", std::nullopt, std::nullopt},
        {R"({"v": "12"})", std::nullopt, std::nullopt},
        {R"({"v": null})", std::nullopt, std::nullopt},
        {R"({"v": [1]})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const JsonObject o = object(c.json);
        EXPECT_EQ(o.integer("v"), c.integer) << c.json;
        EXPECT_EQ(o.number("v"), c.number) << c.json;
    }
}

TEST(Json, TypedReadsYieldAbsentForOtherTypes)
{
    const JsonObject o = object(R"({"s": "héllo", "e": "", "b": false, "n": null, "o": {"k": 1},
                                    "objs": [{"a": 1}, {"a": 2}], "mixed": [{"a": 1}, "x"], "nums": [1, 2]})");
    EXPECT_EQ(o.text("s"), QStringLiteral("héllo"));
    // An empty text is present: the read equals QString(), which an absent value would not.
    EXPECT_EQ(o.text("e"), QString());
    EXPECT_EQ(o.text("b"), std::nullopt);
    EXPECT_EQ(o.text("n"), std::nullopt);
    EXPECT_EQ(o.boolean("b"), false);
    EXPECT_EQ(o.boolean("s"), std::nullopt);
    EXPECT_EQ(o.object("o")->integer("k"), 1);
    EXPECT_EQ(o.object("objs"), std::nullopt);
    ASSERT_TRUE(o.objects("objs").has_value());
    EXPECT_EQ(o.objects("objs")->size(), 2);
    EXPECT_EQ(o.objects("objs")->at(1).integer("a"), 2);
    // One element that is not an object makes the whole read absent, rather than giving a shorter
    // list.
    EXPECT_EQ(o.objects("mixed"), std::nullopt);
    EXPECT_EQ(o.objects("nums"), std::nullopt);
    EXPECT_EQ(o.objects("missing"), std::nullopt);
    // A null is a member with a value, though text gives nothing for it, so value is the read that
    // tells null from missing.
    EXPECT_TRUE(o.value("n")->isNull());
    EXPECT_FALSE(o.contains("missing"));
}

TEST(Json, ObjectsOutliveTheirParse)
{
    JsonObject inner;
    {
        const JsonObject outer = object(R"({"data": {"object": {"id": "sub_1", "items": [1, 2, 3]}}})");
        inner = *outer.object("data")->object("object");
    }
    EXPECT_EQ(inner.text("id"), QStringLiteral("sub_1"));
    EXPECT_EQ(inner.toJson(), QByteArray(R"({"id":"sub_1","items":[1,2,3]})"));
}

// An object with its own count reads as before and keeps its document for
// what is read from it, after every other handle is gone.
TEST(Json, AnObjectWithItsOwnCountKeepsItsDocument)
{
    EXPECT_TRUE(JsonObject().withOwnCount().isEmpty());
    // items is read through own and outlives it, so at the end this one value is what keeps the
    // document.
    std::optional<JsonValue> items;
    {
        JsonObject own;
        {
            const JsonObject outer = object(R"({"data": {"id": "sub_1", "items": [1, 2]}})");
            own = outer.object("data")->withOwnCount();
            EXPECT_EQ(own, *outer.object("data"));
        }
        EXPECT_EQ(own.text("id"), QStringLiteral("sub_1"));
        items = own.value("items");
    }
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->toJson(), QByteArray("[1,2]"));
}

TEST(Json, LargeDocumentsReadLikeSmallOnes)
{
    constexpr int kCount = 40'000;
    const QByteArray first = bigArray(kCount, "first");
    ASSERT_GT(first.size(), 2 << 20);
    // Just the list is kept; the parsed value it came from is a temporary, gone at the end of this
    // statement.
    const std::optional<QList<JsonObject>> kept = Json::parse(first)->objects();
    ASSERT_TRUE(kept.has_value());
    // A second large parse must leave the values of the first as they were.
    const std::optional<JsonValue> second = Json::parse(bigArray(kCount, "second"));
    ASSERT_TRUE(second.has_value());

    ASSERT_EQ(kept->size(), kCount);
    // Start, middle and end, so that a value read from the wrong place in a long document shows
    // up.
    for (const int i : { 0, kCount / 2, kCount - 1 }) {
        const JsonObject &o = kept->at(i);
        EXPECT_EQ(o.integer("i"), i);
        EXPECT_EQ(o.text("tag"), QStringLiteral("first"));
        EXPECT_EQ(o.text("text"), QStringLiteral("line\n\"é\" ") + QString::number(i));
        EXPECT_EQ(o.object("nested")->integer("n"), -i);
    }
    EXPECT_EQ(second->objects()->last().text("tag"), QStringLiteral("second"));
    EXPECT_EQ(second->toJson(), bigArray(kCount, "second"));
}

TEST(Json, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray big = bigArray(30'000, "file");
    writeFile(dir.filePath("object.json"), R"({"id": "acct_1", "n": 2})");
    writeFile(dir.filePath("big.json"), big);
    writeFile(dir.filePath("broken.json"), R"({"id": "acct_1")");
    writeFile(dir.filePath("empty.json"), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));

    struct Case {
        const char *name;
        std::optional<QByteArray> json;
    };
    // toJson writes no spaces between tokens, so object.json, which has them, comes back compact.
    // The last four rows are a document without its closing brace, a file with no bytes, a name
    // that does not exist and a folder: each gives no value.
    const Case cases[] = {
        { "object.json", QByteArray(R"({"id":"acct_1","n":2})") },
        { "big.json", big },
        { "broken.json", std::nullopt },
        { "empty.json", std::nullopt },
        { "missing.json", std::nullopt },
        { "folder.json", std::nullopt },
    };
    for (const auto &c : cases) {
        const std::optional<JsonValue> value = Json::parseFile(dir.filePath(c.name));
        EXPECT_EQ(value.has_value(), c.json.has_value()) << c.name;
        if (value && c.json) {
            EXPECT_EQ(value->toJson(), *c.json) << c.name;
        }
    }
    // Read after a larger file, a small one is read whole and alone.
    EXPECT_EQ(Json::parseFile(dir.filePath("object.json"))->toJson(), QByteArray(R"({"id":"acct_1","n":2})"));
}

TEST(Json, DefaultObjectIsEmpty)
{
    const JsonObject empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.text("id"), std::nullopt);
    EXPECT_EQ(empty.toJson(), QByteArray("{}"));
    EXPECT_EQ(empty, object("{}"));
}

TEST(Json, ForEachVisitsMembersInOrder)
{
    QStringList keys;
    // The order is that of the text, b, a, c, not a sorted one. The key is a view, so its length
    // is passed on and its characters are copied for use after the call.
    object(R"({"b": 1, "a": 2, "c": 3})").forEach([&](std::string_view key, const JsonValue &) {
        keys << QString::fromUtf8(key.data(), qsizetype(key.size()));
    });
    EXPECT_EQ(keys, QStringList({"b", "a", "c"}));
}

// An overlay reads as the text of both objects merged, the upper one's
// members first, with any key read from the first member that has it.
TEST(Json, OverlayReadsAsTheMergedObject)
{
    const JsonObject lower = object(R"({"id":"sub_1","status":"active","quantity":2,"items":{"data":[{"id":"si_1"}]},"cancel_at":1700000000})");
    // Members are replaced whole, not merged inside: the empty data list here hides the lower one
    // that holds si_1. The result has the 4 members of this object and the 2 lower ones it does
    // not name, id and cancel_at, 6 in all.
    const JsonObject upper = object(R"({"status":"trialing","quantity":null,"items":{"data":[]},"plan":{"id":"p_old"}})");
    const JsonObject merged = JsonObject::overlay(upper, lower);
    const JsonObject expected = object(R"({"status":"trialing","quantity":null,"items":{"data":[]},"plan":{"id":"p_old"},"id":"sub_1","cancel_at":1700000000})");

    for (const char *key : {"id", "status", "quantity", "items", "plan", "cancel_at", "missing"}) {
        const std::optional<JsonValue> read = merged.value(key);
        const std::optional<JsonValue> wanted = expected.value(key);
        // Stops the test when just one side has the key, since wanted is dereferenced below
        // whenever read is present.
        ASSERT_EQ(read.has_value(), wanted.has_value()) << key;
        if (read) {
            EXPECT_EQ(read->toJson(), wanted->toJson()) << key;
        }
        EXPECT_EQ(merged.contains(key), expected.contains(key)) << key;
    }
    EXPECT_EQ(merged.text("status"), QStringLiteral("trialing"));
    EXPECT_EQ(merged.integer("quantity"), std::nullopt) << "a null in the upper object hides the lower value";
    EXPECT_EQ(merged.integer("cancel_at"), 1700000000);
    EXPECT_EQ(merged.object("items").value_or(JsonObject()).objects("data"), QList<JsonObject>());
    EXPECT_EQ(merged.size(), expected.size());
    EXPECT_EQ(merged.toJson(), expected.toJson());
    EXPECT_EQ(merged, expected);

    QStringList keys;
    merged.forEach([&](std::string_view key, const JsonValue &) {
        keys << QString::fromUtf8(key.data(), qsizetype(key.size()));
    });
    EXPECT_EQ(keys, QStringList({"status", "quantity", "items", "plan", "id", "cancel_at"}));

    // Layers stack, and an empty one changes nothing.
    const JsonObject top = JsonObject::overlay(object(R"({"id":"sub_2"})"), merged);
    EXPECT_EQ(top.text("id"), QStringLiteral("sub_2"));
    EXPECT_EQ(top.text("status"), QStringLiteral("trialing"));
    EXPECT_EQ(top.integer("cancel_at"), 1700000000);
    // id is in both layers, so 1 + 6 members count as 6, not 7.
    EXPECT_EQ(top.size(), 6);
    EXPECT_EQ(JsonObject::overlay(JsonObject(), lower), lower);
    EXPECT_EQ(JsonObject::overlay(upper, object("{}")), upper);
    EXPECT_TRUE(JsonObject::overlay(JsonObject(), JsonObject()).isEmpty());
}

// Reading several keys in one pass gives what a look-up per key gives,
// whatever the object holds.
TEST(Json, ValuesReadAsValueDoes)
{
    // The longer key starts with the whole of the long one, 71 characters against 70, so a match
    // on the prefix alone would give the wrong member.
    const QByteArray longKey(70, 'k');
    const QByteArray longerKey = longKey + 'x';
    const QByteArray manyMembers = [] {
        QByteArray out = "{";
        for (int i = 0; i < 40; ++i)
            out += (i > 0 ? "," : "") + QByteArray(R"("k)") + QByteArray::number(i) + R"(":)" + QByteArray::number(i);
        return out + '}';
    }();
    const JsonObject lower = object(R"({"id":"sub_1","status":"active","quantity":2,"cancel_at":5})");
    // id occurs twice here and once in lower; the first occurrence in the upper object, sub_0, is
    // the one read.
    const JsonObject overlay = JsonObject::overlay(object(R"({"status":"trialing","quantity":null,"id":"sub_0","id":7})"), lower);
    const JsonObject stacked = JsonObject::overlay(object(R"({"plan":{"id":"p"}})"), overlay);
    struct Case {
        const char *name;
        JsonObject object;
    };
    // Rows 0, 5 and 6 are picked out by number after the loop, so moving rows means changing those
    // checks too.
    const Case cases[] = {
        { "repeated keys", object(R"({"id":"first","id":"second","status":1,"status":"late"})") },
        { "wrong kinds and nulls", object(R"({"id":7,"status":null,"quantity":"2","cancel_at":true,"plan":[]})") },
        { "no members", object("{}") },
        { "the default object", JsonObject() },
        { "keys of the same length", object(R"({"ab":1,"ba":2,"id":"x","di":"y","":0})") },
        { "long keys", object("{\"" + longerKey + "\":1,\"" + longKey + "\":2,\"" + longKey + "\":3}") },
        { "escaped keys", object(R"({"i\u0064":"escaped","st\"atus":1})") },
        { "many members", object(manyMembers.constData()) },
        { "an overlay", overlay },
        { "stacked overlays", stacked },
    };
    // The view points into longKey, which must stay alive and unchanged while the view is used.
    const std::string_view longView(longKey.constData(), size_t(longKey.size()));
    for (const Case &c : cases) {
        // Results come back by position, so this list and keys below must hold the same names in
        // the same order. id is asked for twice, and both places must be answered. k0 and k39 are
        // the first and last of the many members.
        const auto read = c.object.values(
            { "id", "status", "quantity", "cancel_at", "plan", "", "ab", "ba", "di", "k39", "k0", "st\"atus", longView,
                "id", "missing" });
        const std::string_view keys[] = { "id", "status", "quantity", "cancel_at", "plan", "", "ab", "ba", "di", "k39",
            "k0", "st\"atus", longView, "id", "missing" };
        for (size_t i = 0; i < read.size(); ++i) {
            const std::optional<JsonValue> wanted = c.object.value(keys[i]);
            ASSERT_EQ(read[i].has_value(), wanted.has_value()) << c.name << ": " << keys[i];
            if (wanted) {
                EXPECT_EQ(read[i]->toJson(), wanted->toJson()) << c.name << ": " << keys[i];
            }
        }
    }
    // The table above holds what it should.
    EXPECT_EQ(cases[0].object.values({ "id" })[0]->text(), QStringLiteral("first"));
    EXPECT_EQ(overlay.values({ "id", "quantity", "cancel_at" })[0]->text(), QStringLiteral("sub_0"));
    EXPECT_TRUE(overlay.values({ "quantity" })[0]->isNull());
    EXPECT_EQ(stacked.values({ "cancel_at" })[0]->integer(), 5);
    // The value 1 belongs to the longer key and 3 to a later repeat, so 2, the first exact match,
    // is read.
    EXPECT_EQ(cases[5].object.values({ longView })[0]->integer(), 2);
    EXPECT_EQ(cases[6].object.values({ "id" })[0]->text(), QStringLiteral("escaped"));
}

TEST(Json, StringsAreEscapedOnWrite)
{
    QByteArray out;
    appendJsonString(out, QStringLiteral("a\"b\\c\nd\x01é"));
    EXPECT_EQ(out, QByteArray("\"a\\\"b\\\\c\\nd\\u0001\xc3\xa9\""));
    EXPECT_EQ(Json::parse(out)->text(), QStringLiteral("a\"b\\c\nd\x01é"));
}

TEST(Str, NonEmpty)
{
    const JsonObject o = object(R"({"t": "cus_1", "e": "", "n": 5, "obj": {"id": "cus_2"},
                                    "emptyId": {"id": ""}, "noId": {"name": "x"}, "numId": {"id": 3}})");
    EXPECT_EQ(Str::nonEmpty(o, "t"), QStringLiteral("cus_1"));
    EXPECT_EQ(Str::nonEmpty(o, "e"), std::nullopt);
    EXPECT_EQ(Str::nonEmpty(o, "n"), std::nullopt);
    // A field may hold an id as text or an object with that id, and both read as the id's text.
    EXPECT_EQ(Str::nonEmpty(o, "obj"), QStringLiteral("cus_2"));
    // An expanded object's id counts even when it is empty text.
    EXPECT_EQ(Str::nonEmpty(o, "emptyId"), QString());
    EXPECT_EQ(Str::nonEmpty(o, "noId"), std::nullopt);
    // The id inside an object has to be text: the number 3 is not turned into one.
    EXPECT_EQ(Str::nonEmpty(o, "numId"), std::nullopt);
    EXPECT_EQ(Str::nonEmpty(o, "missing"), std::nullopt);
    EXPECT_EQ(Str::nonEmpty(std::nullopt), std::nullopt);
}
