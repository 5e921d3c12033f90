// Pictures of the activity tab and a customer story over the demo account,
// in both schemes, for people to look at (build/tests/screens/renders).
// They assert only what a picture must have: the panel's own colours where
// nothing is drawn, and ink where the rows are.
#include "screens/activity/activity_screen.h"
#include "screens/activity/story_screen.h"

#include "../ui/render_support.h"
#include "devmodes/demo.h"
#include "screen_fixture.h"

#include "screens/activity/story_sections.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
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

// words said over and over, cut to length characters.
QString longName(const QString &words, int length = 100)
{
    QString name;
    while (name.size() < length)
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    return name.left(length).trimmed();
}

// A long customer or account name never covers the other or passes the
// panel's edge: the name keeps its width before the tag gives way, and the
// tag keeps a few letters.
TEST_F(ScreenRendersTest, LongNamesOnTheStoryScreen)
{
    const QString ltr = longName(QStringLiteral("Northwind Traders International Holdings"));
    const QString rtl = longName(QStringLiteral("מרכז הפיתוח "
                                                "הטכנולוגי"));
    const QString arabic = longName(QStringLiteral("شركة التجارة "
                                                   "الدولية"));
    struct Case {
        const char *name;
        QString customer;
        QString account;
        bool nameCut;
        bool tagCut;
    };
    const QList<Case> cases{
        {"short", QStringLiteral("Jenny Rosen"), QStringLiteral("Acme"), false, false},
        {"long-account", QStringLiteral("Jenny Rosen"), ltr, false, true},
        {"long-customer", ltr, QStringLiteral("Acme"), true, false},
        {"both-long", ltr, ltr, true, true},
        {"both-long-rtl", rtl, arabic, true, true},
    };
    const IdentityStyle st;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.customer.size() + c.account.size(), 10);
        AccountEngine::Preview a = preview(QStringLiteral("acct1"), c.account);
        a.customers = {{QStringLiteral("cus_1"), customer(c.customer, QStringLiteral("jenny@example.com"), 1600000000)}};
        auto store = sampleStore({a, preview(QStringLiteral("acct2"), QStringLiteral("Beta"))});
        // An MRR change of a billion dollars a month, in the card below.
        const Story story{QStringLiteral("acct1:evt_1#0"), QStringLiteral("acct1"), QStringLiteral("cus_1"),
                          {storyFact("evt_1", FactKind::upgrade, QStringLiteral("cus_1"), 30, 99'999'999'999)}};
        StoryScreen screen(*store, story, [] {}, sampleDetail());
        settle(screen);
        IdentityView *identity = screen.identityView();
        const IdentityLayout &l = identity->layout();
        ASSERT_TRUE(l.shownTag);
        EXPECT_FALSE(l.shownName.isEmpty());
        EXPECT_EQ(l.shownName != c.customer, c.nameCut) << l.shownName.toStdString();
        EXPECT_EQ(l.shownName.contains(QChar(0x2026)), c.nameCut);
        EXPECT_EQ(l.shownTag->name != c.account, c.tagCut) << l.shownTag->name.toStdString();
        EXPECT_EQ(l.shownTag->name.contains(QChar(0x2026)), c.tagCut);
        // The shown name fits its box, the tag stands after it, and both end
        // inside the identity block, itself inside the panel.
        EXPECT_LE(QFontMetricsF(Fonts::system(14, QFont::DemiBold)).horizontalAdvance(l.shownName),
                  l.name.width() + 0.5);
        EXPECT_GE(l.tag.x(), l.name.right() + st.tagSpacing - 0.01);
        EXPECT_LE(l.tag.x() + l.tagSize.width(), identity->width() + 0.01);
        if (c.tagCut) {
            EXPECT_GE(l.tagSize.width(), st.tagLeast - 8) << "a few letters of the account stay";
        }
        const QRect block(identity->mapTo(&screen, QPoint(0, 0)), identity->size());
        EXPECT_LE(block.right(), screen.width() - 16);
        for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
            const QImage image
                = test::renderWidget(QStringLiteral("story-long-names-%1").arg(QLatin1String(c.name)), screen, scheme);
            // Nothing drawn in the panel's right padding beside the name line.
            for (qreal y = block.top() + l.tag.y(); y < block.top() + l.tag.y() + l.tagSize.height(); y += 1)
                EXPECT_TRUE(test::near(test::probe(image, {screen.width() - 6.0, y}), Palette::panel().at(scheme)));
        }
    }
}

} // namespace
} // namespace zephlow
