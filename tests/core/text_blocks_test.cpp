#include "core/text_blocks.h"

#include <gtest/gtest.h>

#include <QList>
#include <QThread>

#include <string>
#include <type_traits>

using namespace zephlow;

namespace {

std::string blockIdText(int i)
{
    return "txn_" + std::to_string(i) + "B7WZ01zgkW";
}

// Enough texts to fill several blocks.
QList<QString> makeMany(TextBlocks &blocks, int count)
{
    QList<QString> texts;
    for (int i = 0; i < count; ++i)
        texts.append(blocks.make(blockIdText(i)));
    return texts;
}

TEST(TextBlocksTest, MakesWhatFromUtf8Makes)
{
    const std::string longText(5000, 'x');
    const std::string cases[] = {
        "",
        "usd",
        "Subscription update",
        "Zürich – café ☕",
        "\xEF\xBB\xBFwith a byte-order mark",
        "emoji 😀 and more",
        std::string("nul\0inside", 10),
        longText,
    };
    TextBlocks blocks;
    for (const std::string &text : cases) {
        const QString made = blocks.make(text);
        const QString expected = QString::fromUtf8(text.data(), qsizetype(text.size()));
        EXPECT_EQ(made, expected) << text;
        EXPECT_EQ(made.isNull(), expected.isNull()) << text;
        // utf16() hands out the buffer as it is: it must end in a null.
        EXPECT_EQ(made.utf16()[made.size()], u'\0') << text;
        EXPECT_EQ(blocks.share(made), expected) << text;
    }
}

// ASCII is widened in pieces of sixteen bytes, the last piece overlapping
// the one before; a non-ASCII byte anywhere, also where only the overlap
// sees it, must still go through the full decoding.
TEST(TextBlocksTest, EveryLengthAndEveryPlaceOfANonAsciiByte)
{
    TextBlocks blocks;
    for (size_t size = 1; size <= 40; ++size) {
        std::string ascii;
        for (size_t i = 0; i < size; ++i)
            ascii += char('a' + i % 26);
        EXPECT_EQ(blocks.make(ascii), QString::fromLatin1(ascii.data(), qsizetype(size))) << size;
        for (size_t at = 0; at + 2 <= size; ++at) {
            std::string text = ascii;
            text.replace(at, 2, "\xC3\xA9"); // é
            const QString made = blocks.make(text);
            EXPECT_EQ(made, QString::fromUtf8(text.data(), qsizetype(text.size()))) << size << " " << at;
            EXPECT_EQ(made.utf16()[made.size()], u'\0') << size << " " << at;
        }
    }
}

TEST(TextBlocksTest, StringsSharingABlockStayApartWhenWrittenTo)
{
    QList<QString> texts;
    {
        TextBlocks blocks;
        texts = makeMany(blocks, 3000);
        texts.append(blocks.share(texts[10]));
    }
    // Written to while others hold its block: the string copies itself out.
    texts[5].append(QStringLiteral("-changed"));
    texts[6][0] = u'X';
    texts[7].prepend(u'>');
    texts[8].resize(2);
    for (int i = 0; i < 3000; ++i) {
        const QString expected = QString::fromStdString(blockIdText(i));
        switch (i) {
        case 5: EXPECT_EQ(texts[i], expected + QStringLiteral("-changed")); break;
        case 6: EXPECT_EQ(texts[i], QLatin1Char('X') + expected.mid(1)); break;
        case 7: EXPECT_EQ(texts[i], QLatin1Char('>') + expected); break;
        case 8: EXPECT_EQ(texts[i], expected.left(2)); break;
        default: EXPECT_EQ(texts[i], expected) << i;
        }
    }
    EXPECT_EQ(texts.last(), QString::fromStdString(blockIdText(10)));
}

TEST(TextBlocksTest, TheLastStringOfABlockLivesOnAndGrowsAlone)
{
    QString survivor;
    QString shared;
    {
        TextBlocks blocks;
        QList<QString> texts = makeMany(blocks, 100);
        survivor = texts[50];
        shared = blocks.share(texts[20]);
    }
    // Its neighbours are gone; a string alone in its block may write over
    // their room without anyone seeing it.
    EXPECT_EQ(survivor, QString::fromStdString(blockIdText(50)));
    for (int i = 0; i < 200; ++i)
        survivor.append(QStringLiteral("0123456789"));
    survivor.prepend(QStringLiteral("head-"));
    EXPECT_EQ(survivor, QStringLiteral("head-") + QString::fromStdString(blockIdText(50)) + QStringLiteral("0123456789").repeated(200));
    EXPECT_EQ(shared, QString::fromStdString(blockIdText(20)));
    shared.clear();
    EXPECT_TRUE(shared.isEmpty());
}

TEST(TextBlocksTest, StringsHandedToAnotherThreadAreCountedThere)
{
    QList<QString> texts;
    {
        TextBlocks blocks;
        texts = makeMany(blocks, 5000);
    }
    // Half the copies go with a thread that drops them, while this thread
    // copies and drops the other half: both count the same blocks.
    QList<QString> theirs = texts.mid(0, 2500);
    QThread *thread = QThread::create([list = std::move(theirs)]() mutable {
        for (int round = 0; round < 20; ++round) {
            QList<QString> copies = list;
            copies.detach();
        }
        list.clear();
    });
    thread->start();
    for (int round = 0; round < 20; ++round) {
        QList<QString> copies = texts.mid(2500);
        copies.detach();
    }
    thread->wait();
    delete thread;
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], QString::fromStdString(blockIdText(i))) << i;
}

