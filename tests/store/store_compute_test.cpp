// The dashboard computation: rounding, the MRR in the balance currency, the
// 30-day movement, history coverage, and figures that must follow every change
// of a ledger, the display currency and the rates.
#include "store_fixture.h"

#include "support/fake_stripe_server.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <limits>

namespace zephlow::test {
namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// A balance transaction as Stripe lists it, its charge expanded; paidIn is
// what the customer paid: currency, amount and the rate to the balance.
struct Paid {
    const char *currency;
    qint64 amount;
    double rate;
};
QJsonObject transaction(const QString &id, qint64 created, qint64 amount, const QString &currency,
    std::optional<Paid> paidIn = std::nullopt)
{
    QJsonObject charge{{"id", "ch_" + id}, {"object", "charge"}, {"customer", "cus_1"}};
    QJsonObject row{{"id", id}, {"object", "balance_transaction"}, {"amount", amount}, {"created", created},
        {"currency", currency}, {"fee", 0}, {"net", amount}, {"reporting_category", "charge"}, {"type", "charge"}};
    if (paidIn) {
        charge["currency"] = paidIn->currency;
        charge["amount"] = paidIn->amount;
        row["exchange_rate"] = paidIn->rate;
    }
    row["source"] = charge;
    return row;
}

// The stored ledger of an engine's cache: charges of 100 at the given times.
QByteArray ledgerFile(qint64 from, bool complete, const QList<qint64> &charges = {})
{
    QByteArray entries;
    for (qsizetype i = 0; i < charges.size(); ++i) {
        if (i > 0)
            entries += ',';
        entries += QStringLiteral(
            R"({"id":"txn_%1","created":%2,"category":"charge","currency":"usd","amount":100,"fee":0,"net":100})")
                       .arg(i)
                       .arg(charges[i])
                       .toUtf8();
    }
    return QStringLiteral(R"({"from":%1,"to":%2,"complete":%3,"entries":[%4]})")
        .arg(from)
        .arg(kStoreNow)
        .arg(complete ? "true" : "false", QString::fromUtf8(entries))
        .toUtf8();
}

class ComputeTest : public StoreTest {
protected:
    ComputeTest()
    {
        down.setHandler([](const FakeRequest &) { return FakeStripeServer::error(500, "Down for a moment"); });
    }
    ~ComputeTest() override
    {
        for (const QString &id : std::as_const(cached))
            AccountEngine::removeCache(id);
    }

