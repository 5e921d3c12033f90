// The ledger's merges and the customers of its charges; the steps that fetch
// what is merged are in ledger_sync.cpp.
#include "sync/ledger_history.h"

#include "core/background_work.h"
#include "core/stoppable_sort.h"
#include "core/text_index.h"

#include <algorithm>
#include <iterator>
#include <ranges>
#include <utility>

namespace zephlow {

namespace {

// From this many rows on a fetch may have been cut short by the client's cap.
constexpr qsizetype kCappedRows = 36000;

bool createdEarlier(const LedgerEntry &a, const LedgerEntry &b)
{
    return a.created < b.created;
}

// Sorts entries by creation, as a stable sort does, unless the work is
// stopped first (see withEntries).
void sortByCreation(QList<LedgerEntry> &entries)
{
    (void)stableSortUnless(
        entries.data(), entries.data() + entries.size(), createdEarlier, [] { return WorkStop::stopped(); });
}

} // namespace

const ChargeCustomers &LedgerHistory::chargeCustomers() const
{
    if (!chargeCustomersMade)
        chargeCustomersMade.emplace(entries);
    return *chargeCustomersMade;
}

void LedgerHistory::merge(QList<LedgerEntry> rows)
{
    // Its share of the ledger would keep the old list alive.
    chargeCustomersMade.reset();
    QList<LedgerEntry> merged = withEntries(entries, std::move(rows));
    if (merged.constData() != entries.constData())
        entries = std::move(merged);
}

QList<LedgerEntry> LedgerHistory::withEntries(const QList<LedgerEntry> &ledger, QList<LedgerEntry> rows)
{
    // Where each id stands, made for this merge only: a big ledger's index
    // costs megabytes for as long as it is kept.
    TextIndex ids;
    const qsizetype before = ledger.size();
    // A big ledger's steps go in parts, so that a stop is seen between them.
    constexpr qsizetype kPart = qsizetype(1) << 16;
    const auto parts = [](qsizetype size, const auto &step) {
        for (qsizetype from = 0; from < size; from += kPart) {
            if (WorkStop::stopped())
                return false;
            step(from, std::min(size, from + kPart));
        }
        return true;
    };
    if (before == 0) {
        // The whole list at once (a cache being loaded): shared, not copied,
        // unless it repeats an id.
        QList<LedgerEntry> merged;
        ids.reserve(rows.size());
        const auto idAt = [&rows](qsizetype i) { return rows.at(i).id.view(); };
        qsizetype added = 0;
        if (!parts(rows.size(), [&](qsizetype from, qsizetype to) { added += ids.insertAll(std::views::iota(from, to), idAt); }))
            return rows;
        if (added == rows.size()) {
            // Its own when it was handed over: sorted in place, not copied.
            merged = std::move(rows);
        } else {
            // The first entry of each id.
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (ids.find(rows.at(i).id, idAt) == i)
                    merged.append(rows.at(i));
            }
        }
        // A sorted list (a stored one) is left as it is, which is what a
        // stable sort would leave.
        if (!std::is_sorted(merged.cbegin(), merged.cend(), createdEarlier))
            sortByCreation(merged);
        return merged;
    }
    // Stripe lists newest first. The new entries are put in order on their
    // own and merged in: of two sorted runs, that is the order a stable sort
    // of the whole would give, at the cost of one copy.
    QList<LedgerEntry> added;
    const auto idAt
        = [&](qsizetype i) { return i < before ? ledger.at(i).id.view() : added.at(i - before).id.view(); };
    ids.reserve(before + rows.size());
    if (!parts(before, [&](qsizetype from, qsizetype to) { ids.insertAll(std::views::iota(from, to), idAt); }))
        return ledger;
    for (const LedgerEntry &entry : std::as_const(rows)) {
        if (ids.insert(entry.id, before + added.size(), idAt))
            added.append(entry);
    }
    if (added.isEmpty())
        return ledger;
    sortByCreation(added);
    bool sorted = true;
    if (!parts(before, [&](qsizetype from, qsizetype to) {
            sorted = sorted && std::is_sorted(ledger.cbegin() + std::max<qsizetype>(from - 1, 0), ledger.cbegin() + to, createdEarlier);
        }))
        return ledger;
    QList<LedgerEntry> merged;
    merged.reserve(before + added.size());
    bool whole = false;
    if (sorted) {
        // As std::merge does: of equal ones, the ledger's first.
        qsizetype next = 0;
        auto taken = added.begin();
        whole = parts(before, [&](qsizetype, qsizetype to) {
            for (; next < to; ++next) {
                for (; taken != added.end() && createdEarlier(*taken, ledger.at(next)); ++taken)
                    merged.append(std::move(*taken));
                merged.append(ledger.at(next));
            }
        });
        std::move(taken, added.end(), std::back_inserter(merged));
    } else {
        whole = parts(before, [&](qsizetype from, qsizetype to) {
            std::copy(ledger.cbegin() + from, ledger.cbegin() + to, std::back_inserter(merged));
        });
        std::move(added.begin(), added.end(), std::back_inserter(merged));
        if (whole)
            sortByCreation(merged);
    }
    // Cut short, it is never used; the copies it holds are let go in steps.
    if (!whole) {
        letGoHere(std::move(merged));
        return ledger;
    }
    return merged;
}

qint64 LedgerHistory::loadedFrom(const QList<LedgerEntry> &rows, qint64 asked)
{
    if (rows.size() < kCappedRows)
        return asked;
    const auto oldest = std::min_element(rows.cbegin(), rows.cend(),
        [](const LedgerEntry &a, const LedgerEntry &b) { return a.created < b.created; });
    return std::max(asked, oldest->created);
}

} // namespace zephlow
