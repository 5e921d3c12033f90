// Error banners on the overview: one per failing account, named when there
// are several, and a retry that syncs every account.
#include "../store/store_fixture.h"
#include "screens/overview/overview_screen.h"
#include "ui/banners.h"
#include "ui/buttons.h"

#include <QLabel>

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

} // namespace
} // namespace zephlow::test
