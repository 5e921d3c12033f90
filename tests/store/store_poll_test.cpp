// The polling loop and refreshes, over waits the test releases and a clock it
// moves.
#include "store_fixture.h"

#include "core/network.h"
#include "core/quitting.h"
#include "support/fake_boot_clock.h"
#include "support/fake_http_server.h"

#include <QDir>
#include <QFile>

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

// The poll's wait counts on while the computer sleeps: a wait whose time
// ran out in a suspend ends as the computer wakes, and the poll comes then.
TEST_F(PollTest, APollWaitThatSpansASuspendEndsOnWaking)
{
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        // How far the boot-time clock moves, and the polls made after each.
        QList<std::pair<std::chrono::milliseconds, int>> steps;
    };
    const Case cases[] = {
        { "asleep for a minute", { { 60s, 1 } } },
        { "awake a while, then asleep past the wait's end", { { 5s, 0 }, { 20s, 1 } } },
        { "asleep for part of it", { { 10s, 0 }, { 5s, 1 } } },
        { "asleep over several polls", { { 100s, 1 }, { 15s, 2 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
        keys->items = { { "account.aaaa0001", "rk_live_one" } };
        FakeBootClock clock;
        Store::Parts real = parts();
        real.sleep
            = [&clock](std::chrono::milliseconds wait) { return Quitting::sleepThroughSuspend(wait, clock); };
        auto store = std::make_unique<Store>(real);
        nextRates = rates(kStoreNow);
        store->start();
        spin();
        ASSERT_EQ(syncs, QStringList { "aaaa0001 forced" });
        syncs.clear();
        for (const auto &[by, polls] : c.steps) {
            clock.advance(by);
            spin();
            EXPECT_EQ(syncs.size(), polls) << by.count() << " ms on";
        }
        EXPECT_EQ(syncs.count("aaaa0001 normal"), syncs.size());
        // The loop waits again, and ends with the quit.
        EXPECT_EQ(clock.alarmsSet(), 1);
        Quitting::begin();
        EXPECT_EQ(clock.alarmsSet(), 0);
        store.reset();
        syncs.clear();
    }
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

// The rate feed on a local server: the feed's answers, what it was asked and
// when each download the store started was over.
class RatesPollTest : public PollTest {
protected:
    RatesPollTest()
    {
        qputenv("ZEPHLOW_RATES_PRIMARY", feed.url(QStringLiteral("/primary")).toString().toUtf8());
        qputenv("ZEPHLOW_RATES_MIRROR", feed.url(QStringLiteral("/mirror")).toString().toUtf8());
        setFeedUp(false);
    }
    ~RatesPollTest() override
    {
        // As every test starts: no feed of its own.
        qputenv("ZEPHLOW_RATES_PRIMARY", "");
        qputenv("ZEPHLOW_RATES_MIRROR", "");
    }

    void setFeedUp(bool up)
    {
        const FakeAnswer answer = up ? FakeAnswer::json(R"({"date":"2025-06-16","usd":{"eur":0.9}})")
                                     : FakeAnswer::text(503, "busy");
        feed.setAnswer(kPrimary, answer);
        feed.setAnswer(kMirror, answer);
    }
    // The market-rate file holds these rates, or is missing.
    void holdRates(const std::optional<MarketRates> &held)
    {
        const QString path = dir.path() + "/data/market-rates.json";
        QFile::remove(path);
        if (!held)
            return;
        QDir().mkpath(dir.path() + "/data");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(held->toStored());
    }
    void saveAccounts(int count)
    {
        if (count == 0) {
            settings->setAccounts("[]");
            keys->items.clear();
            return;
        }
        settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "," + accountConfig("aaaa0002").toJson() + "]");
        keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    }
    // A store whose downloads go to the feed, counted as they start and as
    // they end.
    [[nodiscard]] std::unique_ptr<Store> store(int accounts)
    {
        saveAccounts(accounts);
        Store::Parts p = parts();
        p.fetchRates = [this] { return countedFetch(this); };
        return std::make_unique<Store>(p);
    }
    // Waits until every download started is over.
    void settleDownloads()
    {
        ASSERT_TRUE(waitFor([this] { return downloadsDone == rateFetches; }));
        spin();
    }
    [[nodiscard]] static MarketRates fedAt(const QDateTime &at)
    {
        return MarketRates{QStringLiteral("2025-06-16"), {{"usd", 1.0}, {"eur", 0.9}}, at};
    }

    static inline const QString kPrimary = QStringLiteral("/primary/v1/currencies/usd.min.json");
    static inline const QString kMirror = QStringLiteral("/mirror/v1/currencies/usd.min.json");
    FakeHttpServer feed;
    int downloadsDone = 0;

private:
    static QCoro::Task<std::optional<MarketRates>> countedFetch(RatesPollTest *self)
    {
        ++self->rateFetches;
        std::optional<MarketRates> rates
            = co_await MarketRates::fetch(Network::shared(), [self] { return self->now; });
        ++self->downloadsDone;
        co_return rates;
    }
};

// At launch the feed is asked whatever the file holds, with or without an
// account; the rates are stamped with the store's clock.
TEST_F(RatesPollTest, StartAsksTheFeedWhateverIsHeld)
{
    struct Case {
        const char *name;
        std::optional<MarketRates> held;
        int accounts;
    };
    const Case cases[] = {
        {"nothing held", std::nullopt, 2},
        {"rates of a minute ago", rates(kStoreNow - 60), 2},
        {"rates of seven hours ago", rates(kStoreNow - 7 * 3600), 2},
        {"no account", rates(kStoreNow - 60), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        feed.clearRequests();
        setFeedUp(true);
        holdRates(c.held);
        saveAccounts(c.accounts);
        // The store's own download, as the program makes it.
        Store::Parts p = parts();
        p.fetchRates = nullptr;
        Store s(p);
        EXPECT_EQ(s.marketRates(), c.held);
        s.start();
        ASSERT_TRUE(waitFor([&] { return s.marketRates() && s.marketRates()->date == u"2025-06-16"; }));
        EXPECT_EQ(s.marketRates(), fedAt(now));
        EXPECT_EQ(feed.requests(kPrimary).size(), 1);
        EXPECT_EQ(feed.requests(kMirror).size(), 0);
        // The file is written aside before the next case writes its own.
        backgroundPool().waitForDone();
        spin();
    }
}

// While the held rates are missing or more than six hours old, every pass
// asks the feed once more, at the poll's own pace, with or without an
// account; the rates held stay published meanwhile.
TEST_F(RatesPollTest, EveryPollAsksAgainWhileRatesAreMissingOrOld)
{
    struct Case {
        const char *name;
        std::optional<MarketRates> held;
        int accounts;
    };
    const Case cases[] = {
        {"nothing held", std::nullopt, 2},
        {"rates of seven hours ago", rates(kStoreNow - 7 * 3600), 2},
        {"no account", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
        rateFetches = 0;
        downloadsDone = 0;
        feed.clearRequests();
        setFeedUp(false);
        holdRates(c.held);
        auto s = store(c.accounts);
        s->start();
        settleDownloads();
        ASSERT_EQ(rateFetches, 1);
        for (int pass = 1; pass <= 5; ++pass) {
            now = now.addSecs(15);
            sleep.releaseNext();
            settleDownloads();
            EXPECT_EQ(rateFetches, 1 + pass) << "pass " << pass;
            EXPECT_EQ(s->marketRates(), c.held);
        }
        EXPECT_EQ(feed.requests(kPrimary).size(), 6);
        EXPECT_EQ(feed.requests(kMirror).size(), 6);

        // The feed is back: the next pass gets the rates, and the passes
        // after it ask nothing.
        setFeedUp(true);
        now = now.addSecs(15);
        sleep.releaseNext();
        settleDownloads();
        EXPECT_EQ(s->marketRates(), fedAt(now));
        for (int pass = 0; pass < 3; ++pass) {
            now = now.addSecs(15);
            sleep.releaseNext();
        }
        settleDownloads();
        EXPECT_EQ(rateFetches, 7);
        EXPECT_EQ(sleep.running(), 1) << "the loop goes on";
        s.reset();
        // The wait the gone loop left, so that the next case's is the oldest.
        sleep.releaseNext();
        backgroundPool().waitForDone();
        spin();
    }
}

TEST_F(RatesPollTest, RatesAreFetchedAgainOnlyPastSixHours)
{
    setFeedUp(true);
    auto s = store(2);
    s->start();
    settleDownloads();
    ASSERT_EQ(s->marketRates(), fedAt(now));
    const QDateTime fetched = now;
    struct Step {
        qint64 advance;
        int fetches;
    };
    // 5 h 59 min, 6 h exactly, 6 h and a second, then fresh rates again.
    const Step steps[] = {{21540, 1}, {60, 1}, {1, 2}, {15, 2}};
    for (const Step &step : steps) {
        now = now.addSecs(step.advance);
        sleep.releaseNext();
        settleDownloads();
        EXPECT_EQ(rateFetches, step.fetches) << fetched.secsTo(now);
    }
    EXPECT_EQ(s->marketRates(), fedAt(fetched.addSecs(21601)));
    EXPECT_EQ(feed.requests(kPrimary).size(), 2);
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