    // An engine started from its cache files, as after a restart, whose Stripe
    // answers every request with an error.
    std::unique_ptr<AccountEngine> fromCache(const QString &id, const QByteArray &ledger, const QByteArray &events = {})
    {
        const QString dir = *AccountEngine::directory(id);
        QDir().mkpath(dir);
        const auto write = [&dir](const char *name, const QByteArray &bytes) {
            if (bytes.isEmpty())
                return;
            QFile file(dir + u'/' + QLatin1StringView(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        write("ledger.json", ledger);
        write("events.json", events);
        cached << id;
        return std::make_unique<AccountEngine>(accountConfig(id),
            std::make_unique<StripeClient>(QStringLiteral("rk_live_x"), down.base()), [this] { return now; });
    }

    // A store over saved accounts whose engines sync with the given fake
    // Stripe accounts.
    std::unique_ptr<Store> syncingStore(const QList<std::pair<QString, FakeStripeServer *>> &accounts)
    {
        QByteArray json = "[";
        QHash<QString, QUrl> bases;
        for (const auto &[id, server] : accounts) {
            json += (json.size() > 1 ? "," : "") + accountConfig(id).toJson();
            keys->items.insert("account." + id, "rk_live_" + id);
            bases.insert(id, server->base());
            for (const char *path : {"products", "events", "balance_transactions", "subscriptions"})
                server->setRows(QString::fromLatin1(path), QList<QByteArray>{});
            cached << id;
        }
        settings->setAccounts(json + "]");
        Store::Parts syncing = parts();
        syncing.makeEngine = [this, bases](const AccountConfig &config, const QString &key) {
            return std::make_unique<AccountEngine>(
                config, std::make_unique<StripeClient>(key, bases.value(config.id)), [this] { return now; });
        };
        return std::make_unique<Store>(syncing);
    }

    // A full sync of one account, then the recompute it asks for.
    static void sync(Store &store, const QString &id)
    {
        AccountEngine *engine = store.engine(id);
        blockOn(engine->sync(true));
        ASSERT_TRUE(waitFor([engine] { return !engine->busy() && !engine->backfilling(); }));
        spin();
        ASSERT_FALSE(engine->error()) << engine->error()->toStdString();
    }

    FakeStripeServer down;
    QStringList cached;
};

TEST_F(ComputeTest, MrrPartsRoundHalvesAwayFromZero)
{
    // A sample account's gross is 1.04 times its figure, its forever and
    // time-limited discounts 0.03 and 0.01 times.
    struct Row {
        double figure;
        qint64 gross, foreverOff, limitedOff, mrr;
    };
    const Row rows[] = {
        {1250.5 / 1.04, 1251, 36, 12, 1215}, // gross 1250.5
        {-50, -52, -2, -1, -50}, // discounts -1.5 and -0.5
        {50, 52, 2, 1, 50},
    };
    for (const Row &row : rows) {
        AccountEngine::Preview sample = preview("acct0001");
        sample.mrr = {{"usd", row.figure}};
        auto store = sampleStore({sample});
        const DashboardData &data = store->data();
        EXPECT_EQ(data.mrrGross, row.gross) << row.figure;
        EXPECT_EQ(data.mrrForeverOff, row.foreverOff) << row.figure;
        EXPECT_EQ(data.mrrLimitedOff, row.limitedOff) << row.figure;
        EXPECT_EQ(data.mrr, row.mrr) << row.figure;
    }
}

// Accounts whose MRR each fits and together does not: the sums saturate
// instead of wrapping round to a loss, and the MRR made of them keeps the
// whole and reads at the top.
TEST_F(ComputeTest, AbsurdMrrSaturates)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    AccountEngine::Preview one = preview("acct0001");
    AccountEngine::Preview two = preview("acct0002");
    one.mrr = {{"usd", 8e18}};
    two.mrr = {{"usd", 8e18}};
    auto store = sampleStore({one, two});
    const DashboardData &data = store->data();
    EXPECT_EQ(data.mrrGross, kMax);
    ASSERT_TRUE(data.mrr);
    EXPECT_EQ(qint64(*data.mrr), kMax);
    EXPECT_NEAR(double(data.mrr->whole()), 2 * 8e18 * 1.01, 2 * 8e18 * 1e-12);
}

// One account whose gross lies past 64 bits: the gross saturates when read,
// and the discounts subtracted from it leave the MRR of the whole: never a
// loss, kept whole, and read as the largest amount while it is past 64 bits.
TEST_F(ComputeTest, AGrossPastSixtyFourBitsSaturates)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Row {
        double gross;
        bool saturated;
    };
    // Twelve prices of 1e18 minor units, one near the largest amount, one of 1e18.
    const Row rows[] = {{1.2e19, true}, {9.3e18, true}, {9.2e18, false}, {1e18, false}};
    for (const Row &row : rows) {
        AccountEngine::Preview sample = preview("acct0001");
        sample.mrr = {{"usd", row.gross / 1.04}};
        auto store = sampleStore({sample});
        const DashboardData &data = store->data();
        if (row.saturated)
            EXPECT_EQ(data.mrrGross, kMax) << row.gross;
        else
            EXPECT_NEAR(double(data.mrrGross), row.gross, row.gross * 1e-12) << row.gross;
        ASSERT_TRUE(data.mrr) << row.gross;
        // The gross less its forever discount, 0.03 / 1.04 of it.
        const double whole = row.gross / 1.04 * 1.01;
        EXPECT_NEAR(double(data.mrr->whole()), whole, whole * 1e-12) << row.gross;
        if (whole >= double(kMax))
            EXPECT_EQ(qint64(*data.mrr), kMax) << row.gross;
        else
            EXPECT_NEAR(double(qint64(*data.mrr)), whole, whole * 1e-12) << row.gross;
        EXPECT_GT(data.mrrForeverOff, 0) << row.gross;
        EXPECT_GT(data.mrrLimitedOff, 0) << row.gross;
    }
}

TEST_F(ComputeTest, MrrInTheOneBalanceCurrency)
{
    const QList<LedgerEntry> inEuros = {entry("e1", kStoreNow - 30, 100, "eur"), entry("e2", kStoreNow - 20, 100, "eur"),
        entry("u1", kStoreNow - 10, 100, "usd")};
    const QList<LedgerEntry> inPounds = {entry("g1", kStoreNow - 30, 100, "gbp")};
    const QList<LedgerEntry> inDollars = {entry("u2", kStoreNow - 30, 100, "usd")};
    struct Row {
        const char *name;
        QList<QList<LedgerEntry>> ledgers;
        bool marketRates;
        std::optional<DashboardData::Amount> expected;
    };
    const Row rows[] = {
        {"balance in euros", {inEuros}, true, DashboardData::Amount{50500, "eur"}},
        {"two accounts in euros", {inEuros, inEuros}, true, DashboardData::Amount{101000, "eur"}},
        {"no market rates", {inEuros}, false, std::nullopt},
        {"two balance currencies", {inEuros, inPounds}, true, std::nullopt},
        {"balance in the display currency", {inDollars}, true, std::nullopt},
    };
    for (const Row &row : rows) {
        QList<AccountEngine::Preview> sample;
        for (const QList<LedgerEntry> &ledger : row.ledgers) {
            AccountEngine::Preview account = preview(QStringLiteral("acct%1").arg(sample.size()));
            account.ledger = ledger;
            account.mrr = {{"usd", 100000}}; // 1010 dollars
            sample << account;
        }
        QFile::remove(parts().marketRatesFile); // kept by the row before
        auto store = sampleStore(sample);
        if (row.marketRates) {
            nextRates = rates(kStoreNow - 60);
            blockOn(store->refreshMarketRates());
        }
        EXPECT_EQ(store->display(), "usd") << row.name;
        EXPECT_EQ(store->data().mrrInStripeCurrency, row.expected) << row.name;
    }
}

TEST_F(ComputeTest, MovementCountsTheLastThirtyDaysFromTheirFirstSecond)
{
    constexpr qint64 kWindow = 2592000;
    AccountEngine::Preview sample = preview("acct0001");
    sample.facts = {fact("evt_1", FactKind::upgrade, kStoreNow - kWindow - 1, "cus_1", 700),
        fact("evt_2", FactKind::upgrade, kStoreNow - kWindow, "cus_2", 500),
        fact("evt_3", FactKind::downgrade, kStoreNow, "cus_3", -200)};
    auto store = sampleStore({sample});
    const DashboardData &data = store->data();
    EXPECT_EQ(data.movement.expansion, 500);
    EXPECT_EQ(data.movement.expansionCount, 1);
    EXPECT_EQ(data.movement.contraction, -200);
    EXPECT_EQ(data.mrrChange, 300);
}

// Each MRR change is converted at the rate nearest its own date, whatever
// the order of the facts and of their currencies.
TEST_F(ComputeTest, MovementConvertsEachChangeAtItsOwnDate)
{
    constexpr qint64 kDay = 86400;
    const auto paidIn = [](const QString &id, qint64 created, const QString &currency, double rate) {
        LedgerEntry e = entry(id, created, qint64(1000 * rate), "usd");
        e.sourceCurrency = currency;
        e.sourceAmount = 1000;
        e.exchangeRate = rate;
        return e;
    };
    AccountEngine::Preview sample = preview("acct0001");
    sample.ledger = {paidIn("t1", kStoreNow - 20 * kDay, "eur", 1.1),
        paidIn("t2", kStoreNow - 10 * kDay, "gbp", 1.25), paidIn("t3", kStoreNow - 2 * kDay, "eur", 1.3)};
    sample.facts = {fact("evt_1", FactKind::upgrade, kStoreNow - kDay, "cus_1", 1000, "eur"),
        fact("evt_2", FactKind::upgrade, kStoreNow - 9 * kDay, "cus_2", 1000, "gbp"),
        fact("evt_3", FactKind::upgrade, kStoreNow - 19 * kDay, "cus_3", 1000, "eur"),
        fact("evt_4", FactKind::upgrade, kStoreNow - 5 * kDay, "cus_4", 1000, "chf"),
        fact("evt_5", FactKind::downgrade, kStoreNow - 3 * kDay, "cus_5", -1000, "eur"),
        fact("evt_6", FactKind::upgrade, kStoreNow - 4 * kDay, "cus_6", 700, "usd")};
    auto store = sampleStore({sample});
    store->setCurrencySetting(QStringLiteral("usd"));
    ASSERT_EQ(store->display(), "usd");
    const DashboardData &data = store->data();
    EXPECT_EQ(data.movement.expansion, 1300 + 1250 + 1100 + 700);
    EXPECT_EQ(data.movement.expansionCount, 4);
    EXPECT_EQ(data.movement.contraction, -1300);
    EXPECT_EQ(data.unconverted, 1) << "francs have no rate";
}

// An engine whose events were never loaded holds back the movement of all,
// and the summaries get no MRR changes.
TEST_F(ComputeTest, AnAccountWithoutEventsLeavesTheMovementEmpty)
{
    AccountEngine::Preview first = preview("acct0001");
    first.history = 64;
    first.facts = {fact("evt_1", FactKind::upgrade, kStoreNow - 100, "cus_1", 500),
        fact("evt_2", FactKind::upgrade, kStoreNow - 50, "cus_2", 300, "gbp")};
    AccountEngine withEvents(first, [this] { return now; });
    // A sample's events reach back its history from its clock: from 0 here.
    constexpr qint64 kDays = 20000;
    AccountEngine::Preview second = preview("acct0002");
    second.history = kDays;
    AccountEngine withoutEvents(second, [] { return at(kDays * 86400); });
    ASSERT_GT(withEvents.eventsFrom(), 0);
    ASSERT_EQ(withoutEvents.eventsFrom(), 0);
    auto store = sampleStore({});

    const DashboardData alone = store->compute({&withEvents}, now);
    EXPECT_EQ(alone.mrrChange, 500);
    EXPECT_EQ(alone.summary(Period::today)->movement->expansion, 500);

    const DashboardData both = store->compute({&withEvents, &withoutEvents}, now);
    EXPECT_EQ(both.movement, MRRMovement());
    EXPECT_FALSE(both.mrrChange);
    EXPECT_EQ(both.unconverted, 1) << "the pound change has no rate all the same";
    EXPECT_EQ(both.summary(Period::today)->movement, MRRMovement());
}

// An engine whose ledger was never loaded leaves the summaries out, and
// nothing else.
TEST_F(ComputeTest, AnAccountWithoutLedgerLeavesOnlyTheSummariesOut)
{
    AccountEngine::Preview sample = preview("acct0001");
    sample.ledger = {entry("t1", kStoreNow - 3600, 2500)};
    sample.facts = {fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1", 1000)};
    sample.mrr = {{"usd", 100000}};
    auto store = sampleStore({sample});
    std::unique_ptr<AccountEngine> noLedger
        = fromCache("acct0002", {}, QStringLiteral(R"({"from":%1,"watermark":%2,"events":[]})")
                                        .arg(kStoreNow - 86400)
                                        .arg(kStoreNow)
                                        .toUtf8());
    blockOn(noLedger->sync(true));
    ASSERT_TRUE(noLedger->error());
    ASSERT_EQ(noLedger->ledgerFrom(), 0);
    ASSERT_GT(noLedger->eventsFrom(), 0);

    const DashboardData data = store->compute({store->engine("acct0001"), noLedger.get()}, now);
    EXPECT_TRUE(data.summaries.isEmpty());
    EXPECT_FALSE(data.complete);
    EXPECT_FALSE(data.coverage);
    EXPECT_EQ(data.stories.size(), 1);
    EXPECT_EQ(data.mrr, 101000);
    EXPECT_EQ(data.mrrMissing, 1);
    EXPECT_EQ(data.movement.new_, 1000);
    EXPECT_EQ(data.mrrChange, 1000);
}

TEST_F(ComputeTest, CoverageAndTheStartOfAllTime)
{
    const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    struct Row {
        const char *name;
        QByteArray first, second;
        bool complete;
        std::optional<QDateTime> coverage;
        QDateTime allTimeStart; // the month of the first all-time bucket
        bool comparedOverAYear; // last 12 months against the 12 before
        bool allTimeShown = true; // screens draw the all-time window
    };
    const Row rows[] = {
        {"both incomplete: the later start", ledgerFile(1700000000, false, {1705000000}),
            ledgerFile(1710000000, false, {1715000000}), false, at(1710000000), at(1709251200), false},
        {"one incomplete", ledgerFile(1700000000, true, {1705000000}), ledgerFile(1710000000, false), false,
            at(1710000000), at(1709251200), false},
        {"complete: from the earliest sale", ledgerFile(1700000000, true, {1715000000}),
            ledgerFile(1710000000, true, {1705000000}), true, std::nullopt, at(1704067200), true},
        {"complete without a sale", ledgerFile(1700000000, true), ledgerFile(1710000000, true), true, std::nullopt,
            distantPast, true, false},
    };
    auto store = sampleStore({});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<AccountEngine> first = fromCache("acct0001", row.first);
        std::unique_ptr<AccountEngine> second = fromCache("acct0002", row.second);
        const DashboardData data = store->compute({first.get(), second.get()}, now);
        EXPECT_EQ(data.complete, row.complete);
        EXPECT_EQ(data.coverage, row.coverage);
        ASSERT_EQ(data.summaries.size(), 8);
        EXPECT_EQ(data.summary(Period::allTime)->window().current.start, row.allTimeStart);
        EXPECT_EQ(data.shownSummary(Period::allTime) != nullptr, row.allTimeShown);
        EXPECT_EQ(data.shownSummary(Period::thisYear), data.summary(Period::thisYear));
        EXPECT_EQ(data.summary(Period::last12m)->previousGross.has_value(), row.comparedOverAYear);
        EXPECT_EQ(data.summary(Period::last7)->previousGross, 0) << "the last weeks are covered in every case";
    }
}

// What is kept of a ledger between recomputes never outlives a change of the
// ledger, the display currency or the rates.
TEST_F(ComputeTest, ANewLedgerEntryShowsAtTheNextRecompute)
{
    FakeStripeServer stripe;
    auto store = syncingStore({{"acct0001", &stripe}});
    stripe.setRows("balance_transactions", QList<QJsonObject>{transaction("txn_1", kStoreNow - 3600, 2000, "usd")});
    sync(*store, "acct0001");
    EXPECT_EQ(store->data().summary(Period::today)->totals.gross, 2000);
    EXPECT_EQ(store->menuTitle(), "20");

    stripe.setRows("balance_transactions", QList<QJsonObject>{transaction("txn_1", kStoreNow - 3600, 2000, "usd"),
        transaction("txn_2", kStoreNow - 1800, 500, "usd")});
    sync(*store, "acct0001");
    EXPECT_EQ(store->engine("acct0001")->ledger().size(), 2);
    EXPECT_EQ(store->data().summary(Period::today)->totals.gross, 2500);
    EXPECT_EQ(store->menuTitle(), "25");
}

TEST_F(ComputeTest, AnotherDisplayCurrencyConvertsAgain)
{
    LedgerEntry paidInEuros = entry("t1", kStoreNow - 3600, 1100, "usd");
    paidInEuros.sourceCurrency = QStringLiteral("eur");
    paidInEuros.sourceAmount = 1000;
    paidInEuros.exchangeRate = 1.1;
    AccountEngine::Preview sample = preview("acct0001");
    sample.ledger = {paidInEuros, entry("t2", kStoreNow - 1800, 2200, "usd")};
    auto store = sampleStore({sample});
    const struct {
        const char *setting;
        qint64 gross;
    } rows[] = {{"usd", 3300}, {"eur", 3000}, {"usd", 3300}, {"eur", 3000}};
    for (const auto &row : rows) {
        store->setCurrencySetting(QString::fromLatin1(row.setting));
        EXPECT_EQ(store->display(), row.setting);
        EXPECT_EQ(store->data().summary(Period::today)->totals.gross, row.gross) << row.setting;
        EXPECT_EQ(store->compute(store->orderedEngines(), now).summary(Period::today)->totals.gross, row.gross);
    }
}

// Rates that one account brings in change what another account's sales are
// worth, though that account's own ledger stayed as it was.
TEST_F(ComputeTest, RatesFromAnotherAccountConvertAgain)
{
    FakeStripeServer euros;
    FakeStripeServer dollars;
    auto store = syncingStore({{"acct0001", &euros}, {"acct0002", &dollars}});
    store->setCurrencySetting(QStringLiteral("usd"));
    euros.setRows("balance_transactions",
        QList<QJsonObject>{transaction("txn_e", kStoreNow - 3600, 1000, "eur"),
            transaction("txn_g", kStoreNow - 3600, 1000, "gbp")});
    const QJsonObject halfRate = transaction("txn_1", kStoreNow - 7200, 500, "eur", Paid{"usd", 1000, 0.5});
    dollars.setRows("balance_transactions", QList<QJsonObject>{halfRate});
    sync(*store, "acct0001");
    sync(*store, "acct0002");
    AccountEngine *mixed = store->engine("acct0001");
    ASSERT_EQ(store->display(), "usd");
    // 10 euros at 0.5 euros a dollar; pounds have no rate yet.
    const DashboardData before = store->compute({mixed}, now);
    EXPECT_EQ(before.summary(Period::today)->totals.gross, 2000);
    EXPECT_EQ(before.unconverted, 1);
    // And what the dollar customer paid.
    EXPECT_EQ(store->data().summary(Period::today)->totals.gross, 3000);

    // A later, nearer rate of 0.8 euros, and a first one for pounds.
    dollars.setRows("balance_transactions",
        QList<QJsonObject>{halfRate, transaction("txn_2", kStoreNow - 3500, 800, "eur", Paid{"usd", 1000, 0.8}),
            transaction("txn_3", kStoreNow - 3000, 1250, "usd", Paid{"gbp", 1000, 1.25})});
    const qsizetype entries = mixed->ledger().size();
    sync(*store, "acct0002");
    ASSERT_EQ(mixed->ledger().size(), entries);
    const DashboardData after = store->compute({mixed}, now);
    EXPECT_EQ(after.summary(Period::today)->totals.gross, 1250 + 1250);
    EXPECT_EQ(after.unconverted, 0);
    EXPECT_EQ(store->data().summary(Period::today)->totals.gross, 2500 + 1000 + 1000 + 1250);
}

} // namespace
} // namespace zephlow::test
