// Reading a ledger file from disk, where a big one is read in pieces: it must
// read exactly as its text does in memory.
#include "core/ledger_file.h"

#include "ledger_samples.h"
#include "support/counting_disk.h"
#include "support/ledger_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace zephlow;

namespace {

using test::kBare;
using test::kFull;

std::string storedUtf8(const LedgerEntry &entry)
{
    return test::storedText(entry).toStdString();
}

// A list of count entries, each entry's text as edit makes it, oldest first
// as saved or newest first.
std::string list(int count, const std::function<std::string(int, std::string)> &edit = {}, bool newestFirst = false)
{
    std::string text = "[";
    for (int n = 0; n < count; ++n) {
        const int i = newestFirst ? count - 1 - n : n;
        LedgerEntry entry = i % 3 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        if (entry.customer)
            entry.customer = QStringLiteral("cus_%1").arg(i % 2000);
        if (n > 0)
            text += ',';
        text += edit ? edit(i, storedUtf8(entry)) : storedUtf8(entry);
    }
    return text + "]";
}

std::string saved(const std::string &entries)
{
    return R"({"from":1,"to":2,"complete":true,"entries":)" + entries + "}";
}

// A list of count entries, one of which has its amount damaged.
std::string damagedAt(int count, int at, bool newestFirst = false)
{
    return list(
        count, [at](int i, std::string text) { return i == at ? test::damagedAmount(std::move(text)) : text; },
        newestFirst);
}

// Entries that each hold a list of objects keyed by id: cuts where this
// program's writer makes them would fall inside them.
std::string holdingCuts(std::string text)
{
    return R"({"x":[{"a":1},{"id":2}],)" + text.substr(1);
}

// A file whose list stands behind a long member, too far in to be found:
// read whole.
std::string listFarIn(const std::string &entries)
{
    return R"({"note":")" + std::string(5000, 'n') + R"(","from":1,"to":2,"entries":)" + entries + "}";
}

// A list of count entries, the text of one of them edited.
std::string editedAt(int count, int at, const std::function<std::string(std::string)> &edit)
{
    return list(count, [&](int i, std::string text) { return i == at ? edit(std::move(text)) : text; });
}

// The file with a quote put in where, from the list's start on, this
// reader's first piece past the given share of the text ends: at the last
// cut between entries within each 64 KiB.
std::string quoteAtAPieceEnd(std::string text, double past)
{
    constexpr std::string_view kBetween = R"(},{"id":)";
    size_t at = text.find('[');
    for (;;) {
        const size_t cut = text.rfind(kBetween, at + (64 << 10) - kBetween.size());
        if (cut >= size_t(double(text.size()) * past))
            return text.insert(cut, "\"");
        at = cut + 2;
    }
}

void writeText(const QString &path, const std::string &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// A disk that sets a stop once the reads through it have taken a given
// number of bytes, and counts those read after it.
class StoppingDisk : public test::CountingDisk {
public:
    explicit StoppingDisk(qint64 at)
        : m_at(at)
    {
    }
    ssize_t read(int fd, char *data, size_t size, off_t offset) override
    {
        const ssize_t read = CountingDisk::read(fd, data, size, offset);
        const qint64 now = bytesRead();
        qint64 none = -1;
        if (now >= m_at && m_stoppedAt.compare_exchange_strong(none, now))
            stop = true;
        return read;
    }
    // Bytes read once the stop was set.
    [[nodiscard]] qint64 readAfterStop() const { return m_stoppedAt < 0 ? 0 : bytesRead() - m_stoppedAt; }

    std::atomic<bool> stop = false;

private:
    const qint64 m_at;
    std::atomic<qint64> m_stoppedAt = -1;
};

} // namespace

TEST(LedgerFileReadTest, ReadsAFileAsItsTextReads)
{
    constexpr int kMany = 30000; // several megabytes: many pieces, more than there are threads
    const std::string least = R"({"id":"","created":0,"category":"","currency":"","amount":0,"fee":0,"net":0})";
    std::string leastList = "[";
    for (int i = 0; i < 40000; ++i)
        leastList += (i ? "," : "") + least;
    leastList += "]";
    const std::string longer(700 * 1024, 'd');
    struct Case {
        const char *name;
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {"as saved", saved(list(kMany)), true},
        {"the list first", R"({"entries":)" + list(kMany) + R"(,"from":1,"to":2})", true},
        {"entries as short as they can be", saved(leastList), true},
        {"an entry longer than a piece",
            saved(list(kMany, [&](int i, std::string text) {
                return i == 5000 ? text.substr(0, text.size() - 1) + R"(,"x":")" + longer + "\"}" : text;
            })),
            true},
        {"one entry that does not read, near the end",
            saved(list(kMany, [](int i, std::string text) { return i == kMany - 3 ? "{}" : text; })), false},
        {"more elements than entries could be", saved("[" + [] {
            std::string ones = "1";
            for (int i = 0; i < 1 << 20; ++i)
                ones += ",1";
            return ones;
        }() + "]"),
            false},
        {"a small file", saved(list(3)), true},
        {"cut short", saved(list(kMany)).substr(0, 3 << 20), false},
        {"not JSON", std::string(2 << 20, 'x'), false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("ledger.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.text.data(), qint64(c.text.size())), qint64(c.text.size()));
        file.close();
        const std::optional<LedgerFile> read = LedgerFile::readFile(path);
        EXPECT_EQ(read.has_value(), c.readable) << c.name;
        EXPECT_EQ(read, LedgerFile::read(QByteArray::fromStdString(c.text))) << c.name;
    }
}

TEST(LedgerFileReadTest, AFileThatIsNotThereOrEmptyDoesNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(LedgerFile::readFile(dir.filePath(QStringLiteral("missing.json"))).has_value());
    QFile empty(dir.filePath(QStringLiteral("empty.json")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(LedgerFile::readFile(empty.fileName()).has_value());
    EXPECT_FALSE(LedgerFile::readFile(dir.path()).has_value());
}

TEST(LedgerFileReadTest, AStoppedReadGivesNothingAndIsNotMadeAgainWhole)
{
    // One file read in pieces, one small enough to be read whole.
    const struct {
        const char *name;
        int entries;
    } cases[] = {{"in pieces", 30000}, {"whole", 20}};
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(saved(list(c.entries))));
        file.close();
        std::atomic<bool> stop = false;
        const std::optional<LedgerFile> read = LedgerFile::readFile(path, &stop);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->entries.size(), c.entries);
        stop = true;
        EXPECT_FALSE(LedgerFile::readFile(path, &stop).has_value());
    }
}

// A big file is read once, in pieces, whatever its spaces and the order of
// its entries, and whether it reads or not: a damaged entry, a quote astray
// or a file cut short ends the read, which is not made again. Only a list
// whose entries hold what looks like a cut between entries is read twice
// (in pieces still), and a file of another form read whole.
TEST(LedgerFileReadTest, AFileIsReadOnceInPiecesWhateverItsForm)
{
    constexpr int kMany = 30000;
    constexpr int kLate = kMany / 10 * 9 + 1;
    const std::string entries = list(kMany);
    const std::string quoteInText = editedAt(kMany, kLate, [](std::string text) {
        return test::replaced(text, R"("Subscription creation")", R"("Subscription" creation")");
    });
    // The saved file cut short just before or after the first marker past
    // nine tenths of it.
    const auto cutShort = [file = saved(entries)](std::string_view marker, size_t keep) {
        return file.substr(0, file.find(marker, file.size() / 10 * 9) + keep);
    };
    struct Case {
        const char *name;
        std::string text;
        bool readable;
        int reads;
        bool inPieces;
    };
    const Case cases[] = {
        {"as saved", saved(entries), true, 1, true},
        {"newest first", saved(list(kMany, {}, true)), true, 1, true},
        {"spaces between entries", saved(test::spaced(entries)), true, 1, true},
        {"laid out", test::laidOut(saved(entries)), true, 1, true},
        {"an amount damaged early", saved(damagedAt(kMany, 20)), false, 1, true},
        {"an amount damaged late", saved(damagedAt(kMany, kMany - 20)), false, 1, true},
        {"an amount damaged, newest first", saved(damagedAt(kMany, kMany / 2, true)), false, 1, true},
        {"an amount damaged, spaces between entries", saved(test::spaced(damagedAt(kMany, kMany / 2))), false, 1,
            true},
        {"an amount damaged, laid out", test::laidOut(saved(damagedAt(kMany, kMany / 2))), false, 1, true},
        {"entries that hold what looks like a cut", saved(list(kMany, [](int, std::string text) {
            return holdingCuts(std::move(text));
        })),
            true, 2, true},
        {"entries named before the list", R"({"kind":"entries","from":1,"to":2,"entries" : )" + entries + "}", true,
            1, true},
        {"the list too far in", listFarIn(entries), true, 1, false},
        {"the list too far in, an amount damaged", listFarIn(damagedAt(kMany, kMany / 2)), false, 1, false},
        {"a quote astray in a text", saved(quoteInText), false, 1, true},
        {"a quote astray in a text, laid out", test::laidOut(saved(quoteInText)), false, 1, true},
        {"a quote astray between entries",
            saved(editedAt(kMany, kLate, [](std::string text) { return "\"" + text; })), false, 1, true},
        {"a quote astray where a piece ends", quoteAtAPieceEnd(saved(entries), 0.9), false, 1, true},
        {"cut short in a number", cutShort(R"("net":2106)", 8), false, 1, true},
        {"cut short in a text", cutShort(R"("id":"txn_)", 8), false, 1, true},
        {"cut short after a comma", cutShort(R"(},{"id":)", 2), false, 1, true},
        {"cut short after an entry", cutShort(R"(},{"id":)", 1), false, 1, true},
        {"cut short before the list's end", saved(entries).substr(0, saved(entries).size() - 2), false, 1, true},
        {"cut short before the list's end, laid out",
            test::laidOut(saved(entries)).substr(0, test::laidOut(saved(entries)).size() - 2), false, 1, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        const auto disk = std::make_shared<test::CountingDisk>();
        std::optional<LedgerFile> read;
        {
            const AtomicFile::ScopedCalls calls(disk);
            read = LedgerFile::readFile(path);
        }
        EXPECT_EQ(read.has_value(), c.readable);
        EXPECT_EQ(read, LedgerFile::read(QByteArray::fromStdString(c.text)));
        // Besides the file, its first and last few kilobytes and the ends of
        // pieces read again at the next piece's start, for each read.
        EXPECT_LT(disk->bytesRead(), (2 * c.reads + 1) * qint64(c.text.size()) / 2);
        // A piece is read in one go, the whole file in parts of a megabyte.
        if (c.inPieces) {
            EXPECT_LE(disk->largestRead(), 64 << 10);
        } else {
            EXPECT_GT(disk->largestRead(), 64 << 10);
        }
    }
}

// A stop ends a read soon whichever way it reads: in pieces, cut exactly,
// read again cut exactly, or whole. The stop is set once the read has taken
// two thirds of what it takes in full.
TEST(LedgerFileReadTest, AStopEndsAReadWhicheverWayItReads)
{
    constexpr int kMany = 60000;
    const std::string entries = list(kMany);
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"in pieces", saved(entries)},
        {"cut exactly", saved(test::spaced(entries))},
        {"read again cut exactly",
            saved(list(kMany, [](int, std::string text) { return holdingCuts(std::move(text)); }))},
        {"whole", listFarIn(entries)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        const auto counting = std::make_shared<test::CountingDisk>();
        {
            const AtomicFile::ScopedCalls calls(counting);
            ASSERT_TRUE(LedgerFile::readFile(path).has_value());
        }
        const qint64 full = counting->bytesRead();
        const auto stopping = std::make_shared<StoppingDisk>(full * 2 / 3);
        {
            const AtomicFile::ScopedCalls calls(stopping);
            EXPECT_FALSE(LedgerFile::readFile(path, &stopping->stop).has_value());
        }
        EXPECT_TRUE(stopping->stop);
        // What the workers had begun, or one part of a whole read.
        EXPECT_LE(stopping->readAfterStop(), 1 << 20);
        EXPECT_LT(stopping->bytesRead(), full);
    }
}

namespace {

// The saved file with one byte of its structure damaged, at the comma
// between entries nearest a share of the way through, or at its end.
std::string withCommaAt(const std::string &file, double share, std::string_view byte)
{
    constexpr std::string_view kBetween = R"(},{"id":)";
    size_t at = file.find(kBetween, size_t(double(file.size()) * share));
    if (at == std::string::npos)
        at = file.rfind(kBetween);
    std::string text = file;
    return text.replace(at + 1, 1, byte);
}

} // namespace

// Whatever a file's damage and wherever it is, the read ends once it is
// seen: nothing is read again, and the bytes read stay within a tenth of
// the file's (its first and last few kilobytes, and the pieces under way
// past the damage).
TEST(LedgerFileReadTest, ADamagedFileIsReadOnceWhereverItsDamage)
{
    constexpr int kMany = 30000;
    const std::string file = saved(list(kMany));
    const std::string listFirst = R"({"entries":)" + list(kMany) + R"(,"from":1,"to":2})";
    struct Place {
        const char *name;
        double share;
    };
    const Place places[] = {{"at the start", 0.0}, {"in the middle", 0.5}, {"at the end", 1.0}};
    struct Kind {
        const char *name;
        std::string_view byte;
    };
    const Kind kinds[] = {
        {"] for the comma between entries", "]"},
        {"} for the comma between entries", "}"},
        {"{ for the comma between entries", "{"},
        {"[ for the comma between entries", "["},
        {": for the comma between entries", ":"},
        {"the comma between entries doubled", ",,"},
        {"a space for the comma between entries", " "},
        {"a quote for the comma between entries", "\""},
    };
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases;
    for (const Kind &kind : kinds) {
        for (const Place &place : places)
            cases.push_back({std::string(kind.name) + ", " + place.name, withCommaAt(file, place.share, kind.byte)});
    }
    for (const double share : {0.001, 0.3, 0.7, 0.999}) {
        const auto at = size_t(double(file.size()) * share);
        const std::string where = std::to_string(share);
        cases.push_back({"cut short at " + where, file.substr(0, at)});
        cases.push_back({"cut short after an entry at " + where, file.substr(0, file.find(R"(},{"id":)", at) + 1)});
        cases.push_back({"cut short after an entry, the list first, at " + where,
            listFirst.substr(0, listFirst.find(R"(},{"id":)", at) + 1)});
    }
    const auto edited = [](std::string text, std::string_view from, std::string_view to, bool last = false) {
        const size_t at = last ? text.rfind(from) : text.find(from);
        return text.replace(at, from.size(), to);
    };
    cases.push_back({"the list's ] missing", file.substr(0, file.size() - 2) + "}"});
    cases.push_back({"the list's ] missing, the list first", edited(listFirst, R"(],"from")", R"(,"from")", true)});
    cases.push_back({"the last } missing", file.substr(0, file.size() - 1)});
    cases.push_back({"the last } missing, spaces after", file.substr(0, file.size() - 1) + "\n  "});
    cases.push_back({"the list's [ missing", edited(file, R"("entries":[)", R"("entries":)")});
    cases.push_back({"] for the list's [", edited(file, R"("entries":[)", R"("entries":])")});
    cases.push_back({"{ for the list's [", edited(file, R"("entries":[)", R"("entries":{)")});
    cases.push_back({"[ for the first {", "[" + file.substr(1)});
    cases.push_back({"the colon after from missing", edited(file, R"("from":)", R"("from")")});
    cases.push_back({"from of the wrong kind", edited(file, R"("from":1)", R"("from":"1")")});
    cases.push_back({"} for the list's ]", file.substr(0, file.size() - 2) + "}}"});
    cases.push_back({"a member after the list damaged", edited(listFirst, R"("to":2)", R"("to"2)", true)});
    cases.push_back({"a list after the list damaged", edited(listFirst, R"("to":2)", R"("to":[2}})", true)});
    cases.push_back({"a letter after the end", file + "x"});
    cases.push_back({"a list after the list, then a } too many", listFirst.substr(0, listFirst.size() - 1) + R"(,"x":[1]}})"});
    cases.push_back({"an entry's } missing", edited(file, R"(},{"id":"txn_15000")", R"(,{"id":"txn_15000")")});
    cases.push_back({"] for an entry's }", edited(file, R"(},{"id":"txn_15000")", R"(],{"id":"txn_15000")")});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        const auto disk = std::make_shared<test::CountingDisk>();
        std::optional<LedgerFile> read;
        {
            const AtomicFile::ScopedCalls calls(disk);
            read = LedgerFile::readFile(path);
        }
        EXPECT_FALSE(read.has_value());
        EXPECT_FALSE(LedgerFile::read(QByteArray::fromStdString(c.text)).has_value());
        EXPECT_LE(disk->bytesRead(), qint64(c.text.size()) * 11 / 10);
        // In pieces only: never the whole file at once.
        EXPECT_LE(disk->largestRead(), 64 << 10);
    }
}
