// Notifications about new activity.
#include "store_fixture.h"

namespace zephlow::test {
namespace {

class NotifyTest : public StoreTest {
protected:
    // One signup per customer, a minute apart: one story each.
    static QList<Fact> signups(int customers)
    {
        QList<Fact> facts;
        // A higher index is newer: with three customers evt_0 lies 180 seconds back and evt_2 only
        // 60. The list runs oldest first, so newest-first posts cannot come from keeping its
        // order.
        for (int i = 0; i < customers; ++i)
            facts << fact(QStringLiteral("evt_%1").arg(i), FactKind::signup, kStoreNow - 60 * (customers - i),
                QStringLiteral("cus_%1").arg(i), 4900);
        return facts;
    }
    void notify(Store &store, const QList<Fact> &facts, const QString &account = QStringLiteral("acct0001"))
    {
        // Store::notify is a coroutine; blocking until it ends lets a test check the posts as soon
        // as this returns.
        blockOn(store.notify(facts, QPointer<AccountEngine>(store.engine(account))));
    }
};

TEST_F(NotifyTest, OneNoticePerStoryAndOneForTheRest)
{
    struct Row {
        int stories;
        int posts;
        const char *overflow; // "" = none
    };
    // Six stories get a notice each and the rest share one: 7 stories make 6 + 1 posts, and 10
    // make 6 + 1 with 4 counted in the last.
    const Row rows[] = {{0, 0, ""}, {1, 1, ""}, {6, 6, ""}, {7, 7, "\u200e1 more Stripe updates"},
        {10, 7, "\u200e4 more Stripe updates"}};
    for (const Row &row : rows) {
        // These lists belong to the fixture and outlive the row's store, so each row empties them
        // to count from zero.
        notes->posts.clear();
        icon->plays.clear();
        auto store = sampleStore({preview("acct0001")});
        notify(*store, signups(row.stories));
        ASSERT_EQ(notes->posts.size(), row.posts) << row.stories;
        // One play for the whole call, however many posts it makes, and none without a story. The
        // value is false here and true in background mode.
        EXPECT_EQ(icon->plays, row.stories ? QList<bool>{false} : QList<bool>{}) << row.stories;
        if (row.stories == 0)
            continue;
        EXPECT_EQ(notes->posts[0].id, "acct0001:evt_" + QString::number(row.stories - 1) + "#0") << "newest first";
        EXPECT_EQ(notes->posts[0].title.text(), QString::fromUtf8("\u200eNew Subscription"));
        if (*row.overflow) {
            const Notification &last = notes->posts.last();
            EXPECT_EQ(last.title.text(), QString::fromUtf8(row.overflow));
            EXPECT_EQ(last.body.text(), QString::fromUtf8("\u200eOpen Zephlow to see them all."));
            // The shared notice stands for no single event, so its id is 36 upper-case hex digits
            // and hyphens instead of an account and event, and it has no link.
            EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(last.id).hasMatch());
            EXPECT_FALSE(last.url);
        }
    }
}

TEST_F(NotifyTest, BodyIsPlainTextWithNameSummaryAndMrr)
{
    AccountEngine::Preview sample = preview("acct0001");
    sample.customers.insert(QStringLiteral("cus_0"), CustomerInfo{QStringLiteral("<b>Jo & Co</b>"), {}, {}});
    auto store = sampleStore({sample});
    QList<Fact> facts = signups(1);
    facts[0].url = QUrl(QStringLiteral("https://dashboard.stripe.com/subscriptions/sub_1"));
    // Thirty seconds back against the signup's sixty, so this one becomes posts[0]. It has no
    // customer, which gives "Someone", and an amount of 0, which drops the MRR part.
    facts << fact("evt_x", FactKind::planSwitch, kStoreNow - 30, std::nullopt, 0);
    notify(*store, facts);
    ASSERT_EQ(notes->posts.size(), 2);
    const Notification &signup = notes->posts[1];
    EXPECT_EQ(signup.body.text(), QString::fromUtf8("\u200e<b>Jo & Co</b> subscribed \u00B7 +$49/\u2060mo MRR"));
    EXPECT_EQ(signup.url, facts[0].url);
    const Notification &change = notes->posts[0];
    EXPECT_EQ(change.title.text(), QString::fromUtf8("\u200eSubscription Update"));
    EXPECT_EQ(change.body.text(), QString::fromUtf8("\u200eSomeone subscribed"))
        << "no MRR part when it adds up to 0";
    EXPECT_FALSE(change.url);
    // The body keeps the name as typed, and escaped() makes the markup form. The name's own
    // ampersand is escaped once, and those of the new entities are left alone.
    EXPECT_EQ(Notification::escaped(signup.body.text()),
        QString::fromUtf8("\u200e&lt;b&gt;Jo &amp; Co&lt;/b&gt; subscribed \u00B7 +$49/\u2060mo MRR"));
    EXPECT_EQ(Notification::escaped("it's \"x\""), "it&#39;s &quot;x&quot;");
}

// The direction of a text as a notification server takes it: from its
// first strong letter, isolates or not.
bool readRightToLeftByAServer(const QString &text)
{
    // The left-to-right mark counts as DirL, so a body opening with it ends the loop at once.
    // Isolate signs have neither direction and are passed over: without the mark, an isolated
    // Hebrew name would return true.
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirL)
            return false;
        if (d == QChar::DirR || d == QChar::DirAL)
            return true;
    }
    return false;
}

