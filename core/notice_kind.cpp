#include "core/notice_kind.h"

#include <array>

namespace zephlow {

namespace {

// Indexed by the enumeration's value.
constexpr std::array<QStringView, 6> kRawValues = {
    u"newSubscription", u"subscriptionChanged", u"subscriptionCanceled",
    u"paymentReceived", u"paymentFailed",       u"refund",
};

} // namespace

QString NoticeKinds::rawValue(NoticeKind kind)
{
    return kRawValues.at(size_t(kind)).toString();
}

std::optional<NoticeKind> NoticeKinds::fromRaw(QStringView raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == raw)
            return NoticeKind(i);
    }
    return std::nullopt;
}

const QList<NoticeKind> &NoticeKinds::allCases()
{
    static const QList<NoticeKind> cases = [] {
        QList<NoticeKind> all;
        for (size_t i = 0; i < kRawValues.size(); ++i)
            all.append(NoticeKind(i));
        return all;
    }();
    return cases;
}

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
