// The sync report of a store, in process, on sample data with a pinned clock.
#include "devmodes/check.h"

#include "devmodes/discount_diagnostics.h"
#include "devmodes/preview.h"
#include "devmodes_support.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"
#include "support/stripe_subscriptions.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace zephlow::test {
namespace {

// Only the clock is replaced. The tests hand pinnedNow() to the report as well, so the store and
// the report reckon from the same instant and the expected dates can be written out in full.
Store::Parts pinned()
{
    Store::Parts parts;
    parts.clock = [] { return pinnedNow(); };
    return parts;
}

TEST(CheckReport, RoundsHalvesAwayFromZero)
{
    struct Row {
        double value;
        qint64 rounded;
    };
    // The rows tell this rule from its neighbours: rounding halves to even would give 2 for 2.5,
    // and floor(x + 0.5) would give -2 for -2.5 and 0 for -0.5. The two 0.49 rows check that less
    // than a half goes to zero on either side.
    for (const Row &row : QList<Row>{{1234.5, 1235}, {-0.5, -1}, {0.49, 0}, {2.5, 3}, {-2.5, -3}, {-0.49, 0}})
        EXPECT_EQ(Check::rounded(row.value), row.rounded) << row.value;
}

TEST(CheckReport, DatesInUtcToTheSecond)
{
    // Berlin is two hours ahead of UTC in June, so 14:00 becomes 12:00. The 750 ms must be
    // dropped, not rounded up to 12:00:01.
    const QDateTime berlin = QDateTime(QDate(2025, 6, 15), QTime(14, 0, 0, 750), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(Check::date(berlin), "2025-06-15T12:00:00Z");
}

TEST(CheckReport, SampleAccounts)
{
    const std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30, pinned());
    const QByteArray text = Check::report(*store, pinnedNow());
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    // Text that isn't valid JSON parses to a null document, whose object is empty, so this one
    // check catches both a broken report and an empty one. The raw text is printed because the
    // parsed object would show nothing.
    ASSERT_FALSE(report.isEmpty()) << text.toStdString();
    EXPECT_EQ(report["timeZone"].toString(), "UTC");
    const QJsonArray accounts = report["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0]["name"].toString(), "Northwind");
    EXPECT_EQ(accounts[1]["name"].toString(), "Lumen");
    EXPECT_EQ(accounts[0]["livemode"], QJsonValue(true));
    EXPECT_EQ(accounts[0]["balanceCurrencies"].toArray(), QJsonArray{"usd"});
    // Compared as a JSON value, so the key must be there and hold null. A missing key reads as
    // undefined, which is not equal to null.
    EXPECT_EQ(accounts[0]["error"], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(accounts[0]["activeSubscriptions"].toInteger(), 142);
    // The sample engine's parts of 998100: gross 1.04 times, 3 % and 1 % off.
    EXPECT_EQ(accounts[0]["mrrByCurrency"]["usd"].toObject(),
        (QJsonObject{{"gross", 1038024}, {"foreverOff", 29943}, {"limitedOff", 9981}, {"paused", 0},
            {"canceling", 0}}));

    // Eight stories of six and three customers; "recent" keeps the newest first.
    const QJsonObject total = report["total"].toObject();
    EXPECT_EQ(total["stories"].toInteger(), 9);
    const QJsonArray recent = total["recent"].toArray();
    ASSERT_EQ(recent.size(), 9);
    // The summary is taken from the report itself, which leaves its wording open while the other
    // four values and the set of keys stay exact.
    EXPECT_EQ(recent[0].toObject(),
        (QJsonObject{{"at", "2025-06-15T11:52:00Z"}, {"kind", "signup"},
            {"summary", recent[0]["summary"].toString()}, {"mrrDelta", 13500}, {"currency", "usd"}}));
    // QJsonObject keeps its keys sorted, so the expected list has to be alphabetical and not in
    // the order of the periods' lengths. The list is compared whole: a period added to the report
    // must be added here.
    EXPECT_EQ(total["periods"].toObject().keys(),
        (QStringList{"allTime", "last12m", "last30", "last7", "thisMonth", "thisYear", "today", "yesterday"}));
    const QJsonObject today = total["periods"]["today"].toObject();
    EXPECT_EQ(today["from"].toString(), "2025-06-15T00:00:00Z");
    EXPECT_EQ(today["series"].toArray().size(), 24);
}

TEST(CheckReport, RecentHoldsTheTwelveNewest)
{
    QList<Preview::SampleStory> stories;
    // Story i lies 100 × i minutes back, each under a customer id of its own, so no two share a
    // time and their order is certain. Fifteen are three more than the report keeps.
    for (int i = 0; i < 15; ++i)
        stories.append({"cus_" + QString::number(i), "Customer", "c@example.com", double(100 * i),
            {{FactKind::signup, "subscribed to Starter ($39/mo)", 3900, std::nullopt}}});
    const std::unique_ptr<Store> store
        = Preview::store({Preview::make("xx", "Many", 0, 1.0, pinnedNow(), stories)}, 30, pinned());
    const QJsonObject report = QJsonDocument::fromJson(Check::report(*store, pinnedNow())).object();
    const QJsonObject account = report["accounts"][0].toObject();
    // The count covers all fifteen stories; only the list of recent ones is cut to twelve.
    EXPECT_EQ(account["stories"].toInteger(), 15);
    ASSERT_EQ(account["recent"].toArray().size(), 12);
    EXPECT_EQ(account["recent"][0]["at"].toString(), "2025-06-15T11:56:00Z");
    // The last one kept is i = 11, which is 1100 minutes or 18 h 20 min before the newest: 11:56
    // less that is 17:36 the day before. Stories 12 to 14 are older and fall out.
    EXPECT_EQ(account["recent"][11]["at"].toString(), "2025-06-14T17:36:00Z");
}

TEST(CheckReport, EmptyStoreIsStillOneDocument)
{
    const std::unique_ptr<Store> store = Preview::store({}, 30, pinned());
    const QByteArray text = Check::report(*store, pinnedNow());
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(report["accounts"].toArray(), QJsonArray());
    const QJsonObject total = report["total"].toObject();
    // A figure that has no value keeps its key, so a reader of the report finds the same keys
    // whether or not there are accounts.
    EXPECT_EQ(total.keys(),
        (QStringList{"activeSubscriptions", "coverageFrom", "mrr", "mrrChange30d", "mrrInStripeCurrency",
            "mrrRateDate", "periods", "recent", "stories", "unconverted"}));
    // Null, not 0: a zero would read as a figure that was worked out. isNull() is false for a
    // missing key, so this also checks that each key is there.
    for (const char *key : {"mrr", "mrrChange30d", "mrrInStripeCurrency", "mrrRateDate", "coverageFrom"})
        EXPECT_TRUE(total[key].isNull()) << key;
    // Looks at the raw text, since the parsed object can't show the spacing after the colon.
    EXPECT_TRUE(text.contains("\"mrr\": null"));
}

TEST(CheckRun, SampleStoreIsReportedUnchangedAndQuiet)
{
    const std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30, pinned());
    // Taken before the run, so that any change the run made to the sample figures would show as a
    // difference below.
    const QByteArray expected = Check::report(*store, pinnedNow());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The report needs a C stream, so the file is opened a second time by its name. The
    // QTemporaryFile stays open at its start, and later reads from there what was written through
    // this stream.
    std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_TRUE(out);
    Check::run(*store, out, [] { return pinnedNow(); });
    // Closing flushes the stream's buffer; read earlier, the file could still be empty or cut
    // short.
    std::fclose(out);
    EXPECT_TRUE(store->quiet());
    // The run adds one line break after the report's text and nothing else.
    EXPECT_EQ(file.readAll(), expected + '\n');
}

// A key store like the desktop's, asked on threads of its own, whose items
// answer at once unless held; a held item answers once the test lets it.
class HeldItems : public KeyStore {
public:
    // Blocks the calling thread while the account is held, so it must not run on the test's own
    // thread, which is the one that calls let(). A missing item gives nullopt while an empty item
    // gives an empty string, and the tests rely on the store telling these apart. The failure flag
    // is set on its own, whatever items holds.
    KeychainRead read(const QString &account) override
    {
        std::unique_lock lock(m_mutex);
        // The condition is checked before the first wait, so an account let go earlier, or never
        // held, answers at once. After each wake-up every reader checks its own account again and
        // goes back to waiting if that one is still held.
        m_changed.wait(lock, [&] { return !held.contains(account); });
        return {items.contains(account) ? std::optional(items.value(account)) : std::nullopt,
            failing.contains(account)};
    }
    void let(const QString &account)
    {
        const std::lock_guard lock(m_mutex);
        held.remove(account);
        // Readers of several accounts wait on the same condition. Waking just one could pick a
        // reader whose account is still held, and the one let go would sleep on.
        m_changed.notify_all();
    }
    // For the end of a test: an item still held would keep its reader's thread blocked in read().
    void letAll()
    {
        const std::lock_guard lock(m_mutex);
        held.clear();
        m_changed.notify_all();
    }

    // Set before the first look-up.
    QHash<QString, QString> items;
    QSet<QString> failing;
    // The one set that changes while readers run; let() and letAll() change it under the mutex.
    QSet<QString> held;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Waits of the store that end only when the test ends them.
class HeldWaits {
public:
    HeldWaits() = default;
    // No copies, because function() hands out a closure that holds this object's address. For the
    // same reason a HeldWaits must be declared before the store that uses it, so that the store
    // goes first.
    HeldWaits(const HeldWaits &) = delete;
    HeldWaits &operator=(const HeldWaits &) = delete;
    ~HeldWaits()
    {
        // Fires every timer, so a coroutine still suspended in wait() runs to its end while the
        // list it uses exists. The events have to be processed here for that, as start(0) alone
        // only schedules the timeout.
        for (const auto &timer : m_timers)
            timer->start(0);
        QCoreApplication::processEvents();
    }
    [[nodiscard]] Store::Sleep function()
    {
        // The length asked for is ignored: a wait of 5 seconds ends when the test says so, which
        // keeps the tests quick and free of races with the real clock.
        return [this](std::chrono::milliseconds) { return wait(this); };
    }
    [[nodiscard]] int running() const
    {
        // Ended timers stay in the list but are no longer active, so this counts the waits still
        // pending and not those ever started.
        return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto &timer) {
            return timer->isActive();
        }));
    }
    // Ends the oldest wait still running, and lets its waiter go on.
    void releaseNext()
    {
        // Timers are appended as their waits start, so the first active one is the oldest. One
        // call ends one wait.
        for (const auto &timer : m_timers)
            if (timer->isActive()) {
                timer->start(0);
                EXPECT_TRUE(waitFor([&] { return !timer->isActive(); }));
                return;
            }
        // A call with nothing to end means the test is out of step with the store, so it fails
        // instead of passing over it.
        ADD_FAILURE() << "no wait is running";
    }

private:
    // A static function with the object as a parameter, because a coroutine copies its parameters
    // into its own frame. A lambda's captures would live in the lambda, which may be gone when the
    // coroutine resumes.
    static QCoro::Task<void> wait(HeldWaits *self)
    {
        // Shared by the list and the coroutine's frame, so it outlives whichever lets go first. It
        // must be single-shot: a repeating timer would still be active after firing, and
        // releaseNext() would never see it end.
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->start(std::chrono::hours(1));
        // Listed before the coroutine suspends, so that running() and releaseNext() can find the
        // wait as soon as it is pending.
        self->m_timers.append(timer);
        co_await timer.get();
    }
    QList<std::shared_ptr<QTimer>> m_timers;
};

