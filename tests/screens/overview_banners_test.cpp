// Error banners on the overview: one per failing account, named when there
// are several, and a retry that syncs every account.
#include "../store/store_fixture.h"
#include "screens/overview/overview_screen.h"
#include "ui/banners.h"
#include "ui/buttons.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace zephlow::test {
namespace {

class OverviewBannersTest : public StoreTest {};

TEST_F(OverviewBannersTest, ALockedAccountShowsItsNamedErrorAndRetrySyncsEveryAccount)
{
    settings->setAccounts(QByteArray("[") + accountConfig("aaaa0001", "One").toJson() + ","
                          + accountConfig("aaaa0002", "Two").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(parts());
    OverviewScreen screen({store, [](const Route &) {}, [] {}, Route::overview()});
    screen.resize(400, 800);
    ASSERT_EQ(screen.banners().size(), 1);
    EXPECT_EQ(screen.banners().first()->messageLabel()->text(), QStringLiteral("Two: ") + Store::lockedText());
    ASSERT_NE(screen.banners().first()->retryButton(), nullptr);

    syncs.clear();
    screen.banners().first()->retryButton()->click();
    EXPECT_TRUE(stats->events.contains(QStringLiteral("refresh_clicked from=error_retry")));
    EXPECT_EQ(syncs, QStringList({"aaaa0001 forced"}));

    store.setSelection(QStringLiteral("aaaa0001"));
    spin();
    EXPECT_TRUE(screen.banners().isEmpty()) << "the chosen account has no error";
}

// A name that reads right to left leaves the banner's English sentence
// reading left to right: the name first, at the left, then its error.
TEST_F(OverviewBannersTest, AHebrewNameLeavesTheBannerReadingLeftToRight)
{
    const QString hebrew = QStringLiteral("\u05D7\u05D1\u05E8\u05EA \u05D4\u05D8\u05DB\u05E0\u05D5");
    settings->setAccounts(QByteArray("[") + accountConfig("aaaa0001", "One").toJson() + ","
                          + accountConfig("aaaa0002", hebrew).toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(parts());
    OverviewScreen screen({store, [](const Route &) {}, [] {}, Route::overview()});
    screen.resize(400, 800);
    screen.show();
    spin();
    ASSERT_EQ(screen.banners().size(), 1);
    SelectableText *label = screen.banners().first()->messageLabel();
    const QString text = label->text();
    EXPECT_FALSE(text.isRightToLeft());
    const qsizetype name = text.indexOf(hebrew.front());
    const qsizetype english = text.indexOf(QStringLiteral("Zephlow"));
    ASSERT_GE(name, 0);
    ASSERT_GT(english, name);
    // As the label lays it out: the paragraph's first line holds both, the
    // name left of the English.
    QTextDocument *document = label->document();
    const QTextBlock block = document->firstBlock();
    ASSERT_TRUE(block.layout() && block.layout()->lineCount() > 0);
    const QTextLine first = block.layout()->lineAt(0);
    ASSERT_GT(first.textLength(), english);
    EXPECT_EQ(block.textDirection(), Qt::LeftToRight);
    EXPECT_LT(first.cursorToX(int(name)), first.cursorToX(int(english)));
}

} // namespace
} // namespace zephlow::test
