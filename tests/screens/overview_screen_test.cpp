// The overview over the demo account: rendered in both schemes for every
// period, probed for what must be there, and driven through its controls.
#include "../store/store_fixture.h"
#include "../ui/render_support.h"
#include "core/money.h"
#include "devmodes/demo.h"
#include "panel/screen_table.h"
#include "screens/common/motion.h"
#include "screens/common/period_bar.h"
#include "screens/common/stat_tile.h"
#include "screens/overview/away_card.h"
#include "screens/overview/bar_strip.h"
#include "screens/overview/latest_activity.h"
#include "screens/overview/overview_screen.h"
#include "screens/overview/overview_sections.h"
#include "screens/screens.h"
#include "support/qt_print.h"
#include "ui/buttons.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace zephlow::test {
namespace {

// Gives each test a store over the demo account with a fixed clock, a sync that is done at once
// and no exchange rates, so nothing depends on a network or on the time of day. A test changes the
// store, calls settle() and then reads the screen. The store is declared after the clock's time
// and its parts, so it is destroyed before them.
class OverviewScreenTest : public ::testing::Test {
protected:
    OverviewScreenTest()
    {
        // The settings live in the fixture's temporary folder, so what one test writes cannot
        // reach another.
        parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
        parts.stats = stats;
        // Reads the member on each call, so the store and the demo account made below agree on
        // what "today" is.
        parts.clock = [this] { return now; };
        parts.sync = [](AccountEngine &, bool) { return finished(); };
        parts.fetchRates = [] { return answer(std::nullopt); };
        store = std::make_unique<Store>(QList<AccountEngine::Preview>{Demo::account(now)}, 64, parts);
    }

    [[nodiscard]] ScreenContext context()
    {
        // Routes are recorded instead of followed, which lets a test compare where its clicks led.
        // The context refers to the store, so a screen made with it must not outlive the fixture.
        return {*store, [this](const Route &r) { routes << r; }, [] {}, Route::overview()};
    }

    // Lets the store publish what a change asked for: a recompute over the
    // demo account may run on another thread, and a busy machine delivers
    // it after any fixed number of turns of the loop.
    void settle()
    {
        // The first turn lets a queued change start its work, the wait covers a recompute on
        // another thread, and the last turn delivers the result to the screen. Without the first,
        // the wait could find nothing pending yet and return too early.
        spin();
        // A recompute that never ends is reported as a failure after ten seconds instead of
        // hanging the run.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store->figuresPending(); }, 10000));
        spin();
    }

    // A screen laid out at the panel's width, tall enough to show everything.
    [[nodiscard]] std::unique_ptr<OverviewScreen> screen()
    {
        auto s = std::make_unique<OverviewScreen>(context());
        s->resize(400, 1000);
        s->show();
        // Showing the screen queues its layout. Positions read before these events are handled
        // would be stale.
        QCoreApplication::processEvents();
        return s;
    }

    // Where a child sits in the screen, in points.
    static QRectF placed(const QWidget *child, const QWidget *screen)
    {
        // Pictures are taken of the whole screen, so a child's own coordinates have to be moved by
        // its offset before they can be probed.
        return QRectF(QRectF(child->rect()).translated(child->mapTo(screen, QPoint(0, 0))));
    }

