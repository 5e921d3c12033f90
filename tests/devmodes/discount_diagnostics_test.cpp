// The discount report of one engine against the fake Stripe, and of given
// subscriptions.
#include "devmodes/discount_diagnostics.h"

#include "devmodes_support.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"
#include "support/stripe_subscriptions.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Checks the JSON report on subscription discounts and recurring revenue, both through an engine
// that fetches from a fake server and through the overload that takes parsed subscriptions
// directly. In the fixture tests, rows or a handler are placed on the server first, then report()
// runs an engine against it and the test reads the result or the recorded requests. The plain
// tests pass subscriptions and a catalogue by hand and need no server. Both routes use the same
// pinned instant, so the results do not depend on the day they run.
class DiscountDiagnostics : public ::testing::Test {
protected:
    QJsonObject report()
    {
        // Each call builds a new engine, and blockOn() completes the report before that engine is
        // destroyed.
        AccountEngine engine(AccountConfig{"dd", "Disc", "rk_test_\u2026dddd", false, 0, std::nullopt},
            std::make_unique<StripeClient>("rk_test_dddd", server.base()), [] { return pinnedNow(); });
        // The namespace is spelled out because the fixture has the same name as the class under
        // test and would hide it.
        return blockOn(zephlow::DiscountDiagnostics::report(engine));
    }
    void subscriptions(const QList<QJsonObject> &rows) { server.setRows("subscriptions", rows); }

    FakeStripeServer server;
};

TEST_F(DiscountDiagnostics, AsksForBothStatusesWithExpansions)
{
    subscriptions({});
    const QJsonObject empty = report();
    const QList<FakeRequest> requests = server.requests();
    // Two list requests, active first and then past due; the assertion guards the indexing below.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].queryValue("status"), "active");
    EXPECT_EQ(requests[1].queryValue("status"), "past_due");
    EXPECT_EQ(requests[0].queryValues("expand[]"), (QStringList{"data.discounts", "data.customer"}));

    // The key count shows that an account with no subscriptions still gets the full report. The
    // lookups below could not show it, since a missing key also reads as an empty object or zero.
    EXPECT_EQ(empty.size(), 15);
    EXPECT_EQ(empty["subscriptions"].toInteger(), 0);
    EXPECT_EQ(empty["coupons"].toObject(), QJsonObject());
    EXPECT_EQ(empty["byProduct"].toObject(), QJsonObject());
    EXPECT_EQ(empty["discountKeys"].toArray(), QJsonArray());
    EXPECT_EQ(empty["mrrOurs"].toInteger(), 0);
}

TEST_F(DiscountDiagnostics, NoClientNoRequest)
{
    AccountEngine engine(AccountEngine::Preview{}, [] { return pinnedNow(); });
    // Without a client the result has no keys at all, unlike the 15 keys of an account that was
    // read and found empty.
    EXPECT_EQ(blockOn(zephlow::DiscountDiagnostics::report(engine)), QJsonObject());
}

TEST_F(DiscountDiagnostics, FailedPastDueListLeavesTheActiveOnes)
{
    // Only the past-due list fails; any other request gets one active subscription. This separates
    // a partial failure from a complete one.
    server.setHandler([](const FakeRequest &request) -> std::optional<FakeAnswer> {
        if (request.queryValue("status") == "past_due")
            return FakeStripeServer::error(500, "Something broke");
        return FakeAnswer::json(R"({"object":"list","has_more":false,"data":[)"
            + FakeStripeServer::json(SubscriptionBuilder().json()) + "]}");
    });
    const QJsonObject result = report();
    EXPECT_EQ(result["subscriptions"].toInteger(), 1);
    // The failed status has no entry, not even a zero, so the report alone does not tell a failed
    // list from an empty one.
    EXPECT_EQ(result["byStatus"].toObject(), (QJsonObject{{"active", 1}}));
}

