/*
 * Runs the sync cycle of one Stripe account and sets up the engine's state, from a cache or from
 * sample data. A cycle goes through products, events, ledger and MRR in that order; events are
 * fetched on every cycle, the others when forced or due, and a change in the events makes the
 * ledger and MRR due at once. A failure that reaches the cycle is turned into masked text for the
 * owner, and names and older history are still fetched afterwards. The coroutines may resume after
 * the engine is gone, so they hold a shared alive flag and end once it is false.
 */
#include "sync/account_engine.h"

#include "core/background_work.h"
#include "core/calendar.h"
#include "core/key_mask.h"
#include "core/stripe_error.h"
#include "sync/engine_job.h"

#include <QCoroSignal>

namespace zephlow {

namespace {

constexpr qint64 kProductInterval = 3600;
// The shorter wait, in seconds, before an unknown product id brings on a new listing. Such an id
// can stay unknown, as products without a name are not kept, and without this wait it would cause
// a listing on each sync.
constexpr qint64 kProductRetry = 600;
constexpr qint64 kLedgerInterval = 300;
constexpr qint64 kMRRInterval = 900;
constexpr int kProductPages = 20;
constexpr int kNamesPerSync = 40;

} // namespace

AccountEngine::AccountEngine(AccountConfig config, const QString &key, QObject *parent)
    : AccountEngine(std::move(config), std::make_unique<StripeClient>(key), systemTime, parent)
{
}

AccountEngine::AccountEngine(
    AccountConfig config, std::unique_ptr<StripeClient> client, Clock clock, QObject *parent)
    : AccountEngine(config, std::move(client), directory(config.id), std::move(clock), parent)
{
    loadCache();
}

AccountEngine::AccountEngine(
    AccountConfig config, std::unique_ptr<StripeClient> client, Clock clock, CacheRead read, QObject *parent)
    : AccountEngine(config, std::move(client), directory(config.id), std::move(clock), parent)
{
    if (read == CacheRead::now)
        loadCache();
    else
        readCacheAside();
}

// The other constructors end here. It reads no cache, so each of them decides what fills the
// engine; an empty clock falls back to the system time.
AccountEngine::AccountEngine(const AccountConfig &config, std::unique_ptr<StripeClient> client,
    std::optional<QString> dir, Clock clock, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_client(std::move(client))
    , m_dir(std::move(dir))
    , m_clock(clock ? std::move(clock) : Clock(systemTime))
    // Before every real time, so every "more than N seconds since" test passes.
    , m_lastLedgerSync(Calendar::distantPast())
    , m_lastMRRSync(Calendar::distantPast())
    , m_lastProductSync(Calendar::distantPast())
{
}

AccountEngine::AccountEngine(const Preview &preview, Clock clock, QObject *parent)
    : AccountEngine(preview.config, nullptr, std::nullopt, std::move(clock), parent)
{
    m_preview = true;
    m_history.merge(preview.ledger);
    if (preview.ledger.isEmpty()) {
        // An empty ledger has no earliest entry: min_element would return the end, which must not
        // be dereferenced.
        m_history.from = 1;
    } else {
        m_history.from = std::min_element(
            preview.ledger.cbegin(), preview.ledger.cend(), [](const LedgerEntry &a, const LedgerEntry &b) {
                return a.created < b.created;
            })->created;
    }
    m_history.complete = true;
    // Days to seconds: a history of 30 starts the window 2,592,000 seconds before now.
    m_window.from = nowSeconds() - preview.history * 86400;
    m_windowFacts.facts = preview.facts;
    m_windowFacts.stories = StoryBuilder::stories(m_windowFacts.facts, m_config.id, StoryBuilder::kGap);
    m_directory.records = preview.customers;
    for (auto it = preview.mrr.cbegin(); it != preview.mrr.cend(); ++it) {
        MRRParts parts;
        // The parts are chosen to add up to the given figure: 1000 becomes 1040 gross less 30 and
        // 10 of discounts, which is 1000 again.
        parts.gross = it.value() * 1.04;
        parts.foreverOff = it.value() * 0.03;
        parts.limitedOff = it.value() * 0.01;
        m_subscriptions.parts.insert(it.key(), parts);
    }
    m_subscriptions.active = preview.active;
    m_subscriptions.discounted = 6;
    m_subscriptions.free = 2;
    m_subscriptions.pastDue = 3;
    m_mrrLoaded = true;
    m_lastSync = now().addSecs(-12);
}

AccountEngine::~AccountEngine()
{
    *m_alive = false;
    m_stopReading->store(true);
    // The biggest lists by far, let go in steps: a quit meanwhile (a cache
    // read it stopped, a helper its write leaves) leaves the rest to the
    // process's end.
    letGoHere(std::exchange(m_history.entries, {}));
    letGoHere(std::exchange(m_window.events, {}));
}

QDateTime AccountEngine::systemTime()
{
    return QDateTime::currentDateTimeUtc();
}

void AccountEngine::retire()
{
    *m_alive = false;
    // Atomic, unlike the alive flag, because the cache is read on a worker thread.
    m_stopReading->store(true);
    {
        // Waits for a write under way: the owner may delete the account's
        // folder next, which must then stay deleted.
        const std::lock_guard lock(m_writes->mutex);
        m_writes->retired = true;
    }
    m_onChange = nullptr;
    m_onNewFacts = nullptr;
    m_onAwayFacts = nullptr;
}

bool AccountEngine::moreThan(qint64 seconds, const QDateTime &since) const
{
    // Compared in milliseconds and strictly: for 300 seconds, 300,000 ms is not enough and 300,001
    // is. A time ahead of the clock gives a negative span and so counts as not passed.
    return since.msecsTo(now()) > seconds * 1000;
}

void AccountEngine::notifyChange()
{
    // A copy: the owner may replace the callback, or retire the engine, from
    // inside it.
    if (const std::function<void()> callback = m_onChange; callback && !retired())
        callback();
}

void AccountEngine::setChurnOnSchedule(bool churnOnSchedule)
{
    if (churnOnSchedule == m_churnOnSchedule)
        return;
    m_churnOnSchedule = churnOnSchedule;
    rebuildFacts();
}

void AccountEngine::changeChurnOnSchedule(bool churnOnSchedule)
{
    if (churnOnSchedule == m_churnOnSchedule)
        return;
    m_churnOnSchedule = churnOnSchedule;
    if (m_readingCache)
        return;
    // A preview's facts are given: only its few stories follow them.
    if (m_preview) {
        rebuildFacts();
        return;
    }
    // It checks after its await that the engine lives and is not retired.
    startOwned(this, rebuildFactsAsideAndTell());
}

QCoro::Task<void> AccountEngine::rebuildFactsAsideAndTell()
{
    // Copied into the coroutine's own frame, since the member can't be read once the engine is
    // destroyed during the await.
    const Alive alive = m_alive;
    co_await rebuildFactsAside();
    if (*alive)
        notifyChange();
}

QCoro::Task<void> AccountEngine::sync(bool force)
{
    if (!m_client || retired())
        co_return;
    const Alive alive = m_alive;
    // This wait has to come before the busy test, because an engine reading its cache counts as
    // busy and the sync would be dropped. If several syncs wait here, the first to resume sets
    // m_busy and the rest return.
    if (m_readingCache) {
        co_await qCoro(this, &AccountEngine::cacheRead);
        if (!*alive)
            co_return;
    }
    if (m_busy)
        co_return;
    m_busy = true;
    notifyChange();
    try {
        // The owner's callback has just run and may have retired the engine.
        job::ensureAlive(alive);
        // needsProducts() goes by the facts held before this cycle's events are fetched.
        if (force || moreThan(kProductInterval, m_lastProductSync) || needsProducts())
            co_await syncProducts();
        const bool changed = co_await syncEvents();
        if (force || changed || moreThan(kLedgerInterval, m_lastLedgerSync))
            co_await syncLedger();
        if (force || changed || moreThan(kMRRInterval, m_lastMRRSync))
            co_await syncMRR();
        // Reached only when no step threw, so after a failure lastSync() still gives the last
        // cycle that succeeded.
        m_error.reset();
        m_lastSync = now();
    } catch (const job::Retired &) {
        // Leaves without touching a member or telling the owner, as the engine may no longer
        // exist.
        co_return;
    } catch (...) {
        if (!*alive)
            co_return;
        m_error = describe(std::current_exception(), m_client->key());
    }
    // Cleared before the callback, so that the owner sees the cycle as finished.
    m_busy = false;
    notifyChange();
    if (!*alive)
        co_return;
    co_await fetchNamesAside(kNamesPerSync);
    if (!*alive)
        co_return;
    if (!m_history.complete)
        startBackfill();
}

bool AccountEngine::needsProducts() const
{
    // Without the permission, an unknown id can't bring the listing forward; the hourly or a
    // forced one still tries, and clears the mark if it succeeds.
    if (m_missing.contains(Permission::products) || !moreThan(kProductRetry, m_lastProductSync))
        return false;
    return std::any_of(m_windowFacts.productIdsSeen.cbegin(), m_windowFacts.productIdsSeen.cend(),
        [this](const QString &id) { return !m_catalog.products.contains(id); });
}

QCoro::Task<void> AccountEngine::syncProducts()
{
    const Alive alive = m_alive;
    // Set before the request, so a failed listing also counts and is not repeated on the very next
    // sync unless forced.
    m_lastProductSync = now();
    try {
        QList<JsonObject> rows = co_await m_client->list(QStringLiteral("products"), {}, kProductPages);
        job::ensureAlive(alive);
        QHash<QString, QString> products;
        for (const JsonObject &row : std::as_const(rows)) {
            std::optional<QString> id = row.text("id");
            std::optional<QString> name = row.text("name");
            if (id && name && !name->isEmpty())
                products.insert(*std::move(id), *std::move(name));
        }
        // The names are copies: the pages go aside, whole, to be freed.
        letGoAside(std::exchange(rows, {}));
        // Replaced only after the whole listing has arrived: a failed request keeps the names
        // known so far.
        m_catalog.products = std::move(products);
        m_missing.remove(Permission::products);
        // Facts carry product names, so those already made must be made again with the new
        // catalog.
        co_await rebuildFactsAside();
        job::ensureAlive(alive);
    } catch (const StripeAPIError &error) {
        job::ensureAlive(alive);
        if (error.isPermission())
            m_missing.insert(Permission::products);
    } catch (const std::exception &) {
        // Other failures, such as a lost connection, end here: missing product names don't keep
        // the cycle from going on to the events.
        job::ensureAlive(alive);
    }
    co_await saveMetaAside();
    job::ensureAlive(alive);
}

namespace {

// The result may still contain the key, so it must pass through describe() before it is shown or
// stored.
QString describeUnmasked(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const StripeAPIError *>(&error)) {
        if (api->status() == 401)
            return QStringLiteral("Stripe rejected this key. It may have been deleted or expired.");
        return api->message();
    }
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) {
        if (network->isOffline())
            return QStringLiteral("You're offline. Zephlow will retry.");
        if (network->isTimedOut())
            return QStringLiteral("Stripe took too long to answer. Zephlow will retry.");
        return network->errorString();
    }
    return QString::fromUtf8(error.what());
}

} // namespace

QString AccountEngine::describe(const std::exception &error, const QString &key)
{
    // A server's message may repeat the key it was sent, in any form.
    return KeyMask::masked(describeUnmasked(error), key);
}

QString AccountEngine::describe(const std::exception_ptr &error, const QString &key)
{
    try {
        // Rethrown to get the exception's type back. The pointer must not be null, which
        // rethrow_exception does not allow; anything not derived from std::exception gets the
        // general sentence.
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return describe(failure, key);
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

} // namespace zephlow
