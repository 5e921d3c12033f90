/*
 * Converts notification kinds to and from their names, lists them, and holds the default switches
 * and the Stripe event types to fetch. The single table kNames feeds both conversions and the list
 * of cases, so a new kind needs its row there to appear in any of them.
 */
#include "core/notice_kind.h"

#include "core/raw_names.h"

namespace zephlow {

namespace {

// One row per case, in declaration order.
constexpr RawNames<NoticeKind, 6> kNames{{
    {NoticeKind::newSubscription, u"newSubscription"},
    {NoticeKind::subscriptionChanged, u"subscriptionChanged"},
    {NoticeKind::subscriptionCanceled, u"subscriptionCanceled"},
    {NoticeKind::paymentReceived, u"paymentReceived"},
    {NoticeKind::paymentFailed, u"paymentFailed"},
    {NoticeKind::refund, u"refund"},
}};

} // namespace

QString NoticeKinds::rawValue(NoticeKind kind)
{
    return rawName(kNames, kind);
}

std::optional<NoticeKind> NoticeKinds::fromRaw(QStringView raw)
{
    return fromRawName(kNames, raw);
}

const QList<NoticeKind> &NoticeKinds::allCases()
{
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static const QList<NoticeKind> cases = [] {
        QList<NoticeKind> all;
        for (const NoticeKind kind : rawNameCases(kNames))
            all.append(kind);
        return all;
    }();
    return cases;
}

// A newly added kind starts switched on unless it is excluded here.
bool NoticeKinds::defaultEnabled(NoticeKind kind)
{
    // Every payment would be a notification of its own; that is opt-in.
    return kind != NoticeKind::paymentReceived;
}

const QStringList &NoticeKinds::eventTypes()
{
    static const QStringList types = {
        QStringLiteral("customer.subscription.created"),
        QStringLiteral("customer.subscription.updated"),
        QStringLiteral("customer.subscription.deleted"),
        QStringLiteral("charge.succeeded"),
        QStringLiteral("charge.refunded"),
        QStringLiteral("invoice.payment_failed"),
    };
    return types;
}

} // namespace zephlow
