// The MRR tab and the movement screen over the demo account: rendered in
// both schemes for people to look at, driven through their switches, chart
// and rows, and reached through the panel's navigation.
#include "../ui/render_support.h"
#include "core/money.h"
#include "devmodes/demo.h"
#include "screen_fixture.h"
#include "screens/common/chart_axis.h"
#include "screens/mrr/diverging_bars.h"
#include "screens/common/form_kit.h"
#include "screens/mrr/movement_hero.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/movement_table.h"
#include "screens/mrr/mrr_hero.h"
#include "screens/mrr/mrr_lines.h"
#include "screens/mrr/mrr_screen.h"
#include "screens/overview/overview_screen.h"
#include "screens/common/period_bar.h"
#include "screens/screens.h"
#include "screens/common/stat_tile.h"
#include "shell/window/root_view.h"
#include "ui/capped_scroll.h"
#include "ui/scroll_indicator.h"
#include "ui/scroll_memory.h"
#include "ui/fonts.h"
#include "ui/sub_header.h"
#include "ui/text.h"

#include <QScrollBar>
#include <QTest>
#include <functional>

namespace zephlow::test {
namespace {

// The same size as the panel in the navigation tests, so the pictures show what fits without
// scrolling.
constexpr QSize kMrrScreen { 400, 640 };

// Each test builds its own store, so a switch or period changed in one doesn't reach the next. The
// two members at the end record what a screen asks of its navigation.
class MrrScreenTest : public ScreenTest {
protected:
    std::unique_ptr<Store> demo() { return sampleStore({ Demo::account(now) }); }

    // The demo account twice, as two accounts with their own colours.
    std::unique_ptr<Store> twoAccounts()
    {
        Preview::Account a = Demo::account(now);
        Preview::Account b = Demo::account(now);
        // The id has to differ, as engines are looked up by it; the tests ask for acct_b by name.
        b.config.id = QStringLiteral("acct_b");
        b.config.name = QStringLiteral("Side project");
        b.config.color = 3;
        // Replaces the copied figure with a quarter of it. With equal amounts, a card that mixed
        // up its two accounts would go unnoticed.
        b.mrr.insert(QStringLiteral("usd"), b.mrr.value(QStringLiteral("usd")) / 4);
        return sampleStore({ a, b });
    }

    // Resizes before showing, so the first layout already has the final width. A failed assertion
    // in here only leaves this function; the calling test carries on.
    static void settle(QWidget &w, QSize size = kMrrScreen)
    {
        w.resize(size);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        spin(5);
    }

    // Gives the value of the first line with this title, or an empty string if there is none.
    static QString lineValue(const MrrLinesView *view, const QString &title)
    {
        for (const MrrLine &line : view->model().lines)
            if (line.title == title)
                return line.value;
        return {};
    }

    QList<Route> routes;
    int backs = 0;
};

TEST_F(MrrScreenTest, TheTableMakesBothScreens)
{
    auto store = demo();
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // The caller owns the widget that the table returns; the smart pointer deletes it at the end
    // of the test.
    std::unique_ptr<QWidget> tab(table.make({ *store, [](const Route &) {}, [] {}, Route::mrr() }));
    EXPECT_NE(dynamic_cast<MrrScreen *>(tab.get()), nullptr);
    std::unique_ptr<QWidget> movement(table.make({ *store, [](const Route &) {}, [] {}, Route::movement() }));
    EXPECT_NE(dynamic_cast<MovementScreen *>(movement.get()), nullptr);
}

TEST_F(MrrScreenTest, RendersTheTabInBothSchemes)
{
    auto store = demo();
    MrrScreen screen(*store);
    settle(screen);
    const MrrTabModel &m = screen.model();
    ASSERT_TRUE(store->data().mrr);
    // The expected text is formatted from the store's own MRR, so the test holds no amount that
    // would have to follow changes to the demo data.
    EXPECT_EQ(m.hero.figure, Money::format(*store->data().mrr, "usd", false, true));
    EXPECT_EQ(lineValue(screen.breakdown(), "MRR"), m.hero.figure);
    EXPECT_TRUE(screen.accountsSection()->isHidden()) << "one account: no per-account card";
    for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
        const QImage image = renderWidget(QStringLiteral("mrr"), screen, scheme);
        // x = 2 lies in the margin left of the content, where only the panel's background shows.
        EXPECT_TRUE(near(probe(image, { 2, 300 }), Palette::panel().at(scheme)))
            << schemeName(scheme).toStdString();
        // The figure is drawn in the primary colour.
        const QRectF hero = QRectF(screen.hero()->geometry())
                                .translated(screen.hero()->parentWidget()->mapTo(&screen, QPoint(0, 0)));
        const MrrHeroLayout l = screen.hero()->layout();
        // Counts samples close to the primary colour, two per point across and one per point down.
        // Requiring more than 40 proves that text is there without depending on the exact shapes
        // or smoothing of the glyphs.
        int ink = 0;
        for (qreal x = hero.left(); x < hero.left() + 150; x += 0.5)
            for (qreal y = hero.top() + l.figure.top(); y < hero.top() + l.figure.bottom(); y += 1)
                ink += near(probe(image, { x, y }), Palette::primary().at(scheme), 40);
        EXPECT_GT(ink, 40) << schemeName(scheme).toStdString();
    }
    // Scrolled to the end: the subscriptions and the footnote.
    screen.scroll()->verticalScrollBar()->setValue(screen.scroll()->verticalScrollBar()->maximum());
    // Lets the new scroll position take effect before the pictures are taken.
    spin();
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("mrr-end"), screen, scheme);
}

