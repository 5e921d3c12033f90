// One price item of a Stripe subscription.
#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

struct SubItem {
    QString id;
    QString priceId;
    std::optional<QString> productId;
    std::optional<QString> nickname;
    // Minor units per billing interval; absent for usage-based prices.
    std::optional<qint64> unitAmount;
    QString currency;
    std::optional<QString> interval;
    qint64 intervalCount = 1;
    qint64 quantity = 1;
    bool metered = false;

    // The items of a raw subscription in its order; items without a price or
    // plan object are skipped. An item without id gets a fresh random one.
    [[nodiscard]] static QList<SubItem> items(const JsonObject &subscription);
    // The product ids of those items, for the ones that have one, without
    // reading the rest of them.
    [[nodiscard]] static QList<QString> productIds(const JsonObject &subscription);

    // The item normalised to one month, in minor units; 0 when metered or
    // without an amount or interval.
    [[nodiscard]] double monthly() const;
    // unitAmount (0 when absent) times quantity, the amount billed per interval.
    [[nodiscard]] qint64 periodAmount() const;
    // An amount per billing period of this item as an amount per month; 0 when
    // the item has no interval.
    [[nodiscard]] double perMonth(double perPeriod) const;

    friend bool operator==(const SubItem &, const SubItem &) = default;
};

} // namespace zephlow
