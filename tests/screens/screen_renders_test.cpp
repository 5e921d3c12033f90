// Pictures of the activity tab and a customer story over the demo account,
// in both schemes, for people to look at (build/tests/screens/renders).
// They assert only what a picture must have: the panel's own colours where
// nothing is drawn, and ink where the rows are.
#include "screens/activity/activity_screen.h"
#include "screens/activity/story_screen.h"

#include "../ui/render_support.h"
#include "devmodes/demo.h"
#include "screen_fixture.h"

#include "ui/capped_scroll.h"
#include "ui/keyed_list.h"
#include "ui/scroll_memory.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

constexpr QSize kScreen{400, 600};

class ScreenRendersTest : public test::ScreenTest {
protected:
    std::unique_ptr<Store> demo() { return sampleStore({Demo::account(now)}); }

    // A story that moved MRR.
    static Story richStory(const Store &store)
    {
        for (const Story &story : store.data().stories)
            if (story.customerId && story.mrrDelta() != 0)
                return story;
        return store.data().stories.first();
    }

    static CustomerDetail sampleDetail()
    {
        const qint64 day = 86400;
        CustomerDetail detail;
        SubItem pro;
        pro.id = QStringLiteral("si_1");
        pro.nickname = QStringLiteral("Pro");
        pro.unitAmount = 9900;
        pro.currency = QStringLiteral("usd");
        pro.interval = QStringLiteral("month");
        SubItem seats = pro;
        seats.id = QStringLiteral("si_2");
        seats.nickname = QStringLiteral("Extra seats");
        seats.unitAmount = 1200;
        seats.quantity = 5;
        SubSnapshot current{QStringLiteral("sub_3"), QStringLiteral("active"), {pro, seats}, QStringLiteral("usd"),
                            15900, test::kStoreNow - 3 * day, test::kStoreNow + 27 * day};
        SubSnapshot cancelling{QStringLiteral("sub_2"), QStringLiteral("active"), {pro}, QStringLiteral("usd"),
                               9900, test::kStoreNow - 70 * day, test::kStoreNow + 20 * day};
        cancelling.cancelAt = test::kStoreNow + 50 * day;
        SubSnapshot ended{QStringLiteral("sub_1"), QStringLiteral("canceled"), {pro}, QStringLiteral("usd"), 0,
                          test::kStoreNow - 200 * day};
        ended.endedAt = test::kStoreNow - 80 * day;
        detail.info = CustomerInfo{std::nullopt, QStringLiteral("customer@example.com"), 1700000000};
        detail.subscriptions = {ended, cancelling, current};
        return detail;
    }

    static void settle(QWidget &w)
    {
        w.resize(kScreen);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::spin(5);
    }
};

TEST_F(ScreenRendersTest, ActivityTab)
{
    auto store = demo();
    store->setHighlightedEventIds({store->data().stories.first().facts.first().eventId});
    // As the panel does when the user comes from another tab.
    ScrollMemory::forget(QStringLiteral("activity"));
    ActivityScreen screen(*store, [](const Route &) {});
    settle(screen);
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QImage image = test::renderWidget(QStringLiteral("activity"), screen, scheme);
        EXPECT_TRUE(test::near(test::probe(image, {3, 595}), Palette::panel().at(scheme)))
            << test::schemeName(scheme).toStdString();
        // The centre of the first row's icon: 8 + 8 points in, 7 down.
        const QPointF row = screen.list()->mapTo(&screen, screen.list()->rowRect(1).topLeft().toPoint());
        const QColor icon = test::probe(image, row + QPointF(8 + 8 + 14, 7 + 14));
        EXPECT_FALSE(test::near(icon, Palette::panel().at(scheme), 12)) << icon;
    }
}

TEST_F(ScreenRendersTest, StoryScreen)
{
    // The demo's story of a new subscriber, who has paid three times, once
    // in euros, and had one refund.
    Preview::Account account = Demo::account(now);
    const Story story = richStory(*sampleStore({account}));
    ASSERT_TRUE(story.customerId);
    const qint64 day = 86400;
    LedgerEntry euros = test::entry(QStringLiteral("txn_p1"), test::kStoreNow - 60 * day, 10800);
    euros.sourceCurrency = QStringLiteral("eur");
    euros.sourceAmount = 9900;
    euros.exchangeRate = 1.09;
    QList<LedgerEntry> paid{euros, test::entry(QStringLiteral("txn_p2"), test::kStoreNow - 30 * day, 9900),
                            test::entry(QStringLiteral("re_p2"), test::kStoreNow - 29 * day, -2000, "usd", "refund"),
                            test::entry(QStringLiteral("txn_p3"), test::kStoreNow - 3 * day, 15900)};
    for (LedgerEntry &e : paid)
        e.customer = story.customerId;
    account.ledger += paid;
    std::sort(account.ledger.begin(), account.ledger.end(),
              [](const LedgerEntry &a, const LedgerEntry &b) { return a.created < b.created; });
    auto store = sampleStore({account});
    StoryScreen screen(*store, story, [] {}, sampleDetail());
    settle(screen);
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QImage image = test::renderWidget(QStringLiteral("story"), screen, scheme);
        EXPECT_TRUE(test::near(test::probe(image, {2, 300}), Palette::panel().at(scheme)));
    }
    ASSERT_TRUE(screen.subscriptions().spans);
    EXPECT_EQ(screen.subscriptions().rows.size(), 3);
    EXPECT_FALSE(screen.lifetime()->isHidden());
    EXPECT_EQ(screen.lifetime()->model().paid.detail, "3 payments");

    // Scrolled to the end: the subscriptions and payments.
    screen.scroll()->verticalScrollBar()->setValue(screen.scroll()->verticalScrollBar()->maximum());
    test::spin();
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        test::renderWidget(QStringLiteral("story-end"), screen, scheme);
}

} // namespace
} // namespace zephlow
