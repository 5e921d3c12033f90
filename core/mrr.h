// Monthly recurring revenue of Stripe subscriptions, by the rules of Stripe's
// own MRR figure. Amounts are doubles in minor units of one currency per month.
#pragma once

#include "core/json.h"
#include "core/sub_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

struct MRRParts {
    // The after-discount value of subscriptions set apart (paused or cancelling).
    struct Bucket {
        double afterForever = 0;
        double limitedOff = 0;

        [[nodiscard]] double value(bool subtractLimited) const;

        Bucket &operator+=(const Bucket &other);
        friend Bucket operator+(Bucket a, const Bucket &b) { return a += b; }
        friend bool operator==(const Bucket &, const Bucket &) = default;
    };

    double gross = 0;
    double foreverOff = 0;
    double limitedOff = 0;
    Bucket paused;
    Bucket canceling;

    // Paused subscriptions never count; cancelling ones only until they end
    // unless churnOnSchedule; time-limited coupons only when subtractLimited.
    [[nodiscard]] double value(bool subtractLimited, bool churnOnSchedule) const;
    // The value with both flags set.
    [[nodiscard]] double net() const;

    MRRParts &operator+=(const MRRParts &other);
    friend MRRParts operator+(MRRParts a, const MRRParts &b) { return a += b; }
    friend bool operator==(const MRRParts &, const MRRParts &) = default;
};

struct MRR {
    // Whether a subscription of this status counts: "active" or "past_due".
    [[nodiscard]] static bool counts(const std::optional<QString> &status);
    [[nodiscard]] static bool isPaused(const JsonObject &subscription);
    // Set to cancel at period end, or at any cancel_at time, past or future.
    [[nodiscard]] static bool isCanceling(const JsonObject &subscription);
    // The coupons of the subscription's discounts that still apply at now, in
    // order, without repeated discounts and without one-off coupons.
    [[nodiscard]] static QList<JsonObject> activeCoupons(const JsonObject &subscription, const QDateTime &now);
    // The subscription's monthly figures; a paused or cancelling subscription
    // also fills its bucket.
    [[nodiscard]] static MRRParts parts(const JsonObject &subscription, bool ignoreStatus, const QDateTime &now);
    [[nodiscard]] static double monthly(const JsonObject &subscription, bool ignoreStatus, bool churnOnSchedule,
                                        const QDateTime &now);
    // The same with SubItem::items(subscription) read already.
    [[nodiscard]] static double monthly(const JsonObject &subscription, const QList<SubItem> &items,
                                        bool ignoreStatus, bool churnOnSchedule, const QDateTime &now);

private:
    // Gross, the two kinds of discount and the buckets, with the items
    // read already when items is set.
    [[nodiscard]] static MRRParts parts(const JsonObject &subscription, const QList<SubItem> *items,
                                        bool ignoreStatus, const QDateTime &now);
    [[nodiscard]] static QList<JsonObject> activeCoupons(
        const std::optional<JsonValue> &discount, const std::optional<JsonValue> &discounts, const QDateTime &now);
    // Gross and the two kinds of discount, with both buckets zero.
    [[nodiscard]] static MRRParts coupons(const QList<SubItem> &items, const std::optional<JsonValue> &discount,
        const std::optional<JsonValue> &discounts, const QDateTime &now);
};

} // namespace zephlow
