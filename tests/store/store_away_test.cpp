// The away summary: its words, its debounced notice and its states.
#include "store_fixture.h"

#include "core/quitting.h"
#include "support/fake_boot_clock.h"

namespace zephlow::test {
namespace {

using Group = AwaySummary::Group;

TEST(AwaySummaryText, LabelsAndCaptions)
{
    // Both texts depend on the group and the count, but their plurals differ. Trials change in
    // both ("1 new trial" with "trial", "3 new trials" with "trials"), while cancellations change
    // in the label alone and keep the caption "cancelled". Zero takes the plural, as in "0
    // upgrades".
    struct Row {
        Group group;
        qint64 count;
        const char *label;
        const char *caption;
    };
    const Row rows[] = {
        {Group::signups, 1, "1 new subscription", "new"},
        {Group::signups, 2, "2 new subscriptions", "new"},
        {Group::trials, 1, "1 new trial", "trial"},
        {Group::trials, 3, "3 new trials", "trials"},
        {Group::converted, 2, "2 trials converted", "converted"},
        {Group::upgrades, 0, "0 upgrades", "upgrades"},
        {Group::downgrades, 1, "1 downgrade", "downgrade"},
        {Group::cancelScheduled, 1, "1 set to cancel", "set to cancel"},
        {Group::cancelScheduled, 5, "5 set to cancel", "set to cancel"},
        {Group::canceled, 1, "1 cancellation", "cancelled"},
        {Group::canceled, 4, "4 cancellations", "cancelled"},
        {Group::failed, 2, "2 failed payments", "failed"},
        {Group::refunds, 1, "1 refund", "refund"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(AwaySummary::label(row.group, row.count), row.label);
        EXPECT_EQ(AwaySummary::shortLabel(row.group, row.count), row.caption);
    }
}

// Gains and losses past 64 bits net the whole, whatever their order.
TEST(AwaySummaryOf, MrrChangesPastSixtyFourBitsNetTheWhole)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The two losses come first, so a running 64-bit sum would already overflow at the second
    // fact, at -2 * kMax. The five together come to 3 * kMax - 2 * kMax = kMax, which fits again.
    const qint64 deltas[] = {-kMax, -kMax, kMax, kMax, kMax};
    QList<Fact> facts;
    QSet<QString> ids;
    for (const qint64 delta : deltas) {
        // The id is built before the append, so the size counts from 0 and gives evt_0 to evt_4.
        // The set passed to AwaySummary::of holds these event ids, not the fact ids with "#0"
        // behind them.
        const QString id = QStringLiteral("evt_%1").arg(facts.size());
        facts.append(Fact{.id = id + "#0",
            .kind = delta > 0 ? FactKind::signup : FactKind::canceled,
            .date = 1700000000 + facts.size(),
            .eventId = id,
            .mrrDelta = delta,
            .currency = QStringLiteral("usd")});
        ids.insert(id);
    }
    // Facts and summary are both in usd, so an empty rate book is enough and the result rests on
    // the addition alone.
    const std::optional<AwaySummary> away
        = AwaySummary::of({facts}, ids, QDateTime(), QStringLiteral("usd"), RateBook());
    ASSERT_TRUE(away);
    EXPECT_EQ(away->mrrDelta, kMax);
}

TEST(AwaySummaryText, Sentence)
{
    struct Row {
        QList<std::pair<Group, qint64>> counts;
        qint64 payments;
        qint64 mrrDelta;
        const char *sentence;
    };
    // Amounts are in cents: 4900 reads $49 and 120000 reads $1,200. Counts are joined by commas,
    // then payments and MRR follow after middle dots. A part that is zero drops out with its dot,
    // so a summary with nothing in it gives an empty string. A loss takes the true minus sign
    // U+2212, not a hyphen.
    const Row rows[] = {
        {{}, 0, 0, ""},
        {{{Group::signups, 1}, {Group::upgrades, 2}}, 0, 0, "1 new subscription, 2 upgrades"},
        {{{Group::signups, 1}, {Group::upgrades, 2}}, 4900, 0, "1 new subscription, 2 upgrades \u00B7 $49 in payments"},
        {{}, 0, -1500, "\u2212$15/mo MRR"},
        {{{Group::canceled, 2}}, 120000, 2500, "2 cancellations \u00B7 $1,200 in payments \u00B7 +$25/mo MRR"},
    };
    for (const Row &row : rows) {
        AwaySummary summary{QDateTime(), row.counts, row.payments, row.mrrDelta, QStringLiteral("usd")};
        EXPECT_EQ(summary.sentence(), QString::fromUtf8(row.sentence));
    }
}

class AwayTest : public StoreTest {
protected:
    // The account holds the same facts that the tests hand to addAway, so the ids recorded there
    // have facts in the store to be summed up from.
    std::unique_ptr<Store> awayStore(QList<Fact> facts)
    {
        AccountEngine::Preview sample = preview("acct0001");
        sample.facts = std::move(facts);
        return sampleStore({sample});
    }
    // Two possible starts of an absence, three and four hours before the store's present. The
    // tests pass them in both orders to show that the earlier one is kept.
    const QDateTime nine = QDateTime::fromSecsSinceEpoch(kStoreNow - 3 * 3600, Qt::UTC);
    const QDateTime eight = nine.addSecs(-3600);
};

TEST_F(AwayTest, RecordsFactsAndAnnouncesOnceAfterTheLastBatch)
{
    const Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1", 4900);
    const Fact upgrade = fact("evt_2", FactKind::upgrade, kStoreNow - 90, "cus_2", 1000);
    const Fact payment = fact("evt_3", FactKind::payment, kStoreNow - 80, "cus_2", 0, "usd", 4900);
    auto store = awayStore({signup, upgrade, payment});

    // The ids, the unread mark, the icon's play and the saved start are all there as soon as the
    // call returns. The summary is looked at after the event loop has turned.
    store->addAway({signup}, nine);
    EXPECT_EQ(store->awayEventIds(), QSet<QString>{"evt_1"});
    EXPECT_EQ(store->unreadEventIds(), QSet<QString>{"evt_1"});
    EXPECT_EQ(icon->plays, QList<bool>{true});
    EXPECT_EQ(settings->awaySince(), nine);
    spin();
    ASSERT_TRUE(store->away());

    // A second batch within the wait calls off the first notice.
    store->addAway({upgrade, payment}, eight);
    // The first wait is not ended by the second batch: both still run, and the first finds itself
    // out of date when it is released. That is why two releases lead to one post.
    ASSERT_EQ(sleep.running(), 2);
    EXPECT_EQ(sleep.waits[0].length, std::chrono::seconds(4));
    sleep.releaseNext();
    EXPECT_TRUE(notes->posts.isEmpty()) << "the first notice was called off";
    sleep.releaseNext();
    ASSERT_EQ(notes->posts.size(), 1);
    EXPECT_EQ(notes->posts[0].id, "away");
    EXPECT_EQ(notes->posts[0].title.text(), QString::fromUtf8("\u200eWhile you were away"));
    // The MRR part is 4900 + 1000 = 5900 cents from the signup and the upgrade, and the payment
    // adds none. Unlike the plain sentence, the notice opens with a left-to-right mark and has a
    // word joiner after the slash.
    EXPECT_EQ(notes->posts[0].body.text(),
        QString::fromUtf8("\u200e1 new subscription, 1 upgrade \u00B7 $49 in payments \u00B7 +$59/\u2060mo MRR"));
    EXPECT_EQ(store->away()->since, eight);
    // A second Settings object on the same path reads the file anew, so this checks what was saved
    // and not what is held in memory.
    EXPECT_EQ(Settings(settings->filePath()).awayEventIds(), (QSet<QString>{"evt_1", "evt_2", "evt_3"}));

    // In the other order the earlier start stays too.
    store->addAway({signup}, nine);
    EXPECT_EQ(store->awaySince(), eight);
}

// The notice's wait counts on while the computer sleeps: one due during a
// suspend comes as the computer wakes.
TEST_F(AwayTest, ANoticeDueDuringASuspendComesOnWaking)
{
    using namespace std::chrono_literals;
    const Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1", 4900);
    AccountEngine::Preview sample = preview("acct0001");
    sample.facts = {signup};
    // The sleep function below holds this clock by reference, so it is declared before the store
    // and outlives it.
    FakeBootClock clock;
    Store::Parts real = parts();
    real.sleep = [&clock](std::chrono::milliseconds wait) { return Quitting::sleepThroughSuspend(wait, clock); };
    auto store = std::make_unique<Store>(QList<AccountEngine::Preview>{sample}, 64, real);
    // A quiet store records nothing from addAway, so quiet has to be off for a notice to come.
    store->setQuiet(false);

    store->addAway({signup}, nine);
    spin();
    // Three seconds fall short of the notice's four. The jump of 60 then passes the due time in
    // one step, and still brings a single post.
    clock.advance(3s);
    spin();
    EXPECT_TRUE(notes->posts.isEmpty());
    // Asleep for a minute.
    clock.advance(60s);
    spin();
    ASSERT_EQ(notes->posts.size(), 1);
    EXPECT_EQ(notes->posts[0].id, "away");
}

TEST_F(AwayTest, NoNoticeInBackgroundModeOrForSwitchedOffKinds)
{
    const Fact payment = fact("evt_3", FactKind::payment, kStoreNow - 80, "cus_2", 0, "usd", 4900);
    const Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1");
    {
        auto store = awayStore({payment});
        store->addAway({payment}, nine);
        EXPECT_EQ(sleep.running(), 0) << "payments are switched off by default";
        EXPECT_EQ(store->unreadEventIds(), QSet<QString>{"evt_3"});
    }
    {
        auto store = awayStore({signup});
        // Background mode holds back the notice alone: the summary is still made and the icon
        // still plays.
        store->setBackgroundMode(true);
        store->addAway({signup}, nine);
        EXPECT_EQ(sleep.running(), 0);
        spin();
        EXPECT_TRUE(store->away());
        EXPECT_EQ(icon->plays.last(), true);
    }
    {
        auto store = awayStore({signup});
        store->setQuiet(true);
        // Both sets are emptied first so that the checks below show what this addAway records. The
        // plays are compared by number because the icon's list also holds those of the earlier
        // blocks.
        store->dismissAway();
        store->setUnreadEventIds({});
        const qsizetype plays = icon->plays.size();
        store->addAway({signup}, nine);
        EXPECT_TRUE(store->awayEventIds().isEmpty());
        EXPECT_TRUE(store->unreadEventIds().isEmpty());
        EXPECT_EQ(icon->plays.size(), plays);
    }
}

TEST_F(AwayTest, SummaryOfMrrChangesAloneIsShownButNotAnnounced)
{
    const Fact recovered = fact("evt_5", FactKind::recovered, kStoreNow - 100, "cus_1", 2000);
    auto store = awayStore({recovered});
    store->addAway({recovered}, nine);
    // A recovered payment changes MRR but belongs to no counted group. The summary therefore has
    // an amount and no counts, and the end of the wait posts nothing.
    sleep.releaseNext();
    ASSERT_TRUE(store->away());
    EXPECT_TRUE(store->away()->counts.isEmpty());
    EXPECT_EQ(store->away()->mrrDelta, 2000);
    EXPECT_TRUE(notes->posts.isEmpty());
}

TEST_F(AwayTest, PanelOpenedAndDismissMoveThroughTheStates)
{
    const Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1");
    auto store = awayStore({signup});
    store->addAway({signup}, nine);
    spin();
    ASSERT_TRUE(store->away());
    EXPECT_FALSE(store->awaySeen());

    // Opening the panel moves the unread ids to the highlighted ones and saves the emptied set.
    // The summary itself stays until it is dismissed.
    store->panelOpened();
    EXPECT_TRUE(store->awaySeen());
    EXPECT_EQ(store->highlightedEventIds(), QSet<QString>{"evt_1"});
    EXPECT_TRUE(store->unreadEventIds().isEmpty());
    EXPECT_TRUE(Settings(settings->filePath()).unreadEventIds().isEmpty());
    EXPECT_EQ(stats->events, QStringList{"panel_opened"});

    store->dismissAway();
    EXPECT_FALSE(store->awaySeen());
    EXPECT_FALSE(store->away());
    EXPECT_TRUE(store->awayEventIds().isEmpty());
    EXPECT_FALSE(settings->awaySince());
    EXPECT_TRUE(settings->awayEventIds().isEmpty());
    // Turning the event loop lets a recompute still under way finish, which would show the summary
    // again if its ids had been left behind.
    spin();
    EXPECT_FALSE(store->away()) << "a recompute does not bring it back";

    store->dismissAway(); // nothing recorded: only the flag
    EXPECT_FALSE(store->awaySeen());
}

TEST_F(AwayTest, SummaryArrivingWhilePanelIsOpenIsNotSeen)
{
    const Fact signup = fact("evt_1", FactKind::signup, kStoreNow - 100, "cus_1");
    auto store = awayStore({signup});
    // Opening marks as seen what is there at that moment. The order matters: a summary that comes
    // after it counts as unseen, even with the panel still open.
    store->panelOpened();
    store->addAway({signup}, nine);
    spin();
    EXPECT_TRUE(store->away());
    EXPECT_FALSE(store->awaySeen());
}

} // namespace
} // namespace zephlow::test
