// Account management over a fake key store: colours, failed saves, removal.
#include "store_fixture.h"

#include "core/str.h"
#include "support/fake_stripe_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zephlow::test {
namespace {

class AccountsTest : public StoreTest {
protected:
    AccountsTest()
    {
        server.answerKeyChecks();
    }
    Store::Parts serverParts() { return partsWith(server); }
    FakeStripeServer server;
};

TEST_F(AccountsTest, FailedKeySaveLeavesNoAccount)
{
    Store store(serverParts());
    keys->failSave = true;
    EXPECT_EQ(blockOn(store.addAccount("sk_live_savefails", "Shop")),
        "Could not save the key to the keyring (7).");
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_TRUE(store.engines().isEmpty());
    EXPECT_FALSE(settings->accounts());
}

TEST_F(AccountsTest, ColourFollowsTheLargestAndNameFallsBack)
{
    settings->setAccounts("[" + accountConfig("aaaa0001", "A", 0).toJson() + ","
        + accountConfig("aaaa0002", "B", 5).toJson() + "," + accountConfig("aaaa0003", "C", 1).toJson() + "]");
    Store store(serverParts());
    ASSERT_EQ(blockOn(store.addAccount("sk_live_colour0001", "   ")), std::nullopt);
    EXPECT_EQ(store.accounts().last().color, 6);
    EXPECT_EQ(store.accounts().last().name, "Stripe") << "the account look-up found no name";
    EXPECT_TRUE(store.accounts().last().livemode);
    store.removeAccount(store.accounts().last().id);
    ASSERT_EQ(blockOn(store.addAccount("sk_live_colour0002", "New")), std::nullopt);
    EXPECT_EQ(store.accounts().last().color, 6);
    const QSet<QString> ids(store.engines().keyBegin(), store.engines().keyEnd());
    EXPECT_EQ(ids.size(), 1);
}

TEST_F(AccountsTest, RemovalForgetsEverythingThatPointsAtTheAccount)
{
    settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "," + accountConfig("aaaa0002").toJson() + ","
        + accountConfig("aaaa0003").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    Store store(serverParts());
    ASSERT_EQ(store.lockedAccounts(), QSet<QString>{"aaaa0003"});
    QPointer<AccountEngine> engine(store.engine("aaaa0002"));
    store.setSelection(QStringLiteral("aaaa0002"));
    store.setMenuBarAccount(QStringLiteral("aaaa0002"));

    store.removeAccount("aaaa0002");
    EXPECT_TRUE(engine->retired()) << "retired at once, deleted later";
    EXPECT_FALSE(store.engine("aaaa0002"));
    EXPECT_FALSE(keys->items.contains("account.aaaa0002"));
    EXPECT_FALSE(store.selection());
    EXPECT_FALSE(store.menuBarAccount());
    EXPECT_FALSE(settings->selection());
    EXPECT_FALSE(settings->menuBarAccount());
    EXPECT_EQ(stats->events.last(), "removed accounts=2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(engine.isNull());

    store.removeAccount("aaaa0003");
    EXPECT_TRUE(store.lockedAccounts().isEmpty());
    EXPECT_TRUE(store.errors().isEmpty());

    const qsizetype events = stats->events.size();
    store.removeAccount("nothere");
    EXPECT_EQ(stats->events.size(), events);
    EXPECT_EQ(store.accounts().size(), 1);
    EXPECT_EQ(*settings->accounts(), "[" + accountConfig("aaaa0001").toJson() + "]");
}

TEST_F(AccountsTest, RemovalDropsTheAccountsUnreadAndAwayIds)
{
    AccountEngine::Preview one = preview("acct0001");
    one.facts = {fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1")};
    AccountEngine::Preview two = preview("acct0002");
    two.facts = {fact("evt_2", FactKind::signup, kStoreNow - 90, "cus_2")};
    auto store = sampleStore({one, two});
    store->addAway(one.facts + two.facts, now.addSecs(-3600));
    store->setUnreadEventIds(store->unreadEventIds() + QSet<QString>{"test"});
    store->removeAccount("acct0002");
    EXPECT_EQ(store->unreadEventIds(), (QSet<QString>{"evt_1", "test"}));
    EXPECT_EQ(store->awayEventIds(), QSet<QString>{"evt_1"});
    EXPECT_EQ(Settings(settings->filePath()).awayEventIds(), QSet<QString>{"evt_1"});
}

TEST_F(AccountsTest, RenameIgnoresBlankNamesAndUnknownIds)
{
    settings->setAccounts("[" + accountConfig("aaaa0001", "Old").toJson() + "]");
    Store store(serverParts());
    const QByteArray before = *settings->accounts();
    store.renameAccount("aaaa0001", " \n ");
    store.renameAccount("nothere", "New");
    EXPECT_EQ(store.accounts()[0].name, "Old");
    EXPECT_EQ(*settings->accounts(), before);
}

// A name from Stripe, from the user or from an earlier version's file is cut
// to its length at a whole character, and takes no time or memory to keep.
TEST_F(AccountsTest, NamesAreCutWhereTheyComeIn)
{
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString longName = QString(Str::maxNameLength - 1, u'n') + emoji + QString(1 << 18, u'x');
    const QString cut(Str::maxNameLength - 1, u'n');
    server.setObject("account", QJsonObject{{"settings", QJsonObject{{"dashboard", QJsonObject{{"display_name", longName}}}}}});
    Store store(serverParts());
    ASSERT_EQ(blockOn(store.addAccount("sk_live_longname0001", " ")), std::nullopt);
    EXPECT_EQ(store.accounts().last().name, cut) << "never half of a surrogate pair";

    ASSERT_EQ(blockOn(store.addAccount("sk_live_longname0002", longName)), std::nullopt);
    EXPECT_EQ(store.accounts().last().name, cut);
    store.renameAccount(store.accounts().last().id, QStringLiteral("Shop ") + longName);
    EXPECT_EQ(store.accounts().last().name.size(), Str::maxNameLength);

    settings->setAccounts("[" + accountConfig("aaaa0001", longName).toJson() + "]");
    Store later(serverParts());
    ASSERT_EQ(later.accounts().size(), 1);
    EXPECT_EQ(later.accounts()[0].name, cut);
}

TEST_F(AccountsTest, AKeyTheServerRepeatsIsMaskedInTheAnswer)
{
    server.enqueue("balance_transactions",
        FakeStripeServer::error(400, "Invalid API Key provided: sk_live_echoedkey0001xyz9"));
    Store store(serverParts());
    EXPECT_EQ(blockOn(store.addAccount("sk_live_echoedkey0001xyz9", "Shop")),
        QStringLiteral("Invalid API Key provided: sk_live_\u2026xyz9"));
}

class SilentKeyringTest : public AccountsTest {
protected:
    void TearDown() override
    {
        stalled->release();
        AccountsTest::TearDown();
    }
    Store::Parts stalledParts()
    {
        Store::Parts p = serverParts();
        p.keys = stalled;
        return p;
    }
    bool called(const QString &call)
    {
        return waitFor([&] { return stalled->calls().contains(call); });
    }
    // On a busy machine the start's own reads of the keys may outlast the
    // start's wait; the store then watches them with a wait of its own, let
    // go here once every key has come.
    void settle(const Store &store)
    {
        const QList<AccountConfig> accounts = store.accounts();
        ASSERT_TRUE(waitFor([&] {
            return std::none_of(accounts.begin(), accounts.end(),
                [&](const AccountConfig &config) { return store.keyAwaited(config.id); });
        }));
        while (sleep.running() > 0)
            sleep.releaseNext();
    }
    std::shared_ptr<StalledKeys> stalled = std::make_shared<StalledKeys>();
};

// An add waits for the key store at most 5 seconds, by the store's wait,
// with the UI thread free all along; a save that lands later goes again.
TEST_F(SilentKeyringTest, AnAddTheKeyringDoesNotAnswerEndsWithItsTextAndLeavesNothing)
{
    struct Case {
        const char *name;
        bool withAccount;
        // The call the key store is silent on.
        QString silentOn;
    };
    const Case cases[] = {
        {"the save", false, QStringLiteral("save account.")},
        {"the check for the same key", true, QStringLiteral("read account.aaaa0001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A save left unanswered is owed as a removal to the next start:
        // each case starts as the first.
        QFile::remove(parts().keyRemovalsFile);
        stalled->items = {{"account.aaaa0001", "rk_live_one"}};
        settings->setAccounts(c.withAccount ? "[" + accountConfig("aaaa0001", "One").toJson() + "]" : "[]");
        Store store(stalledParts());
        ASSERT_EQ(store.accounts().size(), c.withAccount ? 1 : 0);
        settle(store);
        const QByteArray saved = settings->accounts().value_or(QByteArray());
        stalled->stall();
        UITicks ticks;

        QCoro::Task<std::optional<QString>> adding = store.addAccount(QStringLiteral("rk_live_silent0001"), "Shop");
        ASSERT_TRUE(waitFor([&] {
            const QStringList calls = stalled->calls();
            return std::any_of(
                calls.begin(), calls.end(), [&](const QString &call) { return call.startsWith(c.silentOn); });
        }));
        EXPECT_TRUE(ticks.keepsTurning());
        ASSERT_EQ(sleep.running(), 1);
        EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));

        sleep.releaseNext();
        EXPECT_EQ(blockOn(std::move(adding)), Store::keyringSilentText());
        EXPECT_EQ(store.accounts().size(), c.withAccount ? 1 : 0);
        EXPECT_EQ(store.engines().size(), c.withAccount ? 1 : 0);
        EXPECT_EQ(settings->accounts().value_or(QByteArray()), saved);

        // The key store answers after all: the key saved meanwhile goes.
        stalled->release();
        const QStringList calls = stalled->calls();
        const auto save
            = std::find_if(calls.begin(), calls.end(), [](const QString &call) { return call.startsWith("save "); });
        if (save != calls.end()) {
            EXPECT_TRUE(called(QStringLiteral("remove ") + save->mid(5)));
        }
        EXPECT_TRUE(waitFor([&] { return stalled->stored().size() == 1; }));
        EXPECT_EQ(stalled->stored().value("account.aaaa0001"), "rk_live_one");
        EXPECT_EQ(store.accounts().size(), c.withAccount ? 1 : 0);
    }
}

TEST_F(SilentKeyringTest, AnAddWhoseKeyringAnswersInTimeIsWhole)
{
    settings->setAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
    stalled->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(stalledParts());
    EXPECT_EQ(blockOn(store.addAccount(QStringLiteral("rk_live_one"), "")),
        QStringLiteral("This key is already connected as One."));
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(blockOn(store.addAccount(QStringLiteral("rk_live_two"), "Two")), std::nullopt);
    ASSERT_EQ(store.accounts().size(), 2);
    EXPECT_EQ(stalled->stored().value("account." + store.accounts()[1].id), "rk_live_two");
    EXPECT_TRUE(store.engine(store.accounts()[1].id));
}

// Removing takes the account out at once; a key the key store does not
// remove in 5 seconds is named to the user until it answers.
TEST_F(SilentKeyringTest, ARemovalTheKeyringDoesNotAnswerTakesTheAccountOutAndSaysSo)
{
    settings->setAccounts("[" + accountConfig("aaaa0001", "One").toJson() + ","
        + accountConfig("aaaa0002", "Two").toJson() + "]");
    stalled->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    Store store(stalledParts());
    settle(store);
    ASSERT_TRUE(store.engine("aaaa0002"));
    stalled->stall();
    QList<Store::Field> changes;
    QObject::connect(&store, &Store::changed, [&](Store::Field field) { changes << field; });

    store.removeAccount("aaaa0002");
    EXPECT_EQ(store.accounts().size(), 1);
    EXPECT_FALSE(store.engine("aaaa0002"));
    EXPECT_EQ(*settings->accounts(), "[" + accountConfig("aaaa0001", "One").toJson() + "]");
    EXPECT_EQ(stats->events.last(), "removed accounts=1");
    EXPECT_TRUE(called(QStringLiteral("remove account.aaaa0002")));
    EXPECT_TRUE(store.unremovedKeys().isEmpty());

    ASSERT_EQ(sleep.running(), 1);
    EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
    sleep.releaseNext();
    const QString text = QStringLiteral(
        "Two was removed, but the keyring didn't answer within 5 seconds, so its key may still be there as "
        "\u201CZephlow API key (account.aaaa0002)\u201D. You can delete it with your keyring app.");
    EXPECT_EQ(store.unremovedKeys(), QStringList {text});
    EXPECT_TRUE(changes.contains(Store::Field::unremovedKeys));

    stalled->release();
    EXPECT_TRUE(waitFor([&] { return store.unremovedKeys().isEmpty(); }));
    EXPECT_FALSE(stalled->stored().contains("account.aaaa0002"));
    EXPECT_EQ(stalled->stored().value("account.aaaa0001"), "rk_live_one");
}

TEST_F(SilentKeyringTest, ANoticeTheUserDismissesGoes)
{
    settings->setAccounts("[" + accountConfig("aaaa0001", "One").toJson() + "]");
    stalled->items = {{"account.aaaa0001", "rk_live_one"}};
    Store store(stalledParts());
    stalled->stall();
    store.removeAccount("aaaa0001");
    sleep.releaseNext();
    ASSERT_EQ(store.unremovedKeys().size(), 1);
    store.dismissUnremovedKey(store.unremovedKeys()[0]);
    EXPECT_TRUE(store.unremovedKeys().isEmpty());
    // A store gone before the key store answers takes no answer.
}

// The file of keys still to remove once its writes are done: the items it
// names, or absent when there is no file.
std::optional<QByteArray> owedFile(const QString &path)
{
    backgroundPool().waitForDone(5000);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString undeletedText(const QString &item)
{
    return QStringLiteral("A Stripe key Zephlow no longer uses is still in the keyring, and Zephlow couldn't delete "
                          "it. Delete \u201CZephlow API key (%1)\u201D with your keyring app: service "
                          "\u201Ccom.corvanti.zephlow\u201D, account \u201C%1\u201D.")
        .arg(item);
}

// A removal the key store has not answered by the quit is owed in a file of
// its own, which names the item and never the key, and is done at the next
// start off the UI thread; the file then goes.
TEST_F(SilentKeyringTest, ARemovalTheQuitCutsShortIsDoneAtTheNextStart)
{
    const QString owed = parts().keyRemovalsFile;
    settings->setAccounts("[" + accountConfig("aaaa0001", "One").toJson() + ","
        + accountConfig("aaaa0002", "Two").toJson() + "]");
    stalled->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    {
        Store store(stalledParts());
        stalled->stall();
        store.removeAccount("aaaa0002");
        ASSERT_TRUE(called(QStringLiteral("remove account.aaaa0002")));
    }
    // The removal still hangs in the key store the ended program asked.
    const std::optional<QByteArray> file = owedFile(owed);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, R"(["account.aaaa0002"])");
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(owed).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto later = std::make_shared<StalledKeys>();
    later->items = stalled->stored();
    Store::Parts p = stalledParts();
    p.keys = later;
    Store store(p);
    EXPECT_TRUE(waitFor([&] { return !later->stored().contains("account.aaaa0002"); }));
    EXPECT_FALSE(later->calls().contains("remove account.aaaa0001"));
    EXPECT_EQ(later->stored().value("account.aaaa0001"), "rk_live_one");
    EXPECT_TRUE(store.engine("aaaa0001"));
    EXPECT_TRUE(waitFor([&] { return !owedFile(owed); })) << "nothing is owed any more";
    EXPECT_TRUE(store.unremovedKeys().isEmpty());
}

// A removal that fails, or that the key store does not answer in 5 seconds
// at the start after the quit, names the item so the user can delete it; it
// stays owed for the next start.
TEST_F(SilentKeyringTest, AKeyTheKeyringDoesNotRemoveIsNamedWithItsAttributes)
{
    struct Case {
        const char *name;
        // Owed from the last run; else removed now.
        bool owedAtStart;
        // The key store is silent; else it fails.
        bool silent;
    };
    const Case cases[] = {
        {"fails at the next start", true, false},
        {"silent at the next start", true, true},
        {"fails now", false, false},
    };
    const QString owed = parts().keyRemovalsFile;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stalled = std::make_shared<StalledKeys>();
        stalled->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
        settings->setAccounts("[" + accountConfig("aaaa0001", "One").toJson()
            + (c.owedAtStart ? QByteArray() : "," + accountConfig("aaaa0002", "Two").toJson()) + "]");
        QFile::remove(owed);
        if (c.owedAtStart) {
            QDir().mkpath(QFileInfo(owed).path());
            QFile file(owed);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"(["account.aaaa0002"])");
        }
        if (c.silent)
            stalled->stall(QStringLiteral("remove"));
        else
            stalled->failRemoves = true;
        QList<Store::Field> changes;
        Store store(stalledParts());
        QObject::connect(&store, &Store::changed, [&](Store::Field field) { changes << field; });
        if (!c.owedAtStart)
            store.removeAccount("aaaa0002");
        ASSERT_TRUE(called(QStringLiteral("remove account.aaaa0002")));
        if (c.silent) {
            spin();
            EXPECT_TRUE(store.unremovedKeys().isEmpty()) << "not before the wait";
            ASSERT_EQ(sleep.running(), 1);
            EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
            sleep.releaseNext();
        }
        EXPECT_TRUE(waitFor([&] { return !store.unremovedKeys().isEmpty(); }));
        EXPECT_EQ(store.unremovedKeys(), QStringList {undeletedText("account.aaaa0002")});
        // At the start the answer may come before anyone listens.
        if (!c.owedAtStart) {
            EXPECT_TRUE(changes.contains(Store::Field::unremovedKeys));
        }
        EXPECT_EQ(stalled->stored().value("account.aaaa0002"), "rk_live_two");
        EXPECT_EQ(owedFile(owed), R"(["account.aaaa0002"])");

        if (c.silent) {
            // The key store answers after all: the item goes, and its text.
            stalled->release();
            EXPECT_TRUE(waitFor([&] { return store.unremovedKeys().isEmpty(); }));
            EXPECT_FALSE(stalled->stored().contains("account.aaaa0002"));
            EXPECT_TRUE(waitFor([&] { return !owedFile(owed); }));
        }
        sleep.releaseAll();
    }
}

// A removal still owed never takes a key saved later under the same item:
// an account that holds the item again keeps its key, and a new account
// never takes the id of an item still to remove.
TEST_F(SilentKeyringTest, AKeySavedLaterUnderAnOwedItemStays)
{
    const QString owed = parts().keyRemovalsFile;
    QDir().mkpath(QFileInfo(owed).path());
    QFile file(owed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(["account.aaaa0001","account.aaaa0002"])");
    file.close();
    // aaaa0001 was added again under its old id before this start.
    settings->setAccounts("[" + accountConfig("aaaa0001", "Back").toJson() + "]");
    stalled->items = {{"account.aaaa0001", "rk_live_back"}, {"account.aaaa0002", "rk_live_two"}};
    stalled->stall(QStringLiteral("remove"));
    QStringList ids {"aaaa0002", "aaaa0001", "aaaa0003"};
    Store::Parts p = stalledParts();
    p.newAccountId = [&ids] { return ids.takeFirst(); };
    Store store(p);
    EXPECT_TRUE(called(QStringLiteral("remove account.aaaa0002")));
    EXPECT_TRUE(store.engine("aaaa0001"));

    // An add while the removal of aaaa0002 hangs.
    ASSERT_EQ(blockOn(store.addAccount(QStringLiteral("rk_live_new"), "New")), std::nullopt);
    EXPECT_EQ(store.accounts().last().id, "aaaa0003");
    stalled->release();
    EXPECT_TRUE(waitFor([&] { return !stalled->stored().contains("account.aaaa0002"); }));
    EXPECT_EQ(stalled->stored().value("account.aaaa0001"), "rk_live_back");
    EXPECT_EQ(stalled->stored().value("account.aaaa0003"), "rk_live_new");
    EXPECT_FALSE(stalled->calls().contains("remove account.aaaa0001"));
    EXPECT_TRUE(waitFor([&] { return !owedFile(owed); })) << "nothing is owed any more";
    sleep.releaseAll();
}

// The key store is asked by a few threads in turn, however many calls come
// at once: a Secret Service asked by hundreds of callers at once fails keys
// it holds. At the quit, calls still waiting their turn are not made, and
// answer as failures (a removal not done is owed on disk).
TEST(KeyCallPool, CallsWaitTheirTurnOnAFewThreadsAndTheQuitDropsTheWaiting)
{
    const auto stalled = std::make_shared<StalledKeys>();
    stalled->items = {{"account.n0", "rk_live_n0"}};
    stalled->stall();
    QList<std::shared_ptr<KeyCall>> calls;
    for (int i = 0; i < 10; ++i)
        calls << KeyCall::lookUp(stalled, QStringLiteral("account.n%1").arg(i));
    calls << KeyCall::remove(stalled, QStringLiteral("account.n0"));
    ASSERT_TRUE(waitFor([&] { return stalled->calls().size() == 4; }));
    spin();
    EXPECT_EQ(stalled->calls().size(), 4);
    EXPECT_EQ(KeyCall::poolLoad(), std::make_pair(4, qsizetype(7)));

    // The first four, in the order they came, are under way.
    QStringList begun = stalled->calls();
    begun.sort();
    EXPECT_EQ(begun, (QStringList {"read account.n0", "read account.n1", "read account.n2", "read account.n3"}));
    KeyCall::dropWaiting();
    for (int i = 4; i < calls.size(); ++i) {
        const std::optional<KeyCall::Answer> answer = calls[i]->answer();
        ASSERT_TRUE(answer) << i;
        EXPECT_TRUE(answer->read.failed) << i;
        EXPECT_FALSE(answer->read.key) << i;
        EXPECT_TRUE(answer->unremoved) << i;
    }
    EXPECT_FALSE(calls[0]->answer());

    stalled->release();
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(calls.begin(), calls.end(), [](const auto &call) { return call->answer().has_value(); });
    }));
    EXPECT_EQ(calls[0]->answer()->read.key, QStringLiteral("rk_live_n0"));
    EXPECT_FALSE(calls[1]->answer()->read.failed);
    EXPECT_EQ(stalled->calls().size(), 4) << "the dropped calls never reached the key store";
    EXPECT_EQ(stalled->stored().value("account.n0"), "rk_live_n0");

    // Later calls run as before, on the same threads.
    const std::shared_ptr<KeyCall> later = KeyCall::remove(stalled, QStringLiteral("account.n0"));
    EXPECT_TRUE(later->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_FALSE(later->answer()->unremoved);
    EXPECT_TRUE(stalled->stored().isEmpty());
    EXPECT_EQ(KeyCall::poolLoad(), std::make_pair(4, qsizetype(0)));
}

} // namespace
} // namespace zephlow::test