TEST_F(DiscountDiagnostics, CouponShapesAndLabels)
{
    // The same coupon moved from the discount's own "coupon" field to "source.coupon"; the report
    // has to find it in either place.
    QJsonObject viaSource = discount(percentCoupon(12.5, "repeating"));
    viaSource.remove("coupon");
    viaSource["source"] = QJsonObject{{"type", "coupon"}, {"coupon", percentCoupon(12.5, "repeating")}};
    // Here the source holds just a coupon id as a string, so there are no terms to build a label
    // from and it is counted as "unresolved".
    QJsonObject unresolved = discount(percentCoupon(10));
    unresolved.remove("coupon");
    unresolved["source"] = QJsonObject{{"coupon", "co_plain"}};
    QJsonObject customer{{"id", "cus_1"}, {"discount", discount(amountCoupon(500, "once"))}};

    subscriptions({
        SubscriptionBuilder().set("id", "s1").discounts({discount(percentCoupon(25), {}, "d1")}).json(),
        SubscriptionBuilder().set("id", "s2").discounts({discount(percentCoupon(25, "forever", "OTHER"), {}, "d2")}).json(),
        SubscriptionBuilder().set("id", "s3").discounts({viaSource, unresolved}).json(),
        SubscriptionBuilder().set("id", "s4").discounts({QJsonValue("di_1")}).json(),
        SubscriptionBuilder().set("id", "s5").discount(discount(amountCoupon(500, "once"))).set("customer", customer).json(),
    });
    const QJsonObject result = report();
    EXPECT_EQ(result["subscriptions"].toInteger(), 5);
    // s1 to s4 have entries in their discounts list. s5 has only the older single discount and one
    // on its customer, which are counted separately in the next two values.
    EXPECT_EQ(result["withDiscounts"].toInteger(), 4);
    EXPECT_EQ(result["legacyDiscountField"].toInteger(), 1);
    EXPECT_EQ(result["customerLevelDiscount"].toInteger(), 1);
    // Labels group by terms, not by coupon id: s1 and s2 use different coupons but share "25%
    // forever". The bare "di_1" and both discounts of s5 add no label.
    EXPECT_EQ(result["coupons"].toObject(), (QJsonObject{{"25% forever", 2}, {"12.5% repeating", 1}, {"unresolved", 1}}));
    // Each distinct shape appears once, in alphabetical order. The nil entry comes from the s3
    // discounts whose "coupon" field was removed, and the unexpanded one from the bare id in s4.
    EXPECT_EQ(result["couponShapes"].toArray(),
        (QJsonArray{"coupon:nil", "coupon:object", "source.coupon:object", "source.coupon:string", "unexpanded:string"}));
    EXPECT_EQ(result["sourceKeys"].toArray(), (QJsonArray{"coupon", "type"}));
    EXPECT_TRUE(result["discountKeys"].toArray().contains("coupon"));
    EXPECT_TRUE(result["discountKeys"].toArray().contains("source"));
}

// Amounts are Stripe's minor-unit integers and print whole, however large;
// percentages print as plain decimals.
TEST(DiscountReport, CouponLabelsSpellTheirNumbersOut)
{
    struct Row {
        QJsonObject coupon;
        QString label;
    };
    // The large amounts catch formatting through a floating-point default, where 1000000 would
    // become "1e+06"; the last amount also exceeds 32 bits. The percentages check that fractions
    // are kept and that whole numbers gain no ".0".
    const QList<Row> rows{
        {amountCoupon(500, "once"), "amt 500 once"},
        {amountCoupon(100000, "repeating"), "amt 100000 repeating"},
        {amountCoupon(1000000), "amt 1000000 forever"},
        {amountCoupon(250000), "amt 250000 forever"},
        {amountCoupon(123456789012), "amt 123456789012 forever"},
        {percentCoupon(25), "25% forever"},
        {percentCoupon(12.5, "once"), "12.5% once"},
        {percentCoupon(33.333), "33.333% forever"},
        {percentCoupon(100), "100% forever"},
        {percentCoupon(0.5), "0.5% forever"},
    };
    for (const Row &row : rows) {
        const QList<JsonObject> subscriptions{
            readJson(SubscriptionBuilder().discounts({discount(row.coupon)}).json())};
        const QJsonObject result = zephlow::DiscountDiagnostics::report(subscriptions, Catalog{}, pinnedNow());
        EXPECT_EQ(result["coupons"].toObject(), (QJsonObject{{row.label, 1}})) << row.label.toStdString();
    }
}

