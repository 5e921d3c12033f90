// Keeping the accounts and the market rates up to date.
#include "store/poller.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/private_files.h"
#include "core/regular_file.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zephlow {

namespace {

constexpr qint64 kRatesRefreshAfter = 21600;
constexpr qint64 kIdleAfterMs = 8000;
// Far more than the rates of every currency take.
constexpr qint64 kMostRatesBytes = qint64(4) << 20;

} // namespace

Poller::Poller(Store &store)
    : m_store(store)
{
}

void Poller::readMarketRates()
{
    const std::optional<QByteArray> stored
        = RegularFile::read(m_store.m_parts.marketRatesFile, RegularFile::Links::refuse, kMostRatesBytes);
    if (stored)
        m_store.m_marketRates = MarketRates::fromStored(*stored);
}

void Poller::startSync(AccountEngine *engine, bool force)
{
    startOwned(&m_store, m_store.m_parts.sync(*engine, force));
}

void Poller::startMarketRates()
{
    startOwned(&m_store, refreshMarketRates());
}

bool Poller::marketRatesDue() const
{
    // A feed that stays down is asked once per poll: the poll's one wake-up
    // serves both.
    const std::optional<MarketRates> &rates = m_store.marketRates();
    return !rates || rates->fetched.msecsTo(m_store.now()) > kRatesRefreshAfter * 1000;
}

void Poller::start()
{
    if (m_loopStarted)
        return;
    m_loopStarted = true;
    for (AccountEngine *engine : m_store.engines().values())
        startSync(engine, true);
    // Whatever the file held: the day's rates may be newer.
    startMarketRates();
    startOwned(&m_store, pollLoop());
}

OwnedTask Poller::pollLoop()
{
    for (;;) {
        // A stored interval of 0 or less would spin.
        co_await m_store.m_parts.sleep(std::chrono::seconds(std::max<qint64>(m_store.pollSeconds(), 1)));
        m_store.m_accountBook.readUnreadKeys();
        for (AccountEngine *engine : m_store.engines().values())
            startSync(engine, false);
        if (marketRatesDue())
            startMarketRates();
    }
}

void Poller::refresh()
{
    m_store.m_accountBook.readUnreadKeys();
    for (AccountEngine *engine : m_store.engines().values())
        startSync(engine, true);
}

void Poller::syncIfIdle()
{
    const QDateTime current = m_store.now();
    for (AccountEngine *engine : m_store.engines().values()) {
        const std::optional<QDateTime> &last = engine->lastSync();
        if (!last || last->msecsTo(current) > kIdleAfterMs)
            startSync(engine, false);
    }
}

QCoro::Task<void> Poller::refreshMarketRates()
{
    const QPointer<Store> self(&m_store);
    const auto fetch = m_store.m_parts.fetchRates;
    const std::optional<MarketRates> rates = co_await fetch();
    if (!self || !rates)
        co_return;
    m_store.m_marketRates = rates;
    Q_EMIT m_store.changed(Store::Field::marketRates);
    m_store.m_figures.recomputeAfterWalks();
    // The disk is waited for aside; a failed write keeps the old file, read
    // at the next start.
    // Named, not a temporary: GCC 12 destroys a temporary's captures twice.
    QCoro::Task<void> writing = aside([path = m_store.m_parts.marketRatesFile, bytes = rates->toStored()] {
        PrivateFiles::makeFolder(QFileInfo(path).path());
        (void)AtomicFile::write(path, bytes);
    });
    co_await std::move(writing);
}

} // namespace zephlow
