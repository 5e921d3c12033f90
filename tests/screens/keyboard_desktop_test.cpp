// A keyboard user and a mouse user in the panel over the demo account, on a
// real X display: the ring shows after keys only, the focus goes back where
// the user was after a pushed screen, and the activity rows open by key.
#include "devmodes/demo.h"
#include "screens/activity/activity_screen.h"
#include "screens/activity/check_box.h"
#include "screens/activity/story_screen.h"
#include "screens/common/period_bar.h"
#include "screens/common/form_kit.h"
#include "screens/common/stat_tile.h"
#include "screens/common/story_row.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/mrr_screen.h"
#include "screens/overview/away_card.h"
#include "screens/overview/latest_activity.h"
#include "screens/overview/overview_screen.h"
#include "screens/share/share_screen.h"
#include "panel/chrome.h"
#include "ui/banners.h"
#include "ui/focus_ring.h"
#include "panel_window_fixture.h"
#include "shell/window/panel_window.h"
#include "shell/window/root_view.h"
#include "ui/capped_scroll.h"
#include "ui/keyed_list.h"
#include "ui/main_header.h"
#include "ui/panel_shell.h"
#include "ui/sub_header.h"
#include "ui/tab_bar.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QDir>
#include <QTextDocument>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace zephlow::test {
namespace {

class KeyboardDesktopTest : public PanelWindowTest {
protected:
    void SetUp() override
    {
        openPanel({Demo::account(now)});
        store->setPeriod(Period::last30);
    }

    // Tabs until the predicate holds for the focus widget.
    template <class T>
    T *tabTo(const std::function<bool(T *)> &is)
    {
        for (int i = 0; i < 60; ++i) {
            if (auto *w = dynamic_cast<T *>(QApplication::focusWidget()); w && is(w))
                return w;
            press(Qt::Key_Tab);
        }
        return nullptr;
    }

    // The control each tab starts on: the first on its screen.
    QWidget *firstControl(Tab tab) const
    {
        switch (tab) {
        case Tab::mrr:
            return static_cast<MrrScreen *>(root->screen())->subtractSwitch();
        case Tab::activity:
            return static_cast<ActivityScreen *>(root->screen())->paymentsSwitch();
        case Tab::share:
            return static_cast<ShareScreen *>(root->screen())->monthPicker();
        case Tab::overview:
            return overview()->periodBar();
        }
        return nullptr;
    }
};

// A mouse user: clicking the tile and a tab moves the focus on (the
// clicked control goes away), but no ring shows anywhere.
TEST_F(KeyboardDesktopTest, AMouseClickShowsNoRing)
{
    // The focus somewhere on the overview, as the window gave it.
    root->shell()->tabBar()->button(0)->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(overview());
    QTest::mouseClick(overview()->netNewTile(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MovementScreen *>(root->screen()) != nullptr; }));
    spin();
    TabButton *overviewTab = root->shell()->tabBar() ? root->shell()->tabBar()->button(0) : nullptr;
    if (overviewTab) {
        EXPECT_FALSE(overviewTab->ringed());
    }
    EXPECT_FALSE(shownRing()) << "ring around " << QApplication::focusWidget()->metaObject()->className();

    QTest::keyClick(root.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return overview() != nullptr; }));
    // The Escape was a key: from here a click must take the ring away again.
    TabButton *activityTab = root->shell()->tabBar()->button(1);
    QTest::mouseClick(activityTab, Qt::LeftButton, {}, activityTab->rect().center());
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    spin();
    EXPECT_FALSE(root->shell()->header()->refreshButton()->ringed());
    EXPECT_FALSE(shownRing());
}

// A keyboard user: Return on the tile opens the movement screen, Escape comes
// back with the ring on the tile; the same for the gear and Settings.
TEST_F(KeyboardDesktopTest, EscapeGoesBackToWhatOpenedTheScreen)
{
    StatTileView *tile = tabTo<StatTileView>([](StatTileView *t) { return t->tile().title == "Net new MRR"; });
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->ringed());
    ASSERT_TRUE(shownRing());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MovementScreen *>(root->screen()) != nullptr; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return overview() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), overview()->netNewTile());
    EXPECT_TRUE(overview()->netNewTile()->ringed());
    save(root->grab().toImage(), QStringLiteral("desktop-focus-back-on-tile"), Scheme::light);

    IconButton *gear = root->shell()->header()->settingsButton();
    ASSERT_TRUE(tabTo<IconButton>([gear](IconButton *b) { return b == gear; }));
    press(Qt::Key_Return);
    ASSERT_EQ(root->stack(), QList<Route>({Route::settings()}));
    press(Qt::Key_Escape);
    ASSERT_TRUE(root->stack().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), gear);
    EXPECT_TRUE(gear->ringed());
}

