// The screens' small movements: each runs with its spring while shown,
// lands at its end at once with reduced motion or while hidden, and only
// moves what it draws. The other screen tests look at everything at rest.
#include "../ui/render_support.h"
#include "screens/activity/story_sections.h"
#include "screens/common/motion.h"
#include "screens/common/period_bar.h"
#include "screens/common/stat_tile.h"
#include "screens/mrr/diverging_bars.h"
#include "screens/mrr/movement_hero.h"
#include "screens/overview/overview_sections.h"
#include "screens/settings/settings_sections.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// Pictures and end states are checked at rest; the tests below switch
// motion on for themselves.
class StillScreens : public ::testing::Environment
{
public:
    // Google Test calls this before the first test of the program, so other suites linked into the
    // same binary start with reduced motion as well.
    void SetUp() override { SpringMotion::setReducedForTests(true); }
};
// The initializer runs before main, early enough for the environment to be registered when the
// tests start. Google Test takes ownership and deletes the object, so nothing here may free it.
[[maybe_unused]] const auto *const kStill = ::testing::AddGlobalTestEnvironment(new StillScreens);

// Tests the condition before processing any events, so one that already holds returns at once. The
// limit is only checked between rounds and is a ceiling for slow machines, not a delay: false
// means the condition still failed after ms milliseconds.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // Timers and paints are delivered only while events are processed. Without this call a
        // movement would stand still and each wait would run into its limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The parameter is a pair of reduced motion and shown. Each test body runs for all four
// combinations and expects movement only for full motion in a shown widget; the end state is the
// same in every case.
class MotionTest : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
protected:
    // The setting outlives the fixture, so a case that switched motion on has to put it back, or
    // later tests would no longer look at things at rest.
    ~MotionTest() override { SpringMotion::setReducedForTests(true); }
    // Whether this case should see the movement.
    bool moves() const { return !reduced() && shown(); }
    // The order in the tuple matters: reduced first, shown second. The name generator at the end
    // of the suite reads the same order.
    bool reduced() const { return std::get<0>(GetParam()); }
    bool shown() const { return std::get<1>(GetParam()); }
    // Sets the motion before showing, so the widget never becomes visible under the previous
    // test's setting. Where a test calls this decides what can move: content set earlier is the
    // starting point, and changes made later are the ones that may animate.
    void prepare(QWidget &w)
    {
        SpringMotion::setReducedForTests(reduced());
        if (shown())
            w.show();
    }
};

TEST_P(MotionTest, ThePeriodThumbSlidesToItsSegment)
{
    PeriodBarView bar;
    bar.resize(368, 32);
    prepare(bar);
    const QRectF from = bar.thumbRect();
    bar.setPeriod(Period::last30);
    // Segment 3 is the one for the last 30 days, counted from 0.
    const QRectF target = PeriodBar::layout(368).at(3);
    EXPECT_EQ(bar.motion()->running(), moves());
    if (moves()) {
        ASSERT_TRUE(waitUntil([&] { return bar.motion()->progress() > 0.2; }));
        // The spring can finish within the same round of events that passed 0.2. The in-between
        // positions are therefore only checked while it still runs, which keeps a slow machine
        // from failing the test.
        if (bar.motion()->running()) {
            EXPECT_GT(bar.thumbRect().left(), from.left());
            EXPECT_LT(bar.thumbRect().left(), target.left() + 4) << "a spring may pass a little";
        }
    }
    // Cases without movement pass straight through. The exact comparison that follows also shows
    // that the spring ends on the target itself and not merely close to it.
    ASSERT_TRUE(waitUntil([&] { return !bar.motion()->running(); }));
    EXPECT_EQ(bar.thumbRect(), target);
}

