// The panel's root view over a real store: which screen shows, navigation
// with its taps and usage events, tab requests, the panel's key changes and
// the account list emptying and filling.
#include "shell/window/root_view.h"

#include "devmodes/demo.h"
#include "panel/chrome.h"
#include "shell/window/panel_window.h"
#include "support/fake_stripe_server.h"
#include "ui/main_header.h"
#include "ui/panel_shell.h"
#include "ui/scroll_memory.h"
#include "ui/sub_header.h"
#include "ui/tab_bar.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace zephlow::test {
namespace {

// Makes a named widget for every screen and keeps the actions it was given.
struct RecordingScreens {
    // Names in the order the screens were made. A screen made again is listed again, which tells a
    // rebuilt screen from one that was kept.
    QStringList made;
    // The action given to the newest screen that takes one. Each such screen overwrites it.
    std::function<void(const Route &)> go;
    // Also the newest only: once a pushed screen is popped and the one below is made again, this
    // belongs to the one below.
    std::function<void()> back;

    ScreenTable table()
    {
        using K = Route::Kind;
        ScreenTable t = ScreenTable::standard();
        t.provide(K::onboarding, [this](const ScreenContext &) {
            auto *w = named("onboarding");
            // A height unlike the shell's 640, so the tests can see that the root takes the
            // first-run screen's own height.
            w->setFixedHeight(300);
            return w;
        });
        t.provide(K::overview, [this](const ScreenContext &c) { return withGo("dashboard", c.go); });
        t.provide(K::activity, [this](const ScreenContext &c) { return withGo("activity", c.go); });
        t.provide(K::mrr, [this](const ScreenContext &) { return named("mrr"); });
        t.provide(K::share, [this](const ScreenContext &) { return named("share"); });
        t.provide(K::settings, [this](const ScreenContext &c) { return sub("settings", c.back); });
        t.provide(K::movement, [this](const ScreenContext &c) {
            go = c.go;
            return sub("movement", c.back);
        });
        // The id is part of the name, so a test can tell which story was opened and not just that
        // one was.
        t.provide(K::story, [this](const ScreenContext &c) { return sub("story " + c.route.storyId, c.back); });
        return t;
    }

private:
    QWidget *named(const QString &name)
    {
        made << name;
        auto *w = new QLabel(name);
        w->setObjectName(name);
        return w;
    }
    QWidget *withGo(const QString &name, std::function<void(const Route &)> g)
    {
        go = std::move(g);
        return named(name);
    }
    // Uses a real SubHeader, so the Back button can take the focus as it does in the app.
    QWidget *sub(const QString &name, std::function<void()> onBack)
    {
        made << name;
        // Must come before the move below, which would leave nothing to copy.
        back = onBack;
        auto *w = new SubHeader(name, std::nullopt, std::move(onBack));
        w->setObjectName(name);
        return w;
    }
};

class RootViewTest : public StoreTest {
protected:
    RootViewTest()
    {
        // The offsets are shared by the whole process, so one test's scrolling would otherwise
        // reach into the next.
        ScrollMemory::offsets().clear();
        store = twoAccounts();
    }

    // One fact for each account, so each has exactly one story and losing an account loses a known
    // one.
    std::unique_ptr<Store> twoAccounts()
    {
        AccountEngine::Preview a = preview("acct_a", "Acme");
        a.facts = {fact("evt_a1", FactKind::signup, kStoreNow - 3600, QStringLiteral("cus_1"), 1000)};
        AccountEngine::Preview b = preview("acct_b", "Beta");
        b.facts = {fact("evt_b1", FactKind::upgrade, kStoreNow - 7200, QStringLiteral("cus_2"), 500)};
        return sampleStore({a, b});
    }

    std::unique_ptr<RootView> root(bool deferred = false)
    {
        // Replaces the recorder of the view made before, whose screens refer to it. That view
        // should be gone by the time this is called again.
        recording = std::make_unique<RecordingScreens>();
        screens = recording.get();
        RootView::Parts p;
        p.deferred = deferred;
        p.screens = recording->table();
        p.tap = [this] { ++taps; };
        // Shortens the waits of a refresh to a millisecond, whatever was asked for.
        p.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        };
        auto view = std::make_unique<RootView>(*store, std::move(p));
        // Nothing lays the view out while it is not in a window, so it gets its size by hand.
        view->resize(view->sizeHint());
        return view;
    }