    QTemporaryDir dir;
    std::shared_ptr<StatsLog> stats = std::make_shared<StatsLog>();
    Store::Parts parts;
    // A fixed moment in UTC, so buckets and labels do not shift with the machine's clock.
    QDateTime now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
    std::unique_ptr<Store> store;
    QList<Route> routes;
};

TEST_F(OverviewScreenTest, TheTableMakesTheOverview)
{
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // The table hands back a plain widget that the caller owns, so its real type has to be asked
    // for at run time.
    std::unique_ptr<QWidget> made(table.make(context()));
    EXPECT_NE(dynamic_cast<OverviewScreen *>(made.get()), nullptr);
}

TEST_F(OverviewScreenTest, RendersEveryPeriodInBothSchemes)
{
    for (Period period : Period::allCases()) {
        store->setPeriod(period);
        // The summary for the new period may still be on its way, and the screen and the
        // expectations below must both read the finished one.
        settle();
        const auto s = screen();
        const PeriodSummary *summary = store->data().summary(period);
        ASSERT_NE(summary, nullptr) << period.rawValue().toStdString();
        // The expected text is formatted with the same currency and options from the store's own
        // totals, so the check is that the screen shows the right period and not how money is
        // written.
        EXPECT_EQ(s->hero()->heroModel().figure, Money::format(summary->totals.gross, store->display(), false, true));
        EXPECT_EQ(s->periodBar()->bar().period, period);

        for (Scheme scheme : {Scheme::light, Scheme::dark}) {
            const QImage image = renderWidget(QStringLiteral("overview-") + period.rawValue(), *s, scheme);
            const QColor bg = Palette::panel().at(scheme);

            // The headline figure: primary-coloured ink in its box.
            const QRectF hero = placed(s->hero(), s.get());
            const HeroLayout hl = HeroLayout::of(s->hero()->heroModel(), hero.width());
            // Counts probes close to the primary colour in the first 120 points of the figure's
            // box. A count is used because the place of single glyph pixels depends on the font.
            int ink = 0;
            for (qreal x = hero.left(); x < hero.left() + 120; x += 0.5)
                for (qreal y = hero.top() + hl.figure.top(); y < hero.top() + hl.figure.bottom(); y += 1)
                    ink += near(probe(image, {x, y}), Palette::primary().at(scheme), 40);
            EXPECT_GT(ink, 40) << "headline figure of " << period.rawValue().toStdString();

            // The tallest bar is green.
            const ChartModel &cm = s->chart()->model();
            const QRectF chart = ChartBlockLayout::of(cm, s->chart()->width()).main.translated(placed(s->chart(), s.get()).topLeft());
            const auto tallest = std::max_element(cm.series.begin(), cm.series.end());
            // A period without any sale has no bar worth probing, only empty buckets.
            if (*tallest > 0) {
                const qsizetype i = tallest - cm.series.begin();
                // The strip is built again from the chart's own model, which gives the rectangles
                // the chart painted. They are relative to the strip and are then moved into the
                // screen's coordinates.
                const QRectF bar = BarStrip{cm.series, cm.future, cm.peak, cm.now}
                                       .bars(StripGeometry::of(cm.series.size(), QSizeF(chart.width(), 64)))
                                       .at(i)
                                       .translated(chart.topLeft());
                // Two points above the lower edge the bar's gradient is close to its bottom
                // colour, which is the one compared here.
                const QColor c = probe(image, {bar.center().x(), bar.bottom() - 2});
                EXPECT_TRUE(near(c, Palette::greenHue().bottom.at(scheme), 30))
                    << period.rawValue().toStdString() << " bar " << i << " is " << c;
            }

            // The now marker's dot above the strip, where the period holds now.
            if (cm.now) {
                // The marker's place is an optional that follows cm.now, so it may be read only
                // inside this branch.
                const qreal x = chart.left() + *StripMarks::markerX(cm.now, chart.width());
                const QColor dot = probe(image, {x, chart.top() - 3.5});
                // The dot is drawn at 85% opacity, so the colour to expect is that mixture with
                // the panel and not the plain primary colour.
                EXPECT_TRUE(near(dot, over(bg, Palette::primary().at(scheme, 0.85)), 30))
                    << period.rawValue().toStdString() << " now dot " << dot;
            }
            // A point in the left margin must be exactly the panel's colour, which shows that no
            // section paints out to the edge.
            EXPECT_EQ(probe(image, {2, 500}), bg);
        }
    }
}

TEST_F(OverviewScreenTest, WaveAndChurnRender)
{
    // Both settings are changed before the screen exists, so this half checks what a new screen
    // picks up. The change back to bars further down is made while the screen is open.
    parts.settings->setChartStyle(ChartStyle::wave);
    parts.settings->setChartChurn(true);
    store->setPeriod(Period::last30);
    settle();
    const auto s = screen();
    EXPECT_EQ(s->chart()->model().style, ChartStyle::wave);
    EXPECT_TRUE(s->chart()->model().churn);
    for (Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("overview-wave-churn"), *s, scheme);
    parts.settings->setChartStyle(ChartStyle::bars);
    settle();
    EXPECT_EQ(s->chart()->model().style, ChartStyle::bars) << "a change of the setting redraws at once";
}

TEST_F(OverviewScreenTest, HoverShowsTheBucketAndAPeriodChangeClearsIt)
{
    store->setPeriod(Period::last7);
    settle();
    const auto s = screen();
    const PeriodSummary *summary = store->data().summary(Period::last7);
    const StripGeometry g = StripGeometry::of(7, QSizeF(s->chart()->width(), 64));
    // The centre of the third of seven buckets, with a y inside the strip, so rounding to whole
    // points cannot land in a neighbour.
    QTest::mouseMove(s->chart(), QPointF(g.center(2), 30).toPoint());
    EXPECT_EQ(s->hovered(), 2);
    EXPECT_EQ(s->hero()->heroModel().figure, Money::format(summary->series[2], store->display(), false, true));
    // The comparison belongs to the whole period and would be misleading beside a single bucket's
    // figure.
    EXPECT_FALSE(s->hero()->heroModel().comparisonVisible);
    for (Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("overview-hovered"), *s, scheme);

    // Segment 3 is the 30 days. A hovered index of 2 would mean another stretch of time there, so
    // it has to be dropped with the old period.
    s->periodBar()->activate(3);
    settle();
    EXPECT_EQ(store->period(), Period::last30);
    EXPECT_EQ(s->hovered(), std::nullopt);
    EXPECT_EQ(s->hero()->heroModel().label, QStringLiteral("Gross volume"));
}

TEST_F(OverviewScreenTest, ActionsGoWhereTheyLead)
{
    AwaySummary away;
    away.since = now.addSecs(-7200);
    away.currency = QStringLiteral("usd");
    away.counts = {{AwaySummary::Group::signups, 2}};
    away.payments = 12900;
    // The summary is set before the screen is made, so the card is there from the first layout.
    store->setAway(away);
    settle();
    const auto s = screen();
    ASSERT_TRUE(s->awayCard()->isVisible());
    for (Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("overview-away"), *s, scheme);

    s->mrrTile()->click();
    s->netNewTile()->click();
    ASSERT_FALSE(s->activity()->rows().isEmpty());
    // Read before the click, so the expected route does not depend on the list staying as it is
    // afterwards.
    const QString firstStory = s->activity()->rows().first()->storyId();
    s->activity()->rows().first()->click();
    // A point at the lower left of the card, well away from its dismiss button, so this counts as
    // a click on the card itself.
    QTest::mouseClick(s->awayCard(), Qt::LeftButton, {}, QPoint(30, s->awayCard()->height() - 12));
    ASSERT_NE(s->activity()->linkButton(), nullptr);
    s->activity()->linkButton()->click();
    const bool seeAll = s->activity()->model().seeAll;
    // The routes are expected in the order of the clicks: two tiles, the first story, then the
    // away card, which leads to the activity. The link below the list adds the activity once more
    // only when it offers to see everything; otherwise its click adds no route.
    QList<Route> expected = {Route::mrr(), Route::movement(), Route::story(firstStory), Route::activity()};
    if (seeAll)
        expected << Route::activity();
    EXPECT_EQ(routes, expected);
    // The tile for the figure after fees is the one not clicked above, and it shows no chevron
    // that would promise a way on.
    EXPECT_EQ(s->afterFeesTile()->tile().chevron, false);

    // The dismiss button clears the summary and is not also a click on the card.
    const AwayCard::Layout l = s->awayCard()->card().layout(s->awayCard()->width());
    QTest::mouseClick(s->awayCard(), Qt::LeftButton, {}, l.dismiss.center().toPoint());
    settle();
    EXPECT_FALSE(store->away());
    // The number of routes is unchanged, so the click on the button was not also passed on to the
    // card.
    EXPECT_EQ(routes.size(), expected.size());
    EXPECT_FALSE(s->awayCard()->isVisible());
}

TEST(AwayCardView, TheDismissButtonShowsItsPressAndActsOnItsClickOnly)
{
    AwaySummary away;
    away.since = QDateTime::fromSecsSinceEpoch(kStoreNow - 7200);
    away.currency = QStringLiteral("usd");
    away.counts = {{AwaySummary::Group::signups, 2}, {AwaySummary::Group::trials, 1}};
    away.payments = 12900;
    AwayCardView view;
    view.setCard(AwayCard::of(away, QDateTime::fromSecsSinceEpoch(kStoreNow)));
    // The card's height depends on its width, and the layout read below is worked out for that
    // same width.
    view.resize(368, view.heightForWidth(368));
    int dismissed = 0;
    int opened = 0;
    // Two counters, so that each gesture can be checked both for what it did and for what it did
    // not do.
    QObject::connect(&view, &AwayCardView::dismissed, [&] { ++dismissed; });
    QObject::connect(&view, &AwayCardView::opened, [&] { ++opened; });
    const AwayCard::Layout l = view.card().layout(view.width());
    const QPoint button = l.dismiss.center().toPoint();
    // A point on the card but outside the button, used for presses and releases on the body.
    const QPoint body(30, view.height() - 12);

    // Taken before the press, as the highlight can only be seen by comparing the same pixel in
    // both states.
    const QImage idle = renderWidget(QStringLiteral("away-card"), view, Scheme::light);
    QTest::mousePress(&view, Qt::LeftButton, {}, button);
    EXPECT_TRUE(view.dismissState().pressed);
    const QImage pressed = renderWidget(QStringLiteral("away-card-pressed"), view, Scheme::light);
    // Off the button's centre but still inside it, to read the button's surface there.
    const QPointF inButton = l.dismiss.center() + QPointF(8, 8);
    EXPECT_FALSE(near(probe(idle, inButton), probe(pressed, inButton), 1))
        << "the button's highlight shows while it is held";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, button);
    EXPECT_FALSE(view.dismissState().pressed);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(opened, 0);

