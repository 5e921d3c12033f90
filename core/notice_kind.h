// The notification categories the user switches on and off, and the Stripe
// event types the system fetches.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace zephlow {

// Raw values are the case names; the settings keep each switch under
// "notify." + rawValue. Declaration order is the order of the settings screen.
enum class NoticeKind {
    newSubscription,
    subscriptionChanged,
    subscriptionCanceled,
    paymentReceived,
    paymentFailed,
    refund,
};

struct NoticeKinds {
    [[nodiscard]] static QString rawValue(NoticeKind kind);
    // The case whose raw value equals raw exactly (case-sensitive).
    [[nodiscard]] static std::optional<NoticeKind> fromRaw(QStringView raw);
    // Every case in declaration order.
    [[nodiscard]] static const QList<NoticeKind> &allCases();
    // The switch's value before the user has touched it.
    [[nodiscard]] static bool defaultEnabled(NoticeKind kind);
    // The only Stripe event types ever fetched, in a fixed order.
    [[nodiscard]] static const QStringList &eventTypes();
};

inline size_t qHash(NoticeKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace zephlow
