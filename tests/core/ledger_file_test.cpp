/*
 * Checks LedgerFile::read on texts held in memory against a plain second reader,
 * readThroughDocument, which goes through the parsed JSON document. A text is built from stored
 * sample entries, often with one spot edited or damaged, and given to both readers, which must
 * return equal files or both refuse. The short texts try the rules for members and entries, while
 * generated lists of thousands of entries try the reading in parts. Other tests look at what the
 * entries share after a read: that changing or dropping one leaves the rest alone, and that the
 * blocks of text count their holders. The generators number entries by index, so a test can say
 * beforehand which id, customer or description belongs at a place.
 */
#include "core/ledger_file.h"

#include "ledger_samples.h"
#include "support/ledger_printers.h"

#include <QThread>
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>

using namespace zephlow;

namespace {

using test::damagedAmount;
using test::kBare;
using test::kFull;
using test::laidOut;
using test::replaced;
using test::spaced;

// A file's text, and whether it reads.
struct Case {
    const char *name;
    std::string text;
    // Stated by hand for each text and checked against the document reader too, so a mistake that
    // both readers made alike would still show.
    bool readable;
};

std::string stored(const LedgerEntry &entry)
{
    return test::storedText(entry).toStdString();
}

// The reading of a ledger file through the parsed document, one object at a
// time, with JsonObject's rules: what LedgerFile::read must agree with.
std::optional<LedgerFile> readThroughDocument(const std::string &text)
{
    // Nothing below looks at a key it does not know, so a fault under such a key, as in "x":tru,
    // can be refused only by this parse of the text as a whole.
    const std::optional<JsonObject> root = Json::parseObject(std::string_view(text));
    if (!root)
        return std::nullopt;
    const std::optional<qint64> from = root->integer("from");
    const std::optional<qint64> to = root->integer("to");
    const std::optional<JsonValue> complete = root->value("complete");
    // from and to must be there and be integers, while complete may be absent, null or a boolean.
    // Any other kind, such as 1, refuses the file rather than counting as true or false.
    if (!from || !to || (complete && !complete->isNull() && !complete->isBoolean()))
        return std::nullopt;
    const std::optional<JsonValue> entries = root->value("entries");
    // An absent member and one that is not a list both end as no elements, and so as no file; an
    // empty list is a value and reads as a file without entries.
    const std::optional<QList<JsonValue>> elements = entries ? entries->array() : std::nullopt;
    if (!elements)
        return std::nullopt;
    // An absent complete stops at the first operand, and a null one has no boolean and falls back
    // to false, so both read the same as "complete":false.
    LedgerFile file{{}, *from, *to, complete && complete->boolean().value_or(false)};
    // Entries keep the order of the list. The first element that is not an object, or that
    // fromStored refuses, drops the whole file, so no partly filled list is ever returned.
    for (const JsonValue &element : *elements) {
        const std::optional<JsonObject> object = element.object();
        const std::optional<LedgerEntry> entry = object ? LedgerEntry::fromStored(*object) : std::nullopt;
        if (!entry)
            return std::nullopt;
        file.entries.append(*entry);
    }
    return file;
}

// The text in a buffer with the parser's room after it, as the cache reads a
// file, and in one without.
QByteArray padded(const std::string &text)
{
    // The room has to be allocated along with the text: shrinking the size afterwards leaves the
    // allocation as it is, so kReadPadding zero bytes still stand behind the last character though
    // size() no longer counts them.
    QByteArray bytes(qsizetype(text.size()) + LedgerFile::kReadPadding, '\0');
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes.resize(qsizetype(text.size()));
    return bytes;
}

// Squeezing gives back spare capacity, so the reader finds no padding to rely on and has to give
// the same result without it.
QByteArray tight(const std::string &text)
{
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes.squeeze();
    return bytes;
}

TEST(LedgerFileTest, ReadsAsTheDocumentReaderDoes)
{
    const std::string full = stored(kFull);
    const std::string bare = stored(kBare);
    const std::string entries = "[" + full + "," + bare + "]";
    // Begins with a comma and ends with the brace that closes the file, so it fits only behind a
    // list that is already in place.
    const std::string tail = R"(,"from":1600000000,"to":1700000000,"complete":true})";
    const auto file = [&](const std::string &members) { return "{" + members + "}"; };
    const auto withEntries = [&](const std::string &list) { return "{\"entries\":" + list + tail; };
    // The entry under test comes second, after a good one. A refusal therefore also shows that an
    // entry already read is not handed out when a later one fails.
    const auto withEntry = [&](const std::string &entry) { return withEntries("[" + full + "," + entry + "]"); };
    // These texts mix characters of one to four UTF-8 bytes, and the emoji takes two UTF-16 units,
    // so neither the byte count nor the number of characters gives the length of the QString.
    LedgerEntry foreign = kFull;
    foreign.description = QStringLiteral("Abo für Zoë – 3 Monate ☕ 😀");
    foreign.customer = QStringLiteral("cus_Ærø");
    LedgerEntry marked = kBare;
    // A decoder may take a leading U+FEFF for a byte order mark and drop it. Here it belongs to
    // the text, and both readers must treat it alike.
    marked.description = QStringLiteral("\uFEFFmarked");
    LedgerEntry longOne = kFull;
    longOne.description = QString(3000, u'd');
    // With its prefix this id has 3004 characters, far more than the other samples, so a text this
    // long needs a place of its own size among the short ones.
    longOne.id = QStringLiteral("txn_") + QString(3000, u'9');

    const Case cases[] = {
        {"as the cache writes it", R"({"from":1600000000,"to":1700000000,"complete":true,"entries":)" + entries + "}", true},
        {"entries first", withEntries(entries), true},
        {"no entries", withEntries("[]"), true},
        {"complete missing", file(R"("entries":[],"from":1,"to":2)"), true},
        {"complete null", file(R"("entries":[],"from":1,"to":2,"complete":null)"), true},
        {"complete false", file(R"("entries":[],"from":1,"to":2,"complete":false)"), true},
        {"other keys", file(R"("v":2,"entries":[],"x":{"y":[1,"2",null]},"from":1,"to":2)"), true},
        {"texts beyond ASCII", withEntries("[" + stored(foreign) + "," + stored(marked) + "]"), true},
        {"long texts", withEntries("[" + stored(longOne) + "," + bare + "]"), true},
        {"an escaped text", withEntry(R"({"id":"txn_\"3\"\n\u00e9","created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1})"), true},
        {"an escaped key in an entry", withEntry(R"({"\u0069d":"txn_3","created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1})"), true},
        {"an escaped key in the file", R"({"entr\u0069es":[],"from":1,"to":2})", true},
        {"optional fields null", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1,"exchangeRate":null,"sourceCurrency":null,"sourceAmount":null,"customer":null,"chargeId":null,"description":null})"), true},
        {"unknown keys in an entry", withEntry(R"({"id":"txn_3","later":[{"a":1}],"created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1})"), true},
        {"a repeated key in an entry, first good", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":1,"amount":"x","fee":0,"net":1})"), true},
        {"a repeated key in an entry, first bad", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":"x","amount":1,"fee":0,"net":1})"), false},
        {"a repeated key in the file, first good", file(R"("entries":[],"from":1,"from":"x","to":2)"), true},
        {"a repeated key in the file, first bad", file(R"("entries":[],"from":"x","from":1,"to":2)"), false},
        {"a repeated list, second bad", file(R"("entries":[],"entries":[1],"from":1,"to":2)"), true},
        {"to missing", file(R"("entries":[],"from":1)"), false},
        {"entries missing", file(R"("from":1,"to":2)"), false},
        {"from a text", file(R"("entries":[],"from":"1","to":2)"), false},
        {"from not whole", file(R"("entries":[],"from":1.0,"to":2)"), false},
        {"from null", file(R"("entries":[],"from":null,"to":2)"), false},
        {"from past 64 bits", file(R"("entries":[],"from":18446744073709551616,"to":2)"), false},
        {"complete a number", file(R"("entries":[],"from":1,"to":2,"complete":1)"), false},
        {"entries an object", file(R"("entries":{},"from":1,"to":2)"), false},
        {"entries null", file(R"("entries":null,"from":1,"to":2)"), false},
        {"an entry not an object", withEntries("[" + full + ",[]]"), false},
        {"an entry null", withEntries("[" + full + ",null]"), false},
        {"an entry missing net", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":1,"fee":0})"), false},
        {"an entry with id null", withEntry(R"({"id":null,"created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1})"), false},
        {"an entry with amount a text", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":"1","fee":0,"net":1})"), false},
        {"an entry with a rate a text", withEntry(R"({"id":"txn_3","created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1,"exchangeRate":"1.1"})"), false},
        {"a malformed value under an ignored key", file(R"("entries":[],"x":[1,2,],"from":1,"to":2)"), false},
        {"a bad literal under an ignored key", file(R"("entries":[],"x":tru,"from":1,"to":2)"), false},
        {"a bad number in an ignored entry key", withEntry(R"({"id":"txn_3","x":01,"created":1,"category":"fee","currency":"usd","amount":1,"fee":0,"net":1})"), false},
        {"a bad escape in an ignored key", file(R"("entries":[],"x":"\q","from":1,"to":2)"), false},
        {"invalid UTF-8 in a text", withEntry("{\"id\":\"txn_\xC3\x28\",\"created\":1,\"category\":\"fee\",\"currency\":\"usd\",\"amount\":1,\"fee\":0,\"net\":1}"), false},
        {"trailing garbage", withEntries("[]") + " x", false},
        {"a second document", withEntries("[]") + "{}", false},
        {"cut short", withEntries(entries).substr(0, 60), false},
        {"a list at the top", "[" + full + "]", false},
        {"empty", "", false},
        {"not JSON", "ledger", false},
    };
    for (const Case &c : cases) {
        const std::optional<LedgerFile> expected = readThroughDocument(c.text);
        // Checks the reference reader itself before it is used as the measure for the other one.
        EXPECT_EQ(expected.has_value(), c.readable) << c.name;
        // The same text is read with and without room behind it, so a result that hangs on the
        // bytes after the text shows up as a difference between this line and the next.
        EXPECT_EQ(LedgerFile::read(padded(c.text)), expected) << c.name;
        EXPECT_EQ(LedgerFile::read(tight(c.text)), expected) << c.name;
    }
}

