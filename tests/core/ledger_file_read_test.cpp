// Reading a ledger file from disk, where a big one is read in pieces: it must
// read exactly as its text does in memory.
#include "core/ledger_file.h"

#include "ledger_samples.h"
#include "support/ledger_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zephlow;

namespace {

using test::kBare;
using test::kFull;

std::string storedUtf8(const LedgerEntry &entry)
{
    return test::storedText(entry).toStdString();
}

// A list of count entries, each entry's text as edit makes it.
std::string list(int count, const std::function<std::string(int, std::string)> &edit = {})
{
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        LedgerEntry entry = i % 3 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        if (entry.customer)
            entry.customer = QStringLiteral("cus_%1").arg(i % 2000);
        if (i > 0)
            text += ',';
        text += edit ? edit(i, storedUtf8(entry)) : storedUtf8(entry);
    }
    return text + "]";
}

std::string saved(const std::string &entries)
{
    return R"({"from":1,"to":2,"complete":true,"entries":)" + entries + "}";
}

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