    // Counters from here on.
    void reset()
    {
        taps = 0;
        stats->events.clear();
        screens->made.clear();
    }

    [[nodiscard]] QString shown(const RootView &view) const
    {
        // An empty name means there is no screen yet, as with a deferred root before it opens.
        return view.screen() ? view.screen()->objectName() : QString();
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<RecordingScreens> recording;
    RecordingScreens *screens = nullptr;
    int taps = 0;
    // A story's id is its account, its fact's id and a number, so it can be looked for in the
    // right account.
    const QString storyA = QStringLiteral("acct_a:evt_a1#0");
    const QString storyB = QStringLiteral("acct_b:evt_b1#0");
};

// The first screen is not a visit: no tap sounds and no tab_viewed is sent for a tab nobody chose.
TEST_F(RootViewTest, StartsOnTheOverviewInTheFullShellWithoutAnEvent)
{
    auto view = root();
    EXPECT_EQ(view->tab(), Tab::overview);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_EQ(shown(*view), "dashboard");
    ASSERT_NE(view->shell(), nullptr);
    EXPECT_NE(view->shell()->header(), nullptr);
    ASSERT_NE(view->shell()->tabBar(), nullptr);
    EXPECT_EQ(view->shell()->tabBar()->selected(), Chrome::index(Tab::overview));
    EXPECT_EQ(view->contentHeight(), 640);
    EXPECT_EQ(view->sizeHint(), QSize(400, 640));
    EXPECT_TRUE(view->pullToRefreshEnabled());
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(stats->events.isEmpty());
}

// Whether a tap, an event and a new screen follow depends on what changes. Going back to the shown
// tab from a pushed screen gives a tap and a new screen but no tab_viewed, since the tab stays the
// same.
TEST_F(RootViewTest, SelectingTabs)
{
    struct Case {
        const char *name;
        std::function<void(RootView &)> before;
        Tab tab;
        int taps;
        QStringList events;
        QString screen;
        // Whether the activity list's saved scroll offset survives. It is dropped only on coming
        // to activity from another tab, not on popping back to it.
        bool keepsActivityOffset;
    };
    const Case cases[] = {
        {"the shown tab does nothing", [](RootView &) {}, Tab::overview, 0, {}, "", true},
        {"another tab", [](RootView &) {}, Tab::mrr, 1, {"tab_viewed tab=mrr"}, "mrr", true},
        {"the shown tab under a pushed screen pops back to it",
         [](RootView &v) { v.push(Route::settings()); }, Tab::overview, 1, {}, "dashboard", true},
        {"activity from another tab starts at its top", [](RootView &) {}, Tab::activity, 1,
         {"tab_viewed tab=activity"}, "activity", false},
        {"activity over a screen pushed from activity keeps its place",
         [](RootView &v) {
             v.select(Tab::activity);
             v.push(Route::movement());
         },
         Tab::activity, 1, {}, "activity", true},
    };
    for (const Case &c : cases) {
        auto view = root();
        c.before(*view);
        // Planted after the row's own steps, because one of them selects activity and would drop
        // it too early. The counters are cleared last for the same reason.
        ScrollMemory::offsets().insert(QStringLiteral("activity"), 300);
        reset();
        view->select(c.tab);
        EXPECT_EQ(view->tab(), c.tab) << c.name;
        EXPECT_TRUE(view->stack().isEmpty()) << c.name;
        EXPECT_EQ(taps, c.taps) << c.name;
        EXPECT_EQ(stats->events, c.events) << c.name;
        // An empty string means no screen was made at all. "dashboard" after a pop shows that the
        // tab's screen was made anew.
        EXPECT_EQ(screens->made.join(','), c.screen) << c.name;
        EXPECT_EQ(ScrollMemory::offsets().contains("activity"), c.keepsActivityOffset) << c.name;
        EXPECT_EQ(view->shell()->tabBar()->selected(), Chrome::index(c.tab)) << c.name;
    }
}

// Activity and MRR are tabs, so pushing them selects the tab and leaves the stack empty. Other
// routes go on the stack over the tab, which stays selected below.
TEST_F(RootViewTest, PushingRoutes)
{
    struct Case {
        const char *name;
        Route route;
        QList<Route> stack;
        Tab tab;
        QStringList events;
        QString screen;
        bool header;
        bool tabBar;
        bool pull;
    };
    const Case cases[] = {
        {"activity selects its tab", Route::activity(), {}, Tab::activity, {"tab_viewed tab=activity"}, "activity",
         true, true, true},
        {"mrr selects its tab", Route::mrr(), {}, Tab::mrr, {"tab_viewed tab=mrr"}, "mrr", true, true, true},
        {"settings hides header and bar", Route::settings(), {Route::settings()}, Tab::overview,
         {"screen_viewed screen=settings"}, "settings", false, false, false},
        {"movement keeps the bar", Route::movement(), {Route::movement()}, Tab::overview,
         {"screen_viewed screen=net_new_mrr"}, "movement", false, true, true},
        {"a story keeps the bar", Route::story("acct_a:evt_a1#0"), {Route::story("acct_a:evt_a1#0")}, Tab::overview,
         {"screen_viewed screen=customer_story"}, "story acct_a:evt_a1#0", false, true, true},
    };
    for (const Case &c : cases) {
        auto view = root();
        reset();
        view->push(c.route);
        EXPECT_EQ(taps, 1) << c.name;
        EXPECT_EQ(view->stack(), c.stack) << c.name;
        EXPECT_EQ(view->tab(), c.tab) << c.name;
        EXPECT_EQ(stats->events, c.events) << c.name;
        // One name here also proves that the push made a single screen and no other on the way.
        EXPECT_EQ(screens->made.join(','), c.screen) << c.name;
        EXPECT_EQ(shown(*view), c.screen) << c.name;
        EXPECT_EQ(view->shell()->header() != nullptr, c.header) << c.name;
        EXPECT_EQ(view->shell()->tabBar() != nullptr, c.tabBar) << c.name;
        EXPECT_EQ(view->pullToRefreshEnabled(), c.pull) << c.name;
        // The root's own answer and the state of its pull object have to agree, since the second
        // is what the wheel events meet.
        EXPECT_EQ(view->pull()->enabled(), c.pull) << c.name;
    }
}

// One touchpad gesture of that many points toward the top over a widget.
void pullOver(QWidget *widget, int points)
{
    // Kept across calls, so each event carries a later stamp than any sent here before it.
    static quint64 stamp = 0;
    const QPointF at = QRectF(widget->rect()).center();
    // The second half takes the remainder, so an odd distance still adds up: 81 becomes 40 + 41.
    const std::pair<Qt::ScrollPhase, int> steps[]
        = {{Qt::ScrollBegin, 0}, {Qt::ScrollUpdate, points / 2}, {Qt::ScrollUpdate, points - points / 2},
           {Qt::ScrollEnd, 0}};
    for (const auto &[phase, dy] : steps) {
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          phase, false);
        event.setTimestamp(++stamp);
        QApplication::sendEvent(widget, &event);
    }
}