// Many entries: texts spread over many shared blocks and thousands of
// distinct customers, none of which may be mixed up with another.
TEST(LedgerFileTest, ReadsABigFileAsTheDocumentReaderDoes)
{
    std::string text = R"({"from":1,"to":2,"complete":false,"entries":[)";
    for (int i = 0; i < 20000; ++i) {
        // The moduli differ so that the repeats of one field do not line up with those of another.
        // An entry with a customer at i = 1 has cus_1, and so has one at 7001, while their ids,
        // charge ids and categories differ. A text taken from the wrong entry would then show in
        // the comparison.
        LedgerEntry entry = i % 3 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        entry.category = QStringLiteral("k%1").arg(i % 89);
        if (entry.customer) {
            entry.customer = QStringLiteral("cus_%1").arg(i % 7000);
            entry.chargeId = QStringLiteral("ch_%1").arg(i);
            // Most descriptions are one repeated ASCII text. Every fifth index gets one of up to
            // 300 numbered texts with an ë, so shared and separate, ASCII and other texts
            // alternate within the same stretch of the list.
            entry.description = i % 5 ? QStringLiteral("Subscription update") : QStringLiteral("Rechnung %1 für Zoë").arg(i % 300);
        }
        if (i > 0)
            text += ',';
        text += stored(entry);
    }
    text += "]}";
    const std::optional<LedgerFile> expected = readThroughDocument(text);
    // Without this, a slip in building the text would make both readers refuse it, and two empty
    // results would compare equal.
    ASSERT_TRUE(expected.has_value());
    const std::optional<LedgerFile> file = LedgerFile::read(padded(text));
    ASSERT_TRUE(file.has_value());
    // The sizes must agree before the loop indexes both lists. Comparing entry by entry then names
    // the first index that differs instead of printing two lists of 20000.
    ASSERT_EQ(file->entries.size(), expected->entries.size());
    for (qsizetype i = 0; i < file->entries.size(); ++i)
        ASSERT_EQ(file->entries[i], expected->entries[i]) << i;
    EXPECT_EQ(file->from, 1);
    EXPECT_EQ(file->to, 2);
    EXPECT_FALSE(file->complete);
}