// A name in Hebrew or Arabic at the start would have the notification
// service lay the whole body out right to left: it is isolated, and the body
// opens with a left-to-right mark for servers that look past isolates.
TEST_F(NotifyTest, NameThatReadsRightToLeftIsIsolated)
{
    const QString hebrew = QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d0\u05dc\u05e4\u05d0");
    const QString arabic = QStringLiteral("\u0634\u0631\u0643\u0629");
    const QString lrm = QStringLiteral("\u200e");
    struct Row {
        QString name;
        QString start;
    };
    // The right-to-left names are wrapped in U+2068 and U+2069, and Jo stays bare; the mark leads
    // all three.
    const Row rows[] = {
        {hebrew, lrm + QStringLiteral("\u2068") + hebrew + QStringLiteral("\u2069 subscribed")},
        {arabic, lrm + QStringLiteral("\u2068") + arabic + QStringLiteral("\u2069 subscribed")},
        {QStringLiteral("Jo"), lrm + QStringLiteral("Jo subscribed")},
    };
    for (const Row &row : rows) {
        notes->posts.clear();
        AccountEngine::Preview sample = preview("acct0001");
        sample.customers.insert(QStringLiteral("cus_0"), CustomerInfo{row.name, {}, {}});
        auto store = sampleStore({sample});
        notify(*store, signups(1));
        ASSERT_EQ(notes->posts.size(), 1);
        const QString body = notes->posts[0].body.text();
        EXPECT_EQ(body, row.start + QStringLiteral(" \u00B7 +$49/\u2060mo MRR")) << body.toStdString();
        // Two readings of one body: Qt's skips what stands inside isolates, the helper's looks
        // into them.
        EXPECT_FALSE(body.isRightToLeft()) << body.toStdString();
        EXPECT_FALSE(readRightToLeftByAServer(body)) << body.toStdString();
        EXPECT_FALSE(readRightToLeftByAServer(notes->posts[0].title.text()));
    }
}

TEST_F(NotifyTest, TitleNamesTheAccountWhenThereAreTwo)
{
    auto store = sampleStore({preview("acct0001", "Acme"), preview("acct0002", "Beta")});
    // Renamed after the store is built, so the title has to show the current name and not the
    // preview's.
    store->renameAccount("acct0002", "Beta Shop");
    notify(*store, signups(1), "acct0002");
    ASSERT_EQ(notes->posts.size(), 1);
    EXPECT_EQ(notes->posts[0].title.text(), QString::fromUtf8("\u200eNew Subscription \u00B7 Beta Shop"));
}