    // Pressed on the button and let go on the card, or the other way round:
    // neither a dismissal nor a click on the card.
    QTest::mousePress(&view, Qt::LeftButton, {}, button);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, body);
    QTest::mousePress(&view, Qt::LeftButton, {}, body);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, button);
    // The counts are still those of the one real dismissal, although each place has seen both a
    // press and a release.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(opened, 0);
    // A plain click still works afterwards, so the mixed gestures have left no half-finished press
    // behind.
    QTest::mouseClick(&view, Qt::LeftButton, {}, body);
    EXPECT_EQ(opened, 1);
    renderWidget(QStringLiteral("away-card"), view, Scheme::dark);
}

TEST_F(OverviewScreenTest, TheDismissedAwayCardFadesUpAndOut)
{
    AwaySummary away;
    away.since = now.addSecs(-7200);
    away.currency = QStringLiteral("usd");
    away.counts = {{AwaySummary::Group::signups, 2}};
    store->setAway(away);
    settle();
    const auto s = screen();
    // Tests run with reduced motion, where a card would vanish at once. The setting is shared by
    // all motions, so it has to be put back before the test ends.
    SpringMotion::setReducedForTests(false);
    const AwayCard::Layout l = s->awayCard()->card().layout(s->awayCard()->width());
    QTest::mouseClick(s->awayCard(), Qt::LeftButton, {}, l.dismiss.center().toPoint());
    settle();
    EXPECT_FALSE(store->away());
    // The store has already dropped the summary while the card is still fading: the screen keeps
    // the box only for as long as the motion runs.
    EXPECT_TRUE(s->awayMotion()->running());
    EXPECT_TRUE(s->awayBox()->isVisible()) << "on its way out";
    EXPECT_TRUE(waitFor([&] { return !s->awayMotion()->running(); }));
    SpringMotion::setReducedForTests(true);
    EXPECT_FALSE(s->awayBox()->isVisible());
    // The fade's progress has to return to 0, otherwise the next summary would appear in a card
    // already faded out.
    EXPECT_EQ(s->awayCard()->leaving(), 0) << "ready to come back";

    // A summary the store clears by itself goes at once.
    store->setAway(away);
    settle();
    ASSERT_TRUE(s->awayBox()->isVisible());
    SpringMotion::setReducedForTests(false);
    // No click came before this, so although motion is allowed the card must not fade. Only a
    // dismissal by the user is animated.
    store->setAway(std::nullopt);
    settle();
    // Put back before the checks, since the motion would have started by now if it were going to.
    SpringMotion::setReducedForTests(true);
    EXPECT_FALSE(s->awayMotion()->running());
    EXPECT_FALSE(s->awayBox()->isVisible());
}

