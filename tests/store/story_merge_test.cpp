// The merged stories of several engines: newest first, payments-only stories
// only when shown, and a kept merge given again only while every engine still
// has the stories it was made from.
#include "store/story_merge.h"
#include "store_fixture.h"

namespace zephlow::test {
namespace {

// An engine whose stories are one per fact: each fact has a customer of its own.
std::unique_ptr<AccountEngine> engineWith(const QString &id, const QList<Fact> &facts)
{
    AccountEngine::Preview sample;
    sample.config = accountConfig(id);
    sample.facts = facts;
    return std::make_unique<AccountEngine>(
        sample, [] { return QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC); });
}

QStringList firstEvents(const QList<Story> &stories)
{
    QStringList ids;
    for (const Story &story : stories)
        ids.append(story.facts.first().eventId);
    return ids;
}

TEST(StoryMergeTest, NewestFirstWithPaymentsOnlyWhenShown)
{
    const auto one = engineWith(QStringLiteral("aaaa0001"),
        { fact("evt_a1", FactKind::signup, kStoreNow - 300, "cus_a1", 1000),
            fact("evt_a2", FactKind::payment, kStoreNow - 100, "cus_a2", 0, "usd", 500) });
    const auto two = engineWith(QStringLiteral("aaaa0002"),
        { fact("evt_b1", FactKind::signup, kStoreNow - 300, "cus_b1", 2000),
            fact("evt_b2", FactKind::upgrade, kStoreNow - 200, "cus_b2", 300) });
    struct Row {
        const char *name;
        bool showPayments;
        QStringList events;
    };
    // Of equal ends, the first engine's story comes first.
    const Row rows[] = {
        { "payments hidden", false, { "evt_b2", "evt_a1", "evt_b1" } },
        { "payments shown", true, { "evt_a2", "evt_b2", "evt_a1", "evt_b1" } },
    };
    for (const Row &row : rows) {
        StoryMerge merge;
        EXPECT_EQ(firstEvents(merge.stories({ one.get(), two.get() }, row.showPayments)), row.events)
            << row.name;
    }
}

TEST(StoryMergeTest, KeptOnlyWhileEveryEngineHasTheSameStories)
{
    auto one = engineWith(
        QStringLiteral("aaaa0001"), { fact("evt_a1", FactKind::signup, kStoreNow - 300, "cus_a1", 1000) });
    const auto two = engineWith(
        QStringLiteral("aaaa0002"), { fact("evt_b1", FactKind::signup, kStoreNow - 200, "cus_b1", 1000) });
    StoryMerge merge;
    const QList<AccountEngine *> both { one.get(), two.get() };
    const QList<Story> first = merge.stories(both, false);
    EXPECT_TRUE(merge.kept(both, false));
    EXPECT_EQ(merge.stories(both, false).constData(), first.constData()) << "the same merge, not a new one";
    EXPECT_FALSE(merge.kept(both, true)) << "another showing of payments";
    EXPECT_FALSE(merge.kept({ two.get(), one.get() }, false)) << "another order of engines";

    // The first engine's stories change (here: an engine in its place, as
    // after a new key), and the old one is gone: its memory may be reused.
    one = engineWith(QStringLiteral("aaaa0001"),
        { fact("evt_a1", FactKind::signup, kStoreNow - 300, "cus_a1", 1000),
            fact("evt_a3", FactKind::signup, kStoreNow - 100, "cus_a3", 1000) });
    const QList<AccountEngine *> changed { one.get(), two.get() };
    EXPECT_FALSE(merge.kept(changed, false));
    EXPECT_EQ(firstEvents(merge.stories(changed, false)), (QStringList { "evt_a3", "evt_b1", "evt_a1" }));

    // A merge made elsewhere is kept, and given for its engines.
    StoryMerge::Merged aside = StoryMerge::merge(StoryMerge::Sources::of({ two.get() }, false));
    const Story *made = aside.stories.constData();
    merge.keep(std::move(aside));
    EXPECT_EQ(merge.stories({ two.get() }, false).constData(), made);
}

} // namespace
} // namespace zephlow::test