// The record holds no usable key, only a shortened text. The key itself comes from HeldItems,
// under "account." followed by the id.
AccountConfig account(const QString &id, const QString &name)
{
    return AccountConfig{id, name, QStringLiteral("rk_test_\u2026") + id, false, 0, std::nullopt};
}

// A diagnostic store over the account records, whose keys and waits the
// test holds, its engines on the fake Stripe.
Store::Parts reportParts(const QTemporaryDir &dir, const QByteArray &records, std::shared_ptr<HeldItems> keys,
    HeldWaits &waits, const FakeStripeServer &server)
{
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(dir.path() + "/settings.json");
    // The records go in as raw bytes, so a test can also hand over some that the store cannot
    // read.
    parts.settings->setAccounts(records);
    parts.keys = std::move(keys);
    parts.sleep = waits.function();
    parts.quiet = true;
    parts.marketRatesFile = dir.path() + "/market-rates.json";
    parts.keyRemovalsFile = dir.path() + "/key-removals.json";
    // The server's base is copied into the closure, but the engines still send requests to the
    // server, so it has to outlive the store. The engines run on the system clock, not the pinned
    // one.
    parts.makeEngine = [base = server.base()](const AccountConfig &config, const QString &key) {
        return std::make_unique<AccountEngine>(
            config, std::make_unique<StripeClient>(key, base), &AccountEngine::systemTime);
    };
    return parts;
}