TEST_F(RootViewTest, OnePullOverThePanelRefreshesWhereverItIsAllowed)
{
    struct Case {
        const char *name;
        std::function<void(RootView &)> go;
        int refreshes;
    };
    const Case cases[] = {
        {"the overview", [](RootView &) {}, 1},
        {"another tab", [](RootView &v) { v.select(Tab::share); }, 1},
        {"a screen pushed over a tab", [](RootView &v) { v.push(Route::movement()); }, 1},
        {"settings on top", [](RootView &v) { v.push(Route::settings()); }, 0},
        {"settings left again", [](RootView &v) {
             v.push(Route::settings());
             v.pop();
         }, 1},
    };
    for (const Case &c : cases) {
        auto view = root();
        c.go(*view);
        reset();
        // reset() leaves the syncs alone, and whatever the row's navigation set off must not
        // count.
        syncs.clear();
        // 80 points are past the threshold of 60, so only the root's rules can hold the refresh
        // back.
        pullOver(view->screen(), 80);
        EXPECT_EQ(stats->events.count("refresh_clicked from=pull"), c.refreshes) << c.name;
        // The store has two accounts, and each gets one forced sync for a refresh.
        EXPECT_EQ(syncs.filter("forced").size(), c.refreshes * 2) << c.name << ": every account";
        // The overview's own screen never pulls by itself.
        EXPECT_EQ(view->findChildren<PullToRefresh *>().size(), 1) << c.name;
        // Lets the refresh finish before the view goes away and the next row starts on the same
        // store.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->pull()->indicator().refreshing; }, 10000)) << c.name;
    }
}

