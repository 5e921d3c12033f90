// The recompute: display currency, menu-bar text, MRR gate and rates, and the
// coalescing of requests.
#include "store_fixture.h"

#include "support/fake_stripe_server.h"

namespace zephlow::test {
namespace {

// Checks the figures a Store works out from its accounts' ledgers, MRR and facts, and the moment
// it publishes them. Previews become the engines of a store; a test then changes a setting,
// attaches an engine or asks for a recompute, and reads display(), data() or menuTitle(). Small
// ledgers give their figures inside the call, so the result is read at once. Large ones are worked
// on another thread, so those tests turn the event loop until Store::changed reports the data
// field, and compare the outcome with a second store that holds the same ledgers.
class RecomputeTest : public StoreTest {
protected:
    // Replaces the ledger alone and leaves the rest of the fixture's preview as it is, so a test
    // can still set mrr or facts on the result.
    AccountEngine::Preview withLedger(const QString &id, QList<LedgerEntry> ledger)
    {
        AccountEngine::Preview sample = preview(id);
        sample.ledger = std::move(ledger);
        return sample;
    }

    // count entries of currency, one every ten minutes up to now, a third of
    // them paid in pounds.
    static QList<LedgerEntry> largeLedger(const QString &prefix, const QString &currency, int count)
    {
        QList<LedgerEntry> entries;
        // Counting down puts the oldest entry first and the newest ten minutes before kStoreNow.
        // The prefix keeps the ids of two ledgers apart, and i % 7 varies the amounts between 1000
        // and 1006, so that sums depend on which entries were counted.
        for (int i = count; i > 0; --i) {
            LedgerEntry e = entry(prefix + QString::number(i), kStoreNow - qint64(i) * 600, 1000 + i % 7, currency);
            // For i = 3 the amount is 1003, the source amount 1003 * 8 / 10 = 802 in whole pence,
            // and 802 * 1.25 comes back to about 1003. The division drops the remainder, so the
            // two sides may differ by a fraction.
            if (i % 3 == 0) {
                e.sourceCurrency = QStringLiteral("gbp");
                e.sourceAmount = e.amount * 8 / 10;
                e.exchangeRate = 1.25;
            }
            entries.append(e);
        }
        return entries;
    }

