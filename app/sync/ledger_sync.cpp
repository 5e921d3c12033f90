// The ledger step of each sync and the history backfill behind it: recent
// balance transactions first, then older ones in 180-day chunks until Stripe
// has nothing older.
#include "core/background_work.h"
#include "core/calendar.h"
#include "core/converter.h"
#include "core/stripe_error.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <algorithm>
#include <iterator>
#include <ranges>

namespace zephlow {

namespace {

constexpr int kFirstWindowDays = 60;
constexpr qint64 kLedgerOverlap = 3600;
// From this many rows on a fetch may have been cut short by the client's cap.
constexpr qsizetype kCappedRows = 36000;
constexpr qint64 kChunk = 180 * 86400;
// 2010-01-01 UTC: no account has history before Stripe existed, so the
// backfill never asks for any.
constexpr qint64 kStripeStart = 1262304000;

// Older history was asked for and newer came back: a server that ignores the
// bound would be asked for the same rows without end.
NetworkError notOlder(qint64 before)
{
    return NetworkError(QNetworkReply::ProtocolFailure,
        QStringLiteral("Stripe answered a request for history before %1 with newer transactions. "
                       "Zephlow stopped fetching older history.")
            .arg(QDateTime::fromSecsSinceEpoch(before, Qt::UTC).toString(Qt::ISODate)));
}

// Failures of the answer itself, which retrying the same way will not mend;
// the others (no connection, a refusal) leave the account's state alone.
bool isUnusableAnswer(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError &error) {
        return error.code() == QNetworkReply::ProtocolFailure
            || error.code() == QNetworkReply::UnknownContentError;
    } catch (...) {
        return false;
    }
}

bool createdEarlier(const LedgerEntry &a, const LedgerEntry &b)
{
    return a.created < b.created;
}

// The ledger with the entries it does not hold yet (the first of each id)
// added, in the order a stable sort by creation gives; the ledger itself
// when none is new. Both lists are only read, through const access, so this
// runs on any thread over shares of them.
QList<LedgerEntry> withEntries(const QList<LedgerEntry> &ledger, const QList<LedgerEntry> &entries)
{
    // Where each id stands, made for this merge only: a big ledger's index
    // costs megabytes for as long as it is kept.
    TextIndex ids;
    const qsizetype before = ledger.size();
    if (before == 0) {
        // The whole list at once (a cache being loaded): shared, not copied,
        // unless it repeats an id.
        QList<LedgerEntry> merged;
        ids.reserve(entries.size());
        const auto idAt = [&entries](qsizetype i) { return entries.at(i).id.view(); };
        if (ids.insertAll(std::views::iota(qsizetype(0), entries.size()), idAt) == entries.size()) {
            merged = entries;
        } else {
            // The first entry of each id.
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (ids.find(entries.at(i).id, idAt) == i)
                    merged.append(entries.at(i));
            }
        }
        // A sorted list (a stored one) is left as it is, which is what a
        // stable sort would leave.
        if (!std::is_sorted(merged.cbegin(), merged.cend(), createdEarlier))
            std::stable_sort(merged.begin(), merged.end(), createdEarlier);
        return merged;
    }
    // Stripe lists newest first. The new entries are put in order on their
    // own and merged in: of two sorted runs, that is the order a stable sort
    // of the whole would give, at the cost of one copy.
    QList<LedgerEntry> added;
    const auto idAt
        = [&](qsizetype i) { return i < before ? ledger.at(i).id.view() : added.at(i - before).id.view(); };
    ids.reserve(before + entries.size());
    ids.insertAll(std::views::iota(qsizetype(0), before), idAt);
    for (const LedgerEntry &entry : entries) {
        if (ids.insert(entry.id, before + added.size(), idAt))
            added.append(entry);
    }
    if (added.isEmpty())
        return ledger;
    std::stable_sort(added.begin(), added.end(), createdEarlier);
    QList<LedgerEntry> merged;
    merged.reserve(before + added.size());
    if (std::is_sorted(ledger.cbegin(), ledger.cend(), createdEarlier)) {
        std::merge(ledger.cbegin(), ledger.cend(), std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()), std::back_inserter(merged), createdEarlier);
    } else {
        std::copy(ledger.cbegin(), ledger.cend(), std::back_inserter(merged));
        std::move(added.begin(), added.end(), std::back_inserter(merged));
        std::stable_sort(merged.begin(), merged.end(), createdEarlier);
    }
    return merged;
}

} // namespace

