#include "core/story_list.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

using namespace zephlow;

namespace {

QStringList idsOf(const QList<Story> &stories)
{
    QStringList ids;
    for (const Story &story : stories)
        ids << story.id.toString();
    return ids;
}

// A list picked from another reads as the copy of those stories would, and
// holds the very stories of the list it was picked from.
TEST(StoryListTest, PickedReadsAsACopyOfItsStories)
{
    QList<Story> made;
    for (int i = 0; i < 6; ++i)
        made.append(Story { .id = QStringLiteral("acct:evt_%1#0").arg(i) });
    // Read only, as the lists of engines are: a write would give it a copy of its own.
    const QList<Story> all = made;
    const QList<qint32> positions { 5, 0, 3, 4 };
    const StoryList picked = StoryList::picked(all, positions);
    QList<Story> copy;
    for (const qint32 at : positions)
        copy.append(all[at]);

    ASSERT_EQ(picked.size(), copy.size());
    for (qsizetype i = 0; i < picked.size(); ++i)
        EXPECT_EQ(&picked[i], &all[positions[i]]) << i;
    EXPECT_EQ(&picked.first(), &all[5]);
    EXPECT_EQ(&picked.last(), &all[4]);
    EXPECT_EQ(idsOf(picked.toList()), idsOf(copy));
    EXPECT_EQ(std::distance(picked.begin(), picked.end()), 4);
    EXPECT_EQ((picked.begin() + 2)->id, all[3].id);

    struct Mid {
        qsizetype at;
        qsizetype count;
    };
    const Mid mids[]
        = { { 0, -1 }, { 1, 2 }, { 3, 5 }, { 4, -1 }, { 9, 1 }, { -1, 2 }, { -3, 2 }, { -2, -1 } };
    for (const Mid &m : mids)
        EXPECT_EQ(idsOf(picked.mid(m.at, m.count)), idsOf(copy.mid(m.at, m.count))) << m.at << " " << m.count;

    // A list made from a QList shares it.
    const StoryList whole(all);
    EXPECT_EQ(whole.toList().constData(), all.constData());
    EXPECT_EQ(&whole[2], &all[2]);
    EXPECT_TRUE(StoryList().isEmpty());
    EXPECT_EQ(StoryList().constData(), nullptr);
}

} // namespace