TEST_P(MotionTest, TheHeadlineRollsItsDigits)
{
    HeroView hero;
    hero.resize(368, 80);
    HeroModel model;
    model.label = QStringLiteral("Gross volume");
    model.figure = QStringLiteral("$1,200.00");
    // The first figure goes in before prepare, so the change below has digits to roll from.
    hero.setModel(model, false);
    prepare(hero);
    model.figure = QStringLiteral("$1,350.00");
    hero.setModel(model, false);
    EXPECT_EQ(hero.motion()->running(), moves());
    // The old figure is remembered in all four cases, also where nothing moves; only the progress
    // tells them apart.
    EXPECT_EQ(hero.roll().from, QStringLiteral("$1,200.00"));
    // The list has one entry more than the text has characters: the nine of $1,200.00 give 10.
    EXPECT_EQ(hero.roll().fromAdvances.size(), 10);
    ASSERT_TRUE(waitUntil([&] { return !hero.motion()->running(); }));
    EXPECT_EQ(hero.roll().progress, 1);

    // A placeholder shows no digits to roll.
    model.figure = QStringLiteral("$9.00");
    // The second argument marks the figure as a placeholder. The text differs from the one before,
    // which would otherwise start a roll.
    hero.setModel(model, true);
    EXPECT_FALSE(hero.motion()->running());
}

TEST_P(MotionTest, TheMovementHeadlineRollsItsDigits)
{
    MovementHeroView hero;
    hero.resize(368, 90);
    MovementHeroModel model;
    model.label = QStringLiteral("Last 7 days");
    model.amount = QStringLiteral("+$810.00");
    hero.setHero(model);
    EXPECT_FALSE(hero.motion()->running()) << "the first amount has nothing to roll from";
    prepare(hero);
    // Hovering a bucket changes the amount: it rolls in.
    model.amount = QStringLiteral("+$159.00");
    hero.setHero(model);
    EXPECT_EQ(hero.motion()->running(), moves());
    EXPECT_EQ(hero.roll().from, QStringLiteral("+$810.00"));
    // Eight characters in +$810.00, so nine entries, by the same rule as for the other headline.
    EXPECT_EQ(hero.roll().fromAdvances.size(), 9);
    ASSERT_TRUE(waitUntil([&] { return !hero.motion()->running(); }));
    EXPECT_EQ(hero.roll().progress, 1);

    // Another label with the same amount rolls nothing.
    model.label = QStringLiteral("Jun 12");
    // Only the amount counts as a change. If the label did too, moving between buckets with equal
    // amounts would roll the same digits over themselves.
    hero.setHero(model);
    EXPECT_FALSE(hero.motion()->running());
}

TEST_P(MotionTest, TheMovementBarsRiseForANewPeriodOnly)
{
    DivergingBarsView chart;
    chart.resize(368, 84);
    chart.setChart({{100, 200}, {-50, 0}, std::nullopt});
    prepare(chart);
    // New figures for the same period change at once.
    chart.setChart({{120, 200}, {-50, 0}, std::nullopt});
    // The second argument was left out, so the bars take their new lengths directly although the
    // first gain went from 100 to 120.
    EXPECT_FALSE(chart.motion()->running());
    // Another period's bars rise from the baseline.
    chart.setChart({{10, 20, 30}, {0, -5, 0}, std::nullopt}, true);
    // This change passes true and also goes from two buckets to three, so old and new bars have no
    // one-to-one match to move between.
    EXPECT_EQ(chart.motion()->running(), moves());
    if (moves()) {
        ASSERT_TRUE(waitUntil([&] { return chart.grow() > 0.1; }));
        if (chart.motion()->running()) {
            EXPECT_LT(chart.grow(), 1.2) << "a spring may pass a little";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !chart.motion()->running(); }));
}

