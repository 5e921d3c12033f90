// What a customer did, one Stripe event at a time.
#pragma once

#include "core/compact_text.h"
#include "core/fact_id.h"
#include "core/interned_text.h"
#include "core/notice_kind.h"
#include "core/packed_optional.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace zephlow {

// Declaration order is the priority order, most important first: it decides
// which fact heads a story. Raw values are the case names.
enum class FactKind : quint8 {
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

// A page in the Stripe dashboard, kept as the texts it is made of: the start
// of the address, shared by every link to the same kind of page, and the id
// of the object, shared with the fact's other ids. Reads as the
// std::optional<QUrl> it stands for; the QUrl is made on each read.
class FactLink {
public:
    FactLink() = default;
    FactLink(std::nullopt_t) { }
    FactLink(const QUrl &url);
    FactLink(const std::optional<QUrl> &url);
    // The address start + the id as one path segment, escaped as needed;
    // without an id, the start alone.
    FactLink(CompactText start, OptionalText id);

    [[nodiscard]] bool has_value() const { return m_start.has_value(); }
    explicit operator bool() const { return has_value(); }
    // Only when has_value().
    [[nodiscard]] QUrl operator*() const;
    [[nodiscard]] std::optional<QUrl> toOptional() const;
    operator std::optional<QUrl>() const { return toOptional(); }

    // Holds the made QUrl for the length of an expression: link->toString().
    struct Arrow {
        QUrl url;
        const QUrl *operator->() const { return &url; }
    };
    [[nodiscard]] Arrow operator->() const { return Arrow { **this }; }

    friend bool operator==(const FactLink &a, const FactLink &b) { return a.toOptional() == b.toOptional(); }
    friend bool operator==(const FactLink &a, const std::optional<QUrl> &b) { return a.toOptional() == b; }
    friend bool operator==(const FactLink &a, const QUrl &b) { return a.has_value() && *a == b; }

private:
    // None: no link.
    OptionalText m_start;
    // None: the start is the whole address.
    OptionalText m_id;
};

// One thing a customer did, told as a lower-case verb phrase whose subject is
// the customer ("paid $49.00"). Facts are rebuilt from the raw events whenever
// needed and never stored, so they have neither equality nor a stored form.
struct Fact {
    // The event id, "#" and the fact's position among that event's facts.
    // The kind and amount stand in the room the id leaves after its position.
    [[no_unique_address]] FactId id;
    FactKind kind = FactKind::payment;
    // Minor units of a payment, refund or failed payment. Here, where it
    // fills what the kind leaves before the date.
    PackedOptional<qint64> amount;
    // The event's created time, Unix seconds.
    qint64 date = 0;
    CompactText eventId;
    OptionalText customerId;
    OptionalText subscriptionId;
    // One copy for the many facts that say the same.
    CompactText phrase;
    // Change of the customer's monthly revenue in minor units of currency;
    // the fact builder sets it once all facts of an event exist.
    qint64 mrrDelta = 0;
    // Lower-case ISO 4217 code of both mrrDelta and amount.
    InternedText currency;
    // The event's object in the Stripe dashboard.
    FactLink url;
    // For subscription events: the signup phrase of the subscription as the
    // event leaves it.
    OptionalText state;

    // The phrase as a sentence of its own: first character upper-cased.
    [[nodiscard]] QString sentence() const;
};

} // namespace zephlow
