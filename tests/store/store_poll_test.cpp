// The polling loop and refreshes, over waits the test releases and a clock it
// moves.
#include "store_fixture.h"

#include "core/quitting.h"

namespace zephlow::test {
namespace {

class PollTest : public StoreTest {
protected:
    std::unique_ptr<Store> storeWithTwoAccounts()
    {
        settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "," + accountConfig("aaaa0002").toJson() + "]");
        keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
        return std::make_unique<Store>(parts());
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

TEST_F(PollTest, StartForcesSyncsAndRatesThenWaitsOnce)
{
    auto store = storeWithTwoAccounts();
    nextRates = rates(kStoreNow);
    store->start();
    spin();
    EXPECT_EQ(sorted(syncs), (QStringList{"aaaa0001 forced", "aaaa0002 forced"}));
    EXPECT_EQ(rateFetches, 1);
    EXPECT_EQ(store->marketRates(), nextRates);
    EXPECT_EQ(sleep.running(), 1);
    EXPECT_EQ(sleep.waits.first().length, std::chrono::seconds(15));

    store->start();
    spin();
    EXPECT_EQ(syncs.size(), 2) << "a second start does nothing";
    EXPECT_EQ(rateFetches, 1);
    EXPECT_EQ(sleep.waits.size(), 1);
}

// Quitting ends the loop where it waits, as the store's end would: no sync
// starts, no frame is left waiting, and the engines' jobs end at their next
// step.
TEST_F(PollTest, QuittingEndsTheLoopWhereItWaits)
{
    settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    Store::Parts real = parts();
    real.sleep = [](std::chrono::milliseconds wait) { return Quitting::sleep(wait); };
    auto store = std::make_unique<Store>(real);
    nextRates = rates(kStoreNow);
    store->start();
    spin();
    ASSERT_GE(ownedWaiting(store.get()), 1) << "the loop waits";
    syncs.clear();

    Quitting::begin();
    EXPECT_EQ(ownedWaiting(store.get()), 0);
    EXPECT_TRUE(syncs.isEmpty());
    EXPECT_TRUE(store->engine(QStringLiteral("aaaa0001"))->retired());
    spin();
    EXPECT_TRUE(syncs.isEmpty());
}

TEST_F(PollTest, IntervalIsReadBeforeEachWait)
{
    auto store = storeWithTwoAccounts();
    nextRates = rates(kStoreNow);
    store->setPollSeconds(60);
    store->start();
    spin();
    store->setPollSeconds(10);
    syncs.clear();
    sleep.releaseNext();
    EXPECT_EQ(sorted(syncs), (QStringList{"aaaa0001 normal", "aaaa0002 normal"}));
    ASSERT_EQ(sleep.waits.size(), 2);
    EXPECT_EQ(sleep.waits[0].length, std::chrono::seconds(60)) << "the running wait kept its length";
    EXPECT_EQ(sleep.waits[1].length, std::chrono::seconds(10));
}

TEST_F(PollTest, RatesAreFetchedAgainOnlyPastSixHours)
{
    auto store = storeWithTwoAccounts();
    nextRates = rates(kStoreNow);
    store->start();
    spin();
    ASSERT_EQ(rateFetches, 1);
    struct Step {
        qint64 advance;
        int fetches;
    };
    // Rates fetched at kStoreNow; each pass looks at the clock anew.
    const Step steps[] = {{21599, 1}, {1, 1}, {1, 2}};
    for (const Step &step : steps) {
        now = now.addSecs(step.advance);
        nextRates = std::nullopt; // the feed is down: nothing changes
        sleep.releaseNext();
        EXPECT_EQ(rateFetches, step.fetches) << step.advance;
    }
    EXPECT_EQ(store->marketRates(), rates(kStoreNow));
}

TEST_F(PollTest, AFailingFeedIsAskedLessAndLessOften)
{
    auto store = storeWithTwoAccounts();
    store->start();
    spin();
    ASSERT_EQ(rateFetches, 1);
    // Polls every 15 s; after the first failure the feed waits a minute,
    // then two, then four.
    struct Step {
        int polls;
        int fetches;
    };
    const Step steps[] = {{3, 1}, {1, 2}, {7, 2}, {1, 3}, {15, 3}, {1, 4}};
    for (const Step &step : steps) {
        for (int poll = 0; poll < step.polls; ++poll) {
            now = now.addSecs(15);
            sleep.releaseNext();
        }
        EXPECT_EQ(rateFetches, step.fetches) << step.polls;
    }

    // Four minutes on the feed answers again.
    now = now.addSecs(480);
    nextRates = rates(now.toSecsSinceEpoch());
    sleep.releaseNext();
    ASSERT_EQ(rateFetches, 5);
    EXPECT_EQ(store->marketRates(), nextRates);
}

TEST_F(PollTest, WithoutAccountsTheFeedIsNeverAsked)
{
    auto store = std::make_unique<Store>(parts());
    nextRates = rates(kStoreNow);
    store->start();
    spin();
    for (int poll = 0; poll < 3; ++poll) {
        now = now.addSecs(15);
        sleep.releaseNext();
    }
    EXPECT_EQ(rateFetches, 0);
    EXPECT_EQ(sleep.running(), 1) << "the poll still waits for an account";
}

TEST_F(PollTest, FailedDownloadLeavesFileAndFigures)
{
    auto store = storeWithTwoAccounts();
    int recomputes = 0;
    QObject::connect(store.get(), &Store::changed, [&](Store::Field f) { recomputes += f == Store::Field::data; });
    blockOn(store->refreshMarketRates());
    EXPECT_EQ(recomputes, 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/data/market-rates.json"));

    nextRates = rates(kStoreNow);
    blockOn(store->refreshMarketRates());
    EXPECT_EQ(recomputes, 1);
    QFile file(dir.path() + "/data/market-rates.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(MarketRates::fromStored(file.readAll()), nextRates);
}

TEST_F(PollTest, SyncIfIdleAsksEnginesNotSyncedInTheLastEightSeconds)
{
    AccountEngine::Preview sample = preview("acct0001"); // last synced 12 s before its clock
    auto store = sampleStore({sample});
    struct Row {
        qint64 sinceSync;
        bool asked;
    };
    const Row rows[] = {{12, true}, {8, false}, {9, true}};
    for (const Row &row : rows) {
        syncs.clear();
        now = store->engine("acct0001")->lastSync()->addSecs(row.sinceSync);
        store->syncIfIdle();
        EXPECT_EQ(syncs, row.asked ? QStringList{"acct0001 normal"} : QStringList{}) << row.sinceSync;
    }

    // An engine that never synced is always asked.
    auto fresh = storeWithTwoAccounts();
    syncs.clear();
    fresh->syncIfIdle();
    EXPECT_EQ(syncs.size(), 2);
}

TEST_F(PollTest, RefreshForcesEverySync)
{
    auto store = storeWithTwoAccounts();
    store->refresh();
    EXPECT_EQ(sorted(syncs), (QStringList{"aaaa0001 forced", "aaaa0002 forced"}));
    EXPECT_EQ(rateFetches, 0);
}

} // namespace
} // namespace zephlow::test