// The entries of one read share blocks of text; changing one, or dropping all
// the others, leaves every other value as it was. Big enough to be read in
// two parts side by side, so entries of both parts are tried.
TEST(LedgerFileTest, EntriesStayApartAfterTheRead)
{
    constexpr int kCount = 40000;
    std::string text = R"({"from":1,"to":2,"entries":[)";
    for (int i = 0; i < kCount; ++i) {
        LedgerEntry entry = kFull;
        entry.id = QStringLiteral("txn_%1").arg(i);
        // Only ten customers for 40000 entries, so each id stands in 4000 of them and the same
        // text has many holders.
        entry.customer = QStringLiteral("cus_%1").arg(i % 10);
        if (i > 0)
            text += ',';
        text += stored(entry);
    }
    text += "]}";
    std::optional<LedgerFile> file = LedgerFile::read(padded(text));
    ASSERT_TRUE(file.has_value());
    QList<LedgerEntry> &entries = file->entries;
    // Indexes 3 and 39983, one near each end, so that both parts of the list are tried. Stopping
    // 17 short of the end keeps i + 10 below inside the list.
    for (const int i : {3, kCount - 17}) {
        // Appending makes the id longer than it was read. If it grew where it stands, it could run
        // over the text next to it, which the check of the following entry's id would show.
        entries[i].id.append(QStringLiteral("-changed"));
        // Three characters replaced by three others need no more room, so this is the change that
        // could be written straight into a text that other entries hold as well.
        entries[i].customer->replace(0, 3, QStringLiteral("CUS"));
        EXPECT_EQ(entries[i].id, QStringLiteral("txn_%1-changed").arg(i));
        EXPECT_EQ(entries[i].customer, QStringLiteral("CUS_%1").arg(i % 10));
        EXPECT_EQ(entries[i + 1].id, QStringLiteral("txn_%1").arg(i + 1));
        // Ten places on, the customer number is the same: entries 3 and 13 both have cus_3. That
        // entry must still read in small letters after its twin was changed.
        EXPECT_EQ(entries[i + 10].customer, QStringLiteral("cus_%1").arg(i % 10));
    }

    // Both 1500 and 38500 are multiples of ten, which is why the customer expected below is cus_0
    // each time.
    for (const int i : {1500, kCount - 1500}) {
        LedgerEntry kept = entries[i];
        // A copied QList shares its storage with the first one, so dropping the copy must take
        // nothing away from the file or from the entry copied out just before.
        std::optional<LedgerFile> other = file;
        other.reset();
        EXPECT_EQ(kept.id, QStringLiteral("txn_%1").arg(i));
        EXPECT_EQ(kept.customer, QStringLiteral("cus_0"));
        EXPECT_EQ(kept.description, kFull.description);
        // Adds 500 characters, many times the length of the id, so the text has to move to a
        // bigger place; the description then grows at its front. The category, left alone, must
        // come through both changes.
        kept.id.append(QStringLiteral("0123456789").repeated(50));
        kept.description->prepend(QStringLiteral("New "));
        EXPECT_EQ(kept.id, QStringLiteral("txn_%1").arg(i) + QStringLiteral("0123456789").repeated(50));
        EXPECT_EQ(kept.description, QStringLiteral("New Subscription creation"));
        EXPECT_EQ(kept.category, QStringLiteral("charge"));
    }
    // Copied out before the file goes. After the reset the reference entries refers to nothing, so
    // only this copy may be used, and it has to keep its own texts alive. Its index is 39999,
    // hence cus_9.
    LedgerEntry last = entries[kCount - 1];
    file.reset();
    EXPECT_EQ(last.id, QStringLiteral("txn_%1").arg(kCount - 1));
    EXPECT_EQ(last.customer, QStringLiteral("cus_%1").arg((kCount - 1) % 10));
}

