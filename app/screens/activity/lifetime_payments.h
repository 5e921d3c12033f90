// What a customer has paid so far and since when, from the account's stored
// ledger in the display currency: the last block of the customer screen.
#pragma once

#include "core/ledger_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

class RateBook;

struct LifetimeTile {
    QString title;
    QString value;
    QString detail;
    // The value's short form, when it is an amount.
    QString valueShort;

    bool operator==(const LifetimeTile &) const = default;
};

struct LifetimePayments {
    qint64 paid = 0;
    qint64 refunded = 0;
    qsizetype count = 0;
    qint64 firstCreated = 0;
    // The stored ledger may not reach back to the first payment yet.
    bool loadingOlder = false;

    // None without a charge among entries (a customer's sales, ledger order).
    [[nodiscard]] static std::optional<LifetimePayments> compute(const QList<LedgerEntry> &entries,
                                                                 const RateBook &rates, const QString &display,
                                                                 bool ledgerComplete, qint64 ledgerFrom);
    // An entry's value in display: the paid source amount carrying the
    // entry's sign when Stripe converted it; none without a rate.
    [[nodiscard]] static std::optional<qint64> value(const LedgerEntry &entry, const RateBook &rates,
                                                     const QString &display);

    [[nodiscard]] LifetimeTile paidTile(const QString &display) const;
    [[nodiscard]] LifetimeTile firstTile(const QString &display) const;

    bool operator==(const LifetimePayments &) const = default;
};

} // namespace zephlow
