#include "core/text_index.h"

#include "support/qt_print.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <ranges>
#include <string>

using namespace zephlow;

namespace {

// Texts that only a careful comparison tells apart: case, a trailing zero
// unit, a prefix, the empty text, and more than fits the first table.
QStringList sampleTexts()
{
    QStringList texts = { QStringLiteral("txn_1"), QStringLiteral("TXN_1"), QStringLiteral("txn_"), QString(),
        QStringLiteral("txn_1") + QChar(0), QStringLiteral("\u00e9t\u00e9 \U0001F600") };
    for (int i = 0; i < 500; ++i)
        texts << QStringLiteral("ch_%1").arg(i);
    return texts;
}

quint64 sameForAll(QStringView)
{
    return 7;
}

quint64 byLength(QStringView text)
{
    return quint64(text.size());
}

struct HashCase {
    const char *name;
    TextIndex::Hash hash;
};

const HashCase kHashes[] = {
    { "own hash", &TextIndex::hashText },
    { "every text collides", &sameForAll },
    { "texts of a length collide", &byLength },
};

} // namespace

TEST(TextIndex, FindsWhatItHoldsAndKeepsTheFirstIndex)
{
    const QStringList texts = sampleTexts();
    // Each text twice: the second time at another index.
    QStringList list = texts + texts;
    const auto textAt = [&list](qsizetype i) { return QStringView(list.at(i)); };
    for (const HashCase &c : kHashes) {
        for (const bool all : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (all ? ", all at once" : ", one by one"));
            TextIndex index(c.hash);
            EXPECT_EQ(index.find(u"txn_1", textAt), -1);
            if (all) {
                EXPECT_EQ(index.insertAll(std::views::iota(qsizetype(0), list.size()), textAt), texts.size());
            } else {
                for (qsizetype i = 0; i < list.size(); ++i)
                    EXPECT_EQ(index.insert(list.at(i), i, textAt), i < texts.size()) << i;
            }
            EXPECT_EQ(index.size(), texts.size());
            for (qsizetype i = 0; i < texts.size(); ++i)
                EXPECT_EQ(index.find(texts.at(i), textAt), i) << i;
            for (const QStringView absent : { u"txn_2", u"txn_10", u"ch_500", u"Txn_1" })
                EXPECT_EQ(index.find(absent, textAt), -1) << absent.toString().toStdString();

            index.clear();
            EXPECT_EQ(index.size(), 0);
            EXPECT_EQ(index.find(u"txn_1", textAt), -1);
            EXPECT_TRUE(index.insert(u"txn_1", 0, textAt));
            EXPECT_EQ(index.find(u"txn_1", textAt), 0);
        }
    }
}

TEST(TextIndex, InsertingAllTakesTheIndicesInTheirOrder)
{
    // Backwards, every third skipped: the last of a text among the taken
    // indices is the one kept.
    const QStringList list = sampleTexts() + sampleTexts();
    const auto textAt = [&list](qsizetype i) { return QStringView(list.at(i)); };
    const auto taken = [](qsizetype i) { return i % 3 != 0; };
    TextIndex all;
    all.insertAll(
        std::views::iota(qsizetype(0), list.size()) | std::views::reverse | std::views::filter(taken),
        textAt);
    TextIndex oneByOne;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (taken(i))
            oneByOne.insert(list.at(i), i, textAt);
    }
    EXPECT_EQ(all.size(), oneByOne.size());
    for (const QString &text : list)
        EXPECT_EQ(all.find(text, textAt), oneByOne.find(text, textAt)) << text.toStdString();
    // "txn_1" is at 0 and 506, "TXN_1" at 1 and 507: 0 and 507 are skipped.
    ASSERT_EQ(list.size(), 2 * 506);
    EXPECT_EQ(all.find(u"txn_1", textAt), 506);
    EXPECT_EQ(all.find(u"TXN_1", textAt), 1);
}

TEST(TextIndex, ReservingAheadKeepsTheSameAnswers)
{
    const QStringList texts = sampleTexts();
    const auto textAt = [&texts](qsizetype i) { return QStringView(texts.at(i)); };
    for (const qsizetype room : { qsizetype(0), qsizetype(1), texts.size(), 10 * texts.size() }) {
        TextIndex index;
        index.reserve(room);
        for (qsizetype i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(index.insert(texts.at(i), i, textAt)) << room << ' ' << i;
        // Reserving less than held changes nothing.
        index.reserve(1);
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_EQ(index.find(texts.at(i), textAt), i) << room << ' ' << i;
    }
}

TEST(TextIndex, OwnHashSpreadsIdsOverTheSlotBits)
{
    // Only the low 32 bits are kept in the table: ids alike but for a few
    // digits must still land apart, or the table walks long chains.
    QSet<quint32> seen;
    constexpr int kIds = 100'000;
    for (int i = 0; i < kIds; ++i) {
        seen.insert(quint32(TextIndex::hashText(QStringLiteral("txn_%1").arg(i))));
        seen.insert(
            quint32(TextIndex::hashText(QStringLiteral("ch_3MqLiJLkdIwHu7ix%1").arg(i, 8, 10, QChar(u'0')))));
    }
    EXPECT_GE(seen.size(), 2 * kIds - 10);
    EXPECT_NE(TextIndex::hashText(u"txn_1"), TextIndex::hashText(QStringLiteral("txn_1") + QChar(0)));
}