// What the blocks take from Qt's array header beyond its documented API. If
// a Qt update changes any of it, this fails first and loudly, before any
// string made in a block misbehaves: the blocks must then be redone.
TEST(TextBlocksTest, QtsArrayHeaderStillWorksAsTheBlocksAssume)
{
    using Block = QTypedArrayData<char16_t>;
    // The header is a holder count, flags and the room in units, and the data
    // of an allocation starts right after it.
    static_assert(std::is_same_v<decltype(QArrayData::ref_), QBasicAtomicInt>);
    static_assert(std::is_same_v<decltype(QArrayData::alloc), qsizetype>);
    auto [header, data] = Block::allocate(64);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->ref_.loadRelaxed(), 1) << "an allocation comes with one holder";
    EXPECT_GE(header->alloc, 64);
    EXPECT_EQ(data, Block::dataStart(header, alignof(Block::AlignmentDummy))) << "the data follow the header";

    // Strings over a place inside the block count as holders of the block
    // and see the room before and after them.
    for (int i = 0; i < 10; ++i)
        data[i] = char16_t(u'a' + i);
    data[10] = u'\0';
    header->ref_.storeRelaxed(header->ref_.loadRelaxed() + 1);
    QString middle(QString::DataPointer(header, data + 4, 3));
    EXPECT_EQ(middle, QStringLiteral("efg"));
    EXPECT_EQ(middle.data_ptr().freeSpaceAtBegin(), 4);
    EXPECT_EQ(middle.data_ptr().freeSpaceAtEnd(), header->alloc - 4 - 3);
    EXPECT_FALSE(middle.isDetached()) << "the block has another holder";
    EXPECT_EQ(middle.constData(), reinterpret_cast<const QChar *>(data + 4)) << "a copy shares, never copies";

    // The last holder but one letting go leaves the other the only one; the
    // last frees the block as Qt frees its own.
    EXPECT_TRUE(header->deref());
    EXPECT_TRUE(middle.isDetached());
    middle.append(u'!');
    EXPECT_EQ(middle, QStringLiteral("efg!"));
    EXPECT_EQ(middle.constData(), reinterpret_cast<const QChar *>(data + 4)) << "alone, it grows in place";
    middle = QString();
}

} // namespace
