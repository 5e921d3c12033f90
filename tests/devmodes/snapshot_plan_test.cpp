// What the screenshot mode sets out to draw, and its command line.
#include "devmodes/snapshot.h"
#include "devmodes/snapshot_plan.h"
#include "devmodes_support.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Checks how the screenshot mode reads its command line and what its plan holds, with no picture
// drawn or compared here. Argument lists go in and options or nothing come out; then the plan's
// shots and cards are turned into file names and compared by count and position. The sample data
// is built from pinnedNow(), so its times can be compared as exact offsets. The tests share no
// state and can run in any order.
TEST(SnapshotOptions, FolderAfterTheSwitchAndFlagsAnywhere)
{
    using Options = Snapshot::Options;
    struct Row {
        QStringList arguments;
        bool video;
        std::optional<Options> options;
    };
    // The folder is the argument right after --snapshot, wherever the switch stands; without the
    // switch or a folder the result is nothing. Flags match whole and by case, so "--Demo" and
    // "--live=1" leave their options false and do not make the parse fail.
    const QList<Row> rows {
        { { "zephlow", "--snapshot", "out" }, false, Options { "out", false, false, false } },
        { { "zephlow", "--live", "--snapshot", "shots", "--demo" }, true,
            Options { "shots", true, true, true } },
        { { "zephlow", "--snapshot", "a b/c" }, false, Options { "a b/c", false, false, false } },
        { { "zephlow", "--snapshot" }, false, std::nullopt },
        { { "zephlow", "--demo", "out" }, false, std::nullopt },
        { { "zephlow", "--snapshot", "out", "--Demo", "--live=1" }, false,
            Options { "out", false, false, false } },
    };
    for (const Row &row : rows)
        EXPECT_EQ(Snapshot::options(row.arguments, row.video), row.options)
            << row.arguments.join(' ').toStdString();
}

TEST(SnapshotOptions, LiveNeedsAnX11Display)
{
    // A true first argument means live mode is available whatever the second one says; the second
    // only picks which message a refusal carries.
    EXPECT_EQ(Snapshot::liveUnavailable(true, true), std::nullopt);
    EXPECT_EQ(Snapshot::liveUnavailable(true, false), std::nullopt);
    // Asserted first, because the next line reads through the optional, which must not be empty.
    ASSERT_TRUE(Snapshot::liveUnavailable(false, true));
    EXPECT_TRUE(Snapshot::liveUnavailable(false, true)->contains("XWayland"));
    ASSERT_TRUE(Snapshot::liveUnavailable(false, false));
    EXPECT_TRUE(Snapshot::liveUnavailable(false, false)->contains("X11 display"));
}

TEST(SnapshotPlan, FilesInOrder)
{
    QStringList names;
    // The scheme is the inner loop, so each shot gives its light file and then its dark one: 11
    // shots make the 22 names below.
    for (const SnapshotShot &shot : SnapshotPlan::shots())
        for (const Scheme scheme : { Scheme::light, Scheme::dark })
            names << SnapshotPlan::fileName(shot, scheme);
    ASSERT_EQ(names.size(), 22);
    EXPECT_EQ(names.first(), "onboarding-light.png");
    EXPECT_EQ(names[1], "onboarding-dark.png");
    EXPECT_EQ(names.last(), "settings-dark.png");

    QStringList cards;
    for (const SnapshotCard &card : SnapshotPlan::cards())
        cards << SnapshotPlan::fileName(card);
    // The live screenshot test expects the same 22 screens and 12 cards, so a change to either
    // count has to be made there too.
    ASSERT_EQ(cards.size(), 12);
    EXPECT_EQ(cards.first(), "card-chart-landscape.png");
    EXPECT_EQ(cards[1], "card-chart-fiveFour.png");
    EXPECT_EQ(cards[4], "card-breakdown-landscape.png");
    EXPECT_EQ(cards.last(), "card-dark-portrait.png");
    EXPECT_EQ(SnapshotPlan::videoFileName(), "card-breakdown-square.mp4");
}