TEST_F(OverviewScreenTest, APeriodChangeSpringsTheChartAndRollsTheTiles)
{
    store->setPeriod(Period::today);
    settle();
    const auto s = screen();
    // Puts the shared setting back in its destructor, so a failed ASSERT that leaves the test
    // early cannot let motion loose on the tests that follow.
    struct Motion {
        Motion() { SpringMotion::setReducedForTests(false); }
        ~Motion() { SpringMotion::setReducedForTests(true); }
    } motion;
    // Lists the running motions in a fixed order, so one comparison shows both what moves and what
    // stays still.
    const auto moving = [&] {
        QStringList names;
        const std::pair<const char *, SpringMotion *> all[] = {
            {"picker", s->periodBar()->motion()}, {"chart", s->chart()->motion()},
            {"MRR", s->mrrTile()->motion()},      {"after fees", s->afterFeesTile()->motion()},
            {"net new", s->netNewTile()->motion()}};
        for (const auto &[name, m] : all)
            if (m->running())
                names << QString::fromLatin1(name);
        return names;
    };
    // rebuild() is called directly and not through settle(), because waiting would give the
    // springs time to finish before they are looked at.
    s->rebuild();
    EXPECT_EQ(moving(), QStringList()) << "the same period again moves nothing";

    const QString fees = s->afterFeesTile()->tile().value;
    store->setPeriod(Period::last7);
    s->rebuild();
    // If the two figures were equal there would be nothing to roll, and the expectation below
    // would fail for a reason that lies in the demo data.
    ASSERT_NE(s->afterFeesTile()->tile().value, fees) << "the demo's week differs from its day";
    EXPECT_EQ(moving(), QStringList({"picker", "chart", "after fees", "net new"}))
        << "the MRR does not depend on the period";
    // The roll keeps the text that was shown before, from which the changed digits start.
    EXPECT_EQ(s->afterFeesTile()->roll().from, fees);

    // A hidden panel lands every movement at its end.
    s->hide();
    EXPECT_EQ(moving(), QStringList());
    EXPECT_EQ(s->chart()->morph().main.progress, 1);
    s->show();

    // With less motion asked for, a new period shows at once.
    SpringMotion::setReducedForTests(true);
    store->setPeriod(Period::last30);
    s->rebuild();
    EXPECT_EQ(moving(), QStringList());
    // Read straight after the rebuild: the fourth text is fully selected without any time passing.
    EXPECT_EQ(s->periodBar()->textEmphasis(), QList<qreal>({0, 0, 0, 1, 0}));
}

