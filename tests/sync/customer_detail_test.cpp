/*
 * Checks what the customer screen is given: the subscriptions and record that loadDetail fetches,
 * the values read from a subscription, and the customer's sales out of the ledger. Engine tests
 * first put rows on the fake server and cache files on disk, then make the engine, so that it
 * starts from that state. The listing and the customer record succeed or fail separately, and a
 * cached record stands in when no fresh one comes. The SubSnapshot tests need neither server nor
 * engine and decode built JSON at a fixed moment.
 */
#include "engine_fixture.h"

using namespace zephlow;
using namespace zephlow::test;

namespace {

// Discounts are judged at this fixed time, so results don't depend on the clock of the machine.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);

class CustomerDetailTest : public EngineTest {
protected:
    // A higher number means a later creation time: of two rows, sub_1 is the newest, and of 250,
    // sub_249. The rows are handed over oldest first, so a newest-first result can't come from
    // just keeping their order.
    void setSubscriptions(int count)
    {
        QList<QJsonObject> rows;
        for (int i = 0; i < count; ++i) {
            rows << SubscriptionBuilder()
                        .set("id", QStringLiteral("sub_%1").arg(i))
                        .set("created", kNow - 1000 + i)
                        .set("customer", "cus_1")
                        .json();
        }
        server.setRows("subscriptions", rows);
    }
    // Must run before makeEngine for the engine to know the customer. The record has a name alone,
    // which tells it apart from the fresh one, and the empty missing list leaves the customers
    // right in place.
    void knowCustomer()
    {
        writeFile(
            cachePath("meta.json"), R"({"products":{},"customers":{"cus_1":{"name":"Known"}},"missing":[]})");
    }
};

// These two mirror the JSON in knowCustomer and in the server's answers below; change them
// together.
const CustomerInfo kKnown { QStringLiteral("Known"), std::nullopt, std::nullopt };
const CustomerInfo kFresh { QStringLiteral("Jenny Rosen"), QStringLiteral("jenny@example.com"), 1700000000 };

} // namespace

TEST_F(CustomerDetailTest, LoadsSubscriptionsAndAFreshRecord)
{
    setSubscriptions(2);
    server.setObject("customers/cus_1",
        QJsonObject { { "id", "cus_1" }, { "name", "Jenny Rosen" }, { "email", "jenny@example.com" },
            { "created", 1700000000 } });
    knowCustomer();
    std::unique_ptr<AccountEngine> engine = makeEngine();
    const CustomerDetail detail = blockOn(engine->loadDetail(QStringLiteral("cus_1")));

    ASSERT_EQ(detail.subscriptions.size(), 2);
    EXPECT_EQ(detail.subscriptions.first().id, "sub_1") << "newest first";
    EXPECT_EQ(detail.info, kFresh);
    EXPECT_EQ(detail.error, std::nullopt);
    // The fresh record replaces the cached one in the engine's map without raising the change
    // count.
    EXPECT_EQ(engine->customers().value("cus_1"), kFresh);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(readFile(cachePath("meta.json")).contains("Jenny")) << "kept in memory only";
    const FakeRequest listing = server.requests("subscriptions").first();
    // Stripe leaves canceled subscriptions out of a listing unless status is "all".
    EXPECT_EQ(listing.queryNames(), (QStringList { "limit", "customer", "status" }));
    EXPECT_EQ(listing.queryValue("status"), "all");
}

TEST_F(CustomerDetailTest, AtMostTwoHundredSubscriptions)
{
    setSubscriptions(250);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    const CustomerDetail detail = blockOn(engine->loadDetail(QStringLiteral("cus_1")));
    ASSERT_EQ(detail.subscriptions.size(), 200);
    EXPECT_EQ(detail.subscriptions.first().id, "sub_249");
    // Two requests at Stripe's maximum of 100 rows a page bring the 200; a third page is never
    // asked for, though 50 rows remain.
    EXPECT_EQ(server.requests("subscriptions").size(), 2);
}