TEST(SnapshotPlan, PeriodsAndStores)
{
    using S = SnapshotShot::Source;
    // The expected values hang on the shot's name, and a name not listed falls through to today
    // and the main source. A new shot that differs from these needs a branch of its own.
    for (const SnapshotShot &shot : SnapshotPlan::shots()) {
        SCOPED_TRACE(shot.name.toStdString());
        const Period period = shot.name == "dashboard-single" ? Period::thisYear
            : shot.name == "dashboard-all"                    ? Period::allTime
                                                              : Period::today;
        EXPECT_EQ(shot.period, period);
        const S source = shot.name == "onboarding" ? S::empty
            : shot.name == "dashboard-single"      ? S::single
            : shot.name == "dashboard-away"        ? S::away
            : shot.name == "dashboard-all"         ? S::all
                                                   : S::main;
        EXPECT_EQ(shot.source, source);
        EXPECT_EQ(shot.tab.has_value(), shot.name != "onboarding" && shot.name != "settings");
    }
    // The pushed screens keep the tab they were pushed from.
    EXPECT_EQ(SnapshotPlan::shots()[6].kind, Route::Kind::story);
    // These are positions in the list, so a shot inserted before them shifts both indexes.
    EXPECT_EQ(SnapshotPlan::shots()[6].tab, Tab::activity);
    EXPECT_EQ(SnapshotPlan::shots()[8].kind, Route::Kind::movement);
    EXPECT_EQ(SnapshotPlan::shots()[8].tab, Tab::overview);
}

// Only the number of facts and the id matter to the choice, so the facts stay default-made.
Story storyOf(const QString &id, int facts)
{
    Story story;
    story.id = id;
    for (int i = 0; i < facts; ++i)
        story.facts.append(Fact {});
    return story;
}

TEST(SnapshotPlan, StoryWithThreeFactsElseTheNewest)
{
    struct Row {
        const char *name;
        QList<Story> stories;
        std::optional<QString> chosen;
    };
    // In the first row "a" has 2 facts and is passed over, and "b" with 3 wins over the later "c"
    // with 5. When no story has three, the first in the list is taken.
    const QList<Row> rows {
        { "exactly three qualify", { storyOf("a", 2), storyOf("b", 3), storyOf("c", 5) }, "b" },
        { "none has three", { storyOf("a", 1), storyOf("b", 2) }, "a" },
        { "no stories", {}, std::nullopt },
    };
    for (const Row &row : rows) {
        const std::optional<Story> story = SnapshotPlan::story(row.stories);
        // Compared by id, with no story kept apart as nullopt.
        EXPECT_EQ(story ? std::optional(story->id) : std::nullopt, row.chosen) << row.name;
    }
}

TEST(SnapshotPlan, AwaySummary)
{
    using G = AwaySummary::Group;
    const AwaySummary away = SnapshotPlan::awaySummary(pinnedNow());
    EXPECT_EQ(away.since, pinnedNow().addSecs(-14 * 3600));
    // A list comparison: the order of the groups counts as well as their numbers.
    EXPECT_EQ(away.counts,
        (QList<std::pair<G, qint64>> {
            { G::signups, 2 }, { G::upgrades, 1 }, { G::canceled, 3 }, { G::failed, 1 } }));
    EXPECT_EQ(away.payments, 124900);
    EXPECT_EQ(away.mrrDelta, -4500);
    EXPECT_EQ(away.currency, "usd");
}

TEST(SnapshotPlan, SampleDetail)
{
    const qint64 now = pinnedNow().toSecsSinceEpoch();
    const qint64 day = 86400;
    const CustomerDetail detail = SnapshotPlan::sampleDetail(pinnedNow());
    EXPECT_FALSE(detail.info);
    EXPECT_FALSE(detail.error);
    // Stops the test here on a wrong size, since both entries are indexed below.
    ASSERT_EQ(detail.subscriptions.size(), 2);
    const SubSnapshot &old = detail.subscriptions[0];
    EXPECT_EQ(old.id, "sub_old");
    EXPECT_EQ(old.status, "active");
    EXPECT_EQ(old.created, now - 39 * day);
    EXPECT_EQ(old.periodEnd, now + 22 * day);
    EXPECT_TRUE(old.cancelAtPeriodEnd);
    // The monthly sum counts quantities: 3900 + 2 * 1200 = 6300.
    EXPECT_DOUBLE_EQ(old.mrr, 3900 + 2 * 1200);
    ASSERT_EQ(old.items.size(), 2);
    EXPECT_EQ(old.items[0].unitAmount, 3900);

    const SubSnapshot &fresh = detail.subscriptions[1];
    EXPECT_EQ(fresh.id, "sub_new");
    EXPECT_EQ(fresh.created, now - 2 * day);
    // Created 2 days ago and ending in 28, so its period spans 30 days from its creation.
    EXPECT_EQ(fresh.periodEnd, now + 28 * day);
    EXPECT_FALSE(fresh.cancelAtPeriodEnd);
    EXPECT_FALSE(fresh.cancelAt);
    EXPECT_DOUBLE_EQ(fresh.mrr, 9900 + 3 * 1200);
}

} // namespace
} // namespace zephlow::test