QCoro::Task<QList<LedgerEntry>> AccountEngine::fetchLedger(qint64 since, std::optional<qint64> until)
{
    const Alive alive = m_alive;
    if (m_missing.contains(Permission::sources))
        co_return co_await m_client->ledger(since, until, false);

    bool refused = false;
    try {
        co_return co_await m_client->ledger(since, until, true);
    } catch (const StripeAPIError &error) {
        if (!error.isPermission())
            throw;
        refused = true;
    }
    // Outside the handler: a coroutine cannot await inside one.
    job::ensureAlive(alive);
    if (refused) {
        m_missing.insert(Permission::sources);
        co_await saveMetaAside();
        job::ensureAlive(alive);
    }
    co_return co_await m_client->ledger(since, until, false);
}

void AccountEngine::mergeLedger(const QList<LedgerEntry> &entries)
{
    // Its share of the ledger would keep the old list alive.
    m_chargeCustomers.reset();
    QList<LedgerEntry> merged = withEntries(m_ledger, entries);
    if (merged.constData() != m_ledger.constData())
        m_ledger = std::move(merged);
}

QCoro::Task<void> AccountEngine::mergeLedgerAside(QList<LedgerEntry> entries)
{
    const Alive alive = m_alive;
    const quint64 mine = ++m_ledgerMerges.asked;
    m_ledgerMerges.waiting.append({ mine, std::move(entries) });
    try {
        // A merge asked for later that ends first takes these entries in,
        // after those of every merge before it: the ledger ends as merging
        // them one at a time in the order asked for would leave it.
        while (m_ledgerMerges.applied < mine) {
            const quint64 applied = m_ledgerMerges.applied;
            QList<QList<LedgerEntry>> batches;
            for (const auto &[ticket, rows] : std::as_const(m_ledgerMerges.waiting)) {
                if (ticket <= mine)
                    batches.append(rows);
            }
            // Shares: the work reads them and the ledger on this thread is
            // not written meanwhile, only replaced.
            QList<LedgerEntry> base = m_ledger;
            auto merged = std::make_shared<QList<LedgerEntry>>(base);
            QCoro::Task<void> merging = aside([merged, batches = std::move(batches)] {
                for (const QList<LedgerEntry> &rows : batches)
                    *merged = withEntries(std::as_const(*merged), rows);
            });
            co_await std::move(merging);
            job::ensureAlive(alive);
            // Another merge was taken in meanwhile: again, from what is now.
            if (m_ledgerMerges.applied != applied || m_ledger.constData() != base.constData())
                continue;
            base = {};
            m_ledgerMerges.applied = mine;
            m_ledgerMerges.waiting.removeIf([mine](const auto &waiting) { return waiting.first <= mine; });
            m_chargeCustomers.reset();
            if (merged->constData() != m_ledger.constData())
                letGoAside(std::exchange(m_ledger, std::move(*merged)));
        }
    } catch (...) {
        // Entries that could not be merged are not left for a later merge.
        if (*alive)
            m_ledgerMerges.waiting.removeIf([mine](const auto &waiting) { return waiting.first == mine; });
        throw;
    }
}

const ChargeCustomers &AccountEngine::chargeCustomers() const
{
    if (!m_chargeCustomers)
        m_chargeCustomers.emplace(m_ledger);
    return *m_chargeCustomers;
}