// The panel's first opening puts the keys in the tab, unringed: the first Tab
// shows the ring on its first control instead of passing the header's
// refresh button unseen. A later opening leaves the focus where it was.
TEST_F(KeyboardDesktopTest, TheFirstOpeningPutsTheKeysInTheTab)
{
    root->shown();
    spin();
    ASSERT_TRUE(overview());
    QWidget *periodBar = overview()->periodBar();
    EXPECT_EQ(focused(), periodBar);
    EXPECT_FALSE(shownRing());

    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), periodBar) << "the first Tab rings where the keys are";
    EXPECT_TRUE(shownRing());
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), periodBar);

    IconButton *gear = root->shell()->header()->settingsButton();
    gear->setFocus(Qt::TabFocusReason);
    root->shown();
    spin();
    EXPECT_EQ(focused(), gear);
    EXPECT_FALSE(shownRing());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), gear) << "a later opening's first Tab rings where the keys are too";
    EXPECT_TRUE(shownRing());
}

// Every opening of the panel window, not only the first, finds the keys where
// the user left them, unringed: the first Tab rings that control instead of
// moving past it unseen, however the panel closed.
TEST_F(KeyboardDesktopTest, EveryOpeningRingsWhereTheKeysAreOnTheFirstTab)
{
    // The root in the panel window, wired as the app wires it.
    root.reset();
    auto *content = new RootView(*store, RootView::Parts{table, [] {}});
    PanelWindow panel(content);
    panel.followHeight(content, &RootView::contentHeightChanged);
    panel.sizer().setHeight(content->contentHeight());
    QObject::connect(&panel, &PanelWindow::shown, content, &RootView::shown);
    const auto open = [&] {
        panel.showAt(QPoint(640, 0), std::nullopt);
        return QTest::qWaitForWindowActive(&panel);
    };
    const auto ringShows = [&] {
        const QWidget *ring = panel.findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
        return ring && ring->isVisible();
    };

    ASSERT_TRUE(open());
    spin();
    const auto *screen = dynamic_cast<OverviewScreen *>(content->screen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(focused(), screen->periodBar());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QWidget *left = focused();
    ASSERT_NE(left, screen->periodBar());
    ASSERT_TRUE(ringShows());

    QWidget other;
    other.setGeometry(100, 700, 100, 50);
    struct Closing {
        const char *name;
        std::function<void()> close;
    };
    const Closing closings[] = {
        {"Escape", [] { press(Qt::Key_Escape); }},
        {"another window takes the focus",
         [&] {
             other.show();
             other.activateWindow();
         }},
        {"Escape again", [] { press(Qt::Key_Escape); }},
        {"another window again",
         [&] {
             other.show();
             other.activateWindow();
         }},
    };
    for (const Closing &c : closings) {
        SCOPED_TRACE(c.name);
        c.close();
        ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));
        other.hide();
        // Until the window system has taken the focus from the hidden panel,
        // showing it again would not make it active again.
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() != panel.windowHandle(); }));
        ASSERT_TRUE(open());
        spin();
        EXPECT_EQ(focused(), left) << "the keys are where the user left them";
        EXPECT_FALSE(ringShows());
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), left) << "the first Tab rings where the keys are";
        EXPECT_TRUE(ringShows());
        press(Qt::Key_Tab);
        EXPECT_NE(focused(), left);
        left = focused();
        EXPECT_TRUE(ringShows());
    }
}

// Tab reads the panel from top to bottom: from the header into the screen,
// and from the screen into the tab bar, though the screen was made last.
TEST_F(KeyboardDesktopTest, TabReadsThePanelFromTopToBottom)
{
    IconButton *gear = root->shell()->header()->settingsButton();
    ASSERT_TRUE(tabTo<IconButton>([gear](IconButton *b) { return b == gear; }));
    press(Qt::Key_Tab);
    ASSERT_TRUE(overview());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(overview()->periodBar()));
    TabButton *first = root->shell()->tabBar()->button(0);
    first->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(overview()->isAncestorOf(focused)) << focused->metaObject()->className();
}

