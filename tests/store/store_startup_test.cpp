// Start-up: saved accounts and their keys, the legacy key, the stored
// selection; settings assignments and what they set off.
#include "core/background_work.h"
#include "store_fixture.h"
#include "support/failing_disk.h"
#include "support/fake_stripe_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace zephlow::test {
namespace {

// Starts a Store over prepared settings, keyring items and cache files and checks what it makes of
// them. Saved accounts are read first, then their keys; an account with a usable key gets an
// engine, one without is locked with a text, and one whose key is slow to come is awaited. A
// single key of the older kind becomes the first account. The fixture's settings, keys and
// engineKeys are shared by the stores of a test, so state left by one store is what the next one
// starts from. Key stores and disks that stall or fail stand in to hold a start at a chosen step.
class StartupTest : public StoreTest {
protected:
    void saveAccounts(const QByteArray &json) { settings->setAccounts(json); }
};

// A key store like the desktop's, asked on a thread of its own, that gives
// its answers in turn, each only once the test lets it.
class HeldKeys : public KeyStore {
public:
    explicit HeldKeys(QList<KeychainRead> answers)
        : m_answers(std::move(answers))
    {
    }
    // Gives answers by the order of the calls and not by item name, so a test with several
    // accounts cannot tell beforehand which one gets which answer.
    KeychainRead read(const QString &) override
    {
        std::unique_lock lock(m_mutex);
        // The turn is taken under the lock, so look-ups from several threads get distinct numbers.
        // The first call has turn 0 and waits until let() has raised m_let to 1.
        const int turn = m_asked++;
        m_changed.wait(lock, [&] { return m_let > turn; });
        ++m_answered;
        // A look-up beyond the prepared answers is told that the read failed, as if the key store
        // had given no answer.
        return turn < m_answers.size() ? m_answers[turn] : KeychainRead {std::nullopt, true};
    }
    // Lets the next answer go.
    void let()
    {
        // Permission is counted, so a let() given before the look-up arrives is not lost. All
        // waiters are woken, since the one whose turn has come may be any of them.
        const std::lock_guard lock(m_mutex);
        ++m_let;
        m_changed.notify_all();
    }
    int asked() const
    {
        // Counts look-ups that have begun, answered or not, which lets a test wait until the store
        // is blocked on a key.
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    // Lets every look-up end, for the end of a test.
    void letAll()
    {
        {
            // The lock is given up before the wait below, whose condition takes the same mutex and
            // which the held look-ups need in order to finish.
            const std::lock_guard lock(m_mutex);
            // Set far above the number of look-ups a test makes, so later ones pass at once too.
            m_let = 1 << 20;
            m_changed.notify_all();
        }
        // Waits until each look-up begun has been answered, so no thread is still held in read()
        // when the test goes on to its end.
        EXPECT_TRUE(waitFor([this] {
            const std::lock_guard lock(m_mutex);
            return m_answered == m_asked;
        }));
    }

private:
    const QList<KeychainRead> m_answers;
    // Mutable so that asked(), which is const, can lock it. It guards the three counters below.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // m_answered never passes m_asked, while m_let may run ahead of both.
    int m_asked = 0;
    int m_let = 0;
    int m_answered = 0;
};

TEST(AccountConfigJson, RoundTrips)
{
    struct Row {
        std::optional<QString> keychainName;
        const char *json;
    };
    // An absent keychainName is left out of the text altogether and not written as null. The texts
    // also fix the order of the fields, the escaped quotes and the ellipsis written as it is.
    const Row rows[] = {
        {std::nullopt, R"({"id":"ab12cd34","name":"A \"q\"","keyHint":"rk_live_…abcd","livemode":false,"color":3})"},
        {QStringLiteral("stripe-api-key"),
            R"({"id":"ab12cd34","name":"A \"q\"","keyHint":"rk_live_…abcd","livemode":false,"color":3,"keychainName":"stripe-api-key"})"},
    };
    for (const Row &row : rows) {
        AccountConfig config = accountConfig("ab12cd34", "A \"q\"", 3);
        config.livemode = false;
        config.keychainName = row.keychainName;
        // Compared byte for byte, not as parsed objects.
        EXPECT_EQ(config.toJson(), QByteArray(row.json));
        const std::optional<JsonObject> object = Json::parseObject(config.toJson());
        ASSERT_TRUE(object);
        EXPECT_EQ(AccountConfig::fromJson(*object), config);
    }
}

TEST_F(StartupTest, FirstLaunchHasNothing)
{
    Store store(parts());
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_TRUE(store.engines().isEmpty());
    EXPECT_TRUE(store.lockedAccounts().isEmpty());
    EXPECT_TRUE(store.data().stories.isEmpty());
    EXPECT_FALSE(store.data().mrr);
    EXPECT_EQ(store.display(), "usd");
    // A start with nothing to read must not write an empty account list either.
    EXPECT_FALSE(settings->accounts());
}