// The tab's views copy back the pixels they painted; after any change a
// render must match a new tab's first, which paints everything.
TEST_F(MrrScreenTest, KeptPixelsNeverOutliveAChange)
{
    auto store = demo();
    MrrScreen screen(*store);
    settle(screen);
    const auto scrollTo = [](MrrScreen &s, int value) {
        s.scroll()->verticalScrollBar()->setValue(value);
        spin();
    };
    // The scroll indicator fades on a clock of its own: left out.
    const auto render = [](MrrScreen &s, Scheme scheme) {
        s.scroll()->indicator()->hide();
        return renderToImage(s, context(scheme), Palette::panel().at(scheme));
    };
    // The yardstick: a new screen over the same store, scrolled to the same offset, with no pixels
    // to copy back. It is built anew for each comparison, since a reused one would have kept
    // pixels too.
    const auto fresh = [&](Scheme scheme) {
        MrrScreen other(*store);
        settle(other);
        scrollTo(other, screen.scroll()->verticalScrollBar()->value());
        return render(other, scheme);
    };
    // The process's first drawing of the figure at two pixels per point
    // comes out apart from every later one, kept pixels or not.
    fresh(Scheme::light);
    // The change is made first, then the tab is rendered in the given scheme.
    struct Step {
        const char *name;
        std::function<void()> change;
        Scheme scheme;
    };
    // The steps build on each other, so their order matters: the dark render happens at the
    // scrolled end, and the last change is made while still in dark. Both are states in which
    // pixels from an earlier step no longer fit.
    const QList<Step> steps {
        { "the first frame", [] {}, Scheme::light },
        { "the same again", [] {}, Scheme::light },
        { "time-limited coupons subtracted",
            [&] {
                store->setSubtractLimitedDiscounts(true);
                spin();
            },
            Scheme::light },
        { "scrolled to the end", [&] { scrollTo(screen, screen.scroll()->verticalScrollBar()->maximum()); },
            Scheme::light },
        { "dark", [] {}, Scheme::dark },
        { "coupons counted again", [&] {
             store->setSubtractLimitedDiscounts(false);
             spin();
         },
            Scheme::dark },
    };
    QImage last;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage image = render(screen, step.scheme);
        EXPECT_EQ(image, fresh(step.scheme));
        // Each picture must also differ from the one before, or a change that did nothing would
        // pass unnoticed. The repeated step is the exception, and the first has nothing before it.
        // Wrapping the name in QByteArray compares the text and not the pointers.
        if (!last.isNull() && QByteArray(step.name) != "the same again") {
            EXPECT_NE(image, last);
        }
        last = image;
    }
    // Without this check the test would also pass if nothing were ever copied back, as every
    // render would then be complete.
    EXPECT_GT(screen.hero()->keptBytes(), 0) << "the figure is copied back";
}