// Every route to a tab leaves the focus in that tab's screen, on its first
// control: ringed after keys, to go on from there; after a click or from a
// notification without a ring and taking no key, until the first Tab shows
// the ring there. No route leaves the focus on the header, where a Space on
// refresh would sync every account. Ctrl+1 … Ctrl+4 reach their tab from
// every screen, Settings and a field in it included.
TEST_F(KeyboardDesktopTest, ARouteToATabPutsTheFocusOnItsFirstControl)
{
    struct Case {
        const char *name;
        // Takes the route from the overview; whether it could.
        std::function<bool()> go;
        Tab tab;
        bool keys;
    };
    const auto tabButton = [this](Tab tab) { return root->shell()->tabBar()->button(Chrome::index(tab)); };
    const auto ctrl = [](Qt::Key digit) {
        press(digit, Qt::ControlModifier);
        return true;
    };
    const auto openSettings = [this] {
        root->push(Route::settings());
        return root->stack() == QList<Route>({Route::settings()});
    };
    const auto clickAt = [](QWidget *w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        return true;
    };
    const Case cases[] = {
        {"MRR tile by Return",
         [this] {
             StatTileView *tile = overview()->mrrTile();
             if (!tabTo<StatTileView>([tile](StatTileView *t) { return t == tile; }))
                 return false;
             press(Qt::Key_Return);
             return true;
         },
         Tab::mrr, true},
        {"away card by Return",
         [this] {
             AwaySummary away;
             away.since = now.addSecs(-7200);
             away.currency = QStringLiteral("usd");
             away.counts = {{AwaySummary::Group::signups, 2}};
             store->setAway(away);
             AwayCardView *card = overview()->awayCard();
             if (!waitFor([&] { return card->isVisible(); })
                 || !tabTo<AwayCardView>([card](AwayCardView *c) { return c == card; }))
                 return false;
             press(Qt::Key_Return);
             return true;
         },
         Tab::activity, true},
        {"See all activity by Return",
         [this] {
             TextButton *link = overview()->activity()->linkButton();
             if (!link || link->text() != QStringLiteral("See all activity")
                 || !tabTo<TextButton>([link](TextButton *b) { return b == link; }))
                 return false;
             press(Qt::Key_Return);
             return true;
         },
         Tab::activity, true},
        {"Ctrl+3",
         [] {
             press(Qt::Key_3, Qt::ControlModifier);
             return true;
         },
         Tab::mrr, true},
        {"Ctrl+4",
         [] {
             press(Qt::Key_4, Qt::ControlModifier);
             return true;
         },
         Tab::share, true},
        {"tab bar by Space",
         [&] {
             TabButton *mrr = tabButton(Tab::mrr);
             if (!tabTo<TabButton>([mrr](TabButton *b) { return b == mrr; }))
                 return false;
             press(Qt::Key_Space);
             return true;
         },
         Tab::mrr, true},
        {"tab bar by Return",
         [&] {
             TabButton *share = tabButton(Tab::share);
             if (!tabTo<TabButton>([share](TabButton *b) { return b == share; }))
                 return false;
             press(Qt::Key_Return);
             return true;
         },
         Tab::share, true},
        {"MRR tile click", [&] { return clickAt(overview()->mrrTile(), overview()->mrrTile()->rect().center()); },
         Tab::mrr, false},
        {"tab bar click in a corner",
         [&] { return clickAt(tabButton(Tab::activity), tabButton(Tab::activity)->rect().topLeft()); },
         Tab::activity, false},
        {"See all activity click",
         [&] {
             TextButton *link = overview()->activity()->linkButton();
             CappedScroll::reveal(link);
             return clickAt(link, link->rect().center());
         },
         Tab::activity, false},
        {"Ctrl+1 on the overview shown", [&] { return ctrl(Qt::Key_1); }, Tab::overview, true},
        {"Ctrl+2 from Settings", [&] { return openSettings() && ctrl(Qt::Key_2); }, Tab::activity, true},
        {"Ctrl+1 from Settings over the overview", [&] { return openSettings() && ctrl(Qt::Key_1); },
         Tab::overview, true},
        {"Ctrl+3 from a story",
         [&] {
             StoryRowView *row = overview()->activity()->rows().value(0);
             if (!row)
                 return false;
             root->push(Route::story(row->storyId()));
             return dynamic_cast<StoryScreen *>(root->screen()) && ctrl(Qt::Key_3);
         },
         Tab::mrr, true},
        {"Ctrl+4 from the movement screen",
         [&] {
             root->push(Route::movement());
             return dynamic_cast<MovementScreen *>(root->screen()) && ctrl(Qt::Key_4);
         },
         Tab::share, true},
        {"Ctrl+2 from the connect form's key field",
         [&] {
             if (!openSettings())
                 return false;
             auto *add = root->screen()->findChild<RowButton *>(QStringLiteral("addAccount"));
             if (!add)
                 return false;
             CappedScroll::reveal(add);
             QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
             QLineEdit *edit = nullptr;
             if (!waitFor([&] { return (edit = qobject_cast<QLineEdit *>(focused())) != nullptr; }))
                 return false;
             // The field keeps its own shortcuts; the digits are the panel's.
             QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("rk_live"));
             press(Qt::Key_A, Qt::ControlModifier);
             EXPECT_EQ(edit->selectedText(), QStringLiteral("rk_live"));
             return ctrl(Qt::Key_2);
         },
         Tab::activity, true},
        {"a notification's tab after a Tab",
         [this] {
             press(Qt::Key_Tab);
             store->setRequestedTab(Tab::share);
             return true;
         },
         Tab::share, false},
        {"a notification's tab after a click",
         [this] {
             QTest::mouseClick(root->screen(), Qt::LeftButton, {}, QPoint(2, 2));
             store->setRequestedTab(Tab::share);
             return true;
         },
         Tab::share, false},
        {"a notification's tab",
         [this] {
             // As the panel opens for a notification: away, asked for the
             // tab, shown and made the active window.
             root->hide();
             if (!waitFor([] { return !QApplication::activeWindow(); }))
                 return false;
             store->setRequestedTab(Tab::share);
             root->show();
             root->shown();
             if (!QTest::qWaitForWindowExposed(root.get()))
                 return false;
             root->activateWindow();
             QApplication::setActiveWindow(root.get());
             return QTest::qWaitForWindowActive(root.get()) && waitFor([this] { return root->isActiveWindow(); });
         },
         Tab::share, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->select(Tab::overview);
        store->setAway(std::nullopt);
        spin();
        // Somewhere on the header, as the window gave it.
        root->shell()->header()->settingsButton()->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(c.go());
        ASSERT_TRUE(waitFor([&] { return root->tab() == c.tab && root->stack().isEmpty(); }));
        spin();
        QWidget *screen = root->screen();
        QWidget *now = focused();
        ASSERT_TRUE(now);
        EXPECT_TRUE(screen->isAncestorOf(now)) << now->metaObject()->className();
        EXPECT_EQ(now, FocusPlace::stops(screen).value(0)) << "on the first control";
        EXPECT_EQ(now, firstControl(c.tab)) << now->metaObject()->className();
        EXPECT_EQ(FocusRing::ringed(now), c.keys);
        EXPECT_EQ(FocusRing::engaged(now), c.keys);
        EXPECT_EQ(shownRing() != nullptr, c.keys);
        // A Space does what it does there, never a sync from the header.
        syncs.clear();
        press(Qt::Key_Space);
        spin();
        EXPECT_FALSE(syncs.join(' ').contains(QStringLiteral("forced"))) << syncs.join(", ").toStdString();
        EXPECT_EQ(root->tab(), c.tab);
        // The first Tab shows where the focus is when no ring shows it yet,
        // and goes on from there after keys.
        press(Qt::Key_Tab);
        spin();
        if (c.keys) {
            EXPECT_NE(focused(), now);
        } else {
            EXPECT_EQ(focused(), now);
            EXPECT_TRUE(FocusRing::ringed(now));
            EXPECT_TRUE(shownRing());
            press(Qt::Key_Tab);
            EXPECT_NE(focused(), now) << "the next Tab goes on";
        }
    }
}

