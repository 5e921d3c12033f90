// Adding an account against a fake Stripe and the real Secret Service.
#include "store_fixture.h"

#include "support/fake_stripe_server.h"
#include "support/locked_keyring.h"
#include "support/private_bus.h"
#include "support/session_keys.h"
#include "support/stopped_keyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zephlow::test {
namespace {

// Runs Store's account handling against a local fake Stripe server and the session's real keyring,
// and checks the returned message, the accounts, the requests sent and the keyring items. The
// fixture's desktopParts puts the real KeyStore and StripeClient into the parts a Store is built
// from, with the address to call chosen by the test. Helpers stop or lock the keyring for the
// length of a scope, and the store's timed waits end when a test releases them through sleep, so
// no test sits out the 5 seconds. The last test loads a thousand keys while one counter follows
// the look-ups and another the threads of the process.
const char *kAll = "This key can't read Balance, Events and Subscriptions. Edit the key in Stripe to allow it, or "
                   "create a new one with Open Stripe.";

// The account names of the program's items in the keyring, or absent when
// an item went while the search read it.
std::optional<QSet<QString>> keyringAccounts()
{
    // The table is made without free functions and holds only literals, so the unref below
    // releases the table and leaves the strings alone.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>("com.corvanti.zephlow"));
    GError *error = nullptr;
    // SECRET_SEARCH_ALL asks for every match, as a search without it stops at the first. Neither
    // unlocking nor loading of secrets is asked for, so a locked keyring raises no prompt here and
    // only attributes are read.
    GList *items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    // Noted before g_clear_error sets the pointer back to null. The return waits until the list is
    // freed, so a failed search leaks nothing.
    const bool failed = error != nullptr;
    g_clear_error(&error);
    QSet<QString> accounts;
    for (GList *node = items; node; node = node->next) {
        // The returned table is a reference of our own, dropped on each turn. fromUtf8 copies the
        // name first, so the set never points into a freed table.
        GHashTable *found = secret_item_get_attributes(static_cast<SecretItem *>(node->data));
        accounts.insert(QString::fromUtf8(static_cast<const char *>(g_hash_table_lookup(found, "account"))));
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    // A failed search is kept apart from an empty keyring: an empty set would pass as "nothing was
    // added", while an absent one makes a caller that polls ask again.
    if (failed)
        return std::nullopt;
    return accounts;
}

class AddAccountTest : public StoreTest {
protected:
    Store::Parts desktopParts(const QUrl &base)
    {
        Store::Parts p = parts();
        p.keys = std::make_shared<KeyStore>();
        // The address is captured by value because the store calls this long after the reference
        // passed in may be gone.
        p.makeClient = [base](const QString &key) { return std::make_unique<StripeClient>(key, base); };
        return p;
    }
    // The requests in the order they came, cut to what the tests compare: "/v1/events" with
    // limit=1 becomes "events?limit=1". Four characters are dropped from the front, and query
    // values other than limit are left out.
    static QStringList paths(const FakeStripeServer &server)
    {
        QStringList list;
        for (const FakeRequest &request : server.requests())
            list << request.path.mid(4) + (request.queryValue("limit") ? "?limit=" + *request.queryValue("limit") : "");
        return list;
    }
};

// Each row is one set of answers to the key's checks. A 403 lets the remaining probes run, so that
// one message can name each missing right, while a 401 or a 500 ends the checks at once. The
// account itself, which gives the name, is asked for only after the three probes have passed.
TEST_F(AddAccountTest, ProbeAnswers)
{
    struct Row {
        const char *name;
        QHash<QString, FakeAnswer> answers;
        // Absent when the account was added, otherwise the text shown to the user.
        std::optional<QString> result;
        QStringList requests;
    };
    const FakeAnswer refused = FakeStripeServer::error(403, "No rights");
    const QStringList probes{"balance_transactions?limit=1", "events?limit=1", "subscriptions?limit=1"};
    const QList<Row> rows = {
        {"all allowed", {}, std::nullopt, probes + QStringList{"account"}},
        {"events refused", {{"events", refused}},
            "This key can't read Events. Edit the key in Stripe to allow it, or create a new one with Open Stripe.",
            probes},
        {"two refused", {{"balance_transactions", refused}, {"subscriptions", refused}},
            "This key can't read Balance and Subscriptions. Edit the key in Stripe to allow it, or create a new one "
            "with Open Stripe.",
            probes},
        {"all refused",
            {{"balance_transactions", refused}, {"events", refused}, {"subscriptions", refused}}, kAll, probes},
        {"rejected key", {{"balance_transactions", FakeStripeServer::error(401, "Invalid API Key")}},
            "Stripe rejected this key. It may have been deleted or expired.", probes.mid(0, 1)},
        {"server error", {{"events", FakeStripeServer::error(500, "Something broke on our side")}},
            "Something broke on our side", probes.mid(0, 2)},
    };
    int n = 0;
    for (const Row &row : rows) {
        FakeStripeServer server;
        server.answerKeyChecks();
        server.setObject("account", QByteArray(R"({"business_profile":{"name":"Acme Shop"}})"));
        // Set after answerKeyChecks, so the row's refusals replace the good answers for just the
        // paths it names.
        for (auto it = row.answers.begin(); it != row.answers.end(); ++it)
            server.setAnswer(it.key(), it.value());

        Store store(desktopParts(server.base()));
        // The list belongs to the fixture and outlives a row, so it is emptied for the check below
        // to see this store's syncs alone.
        syncs.clear();
        const QString key = QStringLiteral("rk_test_probe%1abcd").arg(++n);
        // The key is passed with blanks and a line end around it, and with no name, so both the
        // trimming and the name taken from Stripe are put to the test.
        const std::optional<QString> result = blockOn(store.addAccount("  " + key + "\n", ""));
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(paths(server), row.requests) << row.name;
        if (row.result) {
            EXPECT_TRUE(store.accounts().isEmpty()) << row.name;
            continue;
        }
        ASSERT_EQ(store.accounts().size(), 1);
        const AccountConfig &config = store.accounts()[0];
        EXPECT_EQ(config.name, "Acme Shop");
        // The hint keeps the prefix and the last four characters: rk_test_probe1abcd shows as
        // rk_test_, an ellipsis and abcd.
        EXPECT_EQ(config.keyHint, QStringLiteral("rk_test_\u2026abcd"));
        EXPECT_FALSE(config.livemode);
        EXPECT_EQ(config.color, 0);
        EXPECT_EQ(Keychain::load("account." + config.id), key) << "the trimmed key is saved";
        EXPECT_TRUE(store.engine(config.id));
        EXPECT_EQ(syncs, QStringList{config.id + " forced"});
        EXPECT_EQ(stats->events.last(), "added live=0 accounts=1");
        EXPECT_EQ(*settings->accounts(), "[" + config.toJson() + "]");
        store.removeAccount(config.id);
        // The key goes on a thread of its own, soon after.
        EXPECT_TRUE(waitFor([&] { return !Keychain::load("account." + config.id); }));
    }
}

TEST_F(AddAccountTest, ConnectionRefusedIsReportedWithoutAccount)
{
    // No server listens at this address, so the first request already fails.
    Store store(desktopParts(QUrl(FakeHttpServer::unusedOrigin().toString() + "/v1/")));
    const std::optional<QString> result = blockOn(store.addAccount("sk_live_nobodythere", "Mine"));
    // Has to stop the test when absent, as the next line dereferences it. The wording is left
    // open; only that there is some is checked.
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isEmpty());
    EXPECT_TRUE(store.accounts().isEmpty());
}

TEST_F(AddAccountTest, BadOrDuplicateKeyMakesNoRequest)
{
    FakeStripeServer server;
    server.answerKeyChecks();
    Store store(desktopParts(server.base()));
    ASSERT_EQ(blockOn(store.addAccount("rk_live_first0000", "First")), std::nullopt);
    // Forgets the requests of the first, good add, so that the count of 0 below speaks for the
    // rows alone.
    server.clearRequests();

    const QString notAKey = "That doesn't look like a Stripe key. It should start with rk_live_ (restricted) or sk_live_.";
    struct Row {
        QString key;
        QString result;
    };
    // Trimming does not help a line break inside the key, so that row is refused. The long rows
    // have the right start but too many characters: 8 of prefix and 248 more make 256, which is
    // already over the limit. The last row shows that the comparison with connected keys is made
    // after trimming.
    const Row rows[] = {
        {"pk_live_publishable", notAKey},
        {"rk_live_ab\r\nX-Evil: 1", notAKey},
        {"rk_live_" + QString(248, u'a'), notAKey},
        {"rk_live_" + QString(20000, u'a'), notAKey},
        {"rk_live_first0000", "This key is already connected as First."},
        {" rk_live_first0000 ", "This key is already connected as First."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(blockOn(store.addAccount(row.key, "")), row.result);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(store.accounts().size(), 1);
    store.removeAccount(store.accounts()[0].id);
}

TEST_F(AddAccountTest, OverlappingAddsOfOneKeyMakeOneAccount)
{
    FakeStripeServer server;
    server.answerKeyChecks();
    Store store(desktopParts(server.base()));
    // A QCoro task runs at once up to its first real wait, so both adds are under way before
    // either is waited for. Neither can see the other's account at its start, which means the
    // duplicate has to be caught again after the checks.
    QCoro::Task<std::optional<QString>> first = store.addAccount("rk_live_twice0000", "One");
    QCoro::Task<std::optional<QString>> second = store.addAccount("rk_live_twice0000", "Two");
    const std::optional<QString> a = blockOn(std::move(first));
    const std::optional<QString> b = blockOn(std::move(second));
    // Exactly one of the two has a message, so one add won and one was turned away.
    EXPECT_NE(a.has_value(), b.has_value());
    // Either may finish its check first; the other is told the winner's name.
    const QString winner = a ? QStringLiteral("Two") : QStringLiteral("One");
    // Picks the loser's message: if the first add lost, a holds the text and it must name Two;
    // otherwise b's text must name One.
    EXPECT_EQ(a.value_or(b.value_or("")), "This key is already connected as " + winner + ".");
    EXPECT_EQ(store.accounts().value(0).name, winner);
    EXPECT_EQ(store.accounts().size(), 1);
    store.removeAccount(store.accounts()[0].id);
}

// The real Secret Service stopped: an add spins for the store's wait and
// says so, a removal takes the account out at once and names its key, and
// neither holds the UI thread. Once the service answers again, the key saved
// meanwhile goes and the notice with it.
TEST_F(AddAccountTest, AStoppedKeyringHoldsNeitherAnAddNorARemoval)
{
    FakeStripeServer server;
    server.answerKeyChecks();
    Store store(desktopParts(server.base()));
    // Earlier tests' removals may still be under way: items only go.
    const std::optional<QSet<QString>> before = keyringAccounts();
    ASSERT_TRUE(before);
    // True when each item now present was there before: from {A, B}, {A} passes and {A, C} does
    // not. A search that failed counts as not yet, so waitFor asks again.
    const auto noneAdded = [&] {
        const std::optional<QSet<QString>> now = keyringAccounts();
        return now && before->contains(*now);
    };
    {
        StoppedKeyring keyring;
        ASSERT_TRUE(keyring.stopped());
        UITicks ticks;
        QCoro::Task<std::optional<QString>> adding = store.addAccount("rk_live_unanswered0001", "Silent");
        // One running wait means the add has reached its time limit for the keyring. Releasing
        // before that would end nothing.
        ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
        EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
        EXPECT_TRUE(ticks.keepsTurning());
        sleep.releaseNext();
        EXPECT_EQ(blockOn(std::move(adding)), Store::keyringSilentText());
        EXPECT_TRUE(store.accounts().isEmpty());
        keyring.resume();
        // The service works through what it was sent in order: once this
        // answers, the save it took on waking is in, and is then taken back.
        EXPECT_FALSE(Keychain::load("account.none"));
        EXPECT_TRUE(waitFor(noneAdded, 20000));
    }

    ASSERT_EQ(blockOn(store.addAccount("rk_live_removed0001", "Shop")), std::nullopt);
    const QString id = store.accounts()[0].id;
    EXPECT_EQ(Keychain::load("account." + id), "rk_live_removed0001");
    // Ends what waits the finished add and look-up left behind, so that the count of 1 below can
    // only be the removal's.
    sleep.releaseAll();
    {
        StoppedKeyring keyring;
        ASSERT_TRUE(keyring.stopped());
        store.removeAccount(id);
        EXPECT_TRUE(store.accounts().isEmpty());
        ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
        sleep.releaseNext();
        // Read without waiting for it: the notice is there as soon as the wait is released. The
        // assertion guards the index on the next line.
        ASSERT_EQ(store.unremovedKeys().size(), 1);
        EXPECT_TRUE(store.unremovedKeys()[0].contains("Zephlow API key (account." + id + ")"));
        keyring.resume();
        EXPECT_TRUE(waitFor([&] { return store.unremovedKeys().isEmpty(); }, 20000));
    }
    EXPECT_FALSE(Keychain::load("account." + id));
    EXPECT_TRUE(waitFor(noneAdded));
}

// The removal of a key item the last run owed is done at the start with the
// real Secret Service; stopped, the service is waited for 5 seconds, the
// item is named to the user, and goes once the service answers again.
TEST_F(AddAccountTest, AKeyRemovalOwedFromTheLastRunIsDoneAtTheStart)
{
    const QString owed = parts().keyRemovalsFile;
    // Writes the list of owed removals as the last run would have left it, a JSON array with one
    // name such as ["account.owed0001"]. The file closes, and so reaches the disk, when the lambda
    // returns, before any Store is made.
    const auto owe = [&](const QString &item) {
        QDir().mkpath(QFileInfo(owed).path());
        QFile file(owed);
        return file.open(QIODevice::WriteOnly) && file.write("[\"" + item.toUtf8() + "\"]") > 0;
    };
    // Lets the background pool finish first, so that file work queued there is done before the
    // file is looked for.
    const auto owedGone = [&] {
        backgroundPool().waitForDone(5000);
        return !QFile::exists(owed);
    };
    const Store::Parts desktop = desktopParts(QUrl(FakeHttpServer::unusedOrigin().toString() + "/v1/"));

    Keychain::save(QStringLiteral("rk_live_owed0001"), QStringLiteral("account.owed0001"));
    ASSERT_TRUE(owe(QStringLiteral("account.owed0001")));
    {
        Store store(desktop);
        EXPECT_TRUE(waitFor([&] { return !Keychain::load(QStringLiteral("account.owed0001")); }, 20000));
        EXPECT_TRUE(waitFor(owedGone));
        EXPECT_TRUE(store.unremovedKeys().isEmpty());
        // Leaves no wait running for the second half, which recognises its own by a count of 1.
        sleep.releaseAll();
    }

    Keychain::save(QStringLiteral("rk_live_owed0002"), QStringLiteral("account.owed0002"));
    ASSERT_TRUE(owe(QStringLiteral("account.owed0002")));
    {
        StoppedKeyring keyring;
        ASSERT_TRUE(keyring.stopped());
        UITicks ticks;
        Store store(desktop);
        ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
        EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
        EXPECT_TRUE(ticks.keepsTurning());
        sleep.releaseNext();
        ASSERT_EQ(store.unremovedKeys().size(), 1);
        EXPECT_TRUE(store.unremovedKeys()[0].contains(
            QStringLiteral("service \u201Ccom.corvanti.zephlow\u201D, account \u201Caccount.owed0002\u201D")));
        keyring.resume();
        EXPECT_TRUE(waitFor([&] { return store.unremovedKeys().isEmpty(); }, 20000));
        EXPECT_FALSE(Keychain::load(QStringLiteral("account.owed0002")));
        EXPECT_TRUE(waitFor(owedGone));
    }
}

// A locked keyring keeps the item of a removed account and says nothing of
// it: the removal is owed, the item named to the user, and at the next start
// with the keyring unlocked the item goes.
TEST_F(AddAccountTest, ARemovalTheLockedKeyringKeepsIsOwedAndNamed)
{
    const QString item = QStringLiteral("account.lock0001");
    Keychain::save(QStringLiteral("rk_live_locked0001"), item);
    // The account is put straight into the settings, so the store starts with it and no add is
    // involved.
    settings->setAccounts("[" + accountConfig(QStringLiteral("lock0001"), QStringLiteral("Shop")).toJson() + "]");
    const Store::Parts desktop = desktopParts(QUrl(FakeHttpServer::unusedOrigin().toString() + "/v1/"));
    // True while the file names the item. The quotes are part of the search, so a longer name that
    // merely contains this one does not match.
    const auto owed = [&] {
        backgroundPool().waitForDone(5000);
        QFile file(desktop.keyRemovalsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"" + item.toUtf8() + "\"");
    };
    {
        Store store(desktop);
        // The engine appears once the key has been read. Locking the keyring earlier would test an
        // unreadable key instead of a removal.
        ASSERT_TRUE(waitFor([&] { return store.engine(QStringLiteral("lock0001")) != nullptr; }, 20000));
        LockedKeyring keyring;
        ASSERT_TRUE(keyring.locked());
        store.removeAccount(QStringLiteral("lock0001"));
        EXPECT_TRUE(store.accounts().isEmpty());
        ASSERT_TRUE(waitFor([&] { return !store.unremovedKeys().isEmpty(); }, 20000));
        EXPECT_EQ(store.unremovedKeys(), QStringList {Store::undeletedKeyText(item)});
        EXPECT_TRUE(owed());
        ASSERT_TRUE(keyring.unlock());
        // Still there after unlocking, so it was the lock that kept the item, and the notice told
        // the truth.
        EXPECT_EQ(Keychain::load(item), QStringLiteral("rk_live_locked0001"));
        sleep.releaseAll();
    }
    // The next store must find no such account, so that the removal it does comes from the owed
    // list alone.
    settings->setAccounts("[]");
    Store next(desktop);
    EXPECT_TRUE(waitFor([&] { return !Keychain::load(item); }, 20000));
    EXPECT_TRUE(waitFor([&] { return !owed(); }));
    EXPECT_TRUE(next.unremovedKeys().isEmpty());
    sleep.releaseAll();
}

// The kernel's own count of this process's threads: "Threads:" is 8 characters, so the number is
// what follows, trimmed of its tab. It is -1 when the file or the line can't be read, which never
// raises a maximum that starts at 0.
int threadsNow()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// The desktop's key store, counting the look-ups under way at once.
class CountedKeys : public KeyStore {
public:
    KeychainRead read(const QString &account) override
    {
        const int now = ++m_running;
        // Raises the maximum without a lock. A failed exchange loads the current value into most:
        // with now at 3, finding 2 tries again, and finding 4 ends the loop because another thread
        // has already recorded more.
        for (int most = m_most; now > most && !m_most.compare_exchange_weak(most, now);) {
        }
        KeychainRead read = KeyStore::read(account);
        // Counted down only after the look-up returns, so its whole length counts as under way.
        --m_running;
        return read;
    }
    [[nodiscard]] int most() const { return m_most; }

private:
    std::atomic_int m_running = 0;
    std::atomic_int m_most = 0;
};

// The process's thread count, sampled every millisecond while this lives.
class ThreadSampler {
public:
    ThreadSampler()
        : m_thread([this] {
            while (!m_done) {
                const int now = threadsNow();
                for (int most = m_most; now > most && !m_most.compare_exchange_weak(most, now);) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~ThreadSampler() { stop(); }
    // The most threads seen.
    int stop()
    {
        // May be called twice, by the test and then by the destructor: joinable is false after the
        // first join. The maximum is read after the join, when no sample can change it.
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_most;
    }

private:
    std::atomic_bool m_done = false;
    std::atomic_int m_most = 0;
    // Declared last because members are made in this order: the thread starts at once and uses the
    // two above.
    std::thread m_thread;
};

// A thousand accounts: every one loads its key from the real keyring, asked
// by a few threads in turn, not a thousand at once.
TEST_F(AddAccountTest, EveryKeyOfAThousandAccountsLoads)
{
    constexpr int kAccounts = 1000;
    // Padded to four digits, so 7 gives many0007 and all ids have the same length.
    const auto id = [](int i) { return QStringLiteral("many%1").arg(i, 4, 10, QLatin1Char('0')); };
    const auto key = [](int i) { return QStringLiteral("rk_live_many%1abcd").arg(i, 4, 10, QLatin1Char('0')); };
    SessionKeys saved;
    QByteArray records = "[";
    for (int i = 0; i < kAccounts; ++i) {
        const std::optional<QString> error = saved.save("account." + id(i), key(i));
        // The text after the assertion is evaluated only when it fails, so error is dereferenced
        // only when it holds something.
        ASSERT_FALSE(error) << error->toStdString();
        records += (i ? "," : "") + accountConfig(id(i), QStringLiteral("Shop %1").arg(i)).toJson();
    }
    settings->setAccounts(records + "]");

    Store::Parts p = desktopParts(QUrl(FakeHttpServer::unusedOrigin().toString() + "/v1/"));
    const auto counted = std::make_shared<CountedKeys>();
    p.keys = counted;
    // Taken before the sampler starts, so the sampler's own thread is part of the difference
    // checked at the end.
    const int before = threadsNow();
    ThreadSampler sampler;
    {
        Store store(p);
        // Both conditions are needed: an engine for each account, and no key still reported as
        // unread.
        EXPECT_TRUE(waitFor(
            [&] { return store.engines().size() == kAccounts && store.unreadKeys().isEmpty(); }, 120000));
        EXPECT_TRUE(store.lockedAccounts().isEmpty());
        EXPECT_TRUE(store.unreadKeys().isEmpty());
        for (int i = 0; i < kAccounts; ++i) {
            const AccountEngine *engine = store.engine(id(i));
            ASSERT_TRUE(engine) << i;
            // Each engine must hold its own account's key, which would show answers mixed up
            // between look-ups running side by side.
            EXPECT_TRUE(engine->usesKey(key(i))) << i;
        }
    }
    const int most = sampler.stop();
    // One bound on look-ups seen by the key store, and one on the load the pool itself reports.
    EXPECT_LE(counted->most(), 4);
    EXPECT_LE(KeyCall::poolLoad().first, 4);
    // The key store's few threads, the sampler, and what Qt and GLib start
    // besides.
    EXPECT_LT(most - before, 40) << before << " threads before, " << most << " at most";
}

} // namespace
} // namespace zephlow::test