qint64 AccountEngine::loadedFrom(const QList<LedgerEntry> &rows, qint64 asked)
{
    if (rows.size() < kCappedRows)
        return asked;
    const auto oldest = std::min_element(rows.cbegin(), rows.cend(),
        [](const LedgerEntry &a, const LedgerEntry &b) { return a.created < b.created; });
    return std::max(asked, oldest->created);
}

QCoro::Task<void> AccountEngine::syncLedger()
{
    const Alive alive = m_alive;
    const QDateTime started = now();
    const bool first = m_ledgerFrom == 0;
    qint64 since = m_ledgerTo - kLedgerOverlap;
    if (first) {
        const Calendar calendar = Calendar::current();
        since = calendar.adding(Calendar::Unit::day, -kFirstWindowDays, calendar.startOfDay(started))
                    .toSecsSinceEpoch();
    }

    const QList<LedgerEntry> rows = co_await fetchLedger(since, std::nullopt);
    job::ensureAlive(alive);

    QCoro::Task<void> merging = mergeLedgerAside(rows);
    co_await std::move(merging);
    job::ensureAlive(alive);
    if (first)
        m_ledgerFrom = loadedFrom(rows, since);
    m_ledgerTo = started.toSecsSinceEpoch();
    m_lastLedgerSync = now();
    co_await saveLedgerAside();
    job::ensureAlive(alive);
}

void AccountEngine::startBackfill()
{
    // It checks after every await that the engine lives and is not retired.
    startOwned(this, backfill());
}

QCoro::Task<void> AccountEngine::backfill()
{
    if (!m_client || m_backfilling || m_ledgerFrom <= 0 || m_ledgerComplete || retired())
        co_return;
    const Alive alive = m_alive;
    m_backfilling = true;
    notifyChange();
    try {
        job::ensureAlive(alive);
        while (!m_ledgerComplete) {
            if (m_ledgerFrom <= kStripeStart) {
                m_ledgerComplete = true;
                co_await saveLedgerAside();
                job::ensureAlive(alive);
                notifyChange();
                break;
            }
            // Each round moves the start strictly back, or ends with an error.
            const qint64 until = m_ledgerFrom;
            const qint64 since = std::max(until - kChunk, kStripeStart);
            const QList<LedgerEntry> rows = co_await fetchLedger(since, until);
            job::ensureAlive(alive);
            if (std::any_of(rows.cbegin(), rows.cend(), [until](const LedgerEntry &row) { return row.created >= until; }))
                throw notOlder(until);
            if (!rows.isEmpty()) {
                QCoro::Task<void> merging = mergeLedgerAside(rows);
                co_await std::move(merging);
                job::ensureAlive(alive);
                m_ledgerFrom = loadedFrom(rows, since);
            } else if (since <= kStripeStart) {
                m_ledgerComplete = true;
            } else {
                // One row tells whether anything older exists, however far back.
                const QueryItems probe { { QStringLiteral("created[lt]"), QString::number(since) },
                    { QStringLiteral("limit"), QStringLiteral("1") } };
                const QString path = QStringLiteral("balance_transactions");
                const JsonObject answer = co_await m_client->get(path, probe);
                job::ensureAlive(alive);
                const QList<JsonObject> older = StripeClient::pageRows(answer, path);
                const std::optional<qint64> newest
                    = older.isEmpty() ? std::nullopt : older.first().integer("created");
                if (newest && *newest >= since)
                    throw notOlder(since);
                if (newest)
                    m_ledgerFrom = *newest + 1;
                else
                    m_ledgerComplete = true;
            }
            co_await saveLedgerAside();
            job::ensureAlive(alive);
            notifyChange();
            job::ensureAlive(alive);
        }
    } catch (const job::Retired &) {
        co_return;
    } catch (...) {
        if (!*alive)
            co_return;
        // A failed request ends this run quietly, and the next sync starts
        // another; an answer that cannot be used is shown, as it will fail
        // the same way again.
        if (isUnusableAnswer(std::current_exception()))
            m_error = describe(std::current_exception());
    }
    m_backfilling = false;
    notifyChange();
}

} // namespace zephlow