namespace {

// Runs read with this thread, and the threads it starts, on one processor:
// the reader then reads with one worker.
std::optional<LedgerFile> readOnOneProcessor(const std::function<std::optional<LedgerFile>()> &read)
{
    // The mask is saved first because it has to be put back at the end. If it cannot be had,
    // nothing is read, and the caller's check for a value fails.
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return std::nullopt;
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor this thread may run on instead of number 0, which the process may
    // not be allowed to use.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        return std::nullopt;
    // Asked while the thread is still held to one processor, since the answer after the mask is
    // put back would say nothing about the read. It is checked only at the end, once the mask is
    // restored.
    const bool oneWorker = QThread::idealThreadCount() == 1;
    std::optional<LedgerFile> file = read();
    // Without this the thread would stay on one processor, and the tests that follow in this
    // process would no longer read with several workers.
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_TRUE(oneWorker);
    return file;
}

// For every block the entries' texts of many values stand in, whether its
// count of holders is the number of those texts in it: the count a block
// is freed by once they all go.
::testing::AssertionResult blocksCountTheirHolders(const QList<LedgerEntry> &entries)
{
    // Keyed by the address of the block, so texts that stand in the same block add up under one
    // entry, whether they are equal or not.
    std::map<const void *, int> holders;
    const auto count = [&holders](const OptionalText &text) {
        // An absent or empty text is not counted as a holder of any block.
        if (text && !text->isEmpty())
            ++holders[CompactText::blockOf(text->data())];
    };
    // Only customers and descriptions are counted. If an id or another field stood in one of these
    // blocks as well, the block would count more holders than are found here, and the check would
    // fail.
    for (const LedgerEntry &entry : entries) {
        count(entry.customer);
        count(entry.description);
    }
    for (const auto &[block, expected] : holders) {
        // A relaxed load is enough, as the read has returned and nothing changes the counts
        // meanwhile. A count too high would keep a block for good, and one too low would free it
        // while an entry still points into it.
        const int counted = static_cast<const QArrayData *>(block)->ref_.loadRelaxed();
        if (counted != expected)
            return ::testing::AssertionFailure()
                << "a block counts " << counted << " holders of " << expected;
    }
    return ::testing::AssertionSuccess() << holders.size() << " blocks";
}

// Every eleventh entry is the bare sample. The others take their customer number from the index
// modulo customers, so with 3000 customers and 60000 entries each number comes round twenty times,
// far apart in the list, where different workers may meet it.
std::string ledgerWithCustomers(int count, int customers)
{
    std::string text = R"({"from":1,"to":2,"entries":[)";
    for (int i = 0; i < count; ++i) {
        LedgerEntry entry = i % 11 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        if (entry.customer) {
            // Some ids not ASCII, made apart from the others.
            const QString id = i % 13 ? QStringLiteral("cus_Q%1hVn7Kzw") : QStringLiteral("cus_Zo\u00eb%1");
            // The number alone does not make the id, as the form depends on i modulo 13. With 3000
            // customers, entry 5 has cus_Q5hVn7Kzw and entry 18005 has cus_Zoë5, which must stay
            // two customers.
            entry.customer = id.arg(i % customers);
            entry.description
                = i % 7 ? QStringLiteral("Subscription update") : QStringLiteral("Invoice %1").arg(i % 500);
        }
        if (i > 0)
            text += ',';
        text += stored(entry);
    }
    return text + "]}";
}

} // namespace

