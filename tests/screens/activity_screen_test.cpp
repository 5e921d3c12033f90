// The activity tab over a store: days and titles, the empty state, clicks,
// the payments switch, and hover kept across the store's refresh.
#include "screens/activity/activity_screen.h"

#include "screen_fixture.h"
#include "ui/capped_scroll.h"
#include "ui/keyed_list.h"
#include "ui/scroll_memory.h"

#include "screens/activity/check_box.h"
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

class ActivityScreenTest : public test::ScreenTest {
protected:
    // The number after the customer is the fact's age in minutes: 30 is 11:30 today, 60 * 20 is
    // 16:00 yesterday and 60 * 72 is noon three days back. The payment has no MRR change and stays
    // out of the list until the payments switch is on.
    std::unique_ptr<Store> feed()
    {
        AccountEngine::Preview a = preview(QStringLiteral("acct1"));
        // Today (12:00 UTC now), yesterday and three days back; one story of
        // payments only.
        a.facts = {storyFact("evt_1", FactKind::signup, QStringLiteral("cus_1"), 30, 4900),
                   storyFact("evt_2", FactKind::upgrade, QStringLiteral("cus_2"), 60 * 20, 2000),
                   storyFact("evt_3", FactKind::canceled, QStringLiteral("cus_3"), 60 * 72, -4900),
                   storyFact("evt_4", FactKind::payment, QStringLiteral("cus_4"), 90)};
        return sampleStore({a});
    }

    void open(Store &store)
    {
        // The scroll position is remembered under this name outside the screen, so it is dropped
        // before the screen is made; otherwise one test could open where another had scrolled to.
        ScrollMemory::forget(QStringLiteral("activity"));
        screen = std::make_unique<ActivityScreen>(store, [this](const Route &r) { routes << r; });
        screen->resize(400, 600);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        test::spin();
    }

    // Flattens the model into what is read from top to bottom: a story gives its row's name, and
    // other items, such as day titles and the empty message, give their text.
    QStringList texts() const
    {
        QStringList list;
        for (const ActivityItem &item : screen->model().items)
            list << (item.kind == ActivityItem::Kind::story ? item.row.name : item.text);
        return list;
    }

    // The point is in the list's own coordinates, so mouse events made with it have to be sent to
    // the list and not to the screen or its scroll area.
    QPoint centreOf(const QString &key) const
    {
        return screen->list()->rowRect(screen->list()->indexOf(key)).center().toPoint();
    }

    std::unique_ptr<ActivityScreen> screen;
    QList<Route> routes;
};

TEST_F(ActivityScreenTest, StoriesByDayNewestFirst)
{
    auto store = feed();
    open(*store);
    EXPECT_EQ(texts(), (QStringList{"Today", "Customer \u2026us_1", "Yesterday", "Customer \u2026us_2",
                                    "Thu, Jun 12", "Customer \u2026us_3"}));
    EXPECT_FALSE(screen->paymentsSwitch()->isChecked());

    // The switch writes the setting; the payment story joins today.
    screen->paymentsSwitch()->click();
    test::spin();
    EXPECT_TRUE(store->showPayments());
    EXPECT_EQ(texts().mid(0, 3), (QStringList{"Today", "Customer \u2026us_1", "Customer \u2026us_4"}));
    // Now the other way round: the setting changes in the store, and the switch and the list have
    // to follow it.
    store->setShowPayments(false);
    test::spin();
    EXPECT_FALSE(screen->paymentsSwitch()->isChecked());
    // Three day titles and three stories; the payment has left again.
    EXPECT_EQ(texts().size(), 6);
}

TEST_F(ActivityScreenTest, EmptyStates)
{
    auto store = sampleStore({preview(QStringLiteral("acct1"))});
    open(*store);
    // A sample engine has synced; nothing happened in 30 days.
    EXPECT_EQ(texts(), (QStringList{"No activity in the last 30 days."}));
}