// A notification's route shows its screen with the focus in it and no ring,
// whatever the user pressed or clicked last in the panel, open or not; the
// first Tab then shows the ring where the focus is.
TEST_F(KeyboardDesktopTest, ANotificationNeverRingsAControl)
{
    enum class Last { tab, click };
    struct Case {
        const char *name;
        Last last;
        bool closed;
        // Opens what the notification asks for.
        std::function<void()> route;
        // The screen shown then and the control that has the focus there.
        std::function<QWidget *()> control;
    };
    const auto shareTab = [this] { store->setRequestedTab(Tab::share); };
    const auto monthPicker = [this]() -> QWidget * {
        auto *share = dynamic_cast<ShareScreen *>(root->screen());
        return share ? share->monthPicker() : nullptr;
    };
    QString story;
    const auto openStory = [&] { root->openStory(story); };
    const auto storyBack = [this]() -> QWidget * {
        auto *screen = dynamic_cast<StoryScreen *>(root->screen());
        auto *header = screen ? screen->findChild<SubHeader *>() : nullptr;
        return header ? header->backButton() : nullptr;
    };
    const Case cases[] = {
        {"card reminder after a Tab", Last::tab, false, shareTab, monthPicker},
        {"card reminder after a click", Last::click, false, shareTab, monthPicker},
        {"story after a Tab", Last::tab, false, openStory, storyBack},
        {"story after a click", Last::click, false, openStory, storyBack},
        {"story after a Tab, the panel closed", Last::tab, true, openStory, storyBack},
        {"card reminder after a Tab, the panel closed", Last::tab, true, shareTab, monthPicker},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->select(Tab::overview);
        spin();
        ASSERT_TRUE(overview());
        story = overview()->activity()->rows().value(0) ? overview()->activity()->rows().value(0)->storyId()
                                                          : QString();
        ASSERT_FALSE(story.isEmpty());
        if (c.last == Last::tab) {
            press(Qt::Key_Tab);
            press(Qt::Key_Tab);
            ASSERT_TRUE(shownRing());
        } else {
            QTest::mouseClick(overview()->mrrTile()->parentWidget(), Qt::LeftButton, {}, QPoint(1, 1));
        }
        if (c.closed) {
            root->hide();
            ASSERT_TRUE(waitFor([] { return !QApplication::activeWindow(); }));
        }
        c.route();
        if (c.closed) {
            root->show();
            root->shown();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
            root->activateWindow();
            QApplication::setActiveWindow(root.get());
            ASSERT_TRUE(waitFor([this] { return root->isActiveWindow(); }));
        }
        spin();
        QWidget *control = c.control();
        ASSERT_TRUE(control);
        EXPECT_EQ(focused(), control);
        EXPECT_FALSE(FocusRing::ringed(control));
        EXPECT_FALSE(FocusRing::engaged(control));
        EXPECT_FALSE(shownRing());
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), control) << "the first Tab shows where the focus is";
        EXPECT_TRUE(FocusRing::ringed(control));
        EXPECT_TRUE(shownRing());
    }
}

