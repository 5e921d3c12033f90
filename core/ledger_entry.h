// One balance transaction of an account, as the ledger keeps it, and the money
// of one entry in the display currency.
#pragma once

#include "core/compact_text.h"
#include "core/id_text.h"
#include "core/interned_text.h"
#include "core/json.h"
#include "core/packed_optional.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

// A big account keeps a hundred thousand of these for as long as it runs, so
// its texts take one pointer each, those of its own in one byte a character
// (see IdText), those shared with other entries in shared blocks (see
// CompactText); the texts of small sets two bytes (see InternedText), and the
// optional numbers one byte more than the number, aligned to a byte. The
// fields stand by their alignment, words first, so that no padding comes
// between them.
struct LedgerEntry {
    IdText id;
    qint64 created = 0; // Unix seconds
    qint64 amount = 0;
    qint64 fee = 0;
    qint64 net = 0;
    OptionalText customer;
    OptionalIdText chargeId;
    OptionalText description;
    PackedOptional<double> exchangeRate; // from sourceCurrency to currency, major units
    PackedOptional<qint64> sourceAmount; // minor units of sourceCurrency
    InternedText category;
    InternedText currency; // balance currency of amount, fee and net
    OptionalInternedText sourceCurrency; // what the customer paid in

    // Money that came from or went back to a customer.
    [[nodiscard]] bool isSale() const;

    // One object of a "balance_transactions" listing, its source expanded or
    // not. Absent when id, created, currency or amount is missing or of
    // another kind.
    [[nodiscard]] static std::optional<LedgerEntry> fromStripe(const JsonObject &transaction);

    // The stored form, as kept in the ledger file: one compact object keyed by
    // the field names. Absent fields have no key. A non-finite exchangeRate
    // cannot be written as JSON and is left out as well.
    void writeStored(QByteArray &out) const;
    // Reads the stored form strictly: the seven always-written keys must hold
    // values of their kind, the others may be missing or null; any value of
    // another kind makes the object unreadable. Other keys are ignored.
    [[nodiscard]] static std::optional<LedgerEntry> fromStored(const JsonObject &object);
    // A whole stored list, or absent when any element cannot be read.
    [[nodiscard]] static std::optional<QList<LedgerEntry>> fromStoredList(const JsonValue &array);

    friend bool operator==(const LedgerEntry &, const LedgerEntry &) = default;
};

static_assert(sizeof(LedgerEntry) == 88);

// One entry's money in the display currency.
struct Sale {
    qint64 created = 0;
    QString category;
    qint64 gross = 0;
    qint64 fee = 0;
    qint64 net = 0;
    std::optional<QString> customer;
    bool isNewSubscription = false;

    friend bool operator==(const Sale &, const Sale &) = default;
};

} // namespace zephlow
