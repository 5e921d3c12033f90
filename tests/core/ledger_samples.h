// Two ledger entries for reading and writing tests: one with every field,
// one with only the fields always written.
#pragma once

#include "core/ledger_entry.h"

#include <QByteArray>

namespace zephlow::test {

inline const LedgerEntry kFull = {
    .id = QStringLiteral("txn_1"),
    .created = 1700000000,
    .amount = 2200,
    .fee = 94,
    .net = 2106,
    .customer = QStringLiteral("cus_1"),
    .chargeId = QStringLiteral("ch_1"),
    .description = QStringLiteral("Subscription creation"),
    .exchangeRate = 1.0987654321,
    .sourceAmount = 2000,
    .category = QStringLiteral("charge"),
    .currency = QStringLiteral("usd"),
    .sourceCurrency = QStringLiteral("eur"),
};

inline const LedgerEntry kBare = {
    .id = QStringLiteral("txn_2"),
    .created = 1700000100,
    .amount = -5000,
    .fee = 0,
    .net = -5000,
    .category = QStringLiteral("payout"),
    .currency = QStringLiteral("usd"),
};

// The entry in its stored form.
inline QByteArray storedText(const LedgerEntry &entry)
{
    QByteArray out;
    entry.writeStored(out);
    return out;
}

} // namespace zephlow::test