// Every account on the fake: one charge of $20 three days ago, and one
// subscription of $20 a month.
void serveOneSale(FakeStripeServer &server)
{
    for (const char *path : {"products", "events", "customers"})
        server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
    // Counted back from the real time, as the engines made by reportParts() use the system clock;
    // a fixed date would grow older with every run.
    const qint64 day = QDateTime::currentSecsSinceEpoch() - 86400 * 3;
    server.setRows("balance_transactions",
        QList<QJsonObject>{{{"id", "txn_1"}, {"object", "balance_transaction"}, {"amount", 2000},
            {"created", day}, {"currency", "usd"}, {"fee", 50}, {"net", 1950}, {"reporting_category", "charge"},
            {"type", "charge"}}});
    server.setRows("subscriptions", QList<QJsonObject>{SubscriptionBuilder().json()});
}

// The check waits for a key the key store gives only after the start's
// wait, and syncs that account; every account without a key is listed in
// its place, with no figures and an error that says why.
TEST(CheckRun, WaitsForEveryKeyAndNamesTheAccountsWithout)
{
    FakeStripeServer server;
    serveOneSale(server);

    struct Row {
        const char *id;
        const char *name;
        // The account's item: a key, an empty one, none, or a failure.
        std::optional<QString> key;
        bool fails;
        // Held past the store's start; "late" is let go while the check waits.
        bool late;
        bool never;
        // The error the report must show; nullopt marks an account that must be synced.
        std::optional<QString> error;
    };
    const QString noKey
        = "The keyring has no key for this account, or it is locked, so the account wasn't synced.";
    // Expected for an empty item and for one with a line break. Sent in a request header, the text
    // after the break would become a header of its own, which the check for X-Injected at the end
    // looks for.
    const QString unusable
        = "The keyring's item for this account isn't a usable Stripe key, so it wasn't sent and the account "
          "wasn't synced.";
    const QList<Row> rows = {
        {"late", "Late", "rk_test_latekey00001", false, true, false, std::nullopt},
        {"none", "No item", std::nullopt, false, false, false, noKey},
        {"empty", "Empty item", "", false, false, false, unusable},
        {"injected", "Line break", "rk_test_inject000004\r\nX-Injected: yes", false, false, false, unusable},
        {"failed", "Failed", std::nullopt, true, false, false,
            "The keyring failed to give this account's key, so the account wasn't synced."},
        {"never", "Never", "rk_test_neverkey0002", false, false, true,
            "The keyring didn't answer within 5 seconds, so this account's key wasn't read and the account wasn't "
            "synced."},
        {"atonce", "At once", "rk_test_atoncekey003", false, false, false, std::nullopt},
    };

    QTemporaryDir dir;
    const auto keys = std::make_shared<HeldItems>();
    QByteArray records = "[";
    for (const Row &row : rows) {
        const QString item = QStringLiteral("account.") + row.id;
        // A row without a key adds no item at all, while the row with an empty key adds an empty
        // one: two cases with two different errors.
        if (row.key)
            keys->items.insert(item, *row.key);
        if (row.fails)
            keys->failing.insert(item);
        if (row.late || row.never)
            keys->held.insert(item);
        records += (records.size() > 1 ? "," : "") + account(row.id, row.name).toJson();
    }
    HeldWaits waits;
    const Store::Parts parts = reportParts(dir, records + "]", keys, waits, server);
    {
        Store store(parts);
        // The constructor has returned although two items are still held, so both keys must count
        // as awaited before the check begins.
        ASSERT_TRUE(store.keyAwaited("late"));
        ASSERT_TRUE(store.keyAwaited("never"));
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
        ASSERT_TRUE(out);
        QCoro::Task<void> checking = Check::task(store, out, &AccountEngine::systemTime);

        ASSERT_TRUE(waitFor([&] { return waits.running() == 1; }));
        // The steps are: the first wait runs, the late key arrives and its engine is made, and
        // only then is the wait ended. Ended sooner, it would have seen no new key, and the store
        // might give up on both. As one did arrive, a second wait follows; nothing comes during
        // that one, so "never" is given up and the sync goes ahead.
        keys->let("account.late");
        ASSERT_TRUE(waitFor([&] { return store.engine("late") != nullptr; }));
        waits.releaseNext();
        // A key came during the wait: the store waits a whole wait again.
        ASSERT_TRUE(waitFor([&] { return waits.running() == 1; }));
        EXPECT_FALSE(store.unreadKeys().contains("never"));
        waits.releaseNext();
        // The task writes to the stream, so it has to finish before the stream is closed.
        blockOn(std::move(checking));
        std::fclose(out);

        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray accounts = report["accounts"].toArray();
        ASSERT_EQ(accounts.size(), rows.size());
        // The accounts come in the order of the saved records, those without a key included, so
        // the index alone pairs each with its row.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row &row = rows[i];
            const QJsonObject listed = accounts[i].toObject();
            SCOPED_TRACE(row.id);
            EXPECT_EQ(listed["name"].toString(), row.name);
            // The same keys as a synced account's.
            EXPECT_EQ(listed.keys(), accounts[0].toObject().keys());
            if (row.error) {
                EXPECT_EQ(listed["error"].toString(), *row.error);
                EXPECT_TRUE(listed["mrr"].isNull());
                EXPECT_EQ(listed["ledgerEntries"].toInteger(), 0);
                EXPECT_EQ(listed["periods"].toObject(), QJsonObject());
            } else {
                EXPECT_TRUE(listed["error"].isNull()) << listed["error"].toString().toStdString();
                EXPECT_EQ(listed["mrr"].toInteger(), 2000);
                EXPECT_EQ(listed["ledgerEntries"].toInteger(), 1);
            }
        }
        // Two of the seven accounts were synced, at 2000 each; the others add nothing.
        EXPECT_EQ(report["total"]["mrr"].toInteger(), 4000);
        // Compares the whole set: neither the unusable key nor the one still held may have reached
        // the server.
        EXPECT_EQ(server.keysSeen(), (QSet<QString>{"rk_test_latekey00001", "rk_test_atoncekey003"}));
        for (const FakeRequest &request : server.requests())
            EXPECT_FALSE(request.header("X-Injected")) << request.target.toStdString();
        // The read for "never" is still blocked. It is let go while the store exists, before the
        // end of this block destroys it.
        keys->letAll();
    }
}