TEST_F(StartupTest, AccountWithoutKeyIsLockedAndListed)
{
    saveAccounts(QByteArray("[") + accountConfig("aaaa0001", "One").toJson() + ","
        + accountConfig("aaaa0002", "Two").toJson() + "," + accountConfig("aaaa0003", "Three").toJson() + "]");
    // Each key lies under "account." and the account's id; the second of the three accounts has
    // none.
    keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0003", "rk_live_three"}};
    Store store(parts());
    // The locked account stays in the list, so the user can see it and remove it, while engines()
    // leaves it out.
    EXPECT_EQ(store.accounts().size(), 3);
    EXPECT_EQ(store.accounts()[1].name, "Two");
    EXPECT_EQ(QSet<QString>(store.engines().keyBegin(), store.engines().keyEnd()),
        (QSet<QString>{"aaaa0001", "aaaa0003"}));
    // The engines are made in the order of the saved accounts.
    EXPECT_EQ(engineKeys, (QStringList{"rk_live_one", "rk_live_three"}));
    EXPECT_EQ(store.lockedAccounts(), QSet<QString>{"aaaa0002"});
    EXPECT_EQ(store.errors().value("aaaa0002"),
        "Zephlow couldn't read this account's key from the keyring. Remove it and add it again in Settings.");
    // The account without a key must not give the other two an error.
    EXPECT_EQ(store.errors().size(), 1);
}