// Tab reads every screen as it shows: the overview's error banners, drawn
// under the period and above the figures, before the tiles, though made
// after them; the Share tab's month picker, made once the months are known,
// before the design, the size and the name on the card.
TEST_F(KeyboardDesktopTest, TabReadsEveryScreenInTheOrderItShows)
{
    struct Case {
        const char *name;
        // Opens the panel on its store, when not the demo account's.
        std::function<void()> open;
        Tab tab;
        // The screen's controls, in the order Tab must reach them.
        std::function<QList<QWidget *>()> first;
    };
    const Case cases[] = {
        {"share with two months", nullptr, Tab::share,
         [this]() -> QList<QWidget *> {
             auto *share = dynamic_cast<ShareScreen *>(root->screen());
             if (!share)
                 return {};
             return {share->monthPicker(), share->designPicker(), share->sizePicker(), share->nameEdit(),
                     share->copyButton(), share->saveButton(), share->videoButton()};
         }},
        {"overview with two error banners",
         [this] {
             // Three saved accounts, the last two without their keys: an
             // error banner each over the first one's figures.
             settings->setAccounts(QByteArray("[") + accountConfig("aaaa0001", "One").toJson() + ","
                                   + accountConfig("aaaa0002", "Two").toJson() + ","
                                   + accountConfig("aaaa0003", "Three").toJson() + "]");
             keys->items = {{"account.aaaa0001", "rk_live_one"}};
             auto made = std::make_unique<Store>(parts());
             made->setQuiet(false);
             AccountEngine::Preview one = Demo::account(now);
             one.config = accountConfig("aaaa0001", "One");
             made->attach(std::make_unique<AccountEngine>(one, [this] { return now; }));
             made->recompute();
             openPanel(std::move(made));
             ASSERT_TRUE(waitFor([&] { return overview() && overview()->banners().size() == 2; }));
         },
         Tab::overview,
         [this]() -> QList<QWidget *> {
             OverviewScreen *o = overview();
             return {o->periodBar(), o->banners().value(0)->retryButton(), o->banners().value(1)->retryButton(),
                     o->mrrTile(), o->netNewTile()};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.open) {
            c.open();
            ASSERT_FALSE(HasFatalFailure());
        }
        root->select(c.tab);
        spin();
        const QList<QWidget *> wanted = c.first();
        ASSERT_FALSE(wanted.isEmpty());
        ASSERT_FALSE(wanted.contains(nullptr));
        // From the header's last control on.
        IconButton *gear = root->shell()->header()->settingsButton();
        gear->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached;
        for (qsizetype i = 0; i < 40 && reached.size() < wanted.size(); ++i) {
            press(Qt::Key_Tab);
            if (wanted.contains(focused()) && !reached.contains(focused()))
                reached << focused();
        }
        EXPECT_EQ(reached, wanted);
        // Backtab walks the same stops the other way.
        QList<QWidget *> back;
        for (qsizetype i = 0; i < 40 && back.size() < wanted.size(); ++i) {
            if (wanted.contains(focused()) && !back.contains(focused()))
                back.prepend(focused());
            if (back.size() < wanted.size())
                press(Qt::Key_Backtab);
        }
        EXPECT_EQ(back, wanted);
    }
}

// The activity list is one Tab stop whose rows the arrows walk, however
// many stories it holds; Return opens the story, and Escape comes back to
// that row. Tab and Backtab leave it at once and come back to that row,
// with the list where it was.
TEST_F(KeyboardDesktopTest, ActivityRowsOpenByKeyAndTakeTheFocusBack)
{
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    auto *activity = static_cast<ActivityScreen *>(root->screen());
    KeyedList *list = activity->list();
    ASSERT_TRUE(tabTo<KeyedList>([list](KeyedList *l) { return l == list; }));
    EXPECT_TRUE(FocusRing::ringed(list));
    const auto storyRows = [&] {
        QStringList keys;
        for (const KeyedRow &row : list->rows())
            if (!row.section)
                keys << row.key;
        return keys;
    }();
    ASSERT_GE(storyRows.size(), 20);
    // Entered from another tab, the list starts on its first story.
    EXPECT_EQ(list->currentKey(), storyRows[0]);
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list) << "one Tab leaves the list";
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentKey(), storyRows[0]);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(list->currentKey(), storyRows[2]);
    press(Qt::Key_Up);
    EXPECT_EQ(list->currentKey(), storyRows[1]);
    ASSERT_TRUE(shownRing());
    save(root->grab().toImage(), QStringLiteral("desktop-focus-activity-row"), Scheme::light);

    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<StoryScreen *>(root->screen()) != nullptr; }));
    EXPECT_EQ(root->stack(), QList<Route>({Route::story(storyRows[1])}));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    activity = static_cast<ActivityScreen *>(root->screen());
    list = activity->list();
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentKey(), storyRows[1]);
    EXPECT_TRUE(FocusRing::ringed(list));

    // Far down the list: out above it and back, out below it and back, and
    // the list stays where it was, on its row.
    for (int i = 0; i < 15; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(list->currentKey(), storyRows[16]);
    QScrollBar *bar = activity->scroll()->verticalScrollBar();
    const int offset = bar->value();
    ASSERT_GT(offset, 0);
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), activity->paymentsSwitch());
    EXPECT_EQ(bar->value(), offset);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentKey(), storyRows[16]);
    EXPECT_EQ(bar->value(), offset);
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_EQ(bar->value(), offset);
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentKey(), storyRows[16]);
    EXPECT_EQ(bar->value(), offset);
}

