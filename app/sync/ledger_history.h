// The account's ledger as far back as it is loaded: its entries in creation
// order, the span they cover, and the merges taking fetched entries in.
#pragma once

#include "core/converter.h"
#include "core/ledger_entry.h"

#include <QList>

#include <optional>
#include <utility>

namespace zephlow {

struct LedgerHistory {
    QList<LedgerEntry> entries;
    qint64 from = 0;
    qint64 to = 0;
    bool backfilling = false;
    bool complete = false;
    // The merges asked for, by number: those waiting and the last one in.
    struct Merges {
        quint64 asked = 0;
        quint64 applied = 0;
        QList<std::pair<quint64, QList<LedgerEntry>>> waiting;
    };
    Merges merges;
    // Made when first asked for: of all uses of the ledger, only a customer's
    // entries need it, so loading the cache does not wait for it. Dropped
    // whenever the entries change: its share would keep the old list alive.
    mutable std::optional<ChargeCustomers> chargeCustomersMade;

    [[nodiscard]] const ChargeCustomers &chargeCustomers() const;
    // Takes in the rows it does not hold yet, on this thread.
    void merge(QList<LedgerEntry> rows);

    // The ledger with the rows it does not hold yet (the first of each id)
    // added, in the order a stable sort by creation gives; the ledger itself
    // when none is new. The ledger is only read, through const access, so
    // this runs on any thread over shares of it; rows handed over whole to
    // an empty ledger (a cache read) are sorted in place. Work stopped
    // (WorkStop) leaves the sort unfinished, or gives rows as they came
    // (their ids not yet looked over): what a stopped work gives is never
    // used.
    [[nodiscard]] static QList<LedgerEntry> withEntries(const QList<LedgerEntry> &ledger, QList<LedgerEntry> rows);
    // Where rows fetched from asked on begin to be whole: asked, unless the
    // client's cap may have cut the fetch short.
    [[nodiscard]] static qint64 loadedFrom(const QList<LedgerEntry> &rows, qint64 asked);
};

} // namespace zephlow