// The workers that read a big file side by side make each customer id and
// description once for all of them; the entries read as one worker reads
// them, and each block of those texts counts exactly the entries holding
// it, so that it goes with the last of them. More distinct customers than
// the readers keep is tried too.
TEST(LedgerFileTest, WorkersShareOneTextOfEachCustomer)
{
    struct Shape {
        int entries;
        int customers;
        // Whether equal texts must also be one text in memory. That is asked only of the shape
        // with few customers; with 140000 of them the values and the counts must still be right,
        // but a text may be made more than once.
        bool allShared;
    };
    for (const Shape shape : { Shape { 60000, 3000, true }, Shape { 150000, 140000, false } }) {
        const std::string text = ledgerWithCustomers(shape.entries, shape.customers);
        const std::optional<LedgerFile> file = LedgerFile::read(padded(text));
        // The same text read by one worker serves as the measure here, so any difference comes
        // from how several workers divide and join their work.
        const std::optional<LedgerFile> alone
            = readOnOneProcessor([&] { return LedgerFile::read(padded(text)); });
        ASSERT_TRUE(file.has_value()) << shape.customers;
        ASSERT_TRUE(alone.has_value()) << shape.customers;
        EXPECT_EQ(file, alone) << shape.customers;
        // Compared entries can be equal while their blocks are miscounted, so the counts are
        // checked separately, for the shared read and for the lone one.
        EXPECT_TRUE(blocksCountTheirHolders(file->entries)) << shape.customers;
        EXPECT_TRUE(blocksCountTheirHolders(alone->entries)) << shape.customers;
        if (!shape.allShared)
            continue;
        std::map<QString, const char16_t *> customers;
        std::map<QString, const char16_t *> descriptions;
        // try_emplace keeps the address at which a text was first seen. A later equal text passes
        // only if its characters stand at that same address, so this compares places, not values.
        // Absent texts pass.
        const auto same = [](std::map<QString, const char16_t *> &seen, const OptionalText &text) {
            return !text || seen.try_emplace(text->toString(), text->data()).first->second == text->data();
        };
        for (qsizetype i = 0; i < file->entries.size(); ++i) {
            const LedgerEntry &entry = file->entries[i];
            ASSERT_TRUE(same(customers, entry.customer)) << i;
            ASSERT_TRUE(same(descriptions, entry.description)) << i;
        }
    }
}

// A big file is read in parts; one entry that cannot be read, in any part,
// still makes the whole file unreadable, and keys in another order read as
// they do in a small file.
TEST(LedgerFileTest, ABigFileIsAllOrNothingInEveryPart)
{
    constexpr int kCount = 40000;
    // The odd text takes the place of entry odd and does not add one, so the list keeps 40000
    // elements. The comma is written before the choice is made, which leaves the list well formed
    // around the odd entry too.
    const auto bigFile = [](int odd, const std::string &oddText) {
        std::string text = R"({"from":1,"to":2,"entries":[)";
        for (int i = 0; i < kCount; ++i) {
            if (i > 0)
                text += ',';
            if (i == odd) {
                text += oddText;
                continue;
            }
            LedgerEntry entry = i % 2 ? kFull : kBare;
            entry.id = QStringLiteral("txn_%1").arg(i);
            text += stored(entry);
        }
        return text + "]}";
    };
    // Valid JSON with every required key present; only created is of the wrong kind. The refusal
    // must therefore come from reading the entry and not from the parser.
    const std::string unreadable = R"({"id":"txn_x","created":"soon","category":"charge","currency":"usd",)"
                                   R"("amount":1,"fee":0,"net":1})";
    // The keys come in reverse, an unknown one holds an object that begins like an entry, and a
    // second id of the wrong kind follows the good one. As the first of a repeated key counts, the
    // entry still reads, with txn_x as its id.
    const std::string reordered = R"({"net":1,"fee":0,"amount":1,"currency":"usd","category":"charge",)"
                                  R"("extra":[1,{"id":2}],"customer":null,"created":5,"id":"txn_x","id":7})";
    // The first and last entries, the quarters, and 19999 to 20001 around the middle, where a list
    // read in two halves would be divided.
    for (const int at : {0, kCount / 4, kCount / 2 - 1, kCount / 2, kCount / 2 + 1, kCount / 4 * 3, kCount - 1}) {
        EXPECT_FALSE(LedgerFile::read(padded(bigFile(at, unreadable))).has_value()) << at;
        const std::string text = bigFile(at, reordered);
        const std::optional<LedgerFile> file = LedgerFile::read(padded(text));
        ASSERT_TRUE(file.has_value()) << at;
        EXPECT_EQ(file, readThroughDocument(text)) << at;
        // Stated outright besides the comparison, so that both readers taking the second id, or
        // losing created, could not pass as agreement.
        EXPECT_EQ(file->entries[at].id, QStringLiteral("txn_x")) << at;
        EXPECT_EQ(file->entries[at].created, 5) << at;
    }
}

} // namespace

