// Account management over a fake key store: colours, failed saves, removal.
#include "store_fixture.h"

#include "core/str.h"
#include "support/fake_stripe_server.h"

namespace zephlow::test {
namespace {

class AccountsTest : public StoreTest {
protected:
    AccountsTest()
    {
        for (const char *path : {"balance_transactions", "events", "subscriptions"})
            server.setObject(QLatin1StringView(path), QByteArray(R"({"object":"list","data":[],"has_more":false})"));
    }
    Store::Parts serverParts()
    {
        Store::Parts p = parts();
        p.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
        return p;
    }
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
        stalled->items = {{"account.aaaa0001", "rk_live_one"}};
        settings->setAccounts(c.withAccount ? "[" + accountConfig("aaaa0001", "One").toJson() + "]" : "[]");
        Store store(stalledParts());
        ASSERT_EQ(store.accounts().size(), c.withAccount ? 1 : 0);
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

} // namespace
} // namespace zephlow::test
