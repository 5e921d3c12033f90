/*
 * Checks how facts become stories and what a story then says about itself. The builder tests pass
 * loose facts to StoryBuilder and compare the fact ids of each story, covering the gap between
 * neighbours, grouping by customer, the order of stories and the form of their ids. The later
 * tests skip the builder and fill a story by hand, so that headline, title, money and summary
 * depend on nothing but the listed facts. Tables of named cases carry nearly all the rules, one
 * rule to a row.
 */
#include "core/story.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zephlow;

namespace {

constexpr qint64 kT0 = 1'700'000'000;
constexpr qint64 kHour = 3600;
constexpr double kTwelveHours = 43200;

// The customer defaults to a shared one, so facts made without naming it can fall into one story.
// A caller that wants a fact without a customer has to pass std::nullopt.
Fact fact(const QString &id, qint64 date, std::optional<QString> customer = QString("cus_1"),
          FactKind kind = FactKind::payment)
{
    return Fact{.id = id, .kind = kind, .date = date, .customerId = std::move(customer), .phrase = "did " + id};
}

QStringList ids(const Story &story)
{
    QStringList out;
    for (const Fact &f : story.facts)
        out.append(f.id);
    return out;
}

// Keeps the order of the stories and of the facts within them, so one comparison checks the cut
// and both orders.
QList<QStringList> ids(const QList<Story> &stories)
{
    QList<QStringList> out;
    for (const Story &s : stories)
        out.append(ids(s));
    return out;
}

// One fact of a story made by hand, for the derived properties.
struct Part {
    FactKind kind;
    QString phrase;
    // Parts that leave this out belong to the same subscription, which is what lets a later change
    // fold into a signup in the summary cases.
    std::optional<QString> subscriptionId = QString("sub_1");
    std::optional<QString> state = std::nullopt;
    qint64 mrrDelta = 0;
    QString currency = "usd";
};

// Fills the story in the order given, without StoryBuilder. Facts lie one second apart and take
// their id from their position, so the third part becomes evt_2#0 and a test can tell which fact
// was picked.
Story storyOf(const QList<Part> &parts)
{
    Story story{.id = "acct:evt_0#0", .accountId = "acct", .customerId = QString("cus_1")};
    qint64 n = 0;
    for (const Part &p : parts) {
        story.facts.append(Fact{.id = QString("evt_%1#0").arg(n),
                                .kind = p.kind,
                                .date = kT0 + n,
                                .eventId = QString("evt_%1").arg(n),
                                .customerId = QString("cus_1"),
                                .subscriptionId = p.subscriptionId,
                                .phrase = p.phrase,
                                .mrrDelta = p.mrrDelta,
                                .currency = p.currency,
                                .state = p.state});
        ++n;
    }
    return story;
}

} // namespace

TEST(StoryBuilder, NoFactsNoStories)
{
    EXPECT_TRUE(StoryBuilder::stories({}, "acct", kTwelveHours).isEmpty());
}