namespace {

// A list of entries big enough to be read in parts, each entry's text passed
// through edit, oldest first as saved or newest first.
std::string bigList(const std::function<std::string(int, std::string)> &edit = {}, bool newestFirst = false)
{
    constexpr int kCount = 6000;
    std::string list = "[";
    for (int n = 0; n < kCount; ++n) {
        // Newest first runs from 5999 down to 0. The id, created and the number given to edit
        // follow i and not the place in the list, so an edit meant for entry 10 finds the same
        // entry in either order.
        const int i = newestFirst ? kCount - 1 - n : n;
        LedgerEntry entry = i % 3 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        if (n > 0)
            list += ',';
        list += edit ? edit(i, stored(entry)) : stored(entry);
    }
    return list + "]";
}

} // namespace

// A big file is read in parts when its list opens near its start and closes
// near its end, whatever its spaces and the order of its entries and their
// keys, and whole otherwise; either way as the document reader reads it, a
// damaged file (damaged in any of the ways the parts are cut) included.
TEST(LedgerFileTest, ABigFileReadsAsTheDocumentReaderDoesWhateverItsForm)
{
    const std::string list = bigList();
    // Puts the byte FF, which never occurs in UTF-8, over the third byte from the end of one
    // entry. The entry keeps its length, and all the others are untouched.
    const auto badByteAt = [](int at) {
        return bigList([at](int i, std::string text) {
            if (i == at)
                text[text.size() - 3] = '\xff';
            return text;
        });
    };
    // The list ends after entry 1000 and thousands of entries follow it. A part further on looks
    // sound by itself, so the fault shows only if the parts are held against the list as a whole.
    const std::string closedEarly = bigList([](int i, std::string text) { return i == 1000 ? text + "]" : text; });
    const auto damaged = [](int at, bool newestFirst = false) {
        return bigList([at](int i, std::string text) { return i == at ? damagedAmount(std::move(text)) : text; },
            newestFirst);
    };
    // Each entry holds the bytes },{"id": inside its own list, the very bytes that stand between
    // two saved entries. A cut made there would split an entry in the middle.
    const std::string nested = bigList([](int, std::string text) {
        return R"({"x":[{"a":1},{"id":2}],)" + text.substr(1);
    });
    // One entry with from in its text made to, a quote put in.
    const auto quoteAstray = [](const std::string &from, const std::string &to) {
        // One quote too many turns inside and outside round for the text after it. Entry 3001 is
        // about halfway, so there are whole parts on both sides of it.
        return bigList([&](int i, std::string text) { return i == 3001 ? replaced(text, from, to) : text; });
    };
    const std::string inAText = quoteAstray(R"("Subscription creation")", R"("Subscription" creation")");
    const std::string atAnEnd
        = bigList([](int i, std::string text) { return i == 3001 ? text.insert(text.size() - 1, "\"") : text; });
    const std::string betweenEntries = quoteAstray(R"({"id":"txn_3001")", R"("{"id":"txn_3001")");
    // Every kind of JSON value, in a key the entries do not know.
    const std::string everyValue = bigList([](int, const std::string &text) {
        return R"({"x":[true,false,null,-0,12,-1.5e+3,2E-2,0.5E7,"a\"b\\c\u00e9",{},[],{"y":[null]}],)"
            + text.substr(1);
    });
    // Put together as the cache writes it, with the list last; the cut files below are all taken
    // from this text.
    const std::string saved = R"({"from":1,"to":2,"complete":true,"entries":)" + list + "}";
    // The list with the comma before entry 3000 made another byte.
    const auto betweenTwo = [&list](std::string_view byte) {
        // The closing quote after 3000 is part of what is looked for, so exactly the comma before
        // that entry is changed and the entries around it stay as they were.
        return replaced(list, R"(,{"id":"txn_3000")", std::string(byte) + R"({"id":"txn_3000")");
    };
    // The saved file cut short just before or after the first marker past
    // its middle.
    const auto cutShort = [&saved](std::string_view marker, size_t keep) {
        // keep counts characters from the start of the marker. For },{"id": a keep of 2 leaves the
        // brace and the comma, and 1 the brace alone; for "net":2106 a keep of 8 leaves "net":21,
        // a number that looks whole.
        return saved.substr(0, saved.find(marker, saved.size() / 2) + keep);
    };
    // Some lists here must not be taken for the file's own. In "the list inside another member"
    // the big list belongs to x, and in "a key that ends in entries" an escaped quote makes the
    // key x"entries although the bytes "entries": stand there. Both files read with the empty list
    // that follows. Where entries comes twice at the top the first counts, so a 5 before the big
    // list refuses the file, and an empty list after it changes nothing.
    const Case cases[] = {
        {"the list last, as saved", saved, true},
        {"the list first", R"({"entries":)" + list + R"(,"from":1,"to":2})", true},
        {"the list between", R"({"from":1,"entries":)" + list + R"(,"to":2,"complete":null})", true},
        {"spaces around", " \n" R"({"from":1,"to":2,"entries":)" + list + "}\n  ", true},
        {"a second list after", R"({"from":1,"to":2,"entries":)" + list + R"(,"entries":[]})", true},
        {"entries before the list", R"({"entries":5,"from":1,"to":2,"entries":)" + list + "}", false},
        {"the list inside another member", R"({"from":1,"x":{"entries":)" + list + R"(},"to":2,"entries":[]})",
            true},
        {"a key that ends in entries", R"({"from":1,"to":2,"x\"entries":)" + list + R"(,"entries":[]})", true},
        {"entries that hold what looks like a cut", R"({"from":1,"to":2,"entries":)" + nested + "}", true},
        {"a member after of the wrong kind", R"({"from":1,"entries":)" + list + R"(,"to":"2"})", false},
        {"to missing", R"({"from":1,"entries":)" + list + "}", false},
        {"text after the end", R"({"from":1,"to":2,"entries":)" + list + "}x", false},
        {"the list closed early", R"({"from":1,"to":2,"entries":)" + closedEarly + "}", false},
        {"not UTF-8 early in the list", R"({"from":1,"to":2,"entries":)" + badByteAt(100) + "}", false},
        {"not UTF-8 late in the list", R"({"from":1,"to":2,"entries":)" + badByteAt(5900) + "}", false},
        {"newest first", R"({"from":1,"to":2,"entries":)" + bigList({}, true) + "}", true},
        {"spaces between entries", R"({"from":1,"to":2,"entries":)" + spaced(list) + "}", true},
        {"laid out", laidOut(R"({"from":1,"to":2,"complete":true,"entries":[)" + list.substr(1) + "}\n"), true},
        {"laid out, the list first", laidOut(R"({"entries":)" + list + R"(,"from":1,"to":2})"), true},
        {"spaces before the list's end", R"({"from":1,"to":2,"entries":)" + list.substr(0, list.size() - 1) + " ]\t}",
            true},
        {"keys in another order", R"({"from":1,"to":2,"entries":)" + bigList([](int, const std::string &text) {
            return R"({"created":1,)" + text.substr(1);
        }) + "}",
            true},
        {"an amount damaged early", R"({"from":1,"to":2,"entries":)" + damaged(10) + "}", false},
        {"an amount damaged late", R"({"from":1,"to":2,"entries":)" + damaged(5990) + "}", false},
        {"an amount damaged, spaces between entries", R"({"from":1,"to":2,"entries":)" + spaced(damaged(3000)) + "}",
            false},
        {"an amount damaged, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + damaged(3000) + "}"), false},
        {"an amount damaged, newest first", R"({"from":1,"to":2,"entries":)" + damaged(3000, true) + "}", false},
        {"a text left open", R"({"from":1,"to":2,"entries":)" + bigList([](int i, std::string text) {
            return i == 3000 ? replaced(text, R"("txn_3000")", R"("txn_3000)") : text;
        }) + "}",
            false},
        {"a text left open, spaces between entries", R"({"from":1,"to":2,"entries":)" + spaced(bigList([](int i, std::string text) {
            return i == 3000 ? replaced(text, R"("txn_3000")", R"("txn_3000)") : text;
        })) + "}",
            false},
        {"an empty element", R"({"from":1,"to":2,"entries":)" + replaced(list, R"(,{"id":"txn_3000")", R"(,,{"id":"txn_3000")") + "}",
            false},
        {"an empty element, spaces between entries",
            R"({"from":1,"to":2,"entries":)" + replaced(spaced(list), R"(, {"id":"txn_3000")", R"(, , {"id":"txn_3000")") + "}",
            false},
        {"a comma before the list's end", R"({"from":1,"to":2,"entries":)" + list.substr(0, list.size() - 1) + ",]}",
            false},
        {"a comma before the list's end, spaces between entries",
            R"({"from":1,"to":2,"entries":)" + spaced(list).substr(0, spaced(list).size() - 1) + ", ]}", false},
        {"entries that hold what looks like a cut, spaces between entries",
            R"({"from":1,"to":2,"entries":)" + spaced(nested) + "}", true},
        {"a second list after, spaces between entries", R"({"from":1,"to":2,"entries":)" + spaced(list) + R"(,"entries":[]})",
            true},
        {"a quote astray in a text", R"({"from":1,"to":2,"entries":)" + inAText + "}", false},
        {"a quote astray at an entry's end", R"({"from":1,"to":2,"entries":)" + atAnEnd + "}", false},
        {"a quote astray between entries", R"({"from":1,"to":2,"entries":)" + betweenEntries + "}", false},
        {"a quote astray in a text, spaces between entries", R"({"from":1,"to":2,"entries":)" + spaced(inAText) + "}",
            false},
        {"a quote astray in a text, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + inAText + "}"), false},
        {"a quote astray at an entry's end, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + atAnEnd + "}"),
            false},
        {"every kind of value in the entries", R"({"from":1,"to":2,"entries":)" + everyValue + "}", true},
        {"every kind of value in the entries, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + everyValue + "}"),
            true},
        {"cut short in a number", cutShort(R"("net":2106)", 8), false},
        {"cut short in a text", cutShort(R"("id":"txn_)", 8), false},
        {"cut short after a comma", cutShort(R"(},{"id":)", 2), false},
        {"cut short after an entry", cutShort(R"(},{"id":)", 1), false},
        {"cut short before the list's end", saved.substr(0, saved.size() - 2), false},
        {"cut short after the list's end", saved.substr(0, saved.size() - 1), false},
        {"cut short before the list's end, laid out", laidOut(saved.substr(0, saved.size() - 2)), false},
        {"cut short before the list's end, spaces between entries",
            R"({"from":1,"to":2,"entries":)" + spaced(list).substr(0, spaced(list).size() - 1), false},
        {"the list not closed, the file is", R"({"from":1,"to":2,"entries":)" + list.substr(0, list.size() - 1) + "}",
            false},
        {"the list first, not closed, the file is", R"({"entries":)" + list.substr(0, list.size() - 1) + R"(,"from":1,"to":2})",
            false},
        {"] between entries", R"({"from":1,"to":2,"entries":)" + betweenTwo("]") + "}", false},
        {"} between entries", R"({"from":1,"to":2,"entries":)" + betweenTwo("}") + "}", false},
        {"{ between entries", R"({"from":1,"to":2,"entries":)" + betweenTwo("{") + "}", false},
        {"[ between entries", R"({"from":1,"to":2,"entries":)" + betweenTwo("[") + "}", false},
        {": between entries", R"({"from":1,"to":2,"entries":)" + betweenTwo(":") + "}", false},
        {"] for an entry's }", R"({"from":1,"to":2,"entries":)" + replaced(list, R"(},{"id":"txn_3000")", R"(],{"id":"txn_3000")") + "}",
            false},
        {"] between entries, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + betweenTwo("]") + "}"), false},
        {"{ between entries, laid out", laidOut(R"({"from":1,"to":2,"entries":)" + betweenTwo("{") + "}"), false},
        {"] for the list's [", R"({"from":1,"to":2,"entries":])" + list.substr(1) + "}", false},
        {"a member before the list of the wrong kind", R"({"from":"1","to":2,"entries":)" + list + "}", false},
        {"a list after the list", R"({"entries":)" + list + R"(,"from":1,"to":2,"x":[1]})", true},
        {"a list after the list, of the wrong kind", R"({"entries":)" + list + R"(,"from":1,"to":[2]})", false},
        {"a list after the list, then a } too many", R"({"entries":)" + list + R"(,"from":1,"to":2,"x":[1]}})", false},
        {"a member after the list damaged", R"({"entries":)" + list + R"(,"from":1,"to"2})", false},
    };
    for (const Case &c : cases) {
        const std::optional<LedgerFile> file = LedgerFile::read(padded(c.text));
        EXPECT_EQ(file.has_value(), c.readable) << c.name;
        // An equal result is asked for, not just the same yes or no, so entries lost, doubled or
        // out of order where two parts meet would show.
        EXPECT_EQ(file, readThroughDocument(c.text)) << c.name;
    }
}