TEST_F(MrrScreenTest, EitherSwitchChangesTheFiguresThroughTheStore)
{
    auto store = demo();
    MrrScreen screen(*store);
    settle(screen);
    ASSERT_FALSE(store->subtractLimitedDiscounts());
    const QString before = lineValue(screen.breakdown(), "MRR");
    const QImage pictureBefore = renderWidget(QStringLiteral("mrr-limited-off"), screen, Scheme::light);
    ASSERT_TRUE(screen.breakdown()->model().lines[2].struck()) << "the demo has time-limited coupons";

    screen.subtractSwitch()->click();
    EXPECT_TRUE(store->subtractLimitedDiscounts()) << "the switch writes the store";
    // The choice also reaches the saved settings, not just the running store.
    EXPECT_TRUE(settings->value(SettingKeys::subtractRecurringDiscounts));
    // The figures are read only after a round of events; the store's own flag, checked above, has
    // changed by the time the click returns.
    spin();
    const QString after = lineValue(screen.breakdown(), "MRR");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Money::format(*store->data().mrr, "usd", false, true));
    EXPECT_EQ(screen.model().hero.figure, after);
    // Now that the line counts towards the MRR, it has its full look again.
    EXPECT_FALSE(screen.breakdown()->model().lines[2].faded);
    EXPECT_FALSE(renderWidget(QStringLiteral("mrr-limited-on"), screen, Scheme::light) == pictureBefore)
        << "the next render shows the new MRR";

    // Cancellations: the demo has none, so the MRR stays; the movement note follows.
    MovementScreen movement(
        *store, [] {}, [](const Route &) {});
    // A second screen over the same store. It is never told of the click below and has to pick the
    // change up from the store.
    settle(movement);
    EXPECT_EQ(movement.note()->text(), MovementTexts::note(true));
    screen.churnSwitch()->click();
    EXPECT_FALSE(store->churnOnSchedule());
    spin();
    EXPECT_FALSE(screen.churnSwitch()->isOn());
    EXPECT_EQ(movement.note()->text(), MovementTexts::note(false));

    // Set from elsewhere, the switches follow.
    store->setSubtractLimitedDiscounts(false);
    spin();
    // The other direction: the store changes first and the switch follows. The old figure must
    // come back exactly, which shows that nothing was lost on the way.
    EXPECT_FALSE(screen.subtractSwitch()->isOn());
    EXPECT_EQ(lineValue(screen.breakdown(), "MRR"), before);
}

TEST_F(MrrScreenTest, EachAccountsFigureWhileAllAreCombined)
{
    auto store = twoAccounts();
    MrrScreen screen(*store);
    // Tall enough for the per-account card to be laid out along with everything above it.
    settle(screen, { 400, 1400 });
    ASSERT_FALSE(screen.accountsSection()->isHidden());
    const QList<MrrLine> &lines = screen.accounts()->model().lines;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].title, store->accounts()[0].name);
    EXPECT_EQ(lines[1].title, "Side project");
    // The 3 is the colour that twoAccounts gives the second account.
    EXPECT_EQ(lines[1].dot, (AccountDot { 3, 8 }));
    // Computes the MRR from this account's engine alone, independently of the combined figure in
    // the headline.
    const std::optional<qint64> b = store->compute({ store->engine("acct_b") }, now).mrr;
    ASSERT_TRUE(b);
    EXPECT_EQ(lines[1].value, Money::format(*b, "usd", false, true));
    EXPECT_EQ(screen.model().hero.tooltip, "All accounts \u00b7 active and past-due subscriptions");
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("mrr-two-accounts"), screen, scheme);

    // Hovering and repainting never build the model again.
    const int builds = screen.builds();
    QMouseEvent move(
        QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.hero(), &move);
    screen.repaint();
    spin();
    EXPECT_EQ(screen.builds(), builds);

    // The figures follow a change of the store.
    store->setSubtractLimitedDiscounts(true);
    spin();
    // Only asks for more builds than before, leaving open how many one change of the store takes.
    EXPECT_GT(screen.builds(), builds);
    const std::optional<qint64> bAfter = store->compute({ store->engine("acct_b") }, now).mrr;
    // Makes sure the account's own MRR really changed, as the next check would otherwise pass with
    // an outdated line.
    EXPECT_NE(bAfter, b);
    EXPECT_EQ(screen.accounts()->model().lines[1].value, Money::format(*bAfter, "usd", false, true));

    store->setSelection(QStringLiteral("acct_b"));
    spin();
    EXPECT_TRUE(screen.accountsSection()->isHidden()) << "a selected account shows no per-account card";
    EXPECT_EQ(screen.model().hero.tooltip, "Side project \u00b7 active and past-due subscriptions");
}