TEST_F(OverviewScreenTest, PickerWritesEvenTheSamePeriod)
{
    const auto s = screen();
    store->setPeriod(Period::today);
    settle();
    QList<Period> written;
    QObject::connect(s->periodBar(), &PeriodBarView::chosen, [&](Period p) { written << p; });
    // Segment 0 is already selected, yet the choice must still be sent. A picker that ignored it
    // would leave the first entry out of the list.
    s->periodBar()->activate(0);
    s->periodBar()->activate(1);
    EXPECT_EQ(written, QList<Period>({Period::today, Period::yesterday}));
    // The screen passes the choice on to the store, so the last one picked is the store's period.
    EXPECT_EQ(store->period(), Period::yesterday);
}

TEST(PeriodBarView, ASegmentActsOnAClickReleasedOnIt)
{
    PeriodBarView bar;
    // A widget's height is a whole number, so the bar's is rounded up to leave no segment cut off.
    bar.resize(368, int(std::ceil(PeriodBar::height())));
    QList<Period> written;
    QObject::connect(&bar, &PeriodBarView::chosen, [&](Period p) { written << p; });
    const QList<QRectF> boxes = PeriodBar::layout(bar.width());
    // The centre of a segment, the point least affected by rounding to whole pixels.
    const auto at = [&](int segment) { return boxes[segment].center().toPoint(); };

    QTest::mousePress(&bar, Qt::LeftButton, {}, at(1));
    EXPECT_TRUE(written.isEmpty()) << "a press alone does nothing";
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at(1));
    EXPECT_EQ(written, QList<Period>{Period::yesterday});

    // Dragged to another segment or off the bar before the release: no click.
    QTest::mousePress(&bar, Qt::LeftButton, {}, at(0));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at(2));
    QTest::mousePress(&bar, Qt::LeftButton, {}, at(3));
    // Let go far below the bar, which ends the press. The release that follows on the same segment
    // has no press of its own and must not count as a click.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(at(3).x(), 200));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at(3));
    EXPECT_EQ(written, QList<Period>{Period::yesterday});
}