// Drives the root only through the actions its screens received, as the real screens would.
TEST_F(RootViewTest, PushedScreensPopBackThroughTheActionsTheyWereGiven)
{
    auto view = root();
    view->select(Tab::mrr);
    reset();
    view->push(Route::movement());
    // This is the movement screen's own action. It puts the story on top of that screen rather
    // than in its place.
    screens->go(Route::story(storyB));
    EXPECT_EQ(view->stack(), QList<Route>({Route::movement(), Route::story(storyB)}));
    EXPECT_EQ(view->shell()->tabBar()->selected(), Chrome::index(Tab::mrr));
    screens->back();
    EXPECT_EQ(shown(*view), "movement");
    // The same call as above but another action: popping the story made the movement screen again,
    // and that stored its own back.
    screens->back();
    EXPECT_EQ(shown(*view), "mrr");
    EXPECT_TRUE(view->stack().isEmpty());
    // Going back sends nothing. Only the two screens opened are counted.
    EXPECT_EQ(stats->events,
              QStringList({"screen_viewed screen=net_new_mrr", "screen_viewed screen=customer_story"}));
    // The push, the step to the story and both steps back, each with one tap.
    EXPECT_EQ(taps, 4);
    // "movement" stands twice because covered screens are not kept but made again on the way back.
    EXPECT_EQ(screens->made, QStringList({"movement", "story " + storyB, "movement", "mrr"}));

    // Settings from the header, and back: the tab screen comes back afresh.
    reset();
    IconButton *gear = view->shell()->header()->settingsButton();
    QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    EXPECT_EQ(view->stack(), QList<Route>({Route::settings()}));
    screens->back();
    EXPECT_EQ(shown(*view), "mrr");
    EXPECT_NE(view->shell()->header(), nullptr);
    EXPECT_EQ(view->shell()->tabBar()->selected(), Chrome::index(Tab::mrr));

    // Popping an empty stack only taps.
    reset();
    view->pop();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_TRUE(stats->events.isEmpty());
    EXPECT_TRUE(screens->made.isEmpty());
}

TEST_F(RootViewTest, KeysSwitchTabsAndEscapeLeavesAPushedScreen)
{
    auto view = root();
    view->show();
    // Keys reach their shortcuts only in an active window, hence the wait as well.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(view->tab(), Tab::mrr);
    EXPECT_EQ(shown(*view), "mrr");
    view->push(Route::movement());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(view->stack().isEmpty());
    // Old screens are deleted later, not at once. Running those deletions now shows that the
    // screen left standing is not one of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(*view), "mrr");
    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view->tab(), Tab::overview);
}

