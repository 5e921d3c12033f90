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
#include <utility>

namespace zephlow {

namespace {

constexpr int kFirstWindowDays = 60;
constexpr qint64 kLedgerOverlap = 3600;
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

QCoro::Task<void> AccountEngine::mergeLedgerAside(QList<LedgerEntry> entries)
{
    const Alive alive = m_alive;
    const quint64 mine = ++m_history.merges.asked;
    m_history.merges.waiting.append({ mine, std::move(entries) });
    try {
        // A merge asked for later that ends first takes these entries in,
        // after those of every merge before it: the ledger ends as merging
        // them one at a time in the order asked for would leave it.
        while (m_history.merges.applied < mine) {
            const quint64 applied = m_history.merges.applied;
            QList<QList<LedgerEntry>> batches;
            for (const auto &[ticket, rows] : std::as_const(m_history.merges.waiting)) {
                if (ticket <= mine)
                    batches.append(rows);
            }
            // Shares: the work reads them and the ledger on this thread is
            // not written meanwhile, only replaced.
            QList<LedgerEntry> base = m_history.entries;
            auto merged = std::make_shared<QList<LedgerEntry>>(base);
            QCoro::Task<void> merging = aside([merged, batches = std::move(batches)] {
                for (const QList<LedgerEntry> &rows : batches)
                    *merged = LedgerHistory::withEntries(std::as_const(*merged), rows);
            });
            co_await std::move(merging);
            job::ensureAlive(alive);
            // Another merge was taken in meanwhile: again, from what is now.
            if (m_history.merges.applied != applied || m_history.entries.constData() != base.constData())
                continue;
            base = {};
            m_history.merges.applied = mine;
            m_history.merges.waiting.removeIf([mine](const auto &waiting) { return waiting.first <= mine; });
            m_history.chargeCustomersMade.reset();
            if (merged->constData() != m_history.entries.constData())
                letGoAside(std::exchange(m_history.entries, std::move(*merged)));
        }
    } catch (...) {
        // Entries that could not be merged are not left for a later merge.
        if (*alive)
            m_history.merges.waiting.removeIf([mine](const auto &waiting) { return waiting.first == mine; });
        throw;
    }
}

QCoro::Task<void> AccountEngine::syncLedger()
{
    const Alive alive = m_alive;
    const QDateTime started = now();
    const bool first = m_history.from == 0;
    qint64 since = m_history.to - kLedgerOverlap;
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
        m_history.from = LedgerHistory::loadedFrom(rows, since);
    m_history.to = started.toSecsSinceEpoch();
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
    if (!m_client || m_history.backfilling || m_history.from <= 0 || m_history.complete || retired())
        co_return;
    const Alive alive = m_alive;
    m_history.backfilling = true;
    notifyChange();
    try {
        job::ensureAlive(alive);
        while (!m_history.complete) {
            if (m_history.from <= kStripeStart) {
                m_history.complete = true;
                co_await saveLedgerAside();
                job::ensureAlive(alive);
                notifyChange();
                break;
            }
            // Each round moves the start strictly back, or ends with an error.
            const qint64 until = m_history.from;
            const qint64 since = std::max(until - kChunk, kStripeStart);
            const QList<LedgerEntry> rows = co_await fetchLedger(since, until);
            job::ensureAlive(alive);
            if (std::any_of(rows.cbegin(), rows.cend(), [until](const LedgerEntry &row) { return row.created >= until; }))
                throw notOlder(until);
            if (!rows.isEmpty()) {
                QCoro::Task<void> merging = mergeLedgerAside(rows);
                co_await std::move(merging);
                job::ensureAlive(alive);
                m_history.from = LedgerHistory::loadedFrom(rows, since);
            } else if (since <= kStripeStart) {
                m_history.complete = true;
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
                    m_history.from = *newest + 1;
                else
                    m_history.complete = true;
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
            m_error = describe(std::current_exception(), m_client->key());
    }
    m_history.backfilling = false;
    notifyChange();
}

} // namespace zephlow