TEST_F(DiscountDiagnostics, ProductsPausedCancelingAndUsage)
{
    subscriptions({
        // Paused and cancelling: counts as paused only.
        SubscriptionBuilder().set("id", "p1").paused().set("cancel_at_period_end", true).json(),
        SubscriptionBuilder().set("id", "c1").set("cancel_at_period_end", true).json(),
        SubscriptionBuilder()
            .set("id", "m1")
            .items({item(meteredPrice(), 1, "si_m"), item(price(10000, "month", 3), 1, "si_q")})
            .json(),
    });
    const QJsonObject result = report();
    EXPECT_EQ(result["paused"].toInteger(), 1);
    EXPECT_EQ(result["canceling"].toInteger(), 1);
    // In cents before anything is left out: 2000 paused, 2000 canceling, and 10000 per three
    // months, which is 3333 a month. The metered item adds nothing.
    EXPECT_EQ(result["mrrBeforeDiscounts"].toInteger(), 2000 + 2000 + 3333);
    // Paused and canceling subscriptions are left out, so only the quarterly item remains.
    EXPECT_EQ(result["mrrOurs"].toInteger(), 3333);
    // Every item is of the sample product, unknown to the empty catalogue.
    const QJsonObject product = result["byProduct"]["prod_QXg1hqf4jFNsqG"].toObject();
    // Product figures are in whole currency units, while the totals above are in cents. They add
    // up: 33.33 + 20 + 20 = 73.33.
    EXPECT_EQ(product,
        (QJsonObject{{"gross", 73.33}, {"mrr", 33.33}, {"paused", 20}, {"canceling", 20}, {"usageBasedItems", 1}}));
}

// The report of a program that just started: the engine is still reading its
// cache aside, and the product names in it are what the report shows.
TEST_F(DiscountDiagnostics, ProductNamesComeFromTheCachedCatalogue)
{
    // An account id of its own keeps this test's cache apart from that of the engine in report().
    const AccountConfig config{"ddnames", "Names", "rk_test_\u2026nnnn", false, 0, std::nullopt};
    for (const char *path : {"events", "customers", "balance_transactions"})
        server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
    server.setRows("products", QList<QJsonObject>{{{"id", "prod_QXg1hqf4jFNsqG"}, {"name", "Pro"}}});
    subscriptions({SubscriptionBuilder().json()});
    {
        // The inner scope ends this engine before the second one opens the same cache.
        AccountEngine earlier(config, std::make_unique<StripeClient>("rk_test_nnnn", server.base()),
            [] { return pinnedNow(); });
        blockOn(earlier.sync(true));
        ASSERT_FALSE(earlier.error()) << earlier.error()->toStdString();
    }
    // Only the cache knows the name now.
    server.setRows("products", QList<QByteArray>{});

    AccountEngine engine(config, std::make_unique<StripeClient>("rk_test_nnnn", server.base()),
        [] { return pinnedNow(); }, AccountEngine::CacheRead::aside);
    // Confirms that the cache is still being read when the report is asked for; otherwise the test
    // would not cover the wait.
    ASSERT_TRUE(engine.readingCache());
    const QJsonObject result = blockOn(zephlow::DiscountDiagnostics::report(engine));
    // A report made before the cache was read would show the product id as the key instead of the
    // name.
    EXPECT_EQ(result["byProduct"].toObject().keys(), QStringList{"Pro"});
    // The cache outlives the engines, so it is removed to keep a later run from starting with it.
    AccountEngine::removeCache(config.id);
}

TEST(DiscountReport, ProductsByCatalogueName)
{
    // Two variations on a plain price: one for a product missing from the catalogue, one with no
    // product at all.
    QJsonObject other = price(1000);
    other["product"] = "prod_other";
    QJsonObject bare = price(500);
    bare.remove("product");
    const QList<JsonObject> subscriptions{
        readJson(SubscriptionBuilder().items({item(stripePrice(), 2), item(other, 1, "si_o")}).json()),
        readJson(SubscriptionBuilder().items({item(bare, 1, "si_b")}).set("status", "past_due").json()),
    };
    Catalog catalog;
    catalog.products.insert("prod_QXg1hqf4jFNsqG", "Pro");

    const QJsonObject result = zephlow::DiscountDiagnostics::report(subscriptions, catalog, pinnedNow());
    EXPECT_EQ(result["subscriptions"].toInteger(), 2);
    EXPECT_EQ(result["byStatus"].toObject(), (QJsonObject{{"active", 1}, {"past_due", 1}}));
    // Two units at 2000, then 1000, then 500 from the past-due subscription, which still counts as
    // revenue. With no discounts, gross and net are equal for each product below, and the paused,
    // canceling and usage keys are absent when there is nothing to count.
    EXPECT_EQ(result["mrrOurs"].toInteger(), 4000 + 1000 + 500);
    // A product the catalogue does not know keeps its id; an item without one
    // is "?".
    EXPECT_EQ(result["byProduct"].toObject(),
        (QJsonObject{{"Pro", QJsonObject{{"gross", 40}, {"mrr", 40}}},
            {"prod_other", QJsonObject{{"gross", 10}, {"mrr", 10}}},
            {"?", QJsonObject{{"gross", 5}, {"mrr", 5}}}}));
}

} // namespace
} // namespace zephlow::test