// A keyring item is checked as a typed key is: one that could not be typed
// never reaches an engine or a client, and its account is locked with a text
// that says why. Spaces around a key are left out, as from a typed one.
TEST_F(StartupTest, AKeyringItemATypedKeyWouldBeRefusedForIsNeverUsed)
{
    struct Row {
        const char *name;
        QString item;
        // The key the engine gets; absent for an item refused.
        std::optional<QString> sent;
    };
    // The length limit is tested from both sides: "rk_test_" has 8 characters, so 247 more make
    // 255, which is taken, and 248 more make 256, which is refused. White space at the ends is cut
    // off, but a tab or line break inside refuses the item. An empty item is refused as unusable
    // too.
    const QList<Row> rows = {
        {"header injected", "rk_test_abcd1234\r\nX-Injected: yes", std::nullopt},
        {"line break", "rk_test_abcd\n1234", std::nullopt},
        {"control character", QStringLiteral("rk_test_abcd\u00011234"), std::nullopt},
        {"tab inside", "rk_test_abcd\t1234", std::nullopt},
        {"next line", QStringLiteral("rk_test_abcd\u00851234"), std::nullopt},
        {"one past the longest key", "rk_test_" + QString(248, u'a'), std::nullopt},
        {"6,000 characters", "rk_test_" + QString(5992, u'a'), std::nullopt},
        {"empty", "", std::nullopt},
        {"no Stripe key", "pk_live_abcd1234", std::nullopt},
        {"the longest key", "rk_test_" + QString(247, u'a'), "rk_test_" + QString(247, u'a')},
        {"spaces around", " rk_live_abcd1234\n", "rk_live_abcd1234"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, as the fixture collects keys across stores and a key from the row
        // before would hide a missing one.
        engineKeys.clear();
        saveAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
        keys->items = {{"account.aaaa0001", row.item}};
        Store store(parts());
        if (row.sent) {
            EXPECT_EQ(engineKeys, QStringList{*row.sent});
            EXPECT_TRUE(store.lockedAccounts().isEmpty());
            EXPECT_TRUE(store.errors().isEmpty());
            continue;
        }
        // The two checks differ: no engine was asked for with this key at all, and none is held
        // for the account.
        EXPECT_TRUE(engineKeys.isEmpty());
        EXPECT_FALSE(store.engine("aaaa0001"));
        EXPECT_EQ(store.lockedAccounts(), QSet<QString>{"aaaa0001"});
        // The account is locked and listed as unusable, which gives it its own text in place of
        // the one for a key that could not be read.
        EXPECT_EQ(store.unusableKeys(), QSet<QString>{"aaaa0001"});
        EXPECT_EQ(store.errors().value("aaaa0001"), Store::unusableKeyText());
        EXPECT_TRUE(Store::unusableKeyText().contains("isn't a usable Stripe key"));
        // Removing the account forgets it.
        store.removeAccount("aaaa0001");
        EXPECT_TRUE(store.unusableKeys().isEmpty());
    }
    // The old single-account key is checked the same way: never moved,
    // never sent for the business name.
    settings->setAccounts("[]");
    keys->items = {{"stripe-api-key", "sk_live_abcd1234\r\nX-Injected: yes"}};
    QStringList clients;
    Store::Parts p = parts();
    // Notes each key a client is made with. The key must be refused before that point, so the list
    // has to stay empty.
    p.makeClient = [&clients](const QString &key) {
        clients << key;
        return std::make_unique<StripeClient>(key, QUrl(QStringLiteral("http://127.0.0.1:9/v1/")));
    };
    Store store(p);
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_TRUE(clients.isEmpty());
    // The refused item is left in the keyring and not deleted, since it was moved nowhere.
    EXPECT_TRUE(keys->items.contains("stripe-api-key"));
}

TEST_F(StartupTest, AKeyTheKeyStoreHoldsBackIsTakenWhenItComes)
{
    const KeychainRead key {QStringLiteral("rk_live_one"), false};
    const KeychainRead failed {std::nullopt, true};
    struct Case {
        const char *name;
        QList<KeychainRead> answers;
        // The first answer comes only after the account says its key could
        // not be read.
        bool late;
    };
    // In the first case one look-up outlasts the wait and its answer is taken late. In the second
    // the look-up fails at once, and the refresh asks again, which takes the second answer.
    const Case cases[] = {
        {"an answer after a long wait", {key}, true},
        {"a failure, then the key at the refresh", {failed, key}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saveAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
        // The test keeps its own share of the key store, so the held look-ups can be let go after
        // the store itself is gone.
        const auto held = std::make_shared<HeldKeys>(c.answers);
        Store::Parts p = parts();
        p.keys = held;
        engineKeys.clear();
        {
            // Made while the key store holds its answer.
            Store store(p);
            EXPECT_EQ(held->asked(), 1);
            // While the key is awaited the account is neither served nor locked; locking it
            // already would tell the user of a fault that may not exist.
            EXPECT_TRUE(store.engines().isEmpty());
            EXPECT_TRUE(store.lockedAccounts().isEmpty());
            if (!c.late)
                held->let();
            // The key store answers nothing for the whole wait.
            if (c.late) {
                // The wait runs on the fixture's sleep, which the test ends by hand, so the five
                // seconds are checked by their length and not sat through.
                ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
                EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
                EXPECT_TRUE(store.errors().isEmpty());
                sleep.releaseNext();
            }
            // Both cases arrive here at the same text, one through the end of the wait and the
            // other through the failed answer.
            EXPECT_TRUE(waitFor([&] { return store.errors().value("aaaa0001") == Store::unreadKeyText(); }, 20000));
            EXPECT_TRUE(store.engines().isEmpty());
            if (!c.late) {
                // The refresh is what asks for the key again after a failure; waiting for the
                // second look-up makes sure the next let() is meant for it.
                store.refresh();
                EXPECT_TRUE(waitFor([&] { return held->asked() == 2; }));
            }
            // Answers the first look-up in the late case and the second one in the other.
            held->let();
            EXPECT_TRUE(waitFor([&] { return store.engine("aaaa0001") != nullptr; }, 20000));
            EXPECT_EQ(engineKeys, QStringList {"rk_live_one"});
            // The key that came must also take back the text shown while it was missing.
            EXPECT_TRUE(store.errors().isEmpty());
            EXPECT_TRUE(store.lockedAccounts().isEmpty());
        }
        // Runs after the store's block has closed, so no look-up is left behind for the next case.
        held->letAll();
    }
}

// A key store that works through many keys one after another, slowly, is
// waited for as long as it goes on answering: an account says its key could
// not be read only after a whole wait in which no key came.
TEST_F(StartupTest, AKeyStoreThatGoesOnAnsweringIsWaitedFor)
{
    const QStringList all {"aaaa0001", "aaaa0002", "aaaa0003"};
    saveAccounts("[" + accountConfig(all[0]).toJson() + "," + accountConfig(all[1]).toJson() + ","
        + accountConfig(all[2]).toJson() + "]");
    const KeychainRead key {QStringLiteral("rk_live_any"), false};
    const auto held = std::make_shared<HeldKeys>(QList<KeychainRead> {key, key, key});
    Store::Parts p = parts();
    p.keys = held;
    {
        Store store(p);
        // All three keys are asked for without waiting for one another, while a single sleep
        // covers the three.
        ASSERT_TRUE(waitFor([&] { return held->asked() == 3; }));
        ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
        for (int answered = 1; answered <= 2; ++answered) {
            held->let();
            // The engine has to be there before the sleep is released: the wait is renewed because
            // a key came during it, and without one it would end in the error.
            ASSERT_TRUE(waitFor([&] { return store.engines().size() == answered; }));
            sleep.releaseNext();
            // A key came during the wait: another whole wait begins.
            ASSERT_TRUE(waitFor([&] { return sleep.running() == 1; }));
            EXPECT_TRUE(store.unreadKeys().isEmpty());
            EXPECT_TRUE(store.errors().isEmpty());
        }
        // This wait ends with no key having come in it, and the account still open is now
        // reported.
        sleep.releaseNext();
        // The three look-ups reach the key store in no fixed order, so the account left over is
        // found by taking away those that have an engine.
        QSet<QString> waiting(all.begin(), all.end());
        for (auto it = store.engines().keyBegin(); it != store.engines().keyEnd(); ++it)
            waiting.remove(*it);
        ASSERT_EQ(waiting.size(), 1);
        const QString left = *waiting.begin();
        EXPECT_EQ(store.unreadKeys(), waiting);
        // Reported as unread and still awaited at once: the look-up is not given up, so a later
        // answer can be used.
        EXPECT_TRUE(store.keyAwaited(left));
        EXPECT_TRUE(waitFor([&] { return store.errors().value(left) == Store::unreadKeyText(); }));
        // Once the account is reported, no further wait is started for it.
        EXPECT_EQ(sleep.running(), 0);
        // The key that comes after all is taken.
        held->let();
        EXPECT_TRUE(waitFor([&] { return store.engines().size() == 3; }));
        EXPECT_TRUE(store.unreadKeys().isEmpty());
        EXPECT_FALSE(store.keyAwaited(left));
    }
    held->letAll();
}

TEST_F(StartupTest, AStoreGoneWhileItsKeyIsAwaitedTakesNoAnswer)
{
    saveAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
    const auto held = std::make_shared<HeldKeys>(QList<KeychainRead> {{QStringLiteral("rk_live_one"), false}});
    Store::Parts p = parts();
    p.keys = held;
    {
        Store store(p);
        // Makes sure the look-up is under way when the store goes at the end of this block.
        EXPECT_EQ(held->asked(), 1);
    }
    held->letAll();
    // Delivers whatever the late answer may have queued. The answer must find no store to act on,
    // and no engine is made from it.
    spin();
    EXPECT_TRUE(engineKeys.isEmpty());
}

TEST_F(StartupTest, UnreadableRecordKeepsTheOthersAndSurvivesSaving)
{
    // This record lacks "color", which is enough to make it unreadable, although its JSON is
    // sound.
    const QByteArray bad = R"({"id":"bbbb0002","name":"No colour","keyHint":"x","livemode":true})";
    saveAccounts(QByteArray("[") + accountConfig("aaaa0001", "One").toJson() + "," + bad + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(parts());
    ASSERT_EQ(store.accounts().size(), 1);
    EXPECT_EQ(store.accounts()[0].id, "aaaa0001");

    // Renaming saves the list, which is when the unreadable record could get lost. The name is
    // trimmed on the way, and the engine's own copy of the config changes with it.
    store.renameAccount("aaaa0001", "  Renamed ");
    EXPECT_EQ(store.accounts()[0].name, "Renamed");
    EXPECT_EQ(store.engine("aaaa0001")->config().name, "Renamed");
    // The bytes are found again as they were: the record is carried through the save and not
    // rebuilt from what could be understood of it.
    EXPECT_TRUE(settings->accounts()->contains(bad)) << settings->accounts()->toStdString();
    EXPECT_TRUE(settings->accounts()->contains("Renamed"));
}

TEST_F(StartupTest, ValueThatIsNoListIsLeftAlone)
{
    saveAccounts("not json");
    Store store(parts());
    EXPECT_TRUE(store.accounts().isEmpty());
    // With no old key to move in, nothing is saved, so the value stays as it was found.
    EXPECT_EQ(settings->accounts(), QByteArray("not json"));
}

TEST_F(StartupTest, LegacyKeyMovesIntoFirstAccount)
{
    struct Row {
        const char *key;
        bool saveFails;
        bool livemode;
    };
    // The prefix decides livemode: sk_live_ gives true and sk_test_ false. The second row also
    // makes the save of the new item fail.
    const Row rows[] = {{"sk_live_abcdefgh1234", false, true}, {"sk_test_abcdefgh1234", true, false}};
    for (const Row &row : rows) {
        keys->items = {{"stripe-api-key", row.key}};
        keys->failSave = row.saveFails;
        // A value that is no list does not stop the move; the record of the new account takes its
        // place.
        settings->setAccounts("garbage");
        Store store(parts());
        ASSERT_EQ(store.accounts().size(), 1);
        const AccountConfig &config = store.accounts()[0];
        EXPECT_EQ(config.name, "Stripe");
        EXPECT_EQ(config.color, 0);
        EXPECT_EQ(config.livemode, row.livemode);
        // The hint is the first 8 characters, an ellipsis and the last 4, so the first key shows
        // as sk_live_…1234.
        EXPECT_EQ(config.keyHint, QString::fromLatin1(row.key).left(8) + QChar(0x2026) + "1234");
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(config.id).hasMatch()) << config.id.toStdString();
        if (row.saveFails) {
            // keychainName points at the old item when the new one could not be saved. In the
            // other row it is absent, the key lies under the account's id and the old item is
            // gone.
            EXPECT_EQ(config.keychainName, "stripe-api-key");
            EXPECT_TRUE(keys->items.contains("stripe-api-key"));
        } else {
            EXPECT_FALSE(config.keychainName);
            EXPECT_EQ(keys->items.value("account." + config.id), row.key);
            EXPECT_FALSE(keys->items.contains("stripe-api-key"));
        }
        EXPECT_TRUE(store.engine(config.id)) << "the key reads back under the account's item";
        EXPECT_EQ(*settings->accounts(), "[" + config.toJson() + "]");
        // The business-name look-up finds nobody listening, and ends.
        EXPECT_TRUE(waitFor([&] { return ownedWaiting(&store) == 0; }));
        EXPECT_EQ(store.accounts()[0].name, "Stripe");
    }
}

// A key store that takes the new item's save and does not answer within
// the start's wait: the old item keeps serving, and the new one goes again
// when the save lands after all.
TEST_F(StartupTest, LegacyKeyWhoseSaveTheKeyringHoldsStaysWhereItWas)
{
    const auto stalled = std::make_shared<StalledKeys>();
    stalled->items = {{"stripe-api-key", "sk_live_abcdefgh1234"}};
    // Holds just the save; looking up the old key still works, so the start gets as far as the
    // move.
    stalled->stall(QStringLiteral("save"));
    settings->setAccounts("garbage");
    Store::Parts p = parts();
    p.keys = stalled;
    {
        // The constructor must return although the save has not been answered.
        Store store(p);
        ASSERT_EQ(store.accounts().size(), 1);
        const AccountConfig config = store.accounts()[0];
        // The record names the old item, because at this point it is unknown whether the new one
        // will ever exist.
        EXPECT_EQ(config.keychainName, "stripe-api-key");
        EXPECT_TRUE(store.engine(config.id));
        EXPECT_EQ(*settings->accounts(), "[" + config.toJson() + "]");

        stalled->release();
        // The save that lands late leaves a second copy of the key, which the record does not
        // point to, so the store removes it again.
        EXPECT_TRUE(waitFor([&] { return stalled->calls().contains("remove account." + config.id); }));
        EXPECT_EQ(stalled->stored(), (QHash<QString, QString> {{"stripe-api-key", "sk_live_abcdefgh1234"}}));
        // The old item serves the account, and removing it would lose the key.
        EXPECT_FALSE(stalled->calls().contains("remove stripe-api-key"));
        EXPECT_TRUE(waitFor([&] { return ownedWaiting(&store) == 0; }));
    }
}

// The old key's item goes only once the record of the account it moved to
// is on disk. Where the record cannot be written (a folder in the settings
// file's place, a full disk), the old item stays and serves the account,
// no new item is left behind, and the record says so once it is written:
// the next start finds the account and its key.
TEST_F(StartupTest, LegacyKeyStaysUntilItsAccountIsOnDisk)
{
    struct Case {
        const char *name;
        // Keeps the settings from being written; the returned undoes it.
        std::function<std::function<void()>(const QString &path)> fail;
    };
    const Case cases[] = {
        {"a folder at settings.json",
            [](const QString &path) -> std::function<void()> {
                // A folder with the file's name keeps the file from being put there.
                EXPECT_TRUE(QDir().mkpath(path));
                return [path] { EXPECT_TRUE(QDir(path).removeRecursively()); };
            }},
        {"a full disk",
            [](const QString &) -> std::function<void()> {
                // The failing calls stay in force as long as this object lives. It is held by
                // shared_ptr because std::function must be able to copy what it holds; resetting
                // the pointer brings the normal calls back.
                auto scoped = std::make_shared<AtomicFile::ScopedCalls>(
                    std::make_shared<FailingDisk>(FailingDisk::Step::full, QStringLiteral("settings.json"), ENOSPC));
                return [scoped]() mutable { scoped.reset(); };
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the second does not find the settings file of the first.
        const QString path = dir.filePath(QString::fromLatin1(c.name)) + QStringLiteral("/settings.json");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const std::function<void()> undo = c.fail(path);
        // Takes the place of the fixture's settings, so that parts() hands this path to the stores
        // below.
        settings = std::make_shared<Settings>(path);
        keys->items = {{"stripe-api-key", "sk_live_abcdefgh1234"}};
        QString id;
        {
            ::testing::internal::CaptureStderr();
            Store store(parts());
            (void)::testing::internal::GetCapturedStderr();
            ASSERT_EQ(store.accounts().size(), 1);
            id = store.accounts()[0].id;
            EXPECT_EQ(store.accounts()[0].keychainName, "stripe-api-key");
            EXPECT_TRUE(store.engine(id)) << "served by the old item";
            // The whole content of the keyring is compared, so a new item that was saved and left
            // behind would show as well.
            EXPECT_EQ(keys->items, (QHash<QString, QString> {{"stripe-api-key", "sk_live_abcdefgh1234"}}));
            EXPECT_TRUE(waitFor([&] { return ownedWaiting(&store) == 0; }));
        }
        undo();
        // The settings still hold the record in memory from the start that could not write it. The
        // flush succeeds once the obstacle is gone.
        ASSERT_TRUE(settings->flush());
        // Read from the disk anew.
        settings.reset();
        settings = std::make_shared<Settings>(path);
        Store next(parts());
        ASSERT_EQ(next.accounts().size(), 1);
        // The same id shows that the record was read back; another move of the old key would have
        // made a new one.
        EXPECT_EQ(next.accounts()[0].id, id);
        EXPECT_EQ(next.accounts()[0].keychainName, "stripe-api-key");
        EXPECT_TRUE(next.engine(id));
        EXPECT_EQ(keys->items, (QHash<QString, QString> {{"stripe-api-key", "sk_live_abcdefgh1234"}}));
        EXPECT_TRUE(waitFor([&] { return ownedWaiting(&next) == 0; }));
    }
}

// The old item the key store keeps (a locked keyring) is owed and named as
// any other key removal.
TEST_F(StartupTest, LegacyKeyTheKeyringKeepsIsOwedAndNamed)
{
    const auto failing = std::make_shared<StalledKeys>();
    failing->items = {{"stripe-api-key", "sk_live_abcdefgh1234"}};
    failing->failRemoves = true;
    settings->setAccounts("garbage");
    Store::Parts p = parts();
    p.keys = failing;
    Store store(p);
    ASSERT_EQ(store.accounts().size(), 1);
    // The move itself went through, so the account no longer refers to the old item. What failed
    // is just the removal.
    EXPECT_FALSE(store.accounts()[0].keychainName);
    EXPECT_TRUE(waitFor([&] { return !store.unremovedKeys().isEmpty(); }));
    EXPECT_EQ(store.unremovedKeys(), QStringList {Store::undeletedKeyText(QStringLiteral("stripe-api-key"))});
    EXPECT_TRUE(failing->stored().contains("stripe-api-key"));
    // The list of owed removals is written by the background pool, so it has to be idle before the
    // file is opened.
    backgroundPool().waitForDone(5000);
    QFile owed(p.keyRemovalsFile);
    ASSERT_TRUE(owed.open(QIODevice::ReadOnly));
    // On disk, the owed removal can outlast this store.
    EXPECT_TRUE(owed.readAll().contains("\"stripe-api-key\""));
    EXPECT_TRUE(waitFor([&] { return ownedWaiting(&store) == 0; }));
}

// A settings file the start cannot read is kept aside before anything is
// written, and the user told where the copy is: the accounts seem gone
// otherwise. The diagnostic modes' quiet store moves nothing.
TEST_F(StartupTest, ASettingsFileThatCannotBeReadIsNamedWithItsCopy)
{
    const QString path = settings->filePath();
    // The text breaks off inside a string, so it cannot be parsed.
    const QByteArray broken = R"({"accounts": {"@type": "data", "value": "W3siaWQiOi)";
    const auto writeBroken = [&] {
        QFile file(path);
        // True only if the whole text was taken. The file closes as the function returns, so the
        // store reads it complete.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(broken) == broken.size();
    };
    const QString copy = QFileInfo(path + QStringLiteral(".unreadable")).absoluteFilePath();

    ASSERT_TRUE(writeBroken());
    {
        Store::Parts p = parts();
        p.quiet = true;
        // Comes first, while no copy can exist yet; after a normal store the check for a missing
        // copy would mean nothing.
        Store quiet(p);
        EXPECT_EQ(quiet.unreadSettings(), std::nullopt);
        EXPECT_FALSE(QFile::exists(copy));
    }
    {
        Store store(parts());
        QList<Store::Field> changes;
        // Connected after the start, so the list holds just what dismissing the message sets off.
        QObject::connect(&store, &Store::changed, [&](Store::Field field) { changes << field; });
        EXPECT_TRUE(store.accounts().isEmpty());
        EXPECT_EQ(store.unreadSettings(),
            "Zephlow couldn't read its settings file, so it started without your accounts and settings. The file "
            "was kept as \u201C" + copy + "\u201D. Your Stripe keys are still in the keyring.");
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy is the broken file byte for byte.
        EXPECT_EQ(kept.readAll(), broken);
        store.dismissUnreadSettings();
        EXPECT_EQ(store.unreadSettings(), std::nullopt);
        EXPECT_EQ(changes, QList<Store::Field> {Store::Field::unreadSettings});
    }
    // The next start reads the new file, and says nothing.
    settings->setShowPayments(true);
    ASSERT_TRUE(settings->flush());
    Store next(parts());
    EXPECT_EQ(next.unreadSettings(), std::nullopt);
}

TEST_F(StartupTest, NoMigrationWhenAccountsExist)
{
    saveAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
    // The saved account has no key of its own here, and still the old key is not taken for it.
    keys->items = {{"stripe-api-key", "sk_live_legacy0000"}};
    Store store(parts());
    EXPECT_EQ(store.accounts().size(), 1);
    EXPECT_TRUE(keys->items.contains("stripe-api-key"));
}

TEST_F(StartupTest, StoredSelectionKeptOnlyForAnAccount)
{
    saveAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
    settings->setSelection(QStringLiteral("aaaa0001"));
    {
        Store store(parts());
        EXPECT_EQ(store.selection(), "aaaa0001");
    }
    settings->setSelection(QStringLiteral("gone"));
    Store store(parts());
    EXPECT_FALSE(store.selection());
    // The selection of an account that is gone is cleared in the settings as well as in the store.
    EXPECT_FALSE(settings->selection());
}

// Start-up writes the settings file (and waits for the disk) only when the
// stored selection has to change.
TEST_F(StartupTest, StartWritesTheSelectionOnlyWhenItChanges)
{
    saveAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
    struct Row {
        const char *name;
        std::optional<QString> stored;
        int writes;
        std::optional<QString> selection;
    };
    // Only the last row has something to correct, hence its one write. A stored selection that
    // fits, or none, must cost no write.
    const Row rows[] = {
        { "an account's", QStringLiteral("aaaa0001"), 0, QStringLiteral("aaaa0001") },
        { "none", std::nullopt, 0, std::nullopt },
        { "a gone account's", QStringLiteral("gone"), 1, std::nullopt },
    };
    for (const Row &row : rows) {
        // Assigned before the counter is connected, so the test's own write is not counted.
        settings->setSelection(row.stored);
        int writes = 0;
        const QMetaObject::Connection counting = QObject::connect(settings.get(), &Settings::changed,
            [&writes](const QString &key) { writes += key == u"selection"; });
        Store store(parts());
        // The counter lives for one pass of the loop while the settings live on, so the connection
        // has to go with it.
        QObject::disconnect(counting);
        EXPECT_EQ(writes, row.writes) << row.name;
        EXPECT_EQ(store.selection(), row.selection) << row.name;
        EXPECT_EQ(settings->selection(), row.selection) << row.name;
    }
}

TEST_F(StartupTest, AssignmentsStoreAndRecomputeAsTheirSettingSays)
{
    Store store(parts());
    int recomputes = 0;
    QObject::connect(&store, &Store::changed, [&](Store::Field field) { recomputes += field == Store::Field::data; });
    struct Row {
        const char *name;
        std::function<void()> assign;
        bool recomputes;
    };
    // The first four change nothing the figures are made from. The others expect exactly one
    // recompute before the setter returns; "selection" expects it even though nothing was selected
    // before.
    const Row rows[] = {
        {"period", [&] { store.setPeriod(Period::last30); }, false},
        {"pollSeconds", [&] { store.setPollSeconds(20); }, false},
        {"backgroundMode", [&] { store.setBackgroundMode(true); }, false},
        {"shareDot", [&] { store.setShareDot(true); }, false},
        {"selection", [&] { store.setSelection(std::nullopt); }, true},
        {"menuBarMode", [&] { store.setMenuBarMode(MenuBarMode::icon); }, true},
        {"menuBarMetric", [&] { store.setMenuBarMetric(MenuBarMetric::mrr); }, true},
        {"menuBarAccount", [&] { store.setMenuBarAccount(QStringLiteral("x")); }, true},
        {"currency", [&] { store.setCurrencySetting(QStringLiteral("eur")); }, true},
        {"showPayments", [&] { store.setShowPayments(true); }, true},
        {"subtractRecurringDiscounts", [&] { store.setSubtractLimitedDiscounts(true); }, true},
        {"churnOnSchedule", [&] { store.setChurnOnSchedule(false); }, true},
    };
    for (const Row &row : rows) {
        recomputes = 0;
        row.assign();
        EXPECT_EQ(recomputes, row.recomputes ? 1 : 0) << row.name;
    }
    // A second object on the same file shows what reached the disk, apart from what the store
    // holds in memory.
    const Settings reread(settings->filePath());
    EXPECT_EQ(reread.period(), Period::last30);
    EXPECT_EQ(reread.pollSeconds(), 15) << "20 is stored but the next start applies the rule";
    // The running store goes on with 20, while reading the stored 20 gives 15.
    EXPECT_EQ(store.pollSeconds(), 20);
    EXPECT_EQ(reread.menuBarMode(), MenuBarMode::icon);
    EXPECT_EQ(reread.menuBarAccount(), "x");
    EXPECT_EQ(reread.currency(), "eur");
    EXPECT_FALSE(reread.churnOnSchedule());
    EXPECT_TRUE(reread.backgroundMode());
    EXPECT_TRUE(reread.shareDot());
}

TEST_F(StartupTest, ChurnSettingReachesEveryEngine)
{
    saveAccounts("[" + accountConfig("aaaa0001").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    settings->setChurnOnSchedule(false);
    Store store(parts());
    // An engine gets the setting when it is made; the assignment below must reach one that already
    // exists.
    EXPECT_FALSE(store.engine("aaaa0001")->churnOnSchedule());
    store.setChurnOnSchedule(true);
    EXPECT_TRUE(store.engine("aaaa0001")->churnOnSchedule());
}

TEST_F(StartupTest, SampleStoreIsQuietAndStoresOnlyTheCurrency)
{
    settings->setAccounts("[]");
    Store store(QList<AccountEngine::Preview>{preview("demo0001")}, 64, parts());
    EXPECT_TRUE(store.quiet());
    EXPECT_EQ(store.accounts().size(), 1);
    EXPECT_TRUE(store.engine("demo0001"));
    // The store has an account of its own, yet the saved list is still the empty one set above.
    EXPECT_EQ(settings->accounts(), QByteArray("[]"));
    EXPECT_EQ(settings->currency(), "usd");
    // A sample store never asks the key store for a key.
    EXPECT_TRUE(keys->loads.isEmpty());
}

TEST_F(StartupTest, CachedMarketRatesAreRead)
{
    const MarketRates cached = rates(kStoreNow - 60);
    // The store looks for its rates in this folder, so the file has to be in place before the
    // store is made.
    QDir().mkpath(dir.path() + "/data");
    QFile file(dir.path() + "/data/market-rates.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cached.toStored());
    // Closing writes out what is still buffered; the store reads the file right after.
    file.close();
    Store store(parts());
    EXPECT_EQ(store.marketRates(), cached);
}

// The caches are read off the UI thread: an account whose cache is still
// being read shows as syncing, and then its cached figures, with no request
// to Stripe on the way.
TEST_F(StartupTest, AnAccountShowsAsSyncingUntilItsCacheIsInThenItsCachedFigures)
{
    FakeStripeServer server;
    saveAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}};
    // directory() gives an optional, taken here as present; the cache files must lie where the
    // engine will look for them.
    const QString folder = *AccountEngine::directory(QStringLiteral("aaaa0001"));
    QDir().mkpath(folder);
    const auto write = [&folder](const char *name, const QByteArray &text) {
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // One hour before the store's time, so the charge falls into today's figures.
    const QByteArray today = QByteArray::number(kStoreNow - 3600);
    // Both caches reach to a minute before now. The charge is 4900 with a fee of 172, hence the
    // net 4728; the gross expected below is 4900.
    write("ledger.json",
        R"({"from":1700000000,"to":)" + QByteArray::number(kStoreNow - 60) + R"(,"complete":true,"entries":[)"
            R"({"id":"txn_1","created":)" + today
            + R"(,"category":"charge","currency":"usd","amount":4900,"fee":172,"net":4728}]})");
    write("events.json",
        R"({"from":)" + QByteArray::number(kStoreNow - 2592000) + R"(,"watermark":)"
            + QByteArray::number(kStoreNow - 60) + R"(,"events":[{"id":"evt_1","type":"customer.created",)"
            R"("created":)" + today + R"(,"data":{"object":{"id":"cus_1","object":"customer"}}}]})");
    Store::Parts readAside = parts();
    // The engine is a real one with its cache read on another thread. Its client points at the
    // local server, which counts any request made.
    readAside.makeEngine = [this, &server](const AccountConfig &config, const QString &key) {
        return std::make_unique<AccountEngine>(config, std::make_unique<StripeClient>(key, server.base()),
            [this] { return now; }, AccountEngine::CacheRead::aside);
    };

    Store store(readAside);
    store.start();
    AccountEngine *engine = store.engine(QStringLiteral("aaaa0001"));
    ASSERT_TRUE(engine);
    // No events have been processed yet, so the result of the read cannot have arrived: the
    // account is busy and today has no summary, not one of zero.
    EXPECT_TRUE(store.isRefreshing());
    EXPECT_TRUE(engine->busy());
    EXPECT_EQ(store.data().summary(Period::today), nullptr);
    EXPECT_EQ(syncs, QStringList{"aaaa0001 forced"});

    QElapsedTimer waited;
    waited.start();
    while (store.isRefreshing() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(store.isRefreshing());
    // The cache is filled into the engine already there; pointers handed out earlier stay good.
    EXPECT_EQ(store.engine(QStringLiteral("aaaa0001")), engine);
    EXPECT_TRUE(store.errors().isEmpty());
    const PeriodSummary *summary = store.data().summary(Period::today);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->totals.gross, 4900);
    // The charge comes from the ledger file and this event from the other, so both caches were
    // read.
    EXPECT_EQ(store.engine(QStringLiteral("aaaa0001"))->rawEvents().size(), 1);
    // The figures came from the files alone; the forced sync noted above made no request here.
    EXPECT_EQ(server.requestCount(), 0);
    AccountEngine::removeCache(QStringLiteral("aaaa0001"));
}

// No figure is published while an account's cache is still being read: the
// screens and the tray show nothing until the total over every account is
// in, as refreshing meanwhile, and the first figure they get is that total.
TEST_F(StartupTest, TheFirstFigurePublishedIsTheTotalOverEveryAccount)
{
    // Charges of today, one a second going back from an hour ago.
    const auto writeCache = [](const QString &id, int charges, qint64 amount) {
        const QString folder = *AccountEngine::directory(id);
        QDir().mkpath(folder);
        QByteArray entries;
        for (int i = 0; i < charges; ++i)
            entries += QByteArray(i ? "," : "") + R"({"id":"txn_)" + id.toUtf8() + '_' + QByteArray::number(i)
                + R"(","created":)" + QByteArray::number(kStoreNow - 3600 - charges + i)
                + R"(,"category":"charge","currency":"usd","amount":)" + QByteArray::number(amount)
                + R"(,"fee":0,"net":)" + QByteArray::number(amount) + "}";
        QFile file(folder + QStringLiteral("/ledger.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"from":1700000000,"to":)" + QByteArray::number(kStoreNow - 60)
            + R"(,"complete":true,"entries":[)" + entries + "]}");
    };
    saveAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "," + accountConfig("aaaa0002", "Two").toJson()
        + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    settings->setMenuBarMode(MenuBarMode::amount);
    settings->setMenuBarMetric(MenuBarMetric::today);
    // A small account, and a large one whose cache takes longer to read.
    writeCache(QStringLiteral("aaaa0001"), 1, 9000);
    writeCache(QStringLiteral("aaaa0002"), 3000, 2000);
    // The large account's cache is read on a pool thread held up until the
    // store has been seen without figures; the small one is read at once.
    QThreadPool &pool = backgroundPool();
    const int threads = pool.maxThreadCount();
    // With one thread, which the next task keeps busy, the read of the large cache has to queue
    // behind it for as long as the test likes.
    pool.setMaxThreadCount(1);
    QSemaphore held;
    pool.start([&held] { held.acquire(); });
    FakeStripeServer server;
    Store::Parts parts = this->parts();
    parts.makeEngine = [this, &server](const AccountConfig &config, const QString &key) {
        // The first account's cache is read while its engine is made, the second's on the pool, so
        // the store starts with one account in and one outstanding.
        return std::make_unique<AccountEngine>(config, std::make_unique<StripeClient>(key, server.base()),
            [this] { return now; },
            config.id == u"aaaa0001" ? AccountEngine::CacheRead::now : AccountEngine::CacheRead::aside);
    };
    // The day's MRR is kept only from a total over every account.
    struct Snapshots : ShareCards {
        int taken = 0;
        int whileReading = 0;
        void recordMRRSnapshot(const Store &store) override
        {
            ++taken;
            // Looks at the engines at the moment of the snapshot. One still reading its cache
            // would mean a day's MRR from part of the accounts.
            for (const char *id : {"aaaa0001", "aaaa0002"})
                if (AccountEngine *engine = store.engine(QString::fromLatin1(id)); engine && engine->readingCache())
                    ++whileReading;
        }
    };
    auto snapshots = std::make_shared<Snapshots>();
    parts.share = snapshots;
    const auto gross = [](const Store &store) -> std::optional<qint64> {
        const PeriodSummary *summary = store.data().summary(Period::today);
        // Tells no summary from a gross of zero, which the checks for "nothing published" rest on.
        return summary ? std::optional(summary->totals.gross) : std::nullopt;
    };
    {
        Store store(parts);
        // What the screens and the tray are given, from here on.
        QList<std::optional<qint64>> grosses;
        QList<std::optional<QString>> titles;
        QObject::connect(&store, &Store::changed, [&](Store::Field field) {
            if (field == Store::Field::data)
                grosses.append(gross(store));
            if (field == Store::Field::menuTitle)
                titles.append(store.menuTitle());
        });
        // The constructor's own recompute ran before the handler was connected, so its outcome is
        // read from the store directly.
        EXPECT_EQ(gross(store), std::nullopt) << "made by the first recompute, with one cache of two in";
        EXPECT_EQ(store.menuTitle(), std::nullopt);
        store.start();
        // Settings that recompute, and a recompute asked of the store, while
        // the large cache is still being read.
        store.setMenuBarMetric(MenuBarMetric::today);
        store.setPeriod(Period::today);
        store.recompute();
        spin();
        // Confirms that the read is still held up; otherwise the empty lists below would prove
        // nothing.
        EXPECT_TRUE(store.engine(QStringLiteral("aaaa0002"))->readingCache());
        EXPECT_TRUE(store.isRefreshing());
        EXPECT_TRUE(grosses.isEmpty());
        EXPECT_TRUE(titles.isEmpty());
        EXPECT_EQ(snapshots->taken, 0);

        // Ends the task that blocks the pool's one thread, and the large cache is read next.
        held.release();
        EXPECT_TRUE(waitFor([&] { return !store.isRefreshing() && !grosses.isEmpty(); }));
        ASSERT_FALSE(grosses.isEmpty());
        // 9000 + 6000000 = 6009000 cents. That is 60090 dollars, which the menu bar shows as
        // 60.1k.
        EXPECT_EQ(grosses.first(), 9000 + 3000 * 2000) << "the first figure is the total over both";
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(titles.first(), QStringLiteral("60.1k"));
        // A snapshot must have been taken at all, or the check for none during reading would hold
        // trivially.
        EXPECT_GT(snapshots->taken, 0);
        EXPECT_EQ(snapshots->whileReading, 0) << "no day's MRR from one account of two";
        EXPECT_EQ(server.requestCount(), 0);
    }
    // The pool is shared with other tests, so its work is finished before the former number of
    // threads is set again.
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    AccountEngine::removeCache(QStringLiteral("aaaa0001"));
    AccountEngine::removeCache(QStringLiteral("aaaa0002"));
}

} // namespace
} // namespace zephlow::test