TEST_P(MotionTest, ThePickerTextsFollowTheThumb)
{
    PeriodBarView bar;
    bar.resize(368, 32);
    prepare(bar);
    bar.setPeriod(Period::last30);
    if (moves()) {
        ASSERT_TRUE(waitUntil([&] { return bar.motion()->progress() > 0.2; }));
        // One value per segment, from 0 for the plain look to 1 for the chosen one. No events run
        // between this copy and the checks below, so both describe the same moment.
        const QList<qreal> looks = bar.textEmphasis();
        // Close to the end a spring may already have reached or passed its target, where the
        // strict bounds below no longer hold. Hence the upper limit on the progress as well.
        if (bar.motion()->running() && bar.motion()->progress() < 0.95) {
            EXPECT_GT(looks[0], 0) << "the old segment is still letting go";
            EXPECT_LT(looks[3], 1) << "the new one is still taking over";
            EXPECT_EQ(looks[1], 0) << "a segment passed over keeps its look";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !bar.motion()->running(); }));
    // At rest exactly one of the five segments is emphasised, again number 3.
    EXPECT_EQ(bar.textEmphasis(), QList<qreal>({0, 0, 0, 1, 0}));
}

TEST_P(MotionTest, TheChartSpringsForANewPeriodOnly)
{
    ChartView chart;
    chart.resize(368, 100);
    ChartModel hours;
    hours.series = {5, 10, 0, 0};
    hours.peak = 10;
    chart.setModel(hours);
    prepare(chart);
    // New figures for the same period change at once.
    hours.series = {6, 10, 0, 0};
    chart.setModel(hours);
    EXPECT_FALSE(chart.motion()->running());
    ChartModel days;
    days.series = {1, 2, 3, 4, 5, 6, 7};
    days.peak = 7;
    chart.setModel(days, true);
    EXPECT_EQ(chart.motion()->running(), moves());
    // The four hourly points are kept as the start although the new series has seven, so the morph
    // has to cope with differing counts.
    EXPECT_EQ(chart.morph().main.from.points.size(), 4) << "it starts from the hours";
    if (moves()) {
        ASSERT_TRUE(waitUntil([&] { return chart.morph().main.progress > 0.2; }));
        if (chart.motion()->running()) {
            EXPECT_LT(chart.morph().main.progress, 1.2) << "a spring may pass a little";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !chart.motion()->running(); }));
    EXPECT_EQ(chart.morph().main.progress, 1);
}

TEST_P(MotionTest, TheTilesRollTheirFigureForAnAnimatedChangeOnly)
{
    StatTileView tile(StatTile{QStringLiteral("After fees"), QStringLiteral("$1,200"), {}, {}, {}, false});
    tile.resize(118, 60);
    prepare(tile);
    // The last argument asks for the animated change; the same call without it, further down,
    // shows the new figure directly.
    tile.setTile({QStringLiteral("After fees"), QStringLiteral("$1,350"), {}, {}, {}, false}, true);
    EXPECT_EQ(tile.motion()->running(), moves());
    EXPECT_EQ(tile.roll().from, QStringLiteral("$1,200"));
    // Six characters in $1,200 and one entry more.
    EXPECT_EQ(tile.roll().fromAdvances.size(), 7);
    ASSERT_TRUE(waitUntil([&] { return !tile.motion()->running(); }));
    EXPECT_EQ(tile.roll().progress, 1);

    // New data without an animated change show at once.
    tile.setTile({QStringLiteral("After fees"), QStringLiteral("$1,400"), {}, {}, {}, false});
    EXPECT_FALSE(tile.motion()->running());
    // A placeholder has no digits to roll from.
    tile.setRedacted(true);
    tile.setTile({QStringLiteral("After fees"), QStringLiteral("$9"), {}, {}, {}, false}, true);
    // Being redacted wins over the request for an animated change.
    EXPECT_FALSE(tile.motion()->running());
}

