// What a customer did, one Stripe event at a time.
#pragma once

#include "core/notice_kind.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace zephlow {

// Declaration order is the priority order, most important first: it decides
// which fact heads a story. Raw values are the case names.
enum class FactKind {
    canceled,
    paymentFailed,
    cancelScheduled,
    signup,
    trial,
    upgrade,
    addOn,
    moreSeats,
    trialConverted,
    recovered,
    planSwitch,
    downgrade,
    removedAddOn,
    fewerSeats,
    cancelUndone,
    pastDue,
    paused,
    refund,
    payment,
};

struct FactKinds {
    // The mood of a kind.
    enum class Tone { positive, info, neutral, warning, negative, refund };

    [[nodiscard]] static QString rawValue(FactKind kind);
    // The case whose raw value equals raw exactly (case-sensitive).
    [[nodiscard]] static std::optional<FactKind> fromRaw(QStringView raw);
    // Every case in priority order.
    [[nodiscard]] static const QList<FactKind> &allCases();

    // Display name, only the first word capitalised ("Payment failed").
    [[nodiscard]] static QString title(FactKind kind);
    // Title of a system notification, every word capitalised.
    [[nodiscard]] static QString notificationTitle(FactKind kind);
    // The switch that governs notifications about this kind.
    [[nodiscard]] static NoticeKind notice(FactKind kind);
    // Position in allCases: 0 is the most important, 18 the least.
    [[nodiscard]] static qint64 priority(FactKind kind);
    [[nodiscard]] static Tone tone(FactKind kind);
};

inline size_t qHash(FactKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

inline size_t qHash(FactKinds::Tone tone, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(tone), seed);
}

// One thing a customer did, told as a lower-case verb phrase whose subject is
// the customer ("paid $49.00"). Facts are rebuilt from the raw events whenever
// needed and never stored, so they have neither equality nor a stored form.
struct Fact {
    // The event id, "#" and the fact's position among that event's facts.
    QString id;
    FactKind kind = FactKind::payment;
    // The event's created time, Unix seconds.
    qint64 date = 0;
    QString eventId;
    std::optional<QString> customerId;
    std::optional<QString> subscriptionId;
    QString phrase;
    // Change of the customer's monthly revenue in minor units of currency;
    // the fact builder sets it once all facts of an event exist.
    qint64 mrrDelta = 0;
    // Lower-case ISO 4217 code of both mrrDelta and amount.
    QString currency;
    // Minor units of a payment, refund or failed payment.
    std::optional<qint64> amount;
    // The event's object in the Stripe dashboard.
    std::optional<QUrl> url;
    // For subscription events: the signup phrase of the subscription as the
    // event leaves it.
    std::optional<QString> state;

    // The phrase as a sentence of its own: first character upper-cased.
    [[nodiscard]] QString sentence() const;
};

} // namespace zephlow
