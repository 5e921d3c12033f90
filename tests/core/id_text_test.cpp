/*
 * Checks that an id text reads, compares, hashes and is written as JSON like the QString with the
 * same characters, whichever of three makers built it. The first test runs a table of texts
 * through the makers and compares the results with a QString and with one another. The others
 * cover texts whose TextBlocks is gone, the difference between no text and an empty one, and
 * look-up through a TextIndex, which reaches the stored texts by a callback.
 */
#include "core/id_text.h"
#include "core/json.h"
#include "core/text_blocks.h"
#include "core/text_index.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QThread>

#include <functional>
#include <string>

using namespace zephlow;

namespace {

// Each way of making a text, from UTF-8.
const std::function<IdText(const std::string &, TextBlocks &)> kIdMakers[] = {
    [](const std::string &text, TextBlocks &) { return IdText(QString::fromStdString(text)); },
    [](const std::string &text, TextBlocks &) { return IdText::fromUtf8(text); },
    [](const std::string &text, TextBlocks &blocks) { return blocks.makeId(text); },
};

// The parameter is generic, so appendJsonString receives the id text or the QString as it is, with
// no conversion here that would make the comparison pointless.
QByteArray json(const auto &text)
{
    QByteArray out;
    appendJsonString(out, text);
    return out;
}

TEST(IdTextTest, HoldsWhatAQStringHoldsInTheNarrowestKind)
{
    struct Case {
        std::string text;
        bool latin1;
    };
    // The text with a NUL gives its length, 3 + 1 + 6 = 10 bytes, because a std::string made from
    // the bare literal would end at the NUL.
    const Case cases[] = {
        { "", true },
        { "txn_3P8B7WZ01zgkW0000000001", true },
        { "ch_1", true },
        { "Zürich café \"quoted\" \\ \t", true }, // Latin-1 beyond ASCII, and escapes
        { "Zürich – café ☕", false },
        { "emoji 😀", false },
        { std::string("nul\0inside", 10), true },
        { std::string(5000, 'x'), true }, // longer than a block takes
        { std::string(40000, 'y'), true }, // longer than a record's size holds
        { std::string(40000, 'y') + "☕", false },
    };
    TextBlocks blocks;
    for (const Case &c : cases) {
        // The length is passed for the same reason: without it the text with a NUL would be cut to
        // its first three characters.
        const QString expected = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        const std::string name = c.text.substr(0, 30);
        IdText first;
        for (qsizetype maker = 0; maker < std::ssize(kIdMakers); ++maker) {
            const IdText made = kIdMakers[maker](c.text, blocks);
            EXPECT_EQ(made.toString(), expected) << name << " " << maker;
            EXPECT_EQ(made.size(), expected.size()) << name << " " << maker;
            EXPECT_EQ(made.isLatin1(), c.latin1) << name << " " << maker;
            EXPECT_TRUE(made == expected) << name << " " << maker;
            EXPECT_TRUE(made == QStringView(expected)) << name << " " << maker;
            EXPECT_EQ(made.isEmpty(), expected.isEmpty()) << name << " " << maker;
            EXPECT_EQ(json(made), json(expected)) << name << " " << maker << ": written as a QString is";
            EXPECT_EQ(TextIndex::hashAny(made), TextIndex::hashText(expected)) << name << " " << maker;
            // The text from the QString maker becomes the one that the other two makers are
            // compared with.
            if (maker == 0)
                first = made;
            EXPECT_EQ(made, first) << name << " " << maker;
            EXPECT_EQ(qHash(made, 3), qHash(first, 3)) << name << " " << maker;
        }
    }
    EXPECT_NE(IdText("txn_1"), IdText("txn_10"));
    // Six code units, the five of txn_1 and a NUL: a trailing NUL counts as a character and makes
    // another text.
    EXPECT_NE(IdText("txn_1"), IdText(QString::fromUtf16(u"txn_1\0", 6)));
    EXPECT_LT(IdText("txn_1"), IdText("txn_2"));
    EXPECT_TRUE(IdText("ch_1").startsWith(u"ch_"));
    EXPECT_FALSE(IdText("ch_1").startsWith(QLatin1StringView("py_")));
}

TEST(IdTextTest, TextsOutliveTheirMakerAndCountAcrossThreads)
{
    // Declared outside the inner scope so that the texts are read after the TextBlocks that made
    // them is destroyed.
    QList<IdText> kept;
    {
        TextBlocks blocks;
        for (int i = 0; i < 3000; ++i)
            kept.append(blocks.makeId("txn_" + std::to_string(i)));
    }
    // Copies made and dropped on other threads, as entries are when a
    // ledger is read on one thread and used on others.
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([kept] {
            for (int round = 0; round < 50; ++round) {
                QList<IdText> copies = kept;
                copies.clear();
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    for (int i = 0; i < 3000; i += 97)
        EXPECT_EQ(kept[i].toString(), QStringLiteral("txn_%1").arg(i));
    // Copied out before the list is cleared, which leaves last as the one text still held.
    IdText last = kept[2999];
    kept.clear();
    EXPECT_EQ(last, u"txn_2999") << "the last holder keeps its block";
}

TEST(IdTextTest, NoneIsNotTheEmptyText)
{
    const OptionalIdText none;
    const OptionalIdText empty(QString(""));
    const OptionalIdText charge("ch_1");
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_NE(none, empty);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(charge, u"ch_1");
    EXPECT_EQ(charge.value_or(QStringLiteral("x")), QStringLiteral("ch_1"));
    EXPECT_EQ(none.value_or(QStringLiteral("x")), QStringLiteral("x"));
    OptionalIdText copy = charge;
    copy.reset();
    EXPECT_EQ(charge, u"ch_1");
    EXPECT_EQ(copy, std::nullopt);
}

TEST(IdTextTest, AnIndexFindsTextsOfEitherKind)
{
    const QList<IdText> ids = { "txn_1", "ch_é", "ch_☕", "" };
    // The index is given positions, and this callback turns a position back into its text. It
    // refers to ids, so the list must outlive its use and keep its order.
    const auto idAt = [&ids](qsizetype i) { return ids.at(i).view(); };
    TextIndex index;
    for (qsizetype i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(index.insert(ids.at(i), i, idAt));
    EXPECT_EQ(index.find(u"txn_1", idAt), 0);
    EXPECT_EQ(index.find(QStringLiteral("ch_é"), idAt), 1);
    // The byte e9 is é in Latin-1, so this 8-bit key and the UTF-16 key before it must both lead
    // to position 1.
    EXPECT_EQ(index.find(QLatin1StringView("ch_\xe9"), idAt), 1);
    EXPECT_EQ(index.find(u"ch_☕", idAt), 2);
    EXPECT_EQ(index.find(u"", idAt), 3);
    EXPECT_EQ(index.find(u"txn_2", idAt), -1);
}

} // namespace