// A big file's list is parsed in parts one level less deep than the file;
// they still refuse just what the whole file's parse refuses.
TEST(LedgerFileTest, ABigFileIsAsDeepAsASmallOne)
{
    // The brackets lie three levels down, within the file, its list and the entry, so a depth of
    // 1016 makes 1019 levels in all. The small and the big file have the same first entry and
    // differ only in the entries after it.
    const auto withDepth = [](int depth, bool big) {
        const std::string deep = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
        std::string text = R"({"from":1,"to":2,"entries":[)";
        // Dropping the first character of the stored entry removes its opening brace, so deep
        // becomes the first member of an otherwise ordinary entry.
        text += R"({"deep":)" + deep + "," + stored(kFull).substr(1);
        // The big list comes without its opening bracket but with its closing one, so only the
        // small file needs a bracket added here.
        if (big)
            text += "," + bigList().substr(1);
        else
            text += "]";
        return text + "}";
    };
    bool someRead = false;
    bool someRefused = false;
    // The small file's answer is the measure at each depth, so the test names no limit of its own.
    // It only needs the limit to lie within this range.
    for (int depth = 1016; depth <= 1024; ++depth) {
        const bool small = LedgerFile::read(padded(withDepth(depth, false))).has_value();
        EXPECT_EQ(LedgerFile::read(padded(withDepth(depth, true))).has_value(), small) << depth;
        someRead = someRead || small;
        someRefused = someRefused || !small;
    }
    // At least one depth must read and one be refused. If the limit moved out of the range, the
    // comparisons above would all agree without having tried it.
    EXPECT_TRUE(someRead);
    EXPECT_TRUE(someRefused);
}