// Ctrl+1 … Ctrl+4 reach their tab from every screen, Settings included,
// where no tab bar shows; on the tab shown they change nothing, play no tap
// and send no event. Other digits, digits alone and the first-run screen
// take none.
TEST_F(RootViewTest, ControlDigitsReachTheirTabFromEveryScreen)
{
    struct Case {
        const char *name;
        std::function<void(RootView &)> before;
        Qt::Key key;
        Tab tab;
        int taps;
        QStringList events;
        // Set last with a default, so only the rows that press something else need to name it.
        Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
        bool noAccounts = false;
    };
    const auto nothing = [](RootView &) {};
    // The tap and the event come apart in two rows: Ctrl+1 from Settings over the overview, and
    // Ctrl+2 from a screen over activity. Both leave a pushed screen, which taps, but keep the
    // tab, so tab_viewed is not sent.
    const Case cases[] = {
        {"Ctrl+1 on the overview shown", nothing, Qt::Key_1, Tab::overview, 0, {}},
        {"Ctrl+2", nothing, Qt::Key_2, Tab::activity, 1, {"tab_viewed tab=activity"}},
        {"Ctrl+3", nothing, Qt::Key_3, Tab::mrr, 1, {"tab_viewed tab=mrr"}},
        {"Ctrl+4", nothing, Qt::Key_4, Tab::share, 1, {"tab_viewed tab=share"}},
        {"Ctrl+3 from Settings", [](RootView &v) { v.push(Route::settings()); }, Qt::Key_3, Tab::mrr, 1,
         {"tab_viewed tab=mrr"}},
        {"Ctrl+1 from Settings over the overview", [](RootView &v) { v.push(Route::settings()); }, Qt::Key_1,
         Tab::overview, 1, {}},
        {"Ctrl+4 from a story", [this](RootView &v) { v.push(Route::story(storyA)); }, Qt::Key_4, Tab::share, 1,
         {"tab_viewed tab=share"}},
        {"Ctrl+2 from the movement screen over the activity",
         [](RootView &v) {
             v.select(Tab::activity);
             v.push(Route::movement());
         },
         Qt::Key_2, Tab::activity, 1, {}},
        {"Ctrl+5", nothing, Qt::Key_5, Tab::overview, 0, {}},
        {"2 alone", nothing, Qt::Key_2, Tab::overview, 0, {}, Qt::NoModifier},
        {"Ctrl+3 on the first-run screen", nothing, Qt::Key_3, Tab::overview, 0, {}, Qt::ControlModifier, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A store without accounts puts the root on the first-run screen, where there are no tabs
        // to reach.
        if (c.noAccounts)
            store = std::make_unique<Store>(parts());
        auto view = root();
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        c.before(*view);
        // The steps that lead up to the key have taps and events of their own, so counting starts
        // after them.
        reset();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        EXPECT_EQ(view->tab(), c.tab);
        EXPECT_TRUE(view->stack().isEmpty());
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(stats->events, c.events);
        // The first-run screen stands without a shell, so this also confirms that the row really
        // was on it.
        EXPECT_EQ(view->shell() == nullptr, c.noAccounts);
        // The view refers to the store, so it has to go before the store is replaced. Swapping
        // these two lines would leave it with a dangling reference.
        view.reset();
        store = twoAccounts();
    }
}

// In the panel window: Escape leaves a pushed screen and, from a main tab,
// closes the panel; Tab walks the panel's controls to the tab bar with a
// ring on the one it reaches, and Return picks that tab.
TEST_F(RootViewTest, EscapeClosesThePanelFromATabAndTabWalksToTheTabBar)
{
    // The panel takes over the released view, which is why the view is only reached through it
    // from here on.
    PanelWindow panel(root().release());
    auto *view = static_cast<RootView *>(panel.content());
    panel.showAt(QPoint(640, 0), std::nullopt);
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    view->push(Route::movement());
    // With no widget named, the key goes wherever the focus is, as a real key press would.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_TRUE(panel.isVisible()) << "Escape first leaves the pushed screen";

    TabButton *mrr = nullptr;
    for (TabButton *button : panel.findChildren<TabButton *>())
        if (button->index() == 2)
            mrr = button;
    ASSERT_TRUE(mrr);
    // Bounded, so a Tab order that never gets to the tab bar fails below and doesn't loop forever.
    for (int i = 0; i < 30 && QApplication::focusWidget() != mrr; ++i)
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), mrr);
    // The focus came by keyboard, so the ring has to show where it is.
    EXPECT_TRUE(mrr->ringed());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    EXPECT_EQ(view->tab(), Tab::mrr);

    // Nothing is pushed any more, so this time Escape goes on to close the panel.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
}

// A pushed screen opens with the focus on its Back button, and going back
// puts it where it was. Where that was is no Tab stop (text that took the
// focus) and is gone with its screen, nothing is focused by guess.
TEST_F(RootViewTest, APushedScreenTakesTheFocusAndGivesItBack)
{
    auto view = root();
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget *gear = view->shell()->header()->settingsButton();
    gear->setFocus(Qt::TabFocusReason);

    view->push(Route::movement());
    auto *header = qobject_cast<SubHeader *>(view->screen());
    ASSERT_TRUE(header);
    EXPECT_EQ(QApplication::focusWidget(), header->backButton());
    view->pop();
    // Compared with the pointer taken before the push: the header was hidden meanwhile, yet the
    // focus returns to the very same button.
    EXPECT_EQ(QApplication::focusWidget(), gear);

    QWidget *text = view->screen();
    // A click can focus it but Tab can't, so it is no place to return to by keyboard.
    text->setFocusPolicy(Qt::ClickFocus);
    text->setFocus(Qt::MouseFocusReason);
    view->push(Route::movement());
    // Deletes the old screen for real while another is on top, so the pop meets a remembered
    // widget that no longer exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->pop();
    EXPECT_EQ(shown(*view), "dashboard");
}

