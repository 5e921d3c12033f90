// A long customer name with a long e-mail, over two accounts, in the panel
// on a real X display: the activity row keeps the name whole and the time
// whole, a price that fits stays exact, and the story's sentence keeps a
// price with its interval on one line.
#include "core/bidi_text.h"
#include "core/money.h"
#include "panel_window_fixture.h"
#include "screens/activity/activity_screen.h"
#include "screens/activity/story_screen.h"
#include "support/coro_wait.h"
#include "support/seen_text.h"
#include "ui/keyed_list.h"

#include <QLabel>
#include <QTest>

namespace zephlow::test {
namespace {

class StoryRowsDesktopTest : public PanelWindowTest {
protected:
    void SetUp() override { Money::setLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override
    {
        PanelWindowTest::TearDown();
        Money::setLocale(Money::userLocale());
    }
};

const QString kName = QStringLiteral("Maximiliana Konstantinopoulou-Vanderbilt");
const QString kEmail = QStringLiteral("maximiliana.konstantinopoulou@northwind-trading.example.com");

TEST_F(StoryRowsDesktopTest, ALongNameKeepsItsWidthAndPricesStayWhole)
{
    const QString yen = BidiText::amount(Money::format(9'900, QStringLiteral("jpy"), true, true));
    const QString every = BidiText::amount(Money::format(2'003, QStringLiteral("usd"), false, true))
        + QStringLiteral(" every 2 wk");
    AccountEngine::Preview a = preview(QStringLiteral("acct1"), QStringLiteral("Acme"));
    Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 5 * 60, QStringLiteral("cus_max"), 990'000);
    signup.phrase = QStringLiteral("subscribed to Enterprise Growth (") + yen
        + QStringLiteral("/mo) with Team Plan (annual) with a very long name for an add-on");
    Fact biweekly = fact("evt_2", FactKind::signup, kStoreNow - 90 * 60, QStringLiteral("cus_jo"), 4'300);
    biweekly.phrase = QStringLiteral("subscribed to Pro Team Workspace Edition (") + every + u')';
    a.facts = {signup, biweekly};
    a.customers = {{QStringLiteral("cus_max"), CustomerInfo{kName, kEmail, std::nullopt}},
                   {QStringLiteral("cus_jo"), CustomerInfo{QStringLiteral("Jo Brennan-Okafor"), QStringLiteral("jo@example.com"), std::nullopt}}};
    openPanel({a, preview(QStringLiteral("acct2"), QStringLiteral("Beta"))});
    store->setPeriod(Period::last30);

    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    auto *activity = static_cast<ActivityScreen *>(root->screen());
    const QList<ActivityItem> &items = activity->model().items;
    qsizetype max = -1;
    // Its layouts applied first: the rows are laid out at the list's width.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].kind == ActivityItem::Kind::story && items[i].row.name == kName)
                max = i;
        return max >= 0;
    })) << "the long name's story in the feed";
    const StoryRowLayout &l = activity->rowLayout(max);
    EXPECT_EQ(l.shownName, kName) << "the name gave way";
    EXPECT_EQ(l.timeText.text(), items[max].row.time);
    ASSERT_FALSE(l.summaryLines.isEmpty());
    // The price fits on the summary's first line: it stays exact.
    EXPECT_TRUE(seen(l.summaryLines.join(u' ')).contains(seen(QStringLiteral("(") + yen + QStringLiteral("/mo)"))))
        << seen(l.summaryLines.join(u'|')).toStdString();
    save(root->grab().toImage(), QStringLiteral("desktop-story-row-long-name"), Scheme::light);

    // The story of the price every two weeks: its sentence keeps the price
    // with its interval on one line.
    KeyedList *list = activity->list();
    QString key;
    for (const ActivityItem &item : items)
        if (item.kind == ActivityItem::Kind::story && item.row.name != kName && item.row.summary.contains(every))
            key = item.key;
    ASSERT_FALSE(key.isEmpty());
    list->setFocus();
    list->setCurrentKey(key);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<StoryScreen *>(root->screen()) != nullptr; }));
    // The sentence's label: the one text of the screen that holds the price.
    const QLabel *sentence = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents();
        for (const QLabel *label : root->screen()->findChildren<QLabel *>())
            if (label->text().contains(u"every"))
                sentence = label;
        return sentence != nullptr;
    })) << "the story's sentence";
    const QStringList lines = sentence->text().split(QChar::LineSeparator);
    const QString piece = u'(' + every + u')';
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                            [&](const QString &line) { return seen(line).contains(seen(piece)); }),
              1)
        << seen(lines.join(u'|')).toStdString();
    save(root->grab().toImage(), QStringLiteral("desktop-story-sentence-every-2-wk"), Scheme::light);
}

} // namespace
} // namespace zephlow::test