TEST_F(NotifyTest, BackgroundModeMarksUnreadInstead)
{
    auto store = sampleStore({preview("acct0001")});
    store->setBackgroundMode(true);
    QList<Fact> facts = signups(2);
    // The newest of the three facts, yet it must not be marked unread, because its kind is off
    // until a test enables paymentReceived.
    facts << fact("evt_pay", FactKind::payment, kStoreNow - 5, "cus_9", 0, "usd", 100);
    notify(*store, facts);
    EXPECT_TRUE(notes->posts.isEmpty());
    EXPECT_EQ(store->unreadEventIds(), (QSet<QString>{"evt_0", "evt_1"})) << "payments are switched off";
    // A second Settings reads the ids back from the same file, so they must be on disk and not
    // just in memory.
    EXPECT_EQ(Settings(settings->filePath()).unreadEventIds(), store->unreadEventIds());
    EXPECT_EQ(icon->plays, QList<bool>{true});
}

TEST_F(NotifyTest, NothingForSwitchedOffKindsOrQuietStores)
{
    auto store = sampleStore({preview("acct0001")});
    notify(*store, {fact("evt_pay", FactKind::payment, kStoreNow - 5, "cus_9", 0, "usd", 100)});
    EXPECT_TRUE(icon->plays.isEmpty());
    // The same fact is posted this time: having been passed over once does not count as having
    // been notified.
    settings->setEnabled(NoticeKind::paymentReceived, true);
    notify(*store, {fact("evt_pay", FactKind::payment, kStoreNow - 5, "cus_9", 0, "usd", 100)});
    EXPECT_EQ(notes->posts.size(), 1) << "the switch is read on every call";

    store->setQuiet(true);
    notify(*store, signups(3));
    EXPECT_EQ(notes->posts.size(), 1);
}

TEST_F(NotifyTest, RemovedAccountGetsNoNotice)
{
    // A real engine: the name look-up waits for the network.
    settings->setAccounts("[" + accountConfig("aaaa0001").toJson() + "," + accountConfig("aaaa0002").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account.aaaa0002", "rk_live_two"}};
    Store store(parts());
    const QPointer<AccountEngine> engine(store.engine("aaaa0002"));
    // The task runs at once up to its first wait, so the icon has played when this call returns,
    // while the posts still depend on the look-up. The account is removed in that gap.
    QCoro::Task<void> pending = store.notify(signups(2), engine);
    EXPECT_EQ(icon->plays, QList<bool>{false});
    store.removeAccount("aaaa0002");
    blockOn(std::move(pending));
    EXPECT_TRUE(notes->posts.isEmpty());

    // The same look-up for an account that stays does post.
    blockOn(store.notify(signups(2), QPointer<AccountEngine>(store.engine("aaaa0001"))));
    EXPECT_EQ(notes->posts.size(), 2);
}

TEST_F(NotifyTest, TestNotificationFollowsBackgroundMode)
{
    auto store = sampleStore({preview("acct0001")});
    store->sendTestNotification();
    // The test notice comes after a 500 ms wait, which the fixture records and holds until
    // releaseNext() ends it.
    EXPECT_EQ(sleep.waits.last().length, std::chrono::milliseconds(500));
    sleep.releaseNext();
    ASSERT_EQ(notes->posts.size(), 1);
    EXPECT_EQ(notes->posts[0].title.text(), QString::fromUtf8("\u200eNew Subscription"));
    EXPECT_EQ(notes->posts[0].body.text(),
        QString::fromUtf8("\u200eAcme Studio subscribed to Pro ($99/\u2060mo) \u00B7 +$99/\u2060mo MRR"));
    EXPECT_EQ(icon->plays, QList<bool>{false});
    EXPECT_EQ(stats->events, QStringList{"test_notification_sent"});

    store->setBackgroundMode(true);
    store->sendTestNotification();
    sleep.releaseNext();
    // Still the one post from before: in background mode the test notice becomes the unread id
    // "test" instead.
    EXPECT_EQ(notes->posts.size(), 1);
    EXPECT_TRUE(store->unreadEventIds().contains("test"));
    EXPECT_EQ(icon->plays.last(), true);
}

} // namespace
} // namespace zephlow::test