// A story is looked up in the store, so its route can lose its target before or after it is shown.
TEST_F(RootViewTest, AStoryThatIsGoneLeavesNoPushedScreen)
{
    auto view = root();
    reset();
    view->push(Route::movement());
    view->push(Route::story(QStringLiteral("acct_a:nothere")));
    // The movement screen goes too, although it could still be shown: a missing story clears the
    // whole stack and not just its own entry.
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_EQ(shown(*view), "dashboard");
    EXPECT_NE(view->shell()->header(), nullptr);

    // A story whose account goes away.
    view->push(Route::story(storyB));
    EXPECT_EQ(shown(*view), "story " + storyB);
    store->removeAccount(QStringLiteral("acct_b"));
    // The root follows the store on a later turn of the event loop, not within removeAccount().
    spin();
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_EQ(shown(*view), "dashboard");
}

TEST_F(RootViewTest, StoriesAreFoundInTheDashboardElseInTheEngines)
{
    // Narrows the dashboard to one account. The other account's story is then missing from it and
    // can only come from the engines.
    store->setSelection(QStringLiteral("acct_a"));
    ASSERT_EQ(store->data().stories.size(), 1);
    struct Case {
        QString id;
        bool found;
    };
    // The third id pairs account B with a fact of account A. Both parts exist, but not together,
    // so matching the fact alone would wrongly find it.
    const Case cases[] = {{storyA, true}, {storyB, true}, {"acct_b:evt_a1#0", false}, {"", false}};
    for (const Case &c : cases) {
        const std::optional<Story> story = RootView::findStory(*store, c.id);
        EXPECT_EQ(story.has_value(), c.found) << c.id.toStdString();
        if (story) {
            EXPECT_EQ(story->id, c.id);
        }
    }
}

TEST_F(RootViewTest, ATabRequestIsConsumedOnceWithoutTapOrScreenEvent)
{
    // Asked for while the panel was closed: shown on opening.
    store->setRequestedTab(Tab::share);
    auto view = root();
    // The request has to win over a pushed screen, even one that hides the tab bar.
    view->push(Route::settings());
    reset();
    view->shown();
    EXPECT_EQ(view->tab(), Tab::share);
    EXPECT_TRUE(view->stack().isEmpty());
    // Taken out of the store once applied, or the next opening would jump to that tab again.
    EXPECT_FALSE(store->requestedTab());
    EXPECT_EQ(shown(*view), "share");
    // Nobody pressed a tab in the panel, so there is no sound, though the change of tab itself is
    // still reported.
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(stats->events.contains("tab_viewed tab=share"));
    EXPECT_TRUE(stats->events.filter("screen_viewed").isEmpty());

    // Asked for while open: applied on the next turn of the event loop.
    reset();
    view->push(Route::movement());
    store->setRequestedTab(Tab::activity);
    spin();
    EXPECT_EQ(view->tab(), Tab::activity);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_FALSE(store->requestedTab());
    // Filtered, because pushing the movement screen above has sent a screen_viewed of its own.
    EXPECT_EQ(stats->events.filter("tab_viewed"), QStringList({"tab_viewed tab=activity"}));

    // The shown tab asked for again changes nothing but the stack.
    reset();
    store->setRequestedTab(Tab::activity);
    spin();
    EXPECT_TRUE(stats->events.isEmpty());
    EXPECT_TRUE(screens->made.isEmpty());
}

TEST_F(RootViewTest, ComingIntoViewSyncsIdleEnginesAndMarksThePanelSeen)
{
    store->setUnreadEventIds({QStringLiteral("evt_a1")});
    auto view = root();
    reset();
    syncs.clear();
    view->shown();
    spin();
    // The order in which the accounts sync is not part of the promise.
    syncs.sort();
    EXPECT_EQ(syncs, QStringList({"acct_a normal", "acct_b normal"})) << "both last synced 12 s ago";
    EXPECT_EQ(stats->events, QStringList({"panel_opened"}));
    // Coming into view turns the unread events into highlights and empties the unread set, so they
    // stay marked for this one look.
    EXPECT_EQ(store->highlightedEventIds(), QSet<QString>({"evt_a1"}));
    EXPECT_TRUE(store->unreadEventIds().isEmpty());

    reset();
    // Becoming the key window counts as an opening by itself, with no call to shown() before it.
    view->windowBecameKey();
    EXPECT_EQ(stats->events, QStringList({"panel_opened"}));
}