// Stories of the activity list, in order.
QStringList storyKeys(const KeyedList *list)
{
    QStringList keys;
    for (const KeyedRow &row : list->rows())
        if (!row.section)
            keys << row.key;
    return keys;
}

// A click gives the focus to what was clicked, without a ring: Escape out of
// the screen it opened comes back to it, ringed.
TEST_F(KeyboardDesktopTest, EscapeAfterAClickGoesBackToWhatWasClicked)
{
    struct Case {
        const char *name;
        Tab tab;
        // Clicks the opener; gives what must have the focus back.
        std::function<std::function<bool(QWidget *)>()> click;
    };
    const auto activityList = [this]() -> KeyedList * {
        auto *screen = dynamic_cast<ActivityScreen *>(root->screen());
        return screen ? screen->list() : nullptr;
    };
    const Case cases[] = {
        {"net new tile", Tab::overview,
         [this] {
             QTest::mouseClick(overview()->netNewTile(), Qt::LeftButton);
             return std::function<bool(QWidget *)>(
                 [this](QWidget *w) { return overview() && w == overview()->netNewTile(); });
         }},
        {"latest activity row", Tab::overview,
         [this] {
             StoryRowView *row = overview()->activity()->rows().value(1);
             EXPECT_TRUE(row);
             const QString id = row ? row->storyId() : QString();
             if (row)
                 QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
             return std::function<bool(QWidget *)>([id](QWidget *w) {
                 auto *r = dynamic_cast<StoryRowView *>(w);
                 return r && r->storyId() == id;
             });
         }},
        {"activity row", Tab::activity,
         [&] {
             KeyedList *list = activityList();
             const QString key = storyKeys(list).value(2);
             const QRectF r = list->rowRect(list->indexOf(key));
             QTest::mouseClick(list, Qt::LeftButton, {}, r.center().toPoint());
             return std::function<bool(QWidget *)>([key, activityList](QWidget *w) {
                 return w && w == activityList() && activityList()->currentKey() == key;
             });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->select(c.tab);
        spin();
        // The focus elsewhere, as the window gave it.
        root->shell()->header()->refreshButton()->setFocus(Qt::ActiveWindowFocusReason);
        const auto isOpener = c.click();
        ASSERT_TRUE(waitFor([&] { return !root->stack().isEmpty(); }));
        spin();
        EXPECT_FALSE(shownRing());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return root->stack().isEmpty(); }));
        spin();
        EXPECT_TRUE(isOpener(focused())) << (focused() ? focused()->metaObject()->className() : "none");
        EXPECT_TRUE(FocusRing::ringed(focused()));
    }
}

// The activity list starts at its top when entered from another tab, and
// Home, End, Page Up and Page Down move its current row with the view, so
// the ring never leaves it.
TEST_F(KeyboardDesktopTest, TheActivityListStartsAtItsTopAndItsKeysKeepTheRingInView)
{
    const auto activity = [this] { return dynamic_cast<ActivityScreen *>(root->screen()); };
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return activity() != nullptr; }));
    KeyedList *list = activity()->list();
    ASSERT_TRUE(tabTo<KeyedList>([list](KeyedList *l) { return l == list; }));
    const QStringList stories = storyKeys(list);
    ASSERT_GE(stories.size(), 20);
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<StoryScreen *>(root->screen()) != nullptr; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return activity() != nullptr; }));
    EXPECT_EQ(activity()->list()->currentKey(), stories[12]) << "back from the story, on its row";

    // From another tab: at the top, on the first story.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return overview() != nullptr; }));
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return activity() != nullptr; }));
    spin();
    list = activity()->list();
    QScrollBar *bar = activity()->scroll()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(tabTo<KeyedList>([list](KeyedList *l) { return l == list; }));
    EXPECT_EQ(list->currentKey(), stories[0]);
    EXPECT_EQ(bar->value(), 0);

    QWidget *viewport = activity()->scroll()->viewport();
    const auto ringInView = [&] {
        QWidget *ring = shownRing();
        const QRect view(viewport->mapTo(root.get(), QPoint(0, 0)), viewport->size());
        return ring && view.contains(ring->geometry());
    };
    press(Qt::Key_End);
    EXPECT_EQ(list->currentKey(), stories.last());
    EXPECT_TRUE(ringInView());
    EXPECT_EQ(bar->value(), bar->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(list->currentKey(), stories.first());
    EXPECT_TRUE(ringInView());
    EXPECT_EQ(bar->value(), 0);
    qsizetype at = 0;
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_PageDown);
        const qsizetype now = stories.indexOf(list->currentKey().value_or(QString()));
        EXPECT_GT(now, at + 2) << "a page on";
        EXPECT_TRUE(ringInView());
        at = now;
    }
    press(Qt::Key_PageUp);
    const qsizetype up = stories.indexOf(list->currentKey().value_or(QString()));
    EXPECT_LT(up, at - 2) << "a page back";
    EXPECT_TRUE(ringInView());
    save(root->grab().toImage(), QStringLiteral("desktop-focus-activity-page"), Scheme::light);
}

