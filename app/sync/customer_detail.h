// What the customer screen loads fresh for one customer.
#pragma once

#include "core/json.h"
#include "core/sub_item.h"
#include "sync/account_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zephlow {

// One subscription as the customer screen shows it.
struct SubSnapshot {
    QString id;
    // "active", "trialing", "canceled" ...
    QString status;
    // Largest monthly value first; equal ones in Stripe's order.
    QList<SubItem> items;
    // As Stripe sends it, "usd" when absent.
    QString currency;
    // After discounts, minor units of currency per month; 0 unless active or
    // past due. Pauses and cancellations are not taken off.
    double mrr = 0;
    std::optional<qint64> created;
    // The subscription's current_period_end, else that of its first item.
    std::optional<qint64> periodEnd;
    std::optional<qint64> cancelAt;
    bool cancelAtPeriodEnd = false;
    std::optional<qint64> endedAt;
    std::optional<qint64> trialEnd;

    // From a raw subscription; never fails. now: when discounts are judged.
    [[nodiscard]] static SubSnapshot fromJson(const JsonObject &subscription, const QDateTime &now);

    friend bool operator==(const SubSnapshot &, const SubSnapshot &) = default;
};

struct CustomerDetail {
    // Fresh from Stripe when it could be fetched, else the engine's record.
    std::optional<CustomerInfo> info;
    // Newest first; empty when the listing failed.
    QList<SubSnapshot> subscriptions;
    // The user-facing text of a failed listing.
    std::optional<QString> error;

    friend bool operator==(const CustomerDetail &, const CustomerDetail &) = default;
};

} // namespace zephlow