// Losing the key always clears the highlights, but the away summary goes only once it has been
// seen. Otherwise it could vanish before anyone had read it.
TEST_F(RootViewTest, ResigningKeyClearsHighlightsAndDismissesASeenAwaySummary)
{
    auto view = root();
    AwaySummary away;
    away.since = now.addSecs(-3600);
    away.counts = {{AwaySummary::Group::signups, 1}};
    away.currency = QStringLiteral("usd");
    store->setAway(away);
    store->setHighlightedEventIds({QStringLiteral("evt_a1")});

    // Not seen yet: only the highlights go.
    view->windowResignedKey();
    EXPECT_TRUE(store->highlightedEventIds().isEmpty());
    EXPECT_TRUE(store->away());

    // This is what marks the summary as seen, so the next loss of the key may dismiss it.
    view->windowBecameKey();
    ASSERT_TRUE(store->awaySeen());
    store->setHighlightedEventIds({QStringLiteral("evt_a1")});
    view->windowResignedKey();
    EXPECT_TRUE(store->highlightedEventIds().isEmpty());
    EXPECT_FALSE(store->away());
    EXPECT_FALSE(store->awaySeen());
}

TEST_F(RootViewTest, TheAccountListEmptyingOrFillingStartsOverOnTheOverview)
{
    FakeStripeServer server;
    // Adding an account checks its key first. The local server answers that, so nothing leaves the
    // machine.
    server.answerKeyChecks();
    Store::Parts p = parts();
    // Sends every client to the fake server, whatever its key. The address is copied into the
    // function, which the store keeps for later.
    p.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
    store = std::make_unique<Store>(QList<AccountEngine::Preview>{preview("acct_a", "Acme")}, 64, p);
    auto view = root();
    QSignalSpy heights(view.get(), &RootView::contentHeightChanged);
    // Leaves both a tab other than the overview and a pushed screen behind, so starting over has
    // to undo the two of them.
    view->select(Tab::mrr);
    view->push(Route::settings());
    reset();

    store->removeAccount(QStringLiteral("acct_a"));
    spin();
    EXPECT_EQ(shown(*view), "onboarding");
    EXPECT_EQ(view->shell(), nullptr);
    EXPECT_EQ(view->tab(), Tab::overview);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_FALSE(view->pullToRefreshEnabled());
    EXPECT_FALSE(view->pull()->enabled());
    pullOver(view->onboarding(), 80);
    EXPECT_FALSE(stats->events.contains("refresh_clicked from=pull")) << "no accounts to refresh";
    EXPECT_EQ(view->contentHeight(), 300) << "the first-run screen's own height";
    // The last height announced has to match the current one, since a window sized by the signal
    // would otherwise be wrong.
    EXPECT_EQ(heights.takeLast(), QVariantList{300});
    // The tab went from MRR to the overview, which is a real change. Filling the list later finds
    // the overview already chosen and sends none.
    EXPECT_TRUE(stats->events.contains("tab_viewed tab=overview"));

    reset();
    // Waits for the whole check. An empty result means there was no error.
    ASSERT_EQ(blockOn(store->addAccount(QStringLiteral("rk_live_first"), QStringLiteral("First"))), std::nullopt);
    spin();
    EXPECT_EQ(shown(*view), "dashboard");
    ASSERT_NE(view->shell(), nullptr);
    EXPECT_NE(view->shell()->header(), nullptr);
    EXPECT_EQ(view->tab(), Tab::overview);
    EXPECT_TRUE(view->stack().isEmpty());
    EXPECT_EQ(view->contentHeight(), 640);
    EXPECT_TRUE(view->pull()->enabled());
    EXPECT_EQ(heights.takeLast(), QVariantList{640});
    EXPECT_TRUE(stats->events.filter("tab_viewed").isEmpty()) << "the tab did not change";
    // The first-run screen is removed by a later deletion, so that has to run before the pointer
    // can read as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->onboarding(), nullptr);
}