// A hand-edited file may list an id twice, or hold a record that cannot be
// read: each report lists the id once, by its first record, counts its
// engine once in the total, and names what it left out on standard error.
TEST(CheckRun, ListsEachAccountOnceAndNamesTheRecordsLeftOut)
{
    FakeStripeServer server;
    serveOneSale(server);
    QTemporaryDir dir;
    const auto keys = std::make_shared<HeldItems>();
    keys->items = {{"account.twice", "rk_test_twicekey0001"}, {"account.other", "rk_test_otherkey0002"}};
    const QByteArray unread = R"({"id":"cccc0003","name":"No colour","keyHint":"x","livemode":true})";
    // The list as a whole is valid JSON, so only single entries are at fault: a repeated id, an
    // object that can't be read as an account, and a number in place of an object.
    const QByteArray records = "[" + account("twice", "First").toJson() + "," + account("other", "Other").toJson()
        + "," + account("twice", "Second").toJson() + "," + unread + ",42]";
    HeldWaits waits;
    const Store::Parts parts = reportParts(dir, records, keys, waits, server);
    Store store(parts);
    EXPECT_EQ(store.orderedEngines().size(), 2);
    // The records that can't be read come first, in the order of the file, and the repeated id
    // after them.
    EXPECT_EQ(Check::leftOutText(store, u"--check"),
        (QStringList{"Zephlow: --check leaves out a saved account it could not read: " + QString::fromUtf8(unread),
            "Zephlow: --check leaves out a saved account it could not read: 42",
            "Zephlow: two saved accounts have the id \"twice\"; --check lists it once, as \"First\", and leaves "
            "out \"Second\"."}));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_TRUE(out);
    // No item is held here, so the check has to finish without a call to releaseNext().
    blockOn(Check::task(store, out, &AccountEngine::systemTime));
    std::fclose(out);
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray accounts = report["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0]["name"].toString(), "First");
    EXPECT_EQ(accounts[1]["name"].toString(), "Other");
    // Two engines at 2000 each; counting the repeated record as well would give 6000.
    EXPECT_EQ(report["total"]["mrr"].toInteger(), 4000);

    QTemporaryFile discounts;
    ASSERT_TRUE(discounts.open());
    out = std::fopen(discounts.fileName().toLocal8Bit().constData(), "w");
    ASSERT_TRUE(out);
    blockOn(DiscountDiagnostics::print(store, out));
    std::fclose(out);
    EXPECT_EQ(discounts.readAll().count("\"subscriptions\""), 2);
}

// A record that cannot be read is shown masked, and cut where it is long.
TEST(CheckReport, ARecordLeftOutIsShownMaskedAndCut)
{
    QTemporaryDir dir;
    const auto keys = std::make_shared<HeldItems>();
    // The 400 letters make the record longer than a line may show, and the key stands near the
    // front, so that it falls in the part that is kept.
    const QByteArray record = R"({"id":"dddd0004","key":"rk_live_abcdefgh1234","note":")" + QByteArray(400, 'n')
        + R"("})";
    HeldWaits waits;
    FakeStripeServer server;
    const Store::Parts parts = reportParts(dir, "[" + record + "]", keys, waits, server);
    const Store store(parts);
    const QStringList lines = Check::leftOutText(store, u"--check-discounts");
    ASSERT_EQ(lines.size(), 1);
    // The mask keeps the key's prefix and its last four characters, with an ellipsis for what lies
    // between.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Zephlow: --check-discounts leaves out a saved account it could "
                                                   "not read: {\"id\":\"dddd0004\",\"key\":\"rk_live_\u20261234\"")))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("abcdefgh"));
    // Ends in an ellipsis and not the closing brace, which shows that the record was cut.
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
    EXPECT_LT(lines[0].size(), 300);
}

