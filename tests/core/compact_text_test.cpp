/*
 * Checks that CompactText can stand in for a QString: equal contents however it is made, an
 * OptionalText that keeps absent and empty apart, and buffers that outlive the TextBlocks they
 * came from. Texts from one TextBlocks sit in shared blocks that live until their last holder
 * goes, so the later tests drop the maker first and then copy, change and free the texts. The last
 * test does this from two threads at once.
 */
#include "core/compact_text.h"
#include "core/text_blocks.h"

#include <gtest/gtest.h>

#include <QList>
#include <QThread>

#include <string>

using namespace zephlow;

namespace {

// Differs for each number, so a text read from the wrong place in a block fails its comparison.
std::string idText(int i)
{
    return "txn_" + std::to_string(i) + "B7WZ01zgkW";
}

// Each way of making a text, from UTF-8.
const std::function<CompactText(const std::string &, TextBlocks &)> kMakers[] = {
    [](const std::string &text, TextBlocks &) { return CompactText(QString::fromStdString(text)); },
    [](const std::string &text, TextBlocks &) { return CompactText::fromUtf8(text); },
    [](const std::string &text, TextBlocks &blocks) { return blocks.makeCompact(text); },
    [](const std::string &text, TextBlocks &blocks) { return blocks.share(blocks.makeCompact(text)); },
    [](const std::string &text, TextBlocks &blocks) {
        // The QString under the view lives only until the end of this statement, so the text made
        // from it has to hold its own characters.
        return blocks.makeCompact(QStringView(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    },
    [](const std::string &text, TextBlocks &) {
        // This maker is gone when the function returns, before the result is compared, so the text
        // alone has to keep its block alive.
        TextBlocks atomic(TextBlocks::Counting::Atomic);
        return atomic.makeCompact(QStringView(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    },
};

TEST(CompactTextTest, HoldsWhatAQStringHolds)
{
    // Includes characters whose length differs between UTF-8 and UTF-16: the emoji is four bytes
    // but two units. The text with a nul needs its length of 10, or std::string would stop after
    // three characters.
    const std::string cases[] = {
        "",
        "usd",
        "txn_3P8B7WZ01zgkW0000000001",
        "Zürich – café ☕",
        "emoji 😀 and more",
        "\xEF\xBB\xBFwith a byte-order mark",
        std::string("nul\0inside", 10),
        std::string(5000, 'x'),
    };
    TextBlocks blocks;
    for (const std::string &text : cases) {
        const QString expected = QString::fromUtf8(text.data(), qsizetype(text.size()));
        for (size_t maker = 0; maker < std::size(kMakers); ++maker) {
            const CompactText made = kMakers[maker](text, blocks);
            EXPECT_EQ(made, expected) << text << " " << maker;
            EXPECT_EQ(made.size(), expected.size()) << text << " " << maker;
            EXPECT_EQ(made.isEmpty(), expected.isEmpty()) << text << " " << maker;
            EXPECT_EQ(made.view(), QStringView(expected)) << text << " " << maker;
            const QString back = made.toString();
            EXPECT_EQ(back, expected) << text << " " << maker;
            // utf16() hands out the buffer as it is: it must end in a null.
            EXPECT_EQ(back.utf16()[back.size()], u'\0') << text << " " << maker;
            EXPECT_EQ(made.utf16()[made.size()], u'\0') << text << " " << maker;
        }
    }
}

TEST(CompactTextTest, NoneEmptyAndTextStayApart)
{
    const OptionalText none;
    // A null QString still counts as a text, so the optional is filled and empty at once.
    const OptionalText empty = QString();
    const OptionalText text = QStringLiteral("cus_1");
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(text.has_value());

    EXPECT_NE(none, empty);
    EXPECT_NE(empty, text);
    EXPECT_NE(none, text);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(empty, std::optional<QString>(QString()));
    EXPECT_EQ(text, std::optional<QString>(QStringLiteral("cus_1")));
    EXPECT_NE(none, QString()) << "none is no text, not even the empty one";

    EXPECT_EQ(std::optional<QString>(none), std::nullopt);
    EXPECT_EQ(std::optional<QString>(empty), std::optional<QString>(QString()));
    EXPECT_EQ(none.value_or(QStringLiteral("usd")), QStringLiteral("usd"));
    EXPECT_EQ(text.value_or(QStringLiteral("usd")), QStringLiteral("cus_1"));

    // Clearing the copy must leave the text it was taken from as it was.
    OptionalText changed = text;
    changed = std::nullopt;
    EXPECT_FALSE(changed.has_value());
    EXPECT_EQ(text, QStringLiteral("cus_1"));
}

TEST(CompactTextTest, TextsOutliveTheirMakerAndStayApartWhenChanged)
{
    QList<CompactText> texts;
    QString shared;
    {
        // The inner scope ends the maker while 3001 texts and one QString still use its blocks.
        TextBlocks blocks;
        for (int i = 0; i < 3000; ++i)
            texts.append(blocks.makeCompact(idText(i)));
        texts.append(blocks.share(texts[10]));
        shared = texts[20].toString();
    }
    EXPECT_EQ(shared.constData(), reinterpret_cast<const QChar *>(texts[20].utf16())) << "shares, never copies";
    // Three holders change: a copy of text 5, text 6 itself and the QString from text 20. Each has
    // to part from the shared buffer first, so texts 5 and 20 and their neighbours keep their
    // words.
    CompactText copy = texts[5];
    copy.append(QStringLiteral("-changed"));
    texts[6].prepend(QStringLiteral(">"));
    shared.append(u'!');
    for (int i = 0; i < 3000; ++i) {
        const QString expected = QString::fromStdString(idText(i));
        EXPECT_EQ(texts[i], i == 6 ? QLatin1Char('>') + expected : expected) << i;
    }
    EXPECT_EQ(copy, QString::fromStdString(idText(5)) + QStringLiteral("-changed"));
    EXPECT_EQ(texts.last(), QString::fromStdString(idText(10)));
    EXPECT_EQ(shared, QString::fromStdString(idText(20)) + u'!');

    // The last holder of a block frees it; whatever the order, nothing else
    // is lost (the sanitizer builds see a double free or a leak).
    QString last = texts[2999].toString();
    // Drops the whole list while last still holds one buffer, whose block has to survive until
    // last goes too.
    texts.clear();
    EXPECT_EQ(last, QString::fromStdString(idText(2999)));
}

TEST(CompactTextTest, TextsHandedToAnotherThreadAreCountedThere)
{
    QList<CompactText> texts;
    {
        TextBlocks blocks;
        for (int i = 0; i < 5000; ++i)
            texts.append(blocks.makeCompact(idText(i)));
    }
    // texts keeps its own hold on these 2500, so the thread below counts on buffers that this
    // thread holds as well.
    QList<CompactText> theirs = texts.mid(0, 2500);
    QThread *thread = QThread::create([list = std::move(theirs)]() mutable {
        for (int round = 0; round < 20; ++round) {
            // Copying a list only shares it. detach() copies each element, which raises the
            // counts, and the end of the round lowers them again.
            QList<CompactText> copies = list;
            copies.detach();
        }
        list.clear();
    });
    thread->start();
    for (int round = 0; round < 20; ++round) {
        QList<CompactText> copies = texts.mid(2500);
        copies.detach();
    }
    // The comparison has to wait for the thread, since a count gone wrong there could free a
    // buffer that is read below.
    thread->wait();
    delete thread;
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], QString::fromStdString(idText(i))) << i;
}

} // namespace
