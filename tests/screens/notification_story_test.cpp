// Where a notification's story is, when its link opened no browser and the
// panel shows it instead: the story that holds the notification's facts at
// the time of the click, under whatever id that story has come to have.
#include "panel/story_lookup.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

class NotificationStoryTest : public ScreenTest {
protected:
    // The id the store gives the notification about facts of account.
    QString posted(Store &store, const QList<Fact> &facts, const QString &account)
    {
        notes->posts.clear();
        blockOn(store.notify(facts, QPointer<AccountEngine>(store.engine(account))));
        EXPECT_EQ(notes->posts.size(), 1);
        return notes->posts.isEmpty() ? QString() : notes->posts.first().id;
    }
};

TEST_F(NotificationStoryTest, OpensTheStoryThatHoldsTheNotifiedFactNow)
{
    // cus_a: a listed story a new fact joined, an hour after its start.
    const Fact a1 = storyFact("evt_a1", FactKind::signup, "cus_a", 180);
    const Fact a2 = storyFact("evt_a2", FactKind::upgrade, "cus_a", 120);
    // cus_b: a story of new facts alone.
    const Fact b1 = storyFact("evt_b1", FactKind::signup, "cus_b", 30);
    // cus_c: two new facts, then an earlier one that came late and now
    // starts their story.
    const Fact c0 = storyFact("evt_c0", FactKind::trial, "cus_c", 400);
    const Fact c1 = storyFact("evt_c1", FactKind::trialConverted, "cus_c", 90);
    const Fact c2 = storyFact("evt_c2", FactKind::upgrade, "cus_c", 80);
    // Not listed anywhere any more.
    const Fact gone = storyFact("evt_gone", FactKind::signup, "cus_d", 10);
    AccountEngine::Preview first = preview(QStringLiteral("acct0001"));
    first.facts = {a1, a2, b1, c0, c1, c2};
    AccountEngine::Preview second = preview(QStringLiteral("acct0002"), QStringLiteral("Beta"));
    second.facts = {storyFact("evt_other", FactKind::signup, "cus_e", 50)};
    auto store = sampleStore({first, second});
    ASSERT_TRUE(store->data().stories.size() >= 4);

    struct Case {
        const char *name;
        QList<Fact> facts;
        QString account;
        // The story the panel opens; none: the overview.
        std::optional<QString> opens;
    };
    const Case cases[] = {
        {"a new story", {b1}, "acct0001", "acct0001:evt_b1#0"},
        {"a fact that joined a listed story", {a2}, "acct0001", "acct0001:evt_a1#0"},
        {"a story an earlier fact joined since", {c1, c2}, "acct0001", "acct0001:evt_c0#0"},
        {"a story gone", {gone}, "acct0001", std::nullopt},
        // The fact's id belongs to another account's story.
        {"another account's fact", {a2}, "acct0002", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = posted(*store, c.facts, c.account);
        EXPECT_EQ(id, c.account + u':' + c.facts.first().id.toString()) << "the notification's own id";
        const std::optional<Story> story = StoryLookup::holding(*store, id);
        EXPECT_EQ(story ? std::optional(story->id.toString()) : std::nullopt, c.opens);
        if (story) {
            EXPECT_TRUE(std::any_of(story->facts.begin(), story->facts.end(),
                [&](const Fact &f) { return f.id == c.facts.last().id; }));
        }
    }
}

} // namespace
} // namespace zephlow::test