// words said over and over, cut to length characters.
QString longName(const QString &words, int length = 100)
{
    // Adds the whole phrase until the length is reached and cuts afterwards. A phrase of 40
    // characters grows to 40, 81 and 122, and is then cut to 100. The check for an empty name
    // avoids a leading space.
    QString name;
    while (name.size() < length)
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    // A cut that falls on a space would leave it at the end, so the result can be a little shorter
    // than length.
    return name.left(length).trimmed();
}

// A long account name gives way to its amount, which stays whole, and
// nothing passes the card's edge.
TEST_F(MrrScreenTest, LongAccountNamesNeverCoverTheirAmounts)
{
    const QString ltr = longName(QStringLiteral("Northwind Traders International Holdings"));
    const QString rtl = longName(QStringLiteral("\u05de\u05e8\u05db\u05d6 \u05d4\u05e4\u05d9\u05ea\u05d5\u05d7 "
                                                "\u05d4\u05d8\u05db\u05e0\u05d5\u05dc\u05d5\u05d2\u05d9"));
    Preview::Account a = Demo::account(now);
    a.config.name = ltr;
    // Near a billion dollars a month, and near ten million.
    a.mrr.insert(QStringLiteral("usd"), 96'153'846'153.0);
    Preview::Account b = Demo::account(now);
    b.config.id = QStringLiteral("acct_b");
    b.config.name = rtl;
    b.config.color = 3;
    b.mrr.insert(QStringLiteral("usd"), 961'538'461.0);
    // Copied after the second account got its amount, so the third has the same large one but a
    // short name.
    Preview::Account c = b;
    c.config.id = QStringLiteral("acct_c");
    c.config.name = QStringLiteral("Side project");
    c.config.color = 5;
    auto store = sampleStore({ a, b, c });
    MrrScreen screen(*store);
    settle(screen, { 400, 1400 });
    ASSERT_FALSE(screen.accountsSection()->isHidden());
    MrrLinesView *card = screen.accounts();
    const QList<MrrLine> &lines = card->model().lines;
    ASSERT_EQ(lines.size(), 3);
    const MrrLinesLayout &l = card->layout();
    ASSERT_EQ(l.lines.size(), 3);
    // A default style supplies the font sizes and paddings that the layout is measured against.
    const MrrLinesStyle st;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].title.toStdString());
        const MrrLinesLayout::Line &line = l.lines[i];
        // Relies on the card listing the accounts in the order of the store's engines.
        const std::optional<qint64> mrr = store->compute({ store->orderedEngines()[i] }, now).mrr;
        ASSERT_TRUE(mrr);
        // The amount whole, at its own width, inside the card.
        EXPECT_EQ(lines[i].value, Money::format(*mrr, "usd", false, true));
        // The value's box is exactly as wide as its text with digits of equal width. A narrower
        // box would mean that the amount was squeezed or cut.
        EXPECT_NEAR(line.value.width(), TabularText::width(Fonts::rounded(st.valueSize, QFont::Medium), lines[i].value),
            0.01);
        EXPECT_LE(line.value.right(), card->width() - st.paddingX + 0.01);
        // The name before it, with room between them.
        EXPECT_LE(line.title.right(), line.value.left() - st.spacing + 0.01);
        // Measures the shortened name in its own font. The half point leaves room for rounding in
        // the text metrics.
        EXPECT_LE(QFontMetricsF(Fonts::system(st.titleSize)).horizontalAdvance(line.shownTitle),
            line.title.width() + 0.5);
        // The first two names are 100 characters or close to it and must end in an ellipsis, one
        // in each writing direction. The third fits and must stay as it is.
        const bool cut = i < 2;
        EXPECT_EQ(line.shownTitle.contains(QChar(0x2026)), cut) << line.shownTitle.toStdString();
        EXPECT_EQ(line.shownTitle == lines[i].title, !cut);
    }
    // Guards the test itself: the amount has to be long enough to compete with the name.
    // $961,538,461.53, for example, has 15 characters.
    EXPECT_GE(lines[0].value.size(), 15) << lines[0].value.toStdString();
    const QRect cardBox(card->mapTo(&screen, QPoint(0, 0)), card->size());
    // The card as a whole keeps 16 points from the screen's right edge, so long content hasn't
    // widened it.
    EXPECT_LE(cardBox.right(), screen.width() - 16);
    for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
        const QImage image = renderWidget(QStringLiteral("mrr-long-account-names"), *card, scheme);
        // Nothing in the card's right padding: the amounts end before it.
        for (const MrrLinesLayout::Line &line : l.lines)
            for (qreal y = line.value.top(); y < line.value.bottom(); y += 1)
                EXPECT_TRUE(near(probe(image, { card->width() - 4.0, y }), Palette::panel().at(scheme)));
    }
    screen.scroll()->verticalScrollBar()->setValue(screen.scroll()->verticalScrollBar()->maximum());
    spin();
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("mrr-long-account-names-tab"), screen, scheme);
}