TEST(PeriodBarView, TheMenuMarksTheCurrentPeriodOnly)
{
    PeriodBarView bar;
    QList<Period> written;
    QObject::connect(&bar, &PeriodBarView::chosen, [&](Period p) { written << p; });
    // Today has a segment and is not in the menu, so no item may be marked for it. This year is in
    // the menu, and exactly its item is.
    for (const Period current : {Period::today, Period::thisYear}) {
        bar.setPeriod(current);
        // A fresh menu each time, because fillMenu is called on it once for every current period.
        QMenu menu;
        bar.fillMenu(menu);
        const QList<QAction *> actions = menu.actions();
        ASSERT_EQ(actions.size(), 4);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Period period = PeriodBar::menu[size_t(i)];
            EXPECT_EQ(actions[i]->text(), period.longTitle());
            // Checkable items draw a box before every other item in some styles.
            EXPECT_FALSE(actions[i]->isCheckable()) << actions[i]->text().toStdString();
            // The mark is an icon, so an item that is not current must have none at all.
            EXPECT_EQ(!actions[i]->icon().isNull(), period == current) << actions[i]->text().toStdString();
        }
        // The third item is the last twelve months. Picking it in both rounds shows that the item
        // sends its own period, whichever one is current.
        actions[2]->trigger();
    }
    EXPECT_EQ(written, QList<Period>({Period::last12m, Period::last12m}));
}

// Once Tab reaches the period bar, the arrow keys pick the period beside the
// selected one; before that they go by.
TEST_F(OverviewScreenTest, ArrowKeysPickThePeriodOnceTabReachesTheBar)
{
    auto s = screen();
    store->setPeriod(Period::yesterday);
    settle();
    PeriodBarView *bar = s->periodBar();
    QList<Period> written;
    QObject::connect(bar, &PeriodBarView::chosen, [&](Period p) { written << p; });
    s->show();
    // Keys and focus go to the active window, so the test waits until the screen really is that
    // window.
    QApplication::setActiveWindow(s.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    // The bar has not been reached by Tab yet, so this arrow must leave the period alone.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_TRUE(written.isEmpty());
    // The window may have handed the bar its focus as it opened.
    bar->clearFocus();
    // The reason is what matters: the bar takes arrow keys after focus that came by Tab. It was
    // cleared just before because a widget that already has the focus would not be told of it
    // again.
    bar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar, Qt::Key_Right);
    // The next arrow starts from the period now selected, so the store and the bar have to agree
    // before it is pressed.
    settle();
    QTest::keyClick(bar, Qt::Key_Left);
    settle();
    QTest::keyClick(bar, Qt::Key_Return);
    // Right goes from yesterday to the 7 days and Left goes back. Return sends the selected period
    // once more, so yesterday appears twice.
    EXPECT_EQ(written, QList<Period>({Period::last7, Period::yesterday, Period::yesterday}));
    EXPECT_EQ(store->period(), Period::yesterday);
}