TEST_F(ActivityScreenTest, StoriesWinOverAnErrorElsewhere)
{
    // Two saved accounts, the second without its key: a locked account's
    // error beside the stories of the first.
    settings->setAccounts(QByteArray("[") + test::accountConfig("aaaa0001", "One").toJson() + ","
                          + test::accountConfig("aaaa0002", "Two").toJson() + "]");
    // Only the first account gets a key, so the second is the one to report an error below.
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(parts());
    open(store);
    // Exactly one error, and no stories yet: this is the state in which the error's message fills
    // the list.
    ASSERT_EQ(store.errors().keys(), QStringList{"aaaa0002"});
    EXPECT_EQ(texts(), (QStringList{"Couldn't load activity. Check the error on Overview."}));

    AccountEngine::Preview one = preview(QStringLiteral("aaaa0001"), QStringLiteral("One"));
    one.history = 64;
    one.facts = {storyFact("evt_1", FactKind::signup, QStringLiteral("cus_1"), 30, 4900)};
    // The engine's clock stands still at kStoreNow, so a story half an hour old stays under
    // "Today" whenever the test runs. The engine carries the first account's id and leaves the
    // second one's error alone.
    store.attach(std::make_unique<AccountEngine>(one, [] { return QDateTime::fromSecsSinceEpoch(test::kStoreNow); }));
    store.recompute();
    test::spin();
    // Checked before the list: if the error had gone, the stories showing would prove nothing
    // about which of the two wins.
    ASSERT_EQ(store.errors().keys(), QStringList{"aaaa0002"}) << "the error is still there";
    EXPECT_EQ(texts(), (QStringList{"Today", "Customer \u2026us_1"}));
}

TEST_F(ActivityScreenTest, AClickOpensThatStoryOnce)
{
    auto store = feed();
    open(*store);
    // A story's id is also its row's key in the list, so the same value finds the row and names
    // the expected route.
    const QString id = storyOf(*store, QStringLiteral("cus_2")).id;
    QTest::mouseClick(screen->list(), Qt::LeftButton, {}, centreOf(id));
    // Comparing the whole list also catches a click that opens the story twice.
    EXPECT_EQ(routes, (QList<Route>{Route::story(id)}));
    // Day titles do nothing.
    routes.clear();
    QTest::mouseClick(screen->list(), Qt::LeftButton, {}, centreOf(screen->model().items[0].key));
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(ActivityScreenTest, HoverAndScrollSurviveARefresh)
{
    AccountEngine::Preview a = preview(QStringLiteral("acct1"));
    // Ages run from 20 minutes to 9500, about six and a half days, in steps of two hours. That
    // makes a list long enough to scroll, with cus_40 near its middle.
    for (int i = 0; i < 80; ++i)
        a.facts << storyFact(QStringLiteral("evt_%1").arg(i), FactKind::signup, QStringLiteral("cus_%1").arg(i),
                             20.0 + i * 120);
    auto store = sampleStore({a});
    open(*store);
    QScrollBar *bar = screen->scroll()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    test::spin();
    const QString id = storyOf(*store, QStringLiteral("cus_40")).id;
    // The row's distance from the top of the view. The scroll value alone wouldn't do, as it has
    // to change when rows are added above.
    const qreal offset = screen->list()->rowRect(screen->list()->indexOf(id)).top() - bar->value();
    QTest::mouseMove(screen->list(), screen->list()->rowRect(screen->list()->indexOf(id)).center().toPoint());
    test::spin();
    ASSERT_EQ(screen->list()->hoveredKey(), id);

    // New stories arrive at the top; the unread marks change every row above.
    a.history = 64;
    // The new engine gets the 80 earlier facts unchanged and this one, a minute old. The earlier
    // stories can thus be found again by the same keys, while their positions shift.
    a.facts << storyFact(QStringLiteral("evt_new"), FactKind::signup, QStringLiteral("cus_new"), 1);
    store->attach(std::make_unique<AccountEngine>(a, [] { return QDateTime::fromSecsSinceEpoch(test::kStoreNow); }));
    store->setHighlightedEventIds({QStringLiteral("evt_new")});
    store->recompute();
    test::spin();
    // Item 0 is the day's title, so the newest story is item 1. This shows that the refresh did
    // reach the list before hover and offset are compared.
    EXPECT_EQ(screen->model().items[1].key, storyOf(*store, QStringLiteral("cus_new")).id);
    EXPECT_EQ(screen->list()->hoveredKey(), id);
    const qreal after = screen->list()->rowRect(screen->list()->indexOf(id)).top() - bar->value();
    EXPECT_NEAR(after, offset, 1.0) << "the row stays where it was in view";
}

} // namespace
} // namespace zephlow
