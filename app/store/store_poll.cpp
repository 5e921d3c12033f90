// Keeping the accounts and the market rates up to date.
#include "store/store.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zephlow {

namespace {

constexpr qint64 kDefaultPollSeconds = 15;
constexpr qint64 kRatesRefreshAfter = 21600;
constexpr qint64 kIdleAfterMs = 8000;

} // namespace

void Store::startSync(AccountEngine *engine, bool force)
{
    // Letting go of the task does not cancel the sync: a QCoro coroutine runs on without its
    // handle.
    QCoro::Task<void> task = m_parts.sync(*engine, force);
    Q_UNUSED(task);
}

void Store::startMarketRates()
{
    QCoro::Task<void> task = refreshMarketRates();
    Q_UNUSED(task);
}

void Store::start()
{
    // A second call would otherwise add a second poll loop.
    if (m_loopStarted)
        return;
    m_loopStarted = true;
    for (AccountEngine *engine : m_engines.values())
        startSync(engine, true);
    startMarketRates();
    QCoro::Task<void> loop = pollLoop(this, m_parts.sleep);
    Q_UNUSED(loop);
}

// Holds the store weakly and its own copy of sleep, so nothing of the store is needed while it
// waits. The interval is read anew each round, so a changed one applies from the next sleep.
QCoro::Task<void> Store::pollLoop(QPointer<Store> self, Sleep sleep)
{
    for (;;) {
        const qint64 seconds = self ? self->m_pollSeconds : kDefaultPollSeconds;
        // A stored interval of 0 or less would spin.
        co_await sleep(std::chrono::seconds(std::max<qint64>(seconds, 1)));
        if (!self)
            co_return;
        for (AccountEngine *engine : self->m_engines.values())
            self->startSync(engine, false);
        const std::optional<MarketRates> &rates = self->m_marketRates;
        // Rates exactly 21600 seconds old are still kept. A failed fetch leaves the old ones in
        // place, so the next round tries again.
        if (!rates || rates->fetched.msecsTo(self->now()) > kRatesRefreshAfter * 1000)
            self->startMarketRates();
    }
}

void Store::refresh()
{
    for (AccountEngine *engine : m_engines.values())
        startSync(engine, true);
}

void Store::syncIfIdle()
{
    const QDateTime current = now();
    for (AccountEngine *engine : m_engines.values()) {
        const std::optional<QDateTime> &last = engine->lastSync();
        // An engine last synced 8000 ms ago is skipped, one at 8001 ms is started, and so is one
        // that has never synced.
        if (!last || last->msecsTo(current) > kIdleAfterMs)
            startSync(engine, false);
    }
}

QCoro::Task<void> Store::refreshMarketRates()
{
    const QPointer<Store> self(this);
    // Copied out of the store, so the function outlives it during the wait.
    const auto fetch = m_parts.fetchRates;
    const std::optional<MarketRates> rates = co_await fetch();
    if (!self || !rates)
        co_return;
    m_marketRates = rates;
    Q_EMIT changed(Field::marketRates);
    const QString path = m_parts.marketRatesFile;
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves that one
    // whole. If opening fails, the new rates still count in memory.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(rates->toStored());
        file.commit();
    }
    recompute();
}

} // namespace zephlow