TEST_P(MotionTest, TheLoadingRingTurnsWhileShown)
{
    MessageRow row(MessageModel{QStringLiteral("Loading from Stripe\u2026"), true});
    row.resize(300, 40);
    prepare(row);
    // A ring has no end to land at, unlike a spring, so this test never waits for it to stop by
    // itself.
    EXPECT_EQ(row.turning(), moves());
    if (moves()) {
        const qreal before = row.angle();
        ASSERT_TRUE(waitUntil([&] { return row.angle() != before; }));
        row.hide();
        EXPECT_FALSE(row.turning()) << "nothing moves while hidden";
    }
    // A message without the ring never turns.
    MessageRow still(MessageModel{QStringLiteral("No subscriptions."), false});
    still.resize(300, 40);
    // Shown in every case, so that standing still can only be due to the message and not to being
    // hidden.
    still.show();
    EXPECT_FALSE(still.turning());
}

TEST_P(MotionTest, TheHeadlinesLoadingRingTurnsWhileItShows)
{
    HeroModel loading;
    loading.label = QStringLiteral("Gross volume");
    loading.figure = QStringLiteral("$1,200.00");
    loading.comparison = HeroModel::Comparison::loading;
    loading.comparisonText = QStringLiteral("Loading older history from Stripe\u2026");
    HeroView hero;
    hero.resize(368, hero.heightForWidth(368));
    prepare(hero);
    hero.setModel(loading, false);
    EXPECT_EQ(hero.ring().turning(), moves());
    if (moves()) {
        const qreal before = hero.ring().angle();
        ASSERT_TRUE(waitUntil([&] { return hero.ring().angle() != before; }));
        // A hovered bucket hides the row, and the ring with it.
        HeroModel hovered = loading;
        hovered.comparisonVisible = false;
        hero.setModel(hovered, false);
        EXPECT_FALSE(hero.ring().turning());
        hero.setModel(loading, false);
        // The ring has to start again when the row returns, not only stop when it goes; the same
        // holds for hiding and showing the whole view below.
        EXPECT_TRUE(hero.ring().turning());
        hero.hide();
        EXPECT_FALSE(hero.ring().turning()) << "nothing moves while hidden";
        hero.show();
        EXPECT_TRUE(hero.ring().turning());
    }
    // Older history in: the comparison instead, and the ring stops.
    HeroModel done = loading;
    done.comparison = HeroModel::Comparison::none;
    done.comparisonText = QStringLiteral("Nothing to compare with yet");
    hero.setModel(done, false);
    EXPECT_FALSE(hero.ring().turning());
    // A placeholder has no ring.
    hero.setModel(loading, true);
    // The model still asks for the loading comparison here, so the placeholder flag alone keeps
    // the ring still.
    EXPECT_FALSE(hero.ring().turning());
    hero.setModel(loading, false);
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        test::renderWidget(QStringLiteral("hero-loading"), hero, scheme);
}

TEST_P(MotionTest, TheMenuBarPreviewSpringsToItsNewTitle)
{
    const std::optional<QString> from = QStringLiteral("0");
    const std::optional<QString> to = QStringLiteral("$12,480");
    // The new title comes first and the old one second. Motion is still reduced while the preview
    // is built, so the movement expected below can begin no earlier than in prepare.
    MenuBarPreview preview(to, from);
    prepare(preview);
    EXPECT_EQ(preview.motion()->running(), moves());
    if (moves()) {
        // The new title is the wider one, so a preview that has just started must still be
        // narrower than its final width.
        EXPECT_LT(preview.width(), MenuBarPreview::widthFor(to));
    }
    ASSERT_TRUE(waitUntil([&] { return !preview.motion()->running(); }));
    EXPECT_EQ(preview.width(), MenuBarPreview::widthFor(to));
}

// Two booleans combined give the four cases of each test.
INSTANTIATE_TEST_SUITE_P(ReducedAndShown, MotionTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto &info) {
                             // Google Test needs suffixes that are unique and made of letters,
                             // digits and underscores. The pair (false, true), for example,
                             // becomes FullShown.
                             return std::string(std::get<0>(info.param) ? "Reduced" : "Full")
                                 + (std::get<1>(info.param) ? "Shown" : "Hidden");
                         });

} // namespace
} // namespace zephlow