// A root that waits for the panel to open makes no screen before it, keeps
// its navigation in step with the store all the same, and then makes the
// one screen the state calls for, once, at that screen's height.
TEST_F(RootViewTest, ADeferredRootMakesOnlyTheScreenOnTopWhenFirstNeeded)
{
    struct Case {
        const char *name;
        // What happens between making the root and opening it. It gets the store as well, since
        // the state can change from either side.
        std::function<void(RootView &, Store &)> whileClosed;
        QString screen;
        int height;
        bool pull;
    };
    const Case cases[] = {
        {"a pushed screen", [](RootView &v, Store &) { v.push(Route::settings()); }, "settings", 640, false},
        {"a story that went away",
         [this](RootView &v, Store &s) {
             v.select(Tab::mrr);
             // Pushed and then lost while closed, so only the tab below it may be made. Making the
             // story's screen first would show up in the list of names.
             v.push(Route::story(storyB));
             s.removeAccount(QStringLiteral("acct_b"));
         },
         "mrr", 640, true},
        {"the last account removed",
         [](RootView &, Store &s) {
             s.removeAccount(QStringLiteral("acct_a"));
             s.removeAccount(QStringLiteral("acct_b"));
         },
         "onboarding", 300, false},
    };
    // prepare() is the usual way in, but a root that is simply shown must make its screen as well
    // and not stay blank.
    const std::pair<const char *, std::function<void(RootView &)>> openings[] = {
        {"prepared before opening", [](RootView &v) { v.prepare(); }},
        {"shown some other way", [](RootView &v) { v.show(); }},
    };
    for (const Case &c : cases) {
        for (const auto &[how, open] : openings) {
            SCOPED_TRACE(std::string(c.name) + ", " + how);
            // Some rows remove accounts, so each run needs both of them back.
            store = twoAccounts();
            auto view = root(true);
            QSignalSpy heights(view.get(), &RootView::contentHeightChanged);
            c.whileClosed(*view, *store);
            spin();
            EXPECT_TRUE(screens->made.isEmpty());
            EXPECT_EQ(view->screen(), nullptr);
            EXPECT_EQ(view->shell(), nullptr);
            EXPECT_TRUE(heights.isEmpty());
            // Pulling can be switched on or off before any screen exists, because it follows from
            // the route and the accounts.
            EXPECT_EQ(view->pull()->enabled(), c.pull) << "follows the state while closed";

            open(*view);
            EXPECT_EQ(screens->made, QStringList{c.screen});
            EXPECT_EQ(shown(*view), c.screen);
            EXPECT_EQ(view->contentHeight(), c.height);
            // One signal only: the final height, without first announcing a default one.
            EXPECT_EQ(heights.size(), 1);
            // A second call must find the screen in place and leave it alone.
            view->prepare();
            spin();
            EXPECT_EQ(screens->made.size(), 1) << "made once";
        }
    }
}

// Draws the root with its standard screen table and compares single pixels with the palette, in
// place of a stored picture.
TEST(RootViewLook, DemoAccountInBothSchemes)
{
    QTemporaryDir dir;
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
    parts.stats = std::make_shared<StatsLog>();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
    // A fixed clock, shared with the demo account, gives the same picture on every run.
    parts.clock = [now] { return now; };
    // Syncing ends at once and the rates have no answer, so the demo data stays as it was made.
    parts.sync = [](AccountEngine &, bool) { return finished(); };
    parts.fetchRates = [] { return answer(std::nullopt); };
    Store store(QList<AccountEngine::Preview>{Demo::account(now)}, 64, parts);
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        RootView view(store);
        view.resize(view.sizeHint());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_EQ(view.size(), QSize(400, 640));
        const QImage image = renderWidget(QStringLiteral("root-view"), view, s);
        const QColor bg = Palette::panel().at(s);
        EXPECT_EQ(probe(image, {200, 300}), bg) << "an empty screen claims nothing";
        EXPECT_TRUE(near(probe(image, {400 - 12 - 30, 13.5}), Palette::material().at(s), 6)) << "header buttons";
        // The layout counts from the tab bar's own corner, so 576 moves it down to where the bar
        // sits in the 640 high panel.
        const QRectF overview = view.shell()->tabBar()->layout().item(Chrome::index(Tab::overview)).translated(0, 576);
        // The selected tab is a faint tint, so the expected colour is mixed here from the two
        // palette colours. The tolerance of 6 allows for rounding in the drawing.
        EXPECT_TRUE(near(probe(image, {overview.left() + 8, overview.center().y()}),
                         over(Palette::material().at(s), Palette::primary().at(s, 0.09)), 6))
            << "the overview tab is selected";
        EXPECT_EQ(view.shell()->header()->title(), Demo::account(now).config.name);
    }
}

} // namespace
} // namespace zephlow::test