// The discount report waits for the keys as the check does: the account
// whose key comes late is reported, and one without a key keeps its place
// with its name and why.
TEST(DiscountRun, WaitsForEveryKeyAndNamesTheAccountsWithout)
{
    FakeStripeServer server;
    server.setRows("subscriptions", QList<QJsonObject>{SubscriptionBuilder().json()});
    QTemporaryDir dir;
    const auto keys = std::make_shared<HeldItems>();
    keys->items = {{"account.late", "rk_test_latekey00001"}, {"account.atonce", "rk_test_atoncekey003"}};
    keys->held = {"account.late"};
    QByteArray records = "[";
    // The names are the ids in capitals, so the report shows which of the two it printed.
    for (const char *id : {"late", "none", "atonce"})
        records += (records.size() > 1 ? "," : "") + account(id, QString::fromLatin1(id).toUpper()).toJson();
    HeldWaits waits;
    const Store::Parts parts = reportParts(dir, records + "]", keys, waits, server);
    {
        Store store(parts);
        ASSERT_TRUE(store.keyAwaited("late"));
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
        ASSERT_TRUE(out);
        QCoro::Task<void> printing = DiscountDiagnostics::print(store, out);
        ASSERT_TRUE(waitFor([&] { return waits.running() == 1; }));
        keys->let("account.late");
        // Unlike the check's test, this one never ends the wait. "late" is the only key awaited,
        // so its arrival alone must let the report go on; the timer left over is ended by the
        // destructor of HeldWaits.
        blockOn(std::move(printing));
        std::fclose(out);

        // Indented objects one after the other, read as one list.
        const QByteArray text = file.readAll();
        // The output as a whole is not one JSON document. Putting a comma between neighbouring
        // objects and brackets around them makes it a list; the replacing is done on a copy, so
        // the text can still be printed as it was.
        const QJsonArray reports
            = QJsonDocument::fromJson("[" + QByteArray(text).replace("}\n{", "},{") + "]").array();
        ASSERT_EQ(reports.size(), 3) << text.toStdString();
        EXPECT_EQ(reports[0]["subscriptions"].toInteger(), 1);
        // The entry for an account without a key has these two values and no count of
        // subscriptions, not even 0.
        EXPECT_EQ(reports[1].toObject(),
            (QJsonObject{{"name", "NONE"},
                {"error", "The keyring has no key for this account, or it is locked, so the account wasn't synced."}}));
        EXPECT_EQ(reports[2]["subscriptions"].toInteger(), 1);
        EXPECT_EQ(server.keysSeen(), (QSet<QString>{"rk_test_latekey00001", "rk_test_atoncekey003"}));
        keys->letAll();
    }
}

