/*
 * Pins what FactKinds says of each kind against a table written out by hand, then checks how raw
 * names are read back and how a fact's phrase becomes a sentence. The table's order is itself an
 * expectation: a row's index must be both the kind's place in allCases() and its priority. Adding,
 * removing or moving a kind therefore means editing the rows here in the same way.
 */
#include "core/fact.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zephlow;
using Tone = FactKinds::Tone;

TEST(FactKind, TableInPriorityOrder)
{
    // One kind with the values expected of it. Its priority has no field, because the row's index
    // supplies it.
    struct Row {
        FactKind kind;
        const char *raw;
        const char *title;
        const char *notificationTitle;
        NoticeKind notice;
        Tone tone;
    };
    // Canceled is row 0 and payment row 18. The notification title does not follow from the notice
    // alone: signup and trial share newSubscription but read "New Subscription" and "New Trial".
    // Nor does it follow the title: pastDue is titled "Past due" but notifies as "Payment Failed".
    const Row rows[] = {
        {FactKind::canceled, "canceled", "Canceled", "Subscription Canceled", NoticeKind::subscriptionCanceled,
         Tone::negative},
        {FactKind::paymentFailed, "paymentFailed", "Payment failed", "Payment Failed", NoticeKind::paymentFailed,
         Tone::negative},
        {FactKind::cancelScheduled, "cancelScheduled", "Cancellation scheduled", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::warning},
        {FactKind::signup, "signup", "New subscription", "New Subscription", NoticeKind::newSubscription,
         Tone::positive},
        {FactKind::trial, "trial", "New trial", "New Trial", NoticeKind::newSubscription, Tone::info},
        {FactKind::upgrade, "upgrade", "Upgrade", "Subscription Update", NoticeKind::subscriptionChanged,
         Tone::positive},
        {FactKind::addOn, "addOn", "Add-on", "Subscription Update", NoticeKind::subscriptionChanged, Tone::positive},
        {FactKind::moreSeats, "moreSeats", "Quantity increased", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::positive},
        {FactKind::trialConverted, "trialConverted", "Trial converted", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::positive},
        {FactKind::recovered, "recovered", "Back to active", "Subscription Update", NoticeKind::subscriptionChanged,
         Tone::positive},
        {FactKind::planSwitch, "planSwitch", "Plan changed", "Subscription Update", NoticeKind::subscriptionChanged,
         Tone::neutral},
        {FactKind::downgrade, "downgrade", "Downgrade", "Subscription Update", NoticeKind::subscriptionChanged,
         Tone::warning},
        {FactKind::removedAddOn, "removedAddOn", "Add-on removed", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::warning},
        {FactKind::fewerSeats, "fewerSeats", "Quantity reduced", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::warning},
        {FactKind::cancelUndone, "cancelUndone", "Cancellation undone", "Subscription Update",
         NoticeKind::subscriptionChanged, Tone::positive},
        {FactKind::pastDue, "pastDue", "Past due", "Payment Failed", NoticeKind::paymentFailed, Tone::warning},
        {FactKind::paused, "paused", "Paused", "Subscription Update", NoticeKind::subscriptionChanged, Tone::warning},
        {FactKind::refund, "refund", "Refund", "Refund", NoticeKind::refund, Tone::refund},
        {FactKind::payment, "payment", "Payment", "Payment Received", NoticeKind::paymentReceived, Tone::positive},
    };
    const QList<FactKind> &all = FactKinds::allCases();
    // This has to stop the test on a mismatch, because the loop below uses the row index to read
    // from the list.
    ASSERT_EQ(all.size(), std::size(rows));
    // A set drops repeats, so equal sizes mean that no kind is listed twice.
    EXPECT_EQ(QSet<FactKind>(all.begin(), all.end()).size(), all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[qsizetype(i)], row.kind);
        EXPECT_EQ(FactKinds::priority(row.kind), qint64(i));
        EXPECT_EQ(FactKinds::rawValue(row.kind), QLatin1String(row.raw));
        // Together with the line above this makes a round trip: the kind gives "addOn", and
        // "addOn" gives the same kind back.
        EXPECT_EQ(FactKinds::fromRaw(QString::fromLatin1(row.raw)), row.kind);
        EXPECT_EQ(FactKinds::title(row.kind), QLatin1String(row.title));
        EXPECT_EQ(FactKinds::notificationTitle(row.kind), QLatin1String(row.notificationTitle));
        EXPECT_EQ(FactKinds::notice(row.kind), row.notice);
        EXPECT_EQ(FactKinds::tone(row.kind), row.tone);
    }
}

// Unknown text gives an empty optional rather than some default kind, so a caller can tell it from
// a real one.
TEST(FactKind, FromRawIsExactAndCaseSensitive)
{
    EXPECT_EQ(FactKinds::fromRaw(u"canceled"), FactKind::canceled);
    EXPECT_EQ(FactKinds::fromRaw(u"trialConverted"), FactKind::trialConverted);
    // Near misses, each wrong in one way: a capital, a second "l", nothing at all, an underscore,
    // a trailing space, and "addon" for "addOn". Trimming or folding case in fromRaw would break
    // this.
    for (const char16_t *raw : {u"Canceled", u"cancelled", u"", u"trial_converted", u"canceled ", u"addon"})
        EXPECT_EQ(FactKinds::fromRaw(raw), std::nullopt) << QString::fromUtf16(raw).toStdString();
}

TEST(Fact, SentenceUpperCasesThePhrase)
{
    Fact fact{.id = "evt_9#1", .kind = FactKind::payment, .phrase = "paid $49.00"};
    // Only the first letter changes, and the sentence is a new text: the phrase itself must stay
    // in lower case afterwards.
    EXPECT_EQ(fact.sentence(), "Paid $49.00");
    EXPECT_EQ(fact.phrase, "paid $49.00");
    // An empty phrase has no first letter to raise and must give an empty sentence.
    fact.phrase.clear();
    EXPECT_EQ(fact.sentence(), "");
}