TEST_F(OverviewScreenTest, AllTimeWithNothingConvertibleIsAPlaceholderNotTheYearOne)
{
    // The pound account chosen while amounts show in euros and no rate can
    // be had, and an account that never sold: neither has a sale to start
    // all time from.
    AccountEngine::Preview euros;
    euros.config = accountConfig(QStringLiteral("acct_eur"), QStringLiteral("Euros"));
    euros.ledger = {entry(QStringLiteral("txn_e"), kStoreNow - 400 * 86400, 7000, QStringLiteral("eur"))};
    AccountEngine::Preview pounds;
    pounds.config = accountConfig(QStringLiteral("acct_gbp"), QStringLiteral("Pounds"), 1);
    // Forty days back, so this sale lies outside the last 30 days as well. That period still has a
    // window, because its start does not depend on a sale.
    pounds.ledger = {entry(QStringLiteral("txn_g"), kStoreNow - 40 * 86400, 5000, QStringLiteral("gbp"))};
    AccountEngine::Preview quiet;
    quiet.config = accountConfig(QStringLiteral("acct_quiet"), QStringLiteral("Quiet"), 2);
    for (const QString &chosen : {pounds.config.id, quiet.config.id}) {
        SCOPED_TRACE(chosen.toStdString());
        // A store of its own, which hides the fixture's member of the same name inside this loop.
        // It shares the fixture's parts and so also has no rates to turn pounds into euros.
        Store store(QList<AccountEngine::Preview>{euros, pounds, quiet}, 64, parts);
        store.setCurrencySetting(QStringLiteral("eur"));
        store.setSelection(chosen);
        store.setPeriod(Period::allTime);
        ASSERT_EQ(store.display(), "eur");
        // The data is complete, so the missing summary further down is not a matter of still
        // loading.
        ASSERT_TRUE(store.data().complete);
        // Declared after the store and before the screen, so the screen goes first when the round
        // ends and refers to neither once they are gone.
        ScreenContext c{store, [this](const Route &r) { routes << r; }, [] {}, Route::overview()};
        OverviewScreen s(c);
        s.resize(400, 800);
        s.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(s.heroInputs().summary);
        const HeroModel &hero = s.hero()->heroModel();
        // A plain zero in the chosen currency, not an amount in pounds that could not be
        // converted.
        EXPECT_EQ(hero.figure, Money::format(0, QStringLiteral("eur"), false, true));
        EXPECT_EQ(hero.comparisonText, QString()) << "no \"Since Jan 1\"";
        // Without a summary the chart falls back to 24 empty buckets, and it has no labels because
        // there is no start of the period to name.
        EXPECT_EQ(s.chart()->model().series, QList<qint64>(24, 0));
        EXPECT_TRUE(s.chart()->model().labels.isEmpty()) << s.chart()->model().labels.join(' ').toStdString();
        for (Scheme scheme : {Scheme::light, Scheme::dark})
            renderWidget(QStringLiteral("overview-all-time-unconverted"), s, scheme);
        // The other periods keep their windows.
        store.setPeriod(Period::last30);
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.heroInputs().summary);
        EXPECT_FALSE(s.chart()->model().labels.isEmpty());
    }
}

TEST_F(OverviewScreenTest, NoSummaryIsAPlaceholder)
{
    // A store without a single account has no summary for any period, so every section has to draw
    // something without data.
    Store empty(QList<AccountEngine::Preview>{}, 64, parts);
    ScreenContext c{empty, [this](const Route &r) { routes << r; }, [] {}, Route::overview()};
    OverviewScreen s(c);
    s.resize(400, 800);
    s.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.heroInputs().summary);
    EXPECT_EQ(s.chart()->model().series, QList<qint64>(24, 0));
    // The detail is a single space and not an empty list, so the tile still has one detail line.
    EXPECT_EQ(s.netNewTile()->tile().details, QStringList({" "}));
    // All three tiles hide their figures here, so that a zero cannot be taken for a real result.
    EXPECT_TRUE(s.mrrTile()->redacted() && s.afterFeesTile()->redacted() && s.netNewTile()->redacted());
    EXPECT_EQ(s.activity()->model().emptyText, QStringLiteral("Loading the last 30 days from Stripe\u2026"));
    for (Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("overview-placeholder"), s, scheme);
}

} // namespace
} // namespace zephlow::test