// The selected account's name under the title wraps, whole, however long,
// and the screen's content starts below it.
TEST_F(MrrScreenTest, TheMovementSubtitleWrapsALongAccountName)
{
    Preview::Account a = Demo::account(now);
    a.config.name = longName(QStringLiteral("Northwind Traders International Holdings"));
    auto store = sampleStore({ a });
    // With one account selected the subtitle carries its name, which is what this test needs.
    store->setSelection(a.config.id);
    store->setPeriod(Period::last7);
    MovementScreen screen(*store, [] {}, [](const Route &) {});
    settle(screen);
    auto *header = screen.findChild<SubHeader *>();
    ASSERT_TRUE(header);
    TextBlock *subtitle = header->subtitleLabel();
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text(), a.config.name);
    const QFontMetricsF fm(Fonts::system(SubHeaderStyle().subtitleSize));
    // Two line heights are the least a wrapped name can take up.
    EXPECT_GE(subtitle->height(), 2 * qCeil(fm.height())) << "on more than one line";
    // The label is given all the height its text needs at this width, so no line is cut off at the
    // bottom.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    EXPECT_LE(subtitle->layout().size.width(), subtitle->width());
    // Converts the label's right edge to the screen's coordinates, where at least 10 points must
    // remain free.
    EXPECT_LE(subtitle->mapTo(&screen, QPoint(subtitle->width(), 0)).x(), screen.width() - 10);
    // The header has to push the content down as it grows; with a fixed height the extra lines
    // would cover the first rows.
    EXPECT_LE(header->mapTo(&screen, QPoint(0, header->height())).y(),
        screen.scroll()->mapTo(&screen, QPoint(0, 0)).y());
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("movement-long-account-name"), screen, scheme);
}

TEST_F(MrrScreenTest, RendersTheMovementScreenInBothSchemes)
{
    auto store = demo();
    store->setPeriod(Period::last7);
    // The callbacks only record, so the test can check what the screen asked for without a panel
    // around it.
    MovementScreen screen(
        *store, [this] { ++backs; }, [this](const Route &r) { routes << r; });
    settle(screen);
    ASSERT_FALSE(screen.body()->isHidden());
    EXPECT_TRUE(screen.unavailable()->isHidden());
    const PeriodSummary *summary = store->data().summary(Period::last7);
    ASSERT_TRUE(summary && summary->movement);
    EXPECT_EQ(screen.hero()->model().amount, Money::signedOrZero(summary->movement->net(), "usd", false));
    // The chart must show the very list of the period's summary, neither rounded nor regrouped.
    EXPECT_EQ(screen.chart()->chart().gains, summary->mrrGains);
    EXPECT_FALSE(screen.rows().isEmpty());
    for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
        const QImage image = renderWidget(QStringLiteral("movement"), screen, scheme);
        EXPECT_TRUE(near(probe(image, { 2, 400 }), Palette::panel().at(scheme)));
        // The tallest gain is green near the baseline, beside the now line.
        const DivergingBars &chart = screen.chart()->chart();
        const auto tallest = std::max_element(chart.gains.begin(), chart.gains.end());
        // Has to hold before the next step, which dereferences the bar: a bucket without a gain
        // has no bar to take.
        ASSERT_GT(*tallest, 0);
        const QRectF bar
            = *chart.columns(QSizeF(screen.chart()->size())).at(tallest - chart.gains.begin()).gain;
        // A quarter into the bar, because the now line may run through its middle, and 2 points
        // above the baseline, where the gradient still has its bottom colour.
        const QPointF at = QPointF(bar.left() + bar.width() / 4, bar.bottom() - 2)
            + QPointF(screen.chart()->mapTo(&screen, QPoint(0, 0)));
        EXPECT_TRUE(near(probe(image, at), Palette::greenHue().bottom.at(scheme), 40)) << probe(image, at);
    }
    screen.scroll()->verticalScrollBar()->setValue(screen.scroll()->verticalScrollBar()->maximum());
    spin();
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("movement-end"), screen, scheme);

    // A listed story opens its screen; back goes back.
    screen.rows().first()->click();
    // Exactly one route for one click, already recorded when click returns.
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes[0], Route::story(screen.rows().first()->storyId()));
}