    // Sets the display currency and waits until figures follow, as they do
    // later when large ledgers are converted on another thread.
    static void setCurrencyAndWait(Store &store, const QString &currency)
    {
        int published = 0;
        // Connected before the setting is assigned, because small ledgers publish from inside the
        // setter and that signal would otherwise be missed.
        const QMetaObject::Connection counting = QObject::connect(
            &store, &Store::changed, [&](Store::Field field) { published += field == Store::Field::data; });
        store.setCurrencySetting(currency);
        QElapsedTimer waited;
        waited.start();
        // Figures made on another thread arrive through the event loop, so it has to be turned
        // here. After ten seconds the wait ends without failing; the caller's own checks must
        // notice that nothing came.
        while (published == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The handler holds a reference to the local counter, and the store outlives this call, so
        // the connection must not stay.
        QObject::disconnect(counting);
    }
};

TEST_F(RecomputeTest, DisplayCurrencyRule)
{
    // Settled in dollars but paid in euros: the last row expects both currencies to be listed and
    // the euro, the one the customer paid in, to win the automatic choice.
    LedgerEntry paidInEur = entry("txn_s", kStoreNow - 50, 1000, "usd");
    paidInEur.sourceCurrency = QStringLiteral("eur");
    struct Row {
        const char *setting;
        QList<LedgerEntry> ledger;
        const char *display;
        const char *currencies;
    };
    // "auto" takes the most frequent currency, here two euro entries against one in pounds, and
    // dollars over an empty ledger. "gbp" holds even where no entry is in pounds, while "jpy"
    // gives way to the ledger's currency. The first "EUR" row would pass either way; the second,
    // over a dollar ledger, shows that capitals do not select the euro.
    const QList<Row> rows = {
        {"auto", {}, "usd", ""},
        {"auto", {entry("a", kStoreNow - 10, 100, "eur"), entry("b", kStoreNow - 9, 100, "eur"),
                     entry("c", kStoreNow - 8, 100, "gbp")},
            "eur", "eur,gbp"},
        {"gbp", {}, "gbp", ""},
        {"gbp", {entry("a", kStoreNow - 10, 100, "eur"), entry("c", kStoreNow - 8, 100, "gbp")}, "gbp", "eur,gbp"},
        {"jpy", {entry("a", kStoreNow - 10, 100, "eur")}, "eur", "eur"},
        {"EUR", {entry("a", kStoreNow - 10, 100, "eur")}, "eur", "eur"},
        {"EUR", {entry("a", kStoreNow - 10, 100, "usd")}, "usd", "usd"},
        {"auto", {paidInEur}, "eur", "eur,usd"},
    };
    for (const Row &row : rows) {
        auto store = sampleStore({withLedger("acct0001", row.ledger)});
        store->setCurrencySetting(QString::fromLatin1(row.setting));
        EXPECT_EQ(store->display(), row.display) << row.setting;
        EXPECT_EQ(store->currencies().join(u','), row.currencies) << row.setting;
        // The setting is kept as it was given even where the display currency falls back to
        // another one.
        EXPECT_EQ(store->currencySetting(), row.setting);
    }
}

TEST_F(RecomputeTest, MenuTitleByModeAndMetric)
{
    // 123456 cents an hour ago are 1234.56 dollars, shown as 1.2k for today and for this year
    // alike.
    AccountEngine::Preview sample = withLedger("acct0001", {entry("t1", kStoreNow - 3600, 123456)});
    sample.mrr = {{"usd", 100000}}; // gross 104000, forever off 3000: 1010 dollars
    struct Row {
        MenuBarMode mode;
        MenuBarMetric metric;
        const char *title; // "" = none
    };
    const Row rows[] = {
        {MenuBarMode::icon, MenuBarMetric::today, ""},
        {MenuBarMode::icon, MenuBarMetric::mrr, ""},
        {MenuBarMode::amount, MenuBarMetric::today, "1.2k"},
        {MenuBarMode::amount, MenuBarMetric::mrr, "1k"},
        {MenuBarMode::amount, MenuBarMetric::thisYear, "1.2k"},
        {MenuBarMode::amountWithCurrency, MenuBarMetric::today, "$1.2k"},
        {MenuBarMode::amountWithCurrency, MenuBarMetric::mrr, "$1k"},
    };
    // One store serves all rows, so each title must also follow from the change of mode or metric
    // before it and not just from a fresh start.
    auto store = sampleStore({sample});
    for (const Row &row : rows) {
        store->setMenuBarMode(row.mode);
        store->setMenuBarMetric(row.metric);
        // A title that is absent is compared as the empty string, which is how the rows write
        // "none".
        EXPECT_EQ(store->menuTitle().value_or(""), row.title)
            << MenuBarModes::rawValue(row.mode).toStdString() << " " << MenuBarMetrics::rawValue(row.metric).toStdString();
    }
    // Without accounts there is no figure at all.
    auto empty = sampleStore({});
    for (MenuBarMetric metric : MenuBarMetrics::allCases) {
        empty->setMenuBarMetric(metric);
        EXPECT_FALSE(empty->menuTitle());
    }
}

TEST_F(RecomputeTest, MenuBarAccountWithoutEngineCoversAllAccounts)
{
    AccountEngine::Preview one = withLedger("acct0001", {entry("t1", kStoreNow - 3600, 10000)});
    AccountEngine::Preview two = withLedger("acct0002", {entry("t2", kStoreNow - 3600, 5000)});
    auto store = sampleStore({one, two});
    // The selection narrows the screens to one account but must leave the menu bar alone: 10000 +
    // 5000 cents still give 150 dollars there.
    store->setSelection(QStringLiteral("acct0002"));
    EXPECT_EQ(store->selectedEngines().size(), 1);
    EXPECT_EQ(store->menuTitle(), "150") << "the menu covers every account";
    store->setMenuBarAccount(QStringLiteral("acct0001"));
    EXPECT_EQ(store->menuTitle(), "100");
    // An id without an engine counts as no choice of account, so the title goes back from 100 to
    // 150 and does not vanish.
    store->setMenuBarAccount(QStringLiteral("gone"));
    EXPECT_EQ(store->menuTitle(), "150");
    // The converse of the check above: the menu bar's account leaves the screens' figures with the
    // selection, the 5000 cents of acct0002.
    EXPECT_EQ(store->data().summary(Period::today)->totals.gross, 5000);
}

TEST_F(RecomputeTest, MrrWaitsForEveryAccountUnlessItFailed)
{
    AccountEngine::Preview sample = preview("acct0001");
    sample.mrr = {{"usd", 100000}};
    auto store = sampleStore({sample});
    // Borrowed from the store, which owns the engine; valid here as long as nothing replaces or
    // removes acct0001.
    AccountEngine *loaded = store->engine("acct0001");

    FakeStripeServer server;
    server.setHandler([](const FakeRequest &) { return FakeStripeServer::error(500, "Down for a moment"); });
    // This engine is never attached to the store. It is handed to compute() directly, so the test
    // decides when it syncs and can look at the figures before and after.
    AccountEngine pending(accountConfig("acct0002"), std::make_unique<StripeClient>("rk_live_x", server.base()),
        [this] { return now; });

    // Not loaded and without an error, the second account may still deliver, so there is no MRR
    // yet, and it is not counted as missing either.
    const DashboardData waiting = store->compute({loaded, &pending}, now);
    EXPECT_FALSE(waiting.mrr);
    EXPECT_EQ(waiting.mrrMissing, 0);

    // The server answers 500 to whatever is asked, so the sync ends with an error and the account
    // changes from awaited to failed.
    blockOn(pending.sync(true));
    ASSERT_TRUE(pending.error());
    const DashboardData failed = store->compute({loaded, &pending}, now);
    // The failed account no longer holds the figure back: 104000 gross less 3000 off gives the
    // 101000 of the loaded account, and mrrMissing tells that one account is left out.
    EXPECT_EQ(failed.mrr, 101000);
    EXPECT_EQ(failed.mrrMissing, 1);
    EXPECT_EQ(failed.activeSubscriptions, 0 + loaded->activeSubscriptions());

    EXPECT_FALSE(store->compute({&pending}, now).mrr) << "nothing loaded, nothing shown";
    // The engine may leave a cache folder under this id, which another test using the id would
    // read.
    AccountEngine::removeCache("acct0002");
}

TEST_F(RecomputeTest, MarketRatesServeForFortyEightHours)
{
    AccountEngine::Preview sample = preview("acct0001");
    // 1040 - 30 leaves 1010 euro cents; the expected 2020 dollar cents take two dollars to the
    // euro.
    sample.mrr = {{"eur", 1000}}; // gross 1040, forever off 30
    struct Row {
        qint64 age;
        std::optional<qint64> mrr;
        qint64 unconverted;
    };
    // 48 hours are 172800 seconds, and that age still serves. One second more and the euro amount
    // is left out: the MRR is 0, not absent, and one item is counted as unconverted.
    const Row rows[] = {{172800, 2020, 0}, {172801, 0, 1}};
    for (const Row &row : rows) {
        auto store = sampleStore({sample});
        // Set before the refresh, which takes its rates from here; the age is counted back from
        // kStoreNow, the time the store is asked for.
        nextRates = rates(kStoreNow - row.age);
        blockOn(store->refreshMarketRates());
        const DashboardData &data = store->data();
        EXPECT_EQ(data.mrr, row.mrr) << row.age;
        EXPECT_EQ(data.unconverted, row.unconverted) << row.age;
        EXPECT_EQ(data.mrrConverted, row.unconverted == 0) << row.age;
        EXPECT_EQ(data.mrrRate.has_value(), row.unconverted == 0) << row.age;
        EXPECT_EQ(store->usd(500, now), 500) << "display usd needs no rates";
    }
}

TEST_F(RecomputeTest, PaymentOnlyStoriesFollowTheSetting)
{
    AccountEngine::Preview sample = preview("acct0001");
    // Three facts of two customers: cus_1 has just a payment, cus_2 a signup and a payment. By
    // default the story of cus_1 is hidden, which leaves one; showing payments gives two.
    sample.facts = {fact("evt_1", FactKind::payment, kStoreNow - 100, "cus_1"),
        fact("evt_2", FactKind::signup, kStoreNow - 50, "cus_2"),
        fact("evt_3", FactKind::payment, kStoreNow - 40, "cus_2")};
    auto store = sampleStore({sample});
    EXPECT_EQ(store->data().stories.size(), 1);
    store->setShowPayments(true);
    EXPECT_EQ(store->data().stories.size(), 2);
}

TEST_F(RecomputeTest, RequestsInOneTurnMakeOneRecompute)
{
    auto store = sampleStore({preview("acct0001")});
    int recomputes = 0;
    bool askAgain = false;
    QObject::connect(store.get(), &Store::changed, [&](Store::Field field) {
        if (field != Store::Field::data)
            return;
        ++recomputes;
        if (askAgain) {
            // Cleared before asking, since the handler runs again for the recompute it asks for,
            // and a flag still set would ask without end.
            askAgain = false;
            store->scheduleRecompute();
        }
    });
    for (int i = 0; i < 5; ++i)
        store->scheduleRecompute();
    // A scheduled recompute waits for the event loop; nothing may be published from inside
    // scheduleRecompute().
    EXPECT_EQ(recomputes, 0);
    spin();
    EXPECT_EQ(recomputes, 1);

    recomputes = 0;
    askAgain = true;
    // Two requests fold into one recompute, and the handler's request while that one is published
    // adds a second: 1 + 1 = 2.
    store->scheduleRecompute();
    store->scheduleRecompute();
    spin(6);
    EXPECT_EQ(recomputes, 2) << "a request during the recompute gives exactly one more";
}

// Large ledgers that changed are walked on another thread before a scheduled
// recompute; the UI thread only publishes. The figures are those a recompute
// on the spot gives, and a ledger that changes during the walk is walked
// again rather than shown as it was.
TEST_F(RecomputeTest, AScheduledRecomputeWalksLargeLedgersAsideToTheSameFigures)
{
    const auto ledger = &RecomputeTest::largeLedger;
    const AccountEngine::Preview one = withLedger("acct0001", ledger("txn_a", "usd", 30000));
    const AccountEngine::Preview two = withLedger("acct0002", ledger("txn_b", "eur", 30000));
    auto onTheSpot = sampleStore({one, two});
    // The reference store also converts 60000 entries away from this thread, so its figures have
    // to be awaited before they are copied.
    setCurrencyAndWait(*onTheSpot, "auto");
    const DashboardData expected = onTheSpot->data();
    ASSERT_TRUE(expected.summary(Period::today));

    // Starts with small accounts under the same two ids; attaching an engine with the same id
    // later takes the place of the one there.
    auto store = sampleStore({preview("acct0001"), preview("acct0002")});
    setCurrencyAndWait(*store, "auto");
    int published = 0;
    QObject::connect(store.get(), &Store::changed, [&](Store::Field field) { published += field == Store::Field::data; });
    store->attach(std::make_unique<AccountEngine>(one, [this] { return now; }));
    store->attach(std::make_unique<AccountEngine>(two, [this] { return now; }));
    store->scheduleRecompute();
    // Lets the scheduled recompute begin its walk over the first pair of ledgers, so that the
    // replacement below falls into it.
    spin();
    // Changed while it is walked: the first engine is replaced by one with
    // a longer ledger.
    const AccountEngine::Preview longer = withLedger("acct0001", ledger("txn_c", "usd", 40000));
    store->attach(std::make_unique<AccountEngine>(longer, [this] { return now; }));
    // Figures published up to here do not count; the wait below is for those that come after the
    // longer ledger was attached.
    published = 0;
    store->scheduleRecompute();
    QElapsedTimer waited;
    waited.start();
    while (published == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(published, 1);

    auto longerOnTheSpot = sampleStore({longer, two});
    setCurrencyAndWait(*longerOnTheSpot, "auto");
    const DashboardData &wanted = longerOnTheSpot->data();
    EXPECT_EQ(store->display(), longerOnTheSpot->display());
    // 30000 dollar entries against 30000 euro entries are even, 40000 against 30000 are not. As
    // the two display currencies differ, figures from the ledger that was replaced could not pass
    // as the new ones.
    EXPECT_NE(longerOnTheSpot->display(), onTheSpot->display()) << "the longer ledger tips the display currency";
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(store->data().summaries.size(), wanted.summaries.size());
    for (qsizetype i = 0; i < wanted.summaries.size(); ++i) {
        EXPECT_EQ(store->data().summaries[i].totals.gross, wanted.summaries[i].totals.gross) << i;
        EXPECT_EQ(store->data().summaries[i].series, wanted.summaries[i].series) << i;
    }
}

// A display currency set over large ledgers converts their sales on another
// thread: the setter returns before the figures change, and the figures that
// follow are those a recompute on the spot gives. Small ledgers are converted
// at once, as before.
TEST_F(RecomputeTest, ADisplayCurrencyOverLargeLedgersIsConvertedAsideToTheSameFigures)
{
    const AccountEngine::Preview one = withLedger("acct0001", largeLedger("txn_a", "usd", 25000));
    const AccountEngine::Preview two = withLedger("acct0002", largeLedger("txn_b", "eur", 25000));
    auto onTheSpot = sampleStore({one, two});
    onTheSpot->setCurrencySetting("eur");
    // recompute() makes the figures within the call, whatever the size of the ledgers, so the
    // expected values need no event loop.
    onTheSpot->recompute();
    const DashboardData expected = onTheSpot->data();
    ASSERT_EQ(onTheSpot->display(), "eur");
    ASSERT_TRUE(expected.summary(Period::today));

    auto store = sampleStore({one, two});
    ASSERT_EQ(store->display(), "usd");
    int published = 0;
    QObject::connect(store.get(), &Store::changed, [&](Store::Field field) { published += field == Store::Field::data; });
    store->setCurrencySetting("eur");
    // No events have been processed since the setter, so a count above 0 would mean the conversion
    // ran inside it.
    EXPECT_EQ(published, 0) << "the sales are converted off the UI thread";
    EXPECT_EQ(store->display(), "usd") << "the old figures stay until the new ones are in";
    QElapsedTimer waited;
    waited.start();
    while (published == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Exactly one publication: the old figures are replaced in one step, with no half-converted
    // state in between.
    ASSERT_EQ(published, 1);
    EXPECT_EQ(store->display(), "eur");
    ASSERT_EQ(store->data().summaries.size(), expected.summaries.size());
    for (qsizetype i = 0; i < expected.summaries.size(); ++i) {
        EXPECT_EQ(store->data().summaries[i].totals.gross, expected.summaries[i].totals.gross) << i;
        EXPECT_EQ(store->data().summaries[i].series, expected.summaries[i].series) << i;
    }

    auto small = sampleStore({withLedger("acct0001", largeLedger("txn_c", "usd", 50))});
    // The display is read right after the setter with no turn of the event loop, which holds for
    // these 50 entries and not for the 50000 above.
    small->setCurrencySetting("gbp");
    EXPECT_EQ(small->display(), "gbp") << "small ledgers are converted at once";
}

// Figures made on another thread are published when they are in, and never
// over those of a later recompute that was published first.
TEST_F(RecomputeTest, FiguresMadeAsideNeverReplaceNewerOnes)
{
    const QList<LedgerEntry> ledger = largeLedger("txn_a", "usd", 40);
    Store::Parts aside = parts();
    // A threshold of 0 sends even these 40 entries to the other thread, so the order of results
    // can be tested without a large ledger.
    aside.figuresAsideFrom = 0;
    Store store({withLedger("acct0001", ledger)}, 64, aside);
    store.setQuiet(false);
    QStringList shown;
    // Keeps the display currency at each publication, so the list is the history of what a
    // listener would have seen, in order.
    QObject::connect(&store, &Store::changed, [&](Store::Field field) {
        if (field == Store::Field::data)
            shown << store.display();
    });
    const auto waitForFigures = [&store] {
        QElapsedTimer waited;
        waited.start();
        // Waits on figuresPending() and not on a signal, since figures that are dropped end the
        // work without being published.
        while (store.figuresPending() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    store.setCurrencySetting("gbp");
    EXPECT_TRUE(store.figuresPending());
    EXPECT_EQ(store.display(), "usd") << "the old figures stay until the new ones are in";
    waitForFigures();
    EXPECT_EQ(shown, QStringList{"gbp"});

    // Changed again while the figures are made, then a recompute on the spot.
    shown.clear();
    store.setCurrencySetting("usd");
    store.setCurrencySetting("gbp");
    // Publishes pounds at once while work set off by the two setters is still under way. The
    // dollar figures, started first, are then older than what is shown and must not appear in the
    // list.
    store.recompute();
    waitForFigures();
    EXPECT_EQ(shown, (QStringList{"gbp", "gbp"})) << "the figures in dollars were made, and dropped";

    auto onTheSpot = sampleStore({withLedger("acct0001", ledger)});
    onTheSpot->setCurrencySetting("gbp");
    // Here the setting's recompute goes aside in the first store and runs at once in the other;
    // both must end with the same figures.
    store.setShowPayments(true);
    onTheSpot->setShowPayments(true);
    waitForFigures();
    const DashboardData &wanted = onTheSpot->data();
    EXPECT_EQ(store.display(), onTheSpot->display());
    EXPECT_EQ(store.data().mrr, wanted.mrr);
    EXPECT_EQ(store.data().stories.size(), wanted.stories.size());
    ASSERT_EQ(store.data().summaries.size(), wanted.summaries.size());
    for (qsizetype i = 0; i < wanted.summaries.size(); ++i)
        EXPECT_EQ(store.data().summaries[i].totals.gross, wanted.summaries[i].totals.gross) << i;
}

TEST_F(RecomputeTest, NoAccountsGiveEmptyFigures)
{
    auto store = sampleStore({});
    EXPECT_EQ(store->display(), "usd");
    // With no entry to count, the automatic choice falls back to dollars.
    EXPECT_EQ(store->autoCurrency(), "usd");
    EXPECT_TRUE(store->currencies().isEmpty());
    EXPECT_TRUE(store->errors().isEmpty());
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_FALSE(store->lastUpdated());
    EXPECT_FALSE(store->data().mrr);
}

} // namespace
} // namespace zephlow::test
