// A store destroyed while its coroutines wait: the polling loop, the away
// notice, the rename from the business name and the test notification end
// with it, and nothing of theirs runs afterwards.
#include "store_fixture.h"

#include "support/fake_stripe_server.h"

namespace zephlow::test {
namespace {

using namespace std::chrono_literals;

TEST_F(StoreTest, ItsWaitingCoroutinesEndWithTheStore)
{
    FakeStripeServer server;
    // The business name comes only after the store is gone.
    server.enqueue("account",
        FakeAnswer::json(R"({"id":"acct_1","business_profile":{"name":"Acme"}})").after(300ms));
    Store::Parts p = partsWith(server);
    keys->items = {{"stripe-api-key", "sk_live_legacy0000"}};

    auto store = std::make_unique<Store>(std::move(p));
    store->start();
    spin();
    store->addAway({fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1", 4900)}, now.addSecs(-3600));
    store->sendTestNotification();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(sleep.running(), 3) << "the loop, the away notice and the test notification";
    EXPECT_EQ(ownedWaiting(store.get()), 4) << "those three and the rename";
    const QStringList syncsBefore = syncs;
    const QByteArray accountsBefore = settings->accounts().value_or("none");

    store.reset();

    // What they waited for ends later, and finds nobody waiting.
    while (sleep.running() > 0)
        sleep.releaseNext();
    // The name is sent, however late a busy machine makes it, and given time
    // to arrive.
    ASSERT_TRUE(waitFor([&] { return server.answersHeldBack() == 0; }));
    EXPECT_FALSE(waitFor([] { return false; }, 300));
    EXPECT_TRUE(notes->posts.isEmpty());
    EXPECT_EQ(syncs, syncsBefore);
    EXPECT_EQ(settings->accounts().value_or("none"), accountsBefore) << "no rename after the store went";
}

} // namespace
} // namespace zephlow::test