TEST(StoryBuilder, CutsWhereNeighboursLieMoreThanTheGapApart)
{
    struct Case {
        const char *name;
        double gap;
        QList<qint64> offsets;
        QList<QStringList> stories; // newest first
    };
    // A cut needs a distance greater than the gap: 43,200 stays together and 43,201 splits. Only
    // neighbours are compared, so offsets of 0, 10 and 20 hours make one story although its ends
    // lie 20 hours apart. In the hour case 3600 - 0 is just the gap, 7201 - 3600 = 3601 cuts, and
    // 7300 - 7201 = 99 does not.
    const Case cases[] = {
        {"exactly the gap stays together", kTwelveHours, {0, 43200}, {{"a", "b"}}},
        {"one second past the gap splits", kTwelveHours, {0, 43201}, {{"b"}, {"a"}}},
        {"only neighbours count", kTwelveHours, {0, 10 * kHour, 20 * kHour}, {{"a", "b", "c"}}},
        {"hour gap", 3600, {0, 3600, 7201, 7300}, {{"c", "d"}, {"a", "b"}}},
        {"equal dates", 3600, {0, 0, 0}, {{"a", "b", "c"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Fact> facts;
        // Names the facts a, b, c and so on by their position in the offsets, which the expected
        // ids rely on.
        for (qsizetype i = 0; i < c.offsets.size(); ++i)
            facts.append(fact(QString(QChar(char16_t(u'a' + i))), kT0 + c.offsets[i]));
        const QList<Story> stories = StoryBuilder::stories(facts, "acct", c.gap);
        EXPECT_EQ(ids(stories), c.stories);
        // A story takes its id from its earliest fact, so the id changes if an earlier fact joins
        // the story.
        for (const Story &s : stories) {
            EXPECT_EQ(s.id, "acct:" + s.facts.first().id);
            EXPECT_EQ(s.accountId, "acct");
            EXPECT_EQ(s.customerId, "cus_1");
        }
    }
}

TEST(StoryBuilder, GroupsPerCustomerSortsAndOrdersNewestFirst)
{
    // Input out of date order and interleaved between customers.
    const QList<Fact> facts = {
        fact("b2", kT0 + 50, "cus_b"),
        fact("a1", kT0 + 10, "cus_a"),
        fact("b1", kT0 + 20, "cus_b"),
        fact("a2", kT0 + 30, "cus_a"),
        fact("c1", kT0 + 40, "cus_c"),
    };
    const QList<Story> stories = StoryBuilder::stories(facts, "acct", 3600);
    // Stories are ordered by their last fact: b2 at +50, c1 at +40, a2 at +30. Ordering by first
    // fact would put c1 ahead of b1, which starts at +20.
    EXPECT_EQ(ids(stories), (QList<QStringList>{{"b1", "b2"}, {"c1"}, {"a1", "a2"}}));
    ASSERT_EQ(stories.size(), 3);
    EXPECT_EQ(stories[0].customerId, "cus_b");
    EXPECT_EQ(stories[0].id, "acct:b1");
    EXPECT_EQ(stories[0].start(), kT0 + 20);
    EXPECT_EQ(stories[0].end(), kT0 + 50);
}

TEST(StoryBuilder, EqualDatesKeepInputOrder)
{
    const QList<Fact> facts = {
        fact("late", kT0 + 100, "cus_1", FactKind::payment),
        fact("first", kT0, "cus_1", FactKind::pastDue),
        fact("second", kT0, "cus_1", FactKind::canceled),
        fact("third", kT0, "cus_1", FactKind::canceled),
    };
    const QList<Story> stories = StoryBuilder::stories(facts, "acct", 3600);
    ASSERT_EQ(stories.size(), 1);
    // The fact listed first has the latest date and moves to the end, while the three of equal
    // date stay as they were given. An unstable sort could swap them and with them the story's id.
    EXPECT_EQ(ids(stories[0]), (QStringList{"first", "second", "third", "late"}));
    // A cancellation outranks both the past due fact and the payment. Of the two cancellations the
    // earlier one is taken, so the headline also depends on the stable order.
    EXPECT_EQ(stories[0].headline().id, "second");
}

TEST(StoryBuilder, FactsWithoutCustomerStandAlone)
{
    const QList<Fact> facts = {
        fact("x", kT0, std::nullopt),
        fact("y", kT0, std::nullopt),
        fact("z", kT0 + 1, std::nullopt),
    };
    // All three lie within one second and far inside the gap, yet none are joined, since an absent
    // customer does not count as a shared one.
    const QList<Story> stories = StoryBuilder::stories(facts, "acct", kTwelveHours);
    // Equal last dates keep the order of the input.
    EXPECT_EQ(ids(stories), (QList<QStringList>{{"z"}, {"x"}, {"y"}}));
    for (const Story &s : stories) {
        EXPECT_EQ(s.customerId, std::nullopt);
        EXPECT_EQ(s.id, "acct:" + s.facts.first().id);
    }
}

TEST(StoryBuilder, StoryIdsReadAsAccountAndFirstFactWhateverTheirCharacters)
{
    // ASCII, Latin-1 beyond ASCII, and beyond Latin-1, in the account's id
    // as in the fact's.
    const struct {
        QString account;
        QString fact;
    } cases[] = {
        { "acct", "evt_1NQlBg2eZvKYlo2C0XXXXXXX#0" },
        { "acct", QString::fromUtf16(u"\u00e9vt_1#1") },
        { QString::fromUtf16(u"caf\u00e9"), "evt_2#0" },
        { "acct", QString::fromUtf16(u"evt_\U0001F600#2") },
    };
    for (const auto &c : cases) {
        const QList<Story> stories
            = StoryBuilder::stories({ fact(c.fact, kT0, QString("cus_1")) }, c.account, kTwelveHours);
        ASSERT_EQ(stories.size(), 1);
        EXPECT_EQ(stories[0].id, c.account + u':' + c.fact) << c.fact.toStdString();
        EXPECT_EQ(stories[0].facts.first().id, c.fact);
    }
}

TEST(Story, HeadlineAndTitle)
{
    using K = FactKind;
    // The headline is given as an index into the kinds, so a row also says which of several equal
    // kinds is picked.
    struct Case {
        QList<K> kinds;
        qsizetype headline;
        QString title;
    };
    // The number after the title counts the distinct kinds besides the headline's own, leaving
    // payments out. Signup, upgrade and payment give +1 for the upgrade. Two upgrades give no
    // number, since the second is of the headline's kind. In the last row addOn, moreSeats and
    // refund make +3 and the payment is not counted. Where two facts share the top kind, the first
    // is the headline, as index 1 shows for the repeated failed payment.
    const Case cases[] = {
        {{K::signup, K::upgrade, K::payment}, 0, "New subscription +1"},
        {{K::payment, K::signup}, 1, "New subscription"},
        {{K::payment, K::canceled}, 1, "Canceled"},
        {{K::payment, K::payment}, 0, "Payment"},
        {{K::payment, K::refund}, 1, "Refund"},
        {{K::upgrade, K::upgrade}, 0, "Upgrade"},
        {{K::pastDue, K::paymentFailed, K::pastDue, K::paymentFailed}, 1, "Payment failed +1"},
        {{K::addOn, K::moreSeats, K::cancelScheduled, K::refund, K::payment}, 2, "Cancellation scheduled +3"},
    };
    for (const Case &c : cases) {
        QList<Part> parts;
        for (K kind : c.kinds)
            parts.append({kind, FactKinds::rawValue(kind)});
        const Story story = storyOf(parts);
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(story.headline().id, story.facts[c.headline].id);
        EXPECT_EQ(story.title(), c.title);
    }
}

TEST(Story, MoneyAndPaymentsOnly)
{
    // The deltas are 0 + 9900 + 500 - 300 = 10,100. The currency is usd, neither that of the first
    // fact, a payment without a delta, nor that of the last.
    const Story mixed = storyOf({
        {FactKind::payment, "paid €10.00", std::nullopt, std::nullopt, 0, "eur"},
        {FactKind::signup, "subscribed", QString("sub_1"), std::nullopt, 9900, "usd"},
        {FactKind::addOn, "added Seats", QString("sub_1"), std::nullopt, 500, "usd"},
        {FactKind::downgrade, "downgraded", QString("sub_2"), std::nullopt, -300, "gbp"},
    });
    // Summed as they stand, currencies notwithstanding.
    EXPECT_EQ(mixed.mrrDelta(), 10100);
    EXPECT_EQ(mixed.currency(), "usd");
    EXPECT_FALSE(mixed.isPaymentsOnly());

    const Story payments = storyOf({{FactKind::payment, "paid $1.00"}, {FactKind::payment, "paid $2.00"}});
    EXPECT_TRUE(payments.isPaymentsOnly());
    EXPECT_FALSE(storyOf({{FactKind::refund, "was refunded $1.00"}}).isPaymentsOnly());
    // A story without facts counts as payments only, sums to zero and has an empty summary, so
    // these three calls must not reach for a first fact.
    EXPECT_TRUE(Story{}.isPaymentsOnly());
    EXPECT_EQ(Story{}.mrrDelta(), 0);
    EXPECT_EQ(Story{}.summary(), "");

    // Absurd deltas saturate, as the facts' own amounts do, rather than wrap.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const Story absurd = storyOf({
        {FactKind::signup, "subscribed", QString("sub_1"), std::nullopt, kMax, "usd"},
        {FactKind::addOn, "added Seats", QString("sub_1"), std::nullopt, kMax, "usd"},
    });
    EXPECT_EQ(absurd.mrrDelta(), kMax);
    // The lower bound is -kMax rather than the smallest 64-bit value, one below it, so a saturated
    // sum can still be negated without overflow.
    const Story absurdLoss = storyOf({
        {FactKind::downgrade, "downgraded", QString("sub_1"), std::nullopt, -kMax, "usd"},
        {FactKind::canceled, "canceled", QString("sub_1"), std::nullopt, std::numeric_limits<qint64>::min(), "usd"},
    });
    EXPECT_EQ(absurdLoss.mrrDelta(), -kMax);
    // Gains and losses past 64 bits net the whole, in any order.
    const Story both = storyOf({
        {FactKind::signup, "subscribed", QString("sub_1"), std::nullopt, kMax, "usd"},
        {FactKind::canceled, "canceled", QString("sub_1"), std::nullopt, -kMax, "usd"},
        {FactKind::signup, "subscribed", QString("sub_2"), std::nullopt, kMax, "usd"},
        {FactKind::addOn, "added Seats", QString("sub_2"), std::nullopt, kMax, "usd"},
        {FactKind::canceled, "canceled", QString("sub_3"), std::nullopt, -kMax, "usd"},
    });
    EXPECT_EQ(both.mrrDelta(), kMax);
}

// A summary is made in steps whose order matters. Payments drop out when there is anything else to
// tell, later item changes fold into the first signup or trial of the same subscription, equal
// neighbours collapse, long lists are shortened, and the first letter is raised.
TEST(Story, Summary)
{
    using K = FactKind;
    const QString sub1 = "sub_1";
    const QString sub2 = "sub_2";
    // The state carried by the last item change. It replaces the signup's phrase whole, so it has
    // to read as a full phrase by itself.
    const QString proWithSeats = "subscribed to Pro ($99/mo) with Seats ×5";
    struct Case {
        const char *name;
        QList<Part> parts;
        QString summary;
    };
    // Up to four phrases are written out. Five become three and "2 more", and the row of seven
    // facts counts six after its double p2 collapses, giving "3 more". Folding takes the state of
    // the last matching change and drops the phrases of all the folded ones, so signup and four
    // add-ons become "s4" before anything is counted. If that last change has no state, nothing
    // folds, even when an earlier one has a state.
    const Case cases[] = {
        {"payment and cancellation",
         {{K::payment, "paid $49.00"}, {K::canceled, "canceled Pro ($99/mo)"}},
         "Canceled Pro ($99/mo)"},
        {"payments only, neighbouring repeats collapse",
         {{K::payment, "paid $5.00"}, {K::payment, "paid $5.00"}, {K::payment, "paid $7.00"}},
         "Paid $5.00 and paid $7.00"},
        {"repeats apart stay",
         {{K::pastDue, "a"}, {K::pastDue, "a"}, {K::recovered, "b"}, {K::pastDue, "a"}},
         "A, b and a"},
        {"four phrases all stay",
         {{K::pastDue, "p1"}, {K::recovered, "p2"}, {K::pastDue, "p3"}, {K::recovered, "p4"}},
         "P1, p2, p3 and p4"},
        {"five phrases",
         {{K::pastDue, "p1"}, {K::recovered, "p2"}, {K::pastDue, "p3"}, {K::recovered, "p4"}, {K::paused, "p5"}},
         "P1, p2, p3 and made 2 more changes"},
        {"six phrases counted after collapsing",
         {{K::pastDue, "p1"},
          {K::recovered, "p2"},
          {K::recovered, "p2"},
          {K::pastDue, "p3"},
          {K::recovered, "p4"},
          {K::paused, "p5"},
          {K::cancelScheduled, "p6"}},
         "P1, p2, p3 and made 3 more changes"},
        {"signup and a later change with a state",
         {{K::signup, "subscribed to Pro ($99/mo)"},
          {K::payment, "paid $99.00"},
          {K::moreSeats, "increased Seats from 3 to 5", sub1, proWithSeats}},
         "Subscribed to Pro ($99/mo) with Seats ×5"},
        {"the last change's state wins and both changes go",
         {{K::trial, "started a trial of Pro ($99/mo)"},
          {K::addOn, "added Seats ×3 ($30/mo)", sub1, "started a trial of Pro ($99/mo) with Seats ×3"},
          {K::moreSeats, "increased Seats from 3 to 5", sub1, "started a trial of Pro ($99/mo) with Seats ×5"}},
         "Started a trial of Pro ($99/mo) with Seats ×5"},
        {"folding happens before counting",
         {{K::signup, "subscribed"},
          {K::addOn, "added a", sub1, "s1"},
          {K::addOn, "added b", sub1, "s2"},
          {K::addOn, "added c", sub1, "s3"},
          {K::addOn, "added d", sub1, "s4"},
          {K::pastDue, "went past due"}},
         "S4 and went past due"},
        {"two absent subscription ids match",
         {{K::signup, "subscribed", std::nullopt}, {K::upgrade, "upgraded", std::nullopt, "subscribed to Pro"}},
         "Subscribed to Pro"},
        {"a change of another subscription is not folded",
         {{K::signup, "subscribed to Pro ($99/mo)", sub1},
          {K::upgrade, "upgraded from A to B", sub2, "subscribed to B"}},
         "Subscribed to Pro ($99/mo) and upgraded from A to B"},
        {"a change before the signup is not folded",
         {{K::downgrade, "downgraded from B to A", sub1, "subscribed to A"}, {K::signup, "subscribed to Pro", sub1}},
         "Downgraded from B to A and subscribed to Pro"},
        {"no state on the last change: nothing folds",
         {{K::signup, "subscribed to Pro"},
          {K::addOn, "added Seats", sub1, "subscribed to Pro with Seats"},
          {K::removedAddOn, "removed Seats", sub1}},
         "Subscribed to Pro, added Seats and removed Seats"},
        {"changes that are not item changes are not folded",
         {{K::signup, "subscribed to Pro"}, {K::cancelScheduled, "scheduled a cancellation", sub1, "subscribed"}},
         "Subscribed to Pro and scheduled a cancellation"},
        {"only the first signup folds",
         {{K::signup, "subscribed to A", sub1},
          {K::signup, "subscribed to B", sub2},
          {K::upgrade, "upgraded B", sub2, "subscribed to C"}},
         "Subscribed to A, subscribed to B and upgraded B"},
        {"folding can make repeats that collapse",
         {{K::signup, "subscribed"}, {K::planSwitch, "switched", sub1, "went past due"}, {K::pastDue, "went past due"}},
         "Went past due"},
        {"full case mapping of the first letter", {{K::payment, "ßeta"}}, "SSeta"},
    };
    // Each row is built and summarised afresh, and a failing row prints its name while the
    // remaining rows still run.
    for (const Case &c : cases)
        EXPECT_EQ(storyOf(c.parts).summary(), c.summary) << c.name;
}
