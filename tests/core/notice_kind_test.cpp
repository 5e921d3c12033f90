/*
 * Pins the table behind the notice kinds: their order, the raw string of a kind, whether it is on
 * by default, how strictly a raw string is parsed and which event types go with them. The first
 * test holds its expectations in an array of rows in the order of allCases(), so a new kind needs
 * a row at its own place.
 */
#include "core/notice_kind.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zephlow;

TEST(NoticeKind, CasesInOrderWithRawValuesAndDefaults)
{
    struct Row {
        NoticeKind kind;
        const char *raw;
        bool defaultEnabled;
    };
    const Row rows[] = {
        {NoticeKind::newSubscription, "newSubscription", true},
        {NoticeKind::subscriptionChanged, "subscriptionChanged", true},
        {NoticeKind::subscriptionCanceled, "subscriptionCanceled", true},
        {NoticeKind::paymentReceived, "paymentReceived", false},
        {NoticeKind::paymentFailed, "paymentFailed", true},
        {NoticeKind::refund, "refund", true},
    };
    const QList<NoticeKind> &all = NoticeKinds::allCases();
    // The sizes must match before the loop below uses a row's index on the list.
    ASSERT_EQ(all.size(), std::size(rows));
    // A set drops duplicates, so equal sizes prove that no kind is listed twice.
    EXPECT_EQ(QSet<NoticeKind>(all.begin(), all.end()).size(), all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(all[qsizetype(i)], row.kind) << row.raw;
        EXPECT_EQ(NoticeKinds::rawValue(row.kind), QLatin1String(row.raw));
        EXPECT_EQ(NoticeKinds::fromRaw(QString::fromLatin1(row.raw)), row.kind);
        EXPECT_EQ(NoticeKinds::defaultEnabled(row.kind), row.defaultEnabled) << row.raw;
    }
}

TEST(NoticeKind, FromRawIsExactAndCaseSensitive)
{
    EXPECT_EQ(NoticeKinds::fromRaw(u"refund"), NoticeKind::refund);
    for (const char16_t *raw : {u"Refund", u"", u"paymentReceived ", u" refund", u"subscriptionCancelled",
                                u"payment_failed", u"REFUND"})
        EXPECT_EQ(NoticeKinds::fromRaw(raw), std::nullopt) << QString::fromUtf16(raw).toStdString();
}

TEST(NoticeKind, EventTypesAreTheSixFetchedOnes)
{
    // Lists compare element by element, so the order is pinned too.
    const QStringList expected = {
        "customer.subscription.created", "customer.subscription.updated", "customer.subscription.deleted",
        "charge.succeeded",              "charge.refunded",               "invoice.payment_failed",
    };
    EXPECT_EQ(NoticeKinds::eventTypes(), expected);
}
