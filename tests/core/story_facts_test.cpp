/*
 * Checks how the facts inside built stories relate to the list they were cut from. The tests
 * compare addresses of facts read through a story with addresses in the source list, then drop
 * that list or append to one story and look at what the others still hold. The last test uses the
 * fact list by itself, through its iterators and its conversion to a plain list. The input is four
 * facts of two customers, which a gap of 3600 seconds cuts into three stories.
 */
#include "core/story.h"
#include "support/qt_print.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zephlow;

namespace {

constexpr qint64 kFactsT0 = 1'700'000'000;

Fact storyFact(const QString &id, qint64 date, const QString &customer)
{
    return Fact { .id = id, .date = date, .eventId = id, .customerId = customer, .phrase = "did " + id };
}

QStringList ids(const StoryFacts &facts)
{
    QStringList out;
    for (const Fact &f : facts)
        out.append(f.id);
    return out;
}

// Two customers interleaved, cut into three stories.
QList<Fact> interleaved()
{
    return { storyFact("a1", kFactsT0, "cus_a"), storyFact("b1", kFactsT0 + 10, "cus_b"), storyFact("a2", kFactsT0 + 20, "cus_a"),
        storyFact("b2", kFactsT0 + 100'000, "cus_b") };
}

} // namespace

TEST(StoryFacts, StoriesReadTheFactsTheyWereCutFromWithoutCopies)
{
    const QList<Fact> facts = interleaved();
    // The facts b1 and b2 lie 99,990 seconds apart and split, while a1 and a2 lie 20 apart and
    // stay together. The story with the latest last fact comes first: b2 at +100,000, then a2 at
    // +20, then b1 at +10.
    const QList<Story> stories = StoryBuilder::stories(facts, "acct", 3600);
    ASSERT_EQ(stories.size(), 3);
    EXPECT_EQ(ids(stories[0].facts), QStringList { "b2" });
    EXPECT_EQ(ids(stories[1].facts), (QStringList { "a1", "a2" }));
    EXPECT_EQ(ids(stories[2].facts), QStringList { "b1" });
    // Each fact read through a story is the list's own.
    EXPECT_EQ(&stories[1].facts[0], &facts[0]);
    // In the input b1 stands between a1 and a2, so the second fact of this story is the third of
    // the list.
    EXPECT_EQ(&stories[1].facts.last(), &facts[2]);
    EXPECT_EQ(&stories[0].facts.first(), &facts[3]);
    // A copy of a story reads the same facts.
    const Story copy = stories[1];
    EXPECT_EQ(&copy.facts.at(1), &facts[2]);
}

TEST(StoryFacts, StoriesOutliveTheListTheyWereCutFrom)
{
    QList<Story> stories;
    {
        QList<Fact> facts = interleaved();
        stories = StoryBuilder::stories(facts, "acct", 3600);
        // The list is emptied and then destroyed, so the stories have to keep the facts alive
        // themselves.
        facts.clear();
    }
    ASSERT_EQ(stories.size(), 3);
    EXPECT_EQ(ids(stories[1].facts), (QStringList { "a1", "a2" }));
    EXPECT_EQ(stories[1].facts[1].phrase, "did a2");
}

TEST(StoryFacts, AddingToACutStoryLeavesTheOthersAndTheListAlone)
{
    const QList<Fact> facts = interleaved();
    QList<Story> stories = StoryBuilder::stories(facts, "acct", 3600);
    ASSERT_EQ(stories.size(), 3);
    // Taken before the appends, so it must still end at a2 afterwards.
    const Story before = stories[1];

    stories[1].facts.append(storyFact("a3", kFactsT0 + 30, "cus_a"));
    stories[1].facts << storyFact("a4", kFactsT0 + 40, "cus_a");

    EXPECT_EQ(ids(stories[1].facts), (QStringList { "a1", "a2", "a3", "a4" }));
    EXPECT_EQ(ids(before.facts), (QStringList { "a1", "a2" }));
    EXPECT_EQ(ids(stories[0].facts), QStringList { "b2" });
    EXPECT_EQ(ids(stories[2].facts), QStringList { "b1" });
    EXPECT_EQ(facts.size(), 4);
    EXPECT_EQ(stories[1].end(), kFactsT0 + 40);
}

TEST(StoryFacts, ReadsAsAList)
{
    StoryFacts none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_TRUE(none.toList().isEmpty());

    const StoryFacts facts { storyFact("x", kFactsT0 + 2, "c"), storyFact("y", kFactsT0 + 1, "c"), storyFact("z", kFactsT0, "c") };
    EXPECT_EQ(facts.size(), 3);
    EXPECT_EQ(facts.end() - facts.begin(), 3);
    const auto y = std::find_if(facts.cbegin(), facts.cend(), [](const Fact &f) { return f.id == "y"; });
    ASSERT_NE(y, facts.cend());
    EXPECT_EQ(y - facts.cbegin(), 1);
    EXPECT_EQ(y->date, kFactsT0 + 1);
    EXPECT_EQ((*(y + 1)).id, "z");
    EXPECT_EQ(std::max_element(
                  facts.begin(), facts.end(), [](const Fact &a, const Fact &b) { return a.date < b.date; })
                  ->id,
        "x");
    QStringList backwards;
    // Steps back before reading, because end() is one past the last fact.
    for (auto it = facts.end(); it != facts.begin();)
        backwards.append((--it)->id);
    EXPECT_EQ(backwards, (QStringList { "z", "y", "x" }));
    EXPECT_EQ(facts.toList().size(), 3);
}
