// What the customer screen makes of one subscription beyond its raw
// snapshot: whether and when it ends, its status colour and words, its date
// note and monthly price, the names of its items, and the order the screen
// lists subscriptions in.
#pragma once

#include "core/catalog.h"
#include "core/rate_book.h"
#include "sync/customer_detail.h"
#include "ui/palette.h"

#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

struct SubStatus {
    // Ended: endedAt set, or a status of "canceled" or "incomplete_expired".
    [[nodiscard]] static bool isEnded(const SubSnapshot &sub);
    // endedAt, else cancelAt, else periodEnd when it cancels at period end.
    [[nodiscard]] static std::optional<qint64> endDate(const SubSnapshot &sub);
    [[nodiscard]] static const ThemeColor &tint(const SubSnapshot &sub);
    [[nodiscard]] static QString statusText(const SubSnapshot &sub);
    // "Started …" and what comes next, joined by a middle dot.
    [[nodiscard]] static QString dateNote(const SubSnapshot &sub);

    // The monthly value in whole minor units; none when it is not a number
    // a price can be made of (not finite, or beyond 64 bits).
    [[nodiscard]] static std::optional<qint64> monthlyAmount(const SubSnapshot &sub);
    // "$49/mo" in the display currency at now, else in the subscription's
    // own; none unless the value is above 0 and can be shown. always
    // compact: no fraction digits whatever the amount.
    [[nodiscard]] static std::optional<QString> price(const SubSnapshot &sub, const RateBook &rates,
                                                      const QString &display, qint64 now, bool alwaysCompact = false);
    // An item's name; "Plan" without one.
    [[nodiscard]] static QString itemName(const SubItem &item, const Catalog &catalog);
    // "×N" for two or more of an item; empty for one.
    [[nodiscard]] static QString itemCount(const SubItem &item);
    // A name with its count after it, when it has one.
    [[nodiscard]] static QString itemLine(const QString &name, const QString &count);

    // Newest creation time first, none last; equal ones keep their order.
    [[nodiscard]] static QList<SubSnapshot> ordered(QList<SubSnapshot> subs);
};

} // namespace zephlow
