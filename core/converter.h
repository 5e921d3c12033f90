// Turns ledger entries into sales in the display currency and reads which
// currencies a set of ledgers uses.
#pragma once

#include "ledger_entry.h"
#include "rate_book.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

struct Converter {
    // The currency customers paid most charges in (sourceCurrency, else
    // currency); absent without charges. A tie goes to the code that sorts
    // first, so the answer does not depend on the order of the entries.
    [[nodiscard]] static std::optional<QString> preferredCurrency(const QList<LedgerEntry> &entries);
    // The most frequent balance currency over all entries; absent for none.
    // Ties as above.
    [[nodiscard]] static std::optional<QString> balanceCurrency(const QList<LedgerEntry> &entries);

    // The entry's money in display minor units. Absent when the entry is in
    // neither the display currency nor paid in it and its amount or fee has no
    // rate; also when a gross or net would leave the signed 64-bit range.
    [[nodiscard]] static std::optional<Sale> sale(const LedgerEntry &entry, const QString &display,
                                                  const RateBook &rates,
                                                  const QHash<QString, QString> &chargeCustomers);

    // Charge id to customer id, from the charges that carry both; the last
    // entry of a charge wins.
    [[nodiscard]] static QHash<QString, QString> chargeCustomers(const QList<LedgerEntry> &entries);
};

} // namespace zephlow