// Shift+Tab onto the coupon switch of the MRR tab from below brings its
// whole row into view, the ring included.
TEST_F(KeyboardDesktopTest, AControlReachedFromBelowShowsItsWholeRow)
{
    press(Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MrrScreen *>(root->screen()) != nullptr; }));
    auto *mrr = static_cast<MrrScreen *>(root->screen());
    spin();
    ASSERT_TRUE(tabTo<MiniSwitch>([mrr](MiniSwitch *s) { return s == mrr->churnSwitch(); }));
    // The churn switch's row at the very top of the view.
    QWidget *content = mrr->scroll()->widget();
    QScrollBar *bar = mrr->scroll()->verticalScrollBar();
    bar->setValue(mrr->churnSwitch()->parentWidget()->mapTo(content, QPoint(0, 0)).y());
    spin();
    press(Qt::Key_Backtab);
    ASSERT_EQ(focused(), mrr->subtractSwitch());
    spin();
    QWidget *viewport = mrr->scroll()->viewport();
    const QRect view(viewport->mapTo(root.get(), QPoint(0, 0)), viewport->size());
    QWidget *row = mrr->subtractSwitch()->parentWidget();
    const QRect whole(row->mapTo(root.get(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(view.contains(whole)) << "row " << whole.top() << ".." << whole.bottom() << " in " << view.top();
    ASSERT_TRUE(shownRing());
    EXPECT_TRUE(view.contains(shownRing()->geometry()));
    save(root->grab().toImage(), QStringLiteral("desktop-focus-coupon-row"), Scheme::light);
}

// A click in a list longer than its view, on a day's title that opens
// nothing, leaves the list where the user scrolled it, also right after
// keys: only a control the view can show whole comes into view when
// clicked, and focus that comes by a click is not the keyboard's.
TEST_F(KeyboardDesktopTest, AClickInALongListLeavesItWhereItWas)
{
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    auto *activity = static_cast<ActivityScreen *>(root->screen());
    KeyedList *list = activity->list();
    QScrollBar *bar = activity->scroll()->verticalScrollBar();
    QWidget *viewport = activity->scroll()->viewport();
    // A day's title far down, scrolled to the middle of the view.
    qsizetype title = -1;
    for (qsizetype i = list->rows().size() - 1; i > 0 && title < 0; --i)
        if (list->rows()[i].section && list->rows()[i].height > 16 && list->rowRect(i).top() > viewport->height()
            && list->rowRect(i).bottom() < list->height() - viewport->height())
            title = i;
    ASSERT_GT(title, 0);
    const QRectF r = list->rowRect(title);
    bar->setValue(int(r.top()) - viewport->height() / 2);
    spin();
    const int offset = bar->value();
    ASSERT_GT(offset, 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, r.center().toPoint());
    spin();
    EXPECT_EQ(bar->value(), offset);
    EXPECT_TRUE(root->stack().isEmpty());
}

// The away card is one stop with two places: the card, which opens the
// activity, then its Dismiss.
TEST_F(KeyboardDesktopTest, TheAwayCardOpensAndDismissesByKeys)
{
    AwaySummary away;
    away.since = now.addSecs(-7200);
    away.currency = QStringLiteral("usd");
    away.counts = {{AwaySummary::Group::signups, 2}};
    away.payments = 12900;
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "dismiss" : "open");
        root->select(Tab::overview);
        store->setAway(away);
        spin();
        AwayCardView *card = overview()->awayCard();
        ASSERT_TRUE(waitFor([&] { return card->isVisible(); }));
        ASSERT_TRUE(tabTo<AwayCardView>([card](AwayCardView *c) { return c == card; }));
        EXPECT_TRUE(FocusRing::ringed(card));
        EXPECT_EQ(card->part(), AwayCardView::Part::card);
        if (dismiss) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), card);
            EXPECT_EQ(card->part(), AwayCardView::Part::dismiss);
            ASSERT_TRUE(shownRing());
            EXPECT_LT(shownRing()->width(), card->width() / 4) << "around the button";
            save(root->grab().toImage(), QStringLiteral("desktop-focus-away-dismiss"), Scheme::light);
            press(Qt::Key_Backtab);
            EXPECT_EQ(card->part(), AwayCardView::Part::card);
            press(Qt::Key_Tab);
            press(Qt::Key_Space);
            EXPECT_TRUE(waitFor([&] { return !store->away(); }));
            EXPECT_TRUE(root->stack().isEmpty());
        } else {
            press(Qt::Key_Return);
            EXPECT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
        }
    }
}

