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

// The stories of one source alone are picked from its list, not copied: the
// merge reads the very stories the engine holds, newest first, the same
// as a copy would read them.
TEST(StoryMergeTest, StoriesOfOneSourcePickedFromItsList)
{
    // One customer per fact, so one story each; payments-only ones between.
    QList<Fact> facts;
    for (int i = 0; i < 12; ++i)
        facts.append(fact(QStringLiteral("evt_a%1").arg(i), i % 3 == 1 ? FactKind::payment : FactKind::signup,
            kStoreNow - 1000 + (i % 4) * 100, QStringLiteral("cus_a%1").arg(i), 1000));
    const auto one = engineWith(QStringLiteral("aaaa0001"), facts);
    const auto none = engineWith(QStringLiteral("aaaa0002"), {});
    const auto paymentsOnly = engineWith(QStringLiteral("aaaa0003"),
        { fact("evt_p1", FactKind::payment, kStoreNow - 50, "cus_p1", 0, "usd", 500) });
    const QList<Story> &held = one->stories();
    ASSERT_EQ(held.size(), 12);
    struct Row {
        const char *name;
        QList<AccountEngine *> engines;
        bool showPayments;
    };
    const Row rows[] = {
        { "one source", { one.get() }, false },
        { "one source, payments shown", { one.get() }, true },
        { "the only source with stories shown", { none.get(), paymentsOnly.get(), one.get() }, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // What a copy of every story shown, ordered by end, would read.
        QList<const Story *> expected;
        for (const Story &story : held)
            if (row.showPayments || !story.isPaymentsOnly())
                expected.append(&story);
        std::stable_sort(expected.begin(), expected.end(),
            [](const Story *a, const Story *b) { return a->end() > b->end(); });
        const StoryMerge::Merged merged
            = StoryMerge::merge(StoryMerge::Sources::of(row.engines, row.showPayments));
        ASSERT_EQ(merged.stories.size(), expected.size());
        qsizetype at = 0;
        for (const Story &story : merged.stories) {
            EXPECT_EQ(&story, expected[at]) << at;
            EXPECT_EQ(&merged.stories[at], expected[at]) << at;
            ++at;
        }
        EXPECT_EQ(&merged.stories.last(), expected.last());
        const QList<Story> copied = merged.stories.mid(1, 2);
        ASSERT_EQ(copied.size(), 2);
        EXPECT_EQ(copied[1].id, expected[2]->id);
    }

    // Several sources with stories shown are copied, as before.
    const StoryMerge::Merged both
        = StoryMerge::merge(StoryMerge::Sources::of({ one.get(), paymentsOnly.get() }, true));
    EXPECT_EQ(both.stories.size(), 13);
    EXPECT_EQ(both.stories.first().id, paymentsOnly->stories().first().id);
}

} // namespace
} // namespace zephlow::test
