// The two MRR switches over an account synced from a fake Stripe that has a
// subscription cancelling and one with a time-limited coupon: each switch
// moves the MRR line through the store's recompute, in the next render too.
#include "screens/common/form_kit.h"
#include "screens/mrr/mrr_lines.h"
#include "screens/mrr/mrr_screen.h"
#include "screens_support.h"
#include "support/stripe_subscriptions.h"

#include <QTest>

namespace zephlow::test {
namespace {

// A fake Stripe of list rows only (the shared one answers lists with fixed
// empty objects, which would win over rows).
class MrrSettingsTest : public StoreTest {
protected:
    FakeStripeServer server;
};

QString mrrLine(const MrrScreen &screen)
{
    return screen.breakdown()->model().lines.last().value;
}

TEST_F(MrrSettingsTest, EitherSwitchMovesTheMRRLine)
{
    for (const char *path : { "products", "events", "balance_transactions" })
        server.setRows(QString::fromLatin1(path), QList<QByteArray> {});
    // Three subscriptions of $20.00 a month.
    server.setRows(QStringLiteral("subscriptions"),
        QList<QJsonObject> {
            SubscriptionBuilder().set("id", "sub_plain").json(),
            SubscriptionBuilder().set("id", "sub_leaving").set("cancel_at_period_end", true).json(),
            SubscriptionBuilder()
                .set("id", "sub_coupon")
                .discount(discount(percentCoupon(50, "repeating")))
                .json(),
        });
    server.setObject(QStringLiteral("account"), QByteArray(R"({"business_profile":{"name":"Acme Shop"}})"));
    Store::Parts p = parts();
    p.makeClient
        = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
    p.makeEngine = [this, base = server.base()](const AccountConfig &config, const QString &key) {
        return std::make_unique<AccountEngine>(
            config, std::make_unique<StripeClient>(key, base), [this] { return now; });
    };
    Store store(p);
    ASSERT_EQ(
        blockOn(store.addAccount(QStringLiteral("rk_live_51MrrSwitchesMoveTheLine"), {})), std::nullopt);
    ASSERT_EQ(store.accounts().size(), 1);
    const QString id = store.accounts().first().id;
    ASSERT_NE(store.engine(id), nullptr);
    blockOn(store.engine(id)->sync(true));
    ASSERT_TRUE(waitFor([&] { return store.data().mrr.has_value(); }));

    MrrScreen screen(store);
    screen.resize(400, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    spin();
    ASSERT_TRUE(store.churnOnSchedule());
    ASSERT_FALSE(store.subtractLimitedDiscounts());
    EXPECT_EQ(mrrLine(screen), "$40.00") << "the cancelling subscription is left out";
    QImage before = renderWidget(QStringLiteral("mrr-switches-default"), screen, Scheme::light);

    screen.churnSwitch()->click();
    spin();
    EXPECT_EQ(mrrLine(screen), "$60.00") << "counted until it ends";
    QImage after = renderWidget(QStringLiteral("mrr-switches-churn-off"), screen, Scheme::light);
    EXPECT_FALSE(after == before);

    screen.subtractSwitch()->click();
    spin();
    EXPECT_EQ(mrrLine(screen), "$50.00") << "the coupon's half of $20.00 is taken off";
    before = after;
    after = renderWidget(QStringLiteral("mrr-switches-both"), screen, Scheme::light);
    EXPECT_FALSE(after == before);
    EXPECT_EQ(screen.model().hero.figure, "$50.00");
    store.removeAccount(id);
}

} // namespace
} // namespace zephlow::test