TEST_F(CustomerDetailTest, FailuresFallBackToWhatIsKnown)
{
    struct Case {
        const char *name;
        bool known;
        QList<FakeAnswer> listing;
        std::optional<FakeAnswer> record;
        std::optional<CustomerInfo> info;
        std::optional<QString> error;
    };
    const FakeAnswer fresh = FakeAnswer::json(
        R"({"id":"cus_1","name":"Jenny Rosen","email":"jenny@example.com","created":1700000000})");
    // Only a failed listing sets the error. A failed record request is silent and falls back to
    // the cached record, or to no info when nothing is cached. With no record answer queued, the
    // server has no cus_1 to give.
    const Case cases[] = {
        { "listing offline", false, { FakeAnswer::closeConnection(), FakeAnswer::closeConnection() }, fresh,
            kFresh, QStringLiteral("You're offline. Zephlow will retry.") },
        { "listing rejected", true, { FakeStripeServer::error(401, "Invalid API Key") }, std::nullopt, kKnown,
            QStringLiteral("Stripe rejected this key. It may have been deleted or expired.") },
        { "record gone, known", true, {}, std::nullopt, kKnown, std::nullopt },
        { "record gone, unknown", false, {}, std::nullopt, std::nullopt, std::nullopt },
        { "record refused", true, {}, FakeStripeServer::error(403, "No."), kKnown, std::nullopt },
    };
    for (const Case &c : cases) {
        if (c.known)
            knowCustomer();
        server.clearRequests();
        setSubscriptions(1);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        // Queued answers come before the row set above, which is why a failing listing yields no
        // subscriptions although the server holds one.
        server.enqueue("subscriptions", c.listing);
        if (c.record)
            server.enqueue("customers/cus_1", *c.record);
        const CustomerDetail detail = blockOn(engine->loadDetail(QStringLiteral("cus_1")));
        EXPECT_EQ(detail.info, c.info) << c.name;
        EXPECT_EQ(detail.error, c.error) << c.name;
        EXPECT_EQ(detail.subscriptions.size(), c.error ? 0 : 1) << c.name;
        // Even a 403 for the customer record doesn't mark the customers right as missing.
        EXPECT_TRUE(engine->missing().isEmpty()) << c.name;
        // Without this, the name cached for "record gone, known" would still be there for "record
        // gone, unknown".
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(CustomerDetailTest, WithoutTheCustomersRightOnlySubscriptionsAreAsked)
{
    writeFile(cachePath("meta.json"),
        R"({"products":{},"customers":{"cus_1":{"name":"Known"}},"missing":["customers"]})");
    setSubscriptions(1);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    const CustomerDetail detail = blockOn(engine->loadDetail(QStringLiteral("cus_1")));
    EXPECT_EQ(detail.info, kKnown);
    EXPECT_EQ(detail.subscriptions.size(), 1);
    // The one request is the listing; the record isn't asked for when the cache already lists
    // customers as missing.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(CustomerDetailTest, AnEmptyIdAsksNothing)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    const CustomerDetail detail = blockOn(engine->loadDetail(QString()));
    EXPECT_EQ(detail, CustomerDetail {});
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(SubSnapshotTest, ReadsASubscriptionForTheCustomerScreen)
{
    const SubSnapshot sample = SubSnapshot::fromJson(SubscriptionBuilder()
                                                         .set("current_period_end", 1750000000)
                                                         .set("cancel_at", 1760000000)
                                                         .set("trial_end", 1740000000)
                                                         .build(),
        kAt);
    EXPECT_EQ(sample.id, "sub_1Pgc6rB7WZ01zgkWNy0Cn5nw");
    EXPECT_EQ(sample.status, "active");
    EXPECT_EQ(sample.currency, "usd");
    EXPECT_DOUBLE_EQ(sample.mrr, 2000) << "a cancelling subscription keeps its value here";
    EXPECT_EQ(sample.created, 1234567890);
    EXPECT_EQ(sample.periodEnd, 1750000000);
    EXPECT_EQ(sample.cancelAt, 1760000000);
    // A cancel_at date alone doesn't set this flag; the two are read separately.
    EXPECT_FALSE(sample.cancelAtPeriodEnd);
    EXPECT_EQ(sample.endedAt, std::nullopt);
    EXPECT_EQ(sample.trialEnd, 1740000000);

    // An empty object still gives a snapshot: absent texts become empty, the currency falls back
    // to usd, and absent times stay unset rather than 0.
    const SubSnapshot empty = SubSnapshot::fromJson(JsonObject(), kAt);
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.status, "");
    EXPECT_EQ(empty.currency, "usd");
    EXPECT_EQ(empty.mrr, 0);
    EXPECT_EQ(empty.created, std::nullopt);
    EXPECT_TRUE(empty.items.isEmpty());
}

TEST(SubSnapshotTest, MRRAfterDiscountsOfCountingSubscriptionsOnly)
{
    struct Case {
        const char *name;
        SubscriptionBuilder subscription;
        double mrr;
    };
    // The builder's plain subscription is worth 2000 a month. Being paused doesn't zero it, so the
    // 0 in the paused case with a coupon comes from the 100 percent discount. The 50 percent
    // coupon ends a day after kAt, so it still applies: 2000 becomes 1000.
    const Case cases[] = {
        { "trialing", SubscriptionBuilder().status("trialing"), 0 },
        { "canceled", SubscriptionBuilder().status("canceled"), 0 },
        { "past due", SubscriptionBuilder().status("past_due"), 2000 },
        { "paused, all off forever", SubscriptionBuilder().paused().discount(discount(percentCoupon(100))),
            0 },
        { "paused", SubscriptionBuilder().paused(), 2000 },
        { "half off for a while",
            SubscriptionBuilder().discount(discount(percentCoupon(50, "repeating"), kNow + 86400)), 1000 },
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SubSnapshot::fromJson(c.subscription.build(), kAt).mrr, c.mrr) << c.name;
}

TEST(SubSnapshotTest, PeriodEndFromTheFirstItemAndItemsByMonthlyValue)
{
    QJsonObject cheapA = item(price(1000), 1, "si_a");
    cheapA["current_period_end"] = 1750000000;
    const QJsonObject dear = item(price(5000), 1, "si_b");
    const QJsonObject cheapC = item(price(1000), 1, "si_c");
    // si_a comes first as sent but second once sorted by value, and the period end is still found
    // on it. si_a and si_c tie at 1000 and keep the order they were sent in.
    const SubSnapshot snapshot = SubSnapshot::fromJson(
        SubscriptionBuilder().items({ cheapA, dear, cheapC }).remove("current_period_end").build(), kAt);
    EXPECT_EQ(snapshot.periodEnd, 1750000000);
    QStringList ids;
    for (const SubItem &i : snapshot.items)
        ids << i.id;
    EXPECT_EQ(ids, (QStringList { "si_b", "si_a", "si_c" }));
}

TEST_F(CustomerDetailTest, SalesOfACustomerComeFromTheLedger)
{
    // txn_2 names no customer and is matched through ch_1, the charge of txn_1. txn_3 shares that
    // charge but names cus_2, and its own customer wins. txn_4 and txn_5 name cus_1 but are a fee
    // and a payout, not sales. txn_6 has neither customer nor charge to match. The file has no
    // "complete" key and is read all the same.
    writeFile(cachePath("ledger.json"),
        R"({"from":1,"to":2,"entries":[)"
        R"({"id":"txn_1","created":10,"category":"charge","currency":"usd","amount":100,"fee":3,"net":97,"customer":"cus_1","chargeId":"ch_1"},)"
        R"({"id":"txn_2","created":20,"category":"refund","currency":"usd","amount":-100,"fee":0,"net":-100,"chargeId":"ch_1"},)"
        R"({"id":"txn_3","created":30,"category":"refund","currency":"usd","amount":-50,"fee":0,"net":-50,"customer":"cus_2","chargeId":"ch_1"},)"
        R"({"id":"txn_4","created":40,"category":"fee","currency":"usd","amount":-5,"fee":0,"net":-5,"customer":"cus_1"},)"
        R"({"id":"txn_5","created":50,"category":"payout","currency":"usd","amount":-500,"fee":0,"net":-500,"customer":"cus_1"},)"
        R"({"id":"txn_6","created":60,"category":"charge","currency":"usd","amount":70,"fee":0,"net":70}]})");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    QStringList ids;
    for (const LedgerEntry &entry : engine->entries(QStringLiteral("cus_1")))
        ids << entry.id;
    EXPECT_EQ(ids, (QStringList { "txn_1", "txn_2" }));
}