TEST_F(MrrScreenTest, HoverAndPeriodChanges)
{
    auto store = demo();
    store->setPeriod(Period::last7);
    MovementScreen screen(
        *store, [] {}, [](const Route &) {});
    settle(screen);
    const PeriodSummary *summary = store->data().summary(Period::last7);
    ASSERT_TRUE(summary);

    // Sets the hover on the screen, which has to pass it to both the headline and the chart.
    screen.setHovered(2);
    EXPECT_EQ(screen.hero()->model().label, ChartAxis::bucketLabel(summary->window(), 2));
    // As in the headline's own tests, the MRR is only shown for the whole period.
    EXPECT_FALSE(screen.hero()->model().mrr);
    EXPECT_EQ(screen.chart()->hovered(), 2);
    screen.setHovered(std::nullopt);
    EXPECT_EQ(screen.hero()->model().label, "Last 7 days");

    // Choosing a period clears the hover; the last 12 months have no movement.
    screen.setHovered(1);
    // The bar takes the position of a segment, not a period: position 3 stands for the last 30
    // days.
    screen.periodBar()->activate(3); // 30D
    spin();
    EXPECT_EQ(store->period(), Period::last30);
    // The bucket numbers belong to the old period's chart. A hover carried over would point at
    // some other stretch of time, or past the last bucket.
    EXPECT_EQ(screen.hovered(), std::nullopt);
    store->setPeriod(Period::last12m);
    spin();
    // The content and the message change places: exactly one of the two is visible.
    EXPECT_TRUE(screen.body()->isHidden());
    EXPECT_FALSE(screen.unavailable()->isHidden());
    EXPECT_EQ(screen.unavailableTitle()->text(), "Not available for last 12 months");
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("movement-unavailable"), screen, scheme);
    store->setPeriod(Period::today);
    spin();
    // The message must not stick: a period that has a movement brings the content back in the same
    // screen.
    EXPECT_FALSE(screen.body()->isHidden());
}

TEST_F(MrrScreenTest, TheOverviewsTileOpensTheMovementScreenAndBackKeepsItsScroll)
{
    auto store = demo();
    store->setPeriod(Period::last30);
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // Clears what another test may have left, so the screen opens at the top and the offset below
    // is this test's own.
    ScrollMemory::forget(QStringLiteral("movement"));
    RootView root(*store, { table, [] {} });
    root.resize(400, 640);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    spin();

    auto *overview = dynamic_cast<OverviewScreen *>(root.screen());
    ASSERT_NE(overview, nullptr);
    // Calls click directly instead of sending mouse events, so this test needs an exposed window
    // but not an active one.
    overview->netNewTile()->click();
    spin();
    // The stack lists only what was opened on top of the tab, so the overview itself isn't in it.
    EXPECT_EQ(root.stack(), QList<Route> { Route::movement() });
    auto *movement = dynamic_cast<MovementScreen *>(root.screen());
    ASSERT_NE(movement, nullptr);
    ASSERT_FALSE(movement->rows().isEmpty());

    QScrollBar *bar = movement->scroll()->verticalScrollBar();
    // There must be something to scroll, or the offset would be 0 and coming back would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum() - 20);
    spin();
    // Read back from the bar after the events have run, so the later comparison uses the offset
    // that really applied.
    const int offset = bar->value();
    movement->rows().last()->click();
    spin();
    ASSERT_EQ(root.stack().size(), 2);
    // The top of the stack is now the story; going back has to bring up a movement screen again.
    ASSERT_EQ(dynamic_cast<MovementScreen *>(root.screen()), nullptr);
    root.pop();
    // More rounds than elsewhere: the content has to be laid out again before the old offset can
    // be reached.
    spin(10);
    // Fetched anew, as the earlier pointer may no longer be the screen on show.
    movement = dynamic_cast<MovementScreen *>(root.screen());
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->scroll()->verticalScrollBar()->value(), offset);

    // The MRR tab from the tab route.
    root.select(Tab::mrr);
    spin();
    EXPECT_NE(dynamic_cast<MrrScreen *>(root.screen()), nullptr);
}

} // namespace
} // namespace zephlow::test