// A section that makes its rows anew as the clock moves on and the store
// publishes leaves the focus on the same row, ringed, and the screen where
// it was scrolled: the overview's latest activity and the movement screen's
// "What changed".
TEST_F(KeyboardDesktopTest, ARebuildUnderTheFocusKeepsItAndTheScroll)
{
    struct Case {
        const char *name;
        std::optional<Route> route;
        std::function<QList<StoryRowView *>()> rows;
        std::function<QScrollBar *()> bar;
    };
    const Case cases[] = {
        {"latest activity", std::nullopt,
         [this] { return overview() ? overview()->findChild<LatestActivityView *>()->rows() : QList<StoryRowView *>(); },
         [this] { return overview()->findChild<CappedScroll *>()->verticalScrollBar(); }},
        {"what changed", Route::movement(),
         [this] {
             auto *movement = dynamic_cast<MovementScreen *>(root->screen());
             return movement ? movement->rows() : QList<StoryRowView *>();
         },
         [this] { return static_cast<MovementScreen *>(root->screen())->scroll()->verticalScrollBar(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.route)
            root->push(*c.route);
        spin();
        const QList<StoryRowView *> before = c.rows();
        ASSERT_GE(before.size(), 2);
        // A row past the first screenful, as Tab brings it into view.
        StoryRowView *row = before.last();
        row->setFocus(Qt::TabFocusReason);
        FocusRing::ring(row);
        CappedScroll::reveal(row);
        spin();
        QScrollBar *bar = c.bar();
        const int offset = bar->value();
        ASSERT_GT(offset, 0);
        ASSERT_TRUE(shownRing());
        const QString story = row->storyId();

        // An hour on: every age in the rows changes.
        now = now.addSecs(3600);
        Q_EMIT store->changed(Store::Field::lastUpdated);
        Q_EMIT store->changed(Store::Field::data);
        ASSERT_TRUE(waitFor([&] { return c.rows() != before; })) << "the rows were made anew";
        spin();
        auto *focused = dynamic_cast<StoryRowView *>(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->storyId(), story);
        EXPECT_TRUE(c.rows().contains(focused));
        EXPECT_TRUE(FocusRing::ringed(focused));
        EXPECT_TRUE(shownRing());
        EXPECT_EQ(bar->value(), offset);

        // A publication that changes nothing the rows show makes none.
        const QList<StoryRowView *> kept = c.rows();
        Q_EMIT store->changed(Store::Field::data);
        spin();
        EXPECT_EQ(c.rows(), kept);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        EXPECT_EQ(bar->value(), offset);
        if (c.route)
            press(Qt::Key_Escape);
        spin();
    }
}

// Under the banner of settings that cannot be saved (a folder named with 93
// characters and no space stands in the file's place), a tab opens at its
// top whether a key or a click opened it, the focus on its first control,
// ringed after the key; the banner holds its whole message.
TEST_F(KeyboardDesktopTest, ATabOpensAtItsTopUnderTheBannerWhateverOpensIt)
{
    const QString folder = QStringLiteral("a_settings_folder_whose_name_keeps_going_").repeated(3).left(93);
    const QString path = dir.filePath(folder + QStringLiteral("/settings.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    settings = std::make_shared<Settings>(path);
    openPanel(sampleStore({Demo::account(now)}), 570);
    store->setPeriod(Period::last30);
    ASSERT_TRUE(store->unsavedSettings());
    ErrorBanner *banner = nullptr;
    ASSERT_TRUE(waitFor([&] { return (banner = root->shell()->notice()) != nullptr; }));
    SelectableText *message = banner->messageLabel();
    EXPECT_EQ(message->text(), *store->unsavedSettings());
    ASSERT_TRUE(waitFor([&] { return message->height() >= message->heightForWidth(message->width()); }))
        << "the banner holds every line";
    EXPECT_LE(message->document()->size().width(), message->viewport()->width());

    const auto tabButton = [this](Tab tab) { return root->shell()->tabBar()->button(Chrome::index(tab)); };
    struct Case {
        const char *name;
        std::function<void()> go;
        Tab tab;
        bool keys;
    };
    const Case cases[] = {
        {"Ctrl+3", [] { press(Qt::Key_3, Qt::ControlModifier); }, Tab::mrr, true},
        {"MRR tab click",
         [&] { QTest::mouseClick(tabButton(Tab::mrr), Qt::LeftButton, {}, tabButton(Tab::mrr)->rect().center()); },
         Tab::mrr, false},
        {"Ctrl+2", [] { press(Qt::Key_2, Qt::ControlModifier); }, Tab::activity, true},
        {"Ctrl+4", [] { press(Qt::Key_4, Qt::ControlModifier); }, Tab::share, true},
        {"Ctrl+1 from the MRR tab", [&] {
             root->select(Tab::mrr);
             press(Qt::Key_1, Qt::ControlModifier);
         }, Tab::overview, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->select(Tab::overview);
        ASSERT_TRUE(waitFor([&] { return overview() != nullptr; }));
        c.go();
        ASSERT_TRUE(waitFor([&] {
            return root->tab() == c.tab && root->screen() && focused() == firstControl(c.tab)
                && FocusRing::ringed(focused()) == c.keys;
        }));
        spin();
        auto *area = root->screen()->findChild<CappedScroll *>();
        EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "at its top, the title in view";
        EXPECT_EQ(shownRing() != nullptr, c.keys);
        EXPECT_EQ(root->shell()->notice(), banner) << "the same banner on every tab";
        if (c.tab == Tab::mrr && c.keys)
            save(root->grab().toImage(), QStringLiteral("desktop-mrr-by-key-under-banner"), Scheme::light);
    }
}

} // namespace
} // namespace zephlow::test