// An account whose engine came after the check had gone past it is listed
// with an error, never with figures it did not sync.
TEST(CheckReport, OnlyTheSyncedEnginesHaveFigures)
{
    const std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30, pinned());
    const QList<AccountEngine *> engines = store->orderedEngines();
    ASSERT_EQ(engines.size(), 2);
    // The third argument names the engines that were synced, here just the first. Despite their
    // names, "whole" is this limited report, and "first" is the one that covers both engines.
    const QJsonObject whole
        = QJsonDocument::fromJson(Check::report(*store, pinnedNow(), {engines[0]})).object();
    const QJsonObject first = QJsonDocument::fromJson(Check::report(*store, pinnedNow())).object();
    const QJsonArray accounts = whole["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0], first["accounts"][0]);
    EXPECT_EQ(accounts[1]["name"].toString(), "Lumen");
    EXPECT_EQ(accounts[1]["error"].toString(),
        "The keyring gave this account's key only after the check had gone past it, so the account wasn't "
        "synced.");
    EXPECT_TRUE(accounts[1]["mrr"].isNull());
    EXPECT_EQ(accounts[1]["stories"].toInteger(), 0);
    // The total must leave out the unsynced engine as well, though the store holds figures for it,
    // and so equals the first account's own.
    EXPECT_EQ(whole["total"]["mrr"], first["accounts"][0]["mrr"]);
}

} // namespace
} // namespace zephlow::test
