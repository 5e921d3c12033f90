// Names for the customers of the stories, looked up in the background a few
// at a time and kept with the cache.
#include "core/background_work.h"
#include "core/stripe_error.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <vector>

namespace zephlow {

namespace {

constexpr qsizetype kBatch = 6;

struct Outcome {
    QString customer;
    std::optional<CustomerInfo> info;
    bool refused = false;
};

// One look-up. Holds nothing of the engine: the request already carries what
// it needs, and the outcome goes to a list shared by the batch, in the order
// the look-ups end.
QCoro::Task<void> lookUp(
    QCoro::Task<JsonObject> request, QString customer, std::shared_ptr<QList<Outcome>> ended)
{
    Outcome outcome { std::move(customer), std::nullopt, false };
    try {
        outcome.info = CustomerInfo::fromStripe(co_await std::move(request));
    } catch (const StripeAPIError &error) {
        if (error.status() == 404)
            outcome.info = CustomerInfo {}; // Stripe no longer knows it: never ask again.
        outcome.refused = error.isPermission();
    } catch (const std::exception &) {
        // Asked again at a later sync.
    }
    ended->append(std::move(outcome));
}

} // namespace

void AccountEngine::fetchNames(int limit)
{
    if (!m_client || m_missing.contains(Permission::customers) || retired())
        return;
    const QStringList collected = m_directory.toFetch(m_windowFacts.stories, limit);
    if (collected.isEmpty())
        return;
    // It checks after every await that the engine lives and is not retired.
    startOwned(this, ensureNames(collected));
}

QCoro::Task<void> AccountEngine::fetchNamesAside(int limit)
{
    if (!m_client || m_missing.contains(Permission::customers) || retired())
        co_return;
    const Alive alive = m_alive;
    // A walk of every story: on another thread, over shares of what it reads.
    auto collected = std::make_shared<QStringList>();
    QCoro::Task<void> collecting
        = aside([stories = m_windowFacts.stories, directory = m_directory, limit, collected] {
              *collected = directory.toFetch(stories, limit);
          });
    co_await std::move(collecting);
    // Those looked up meanwhile are left out by ensureNames.
    if (!*alive || retired() || collected->isEmpty())
        co_return;
    startOwned(this, ensureNames(*collected));
}

QCoro::Task<void> AccountEngine::ensureNames(QStringList customers)
{
    if (!m_client || m_missing.contains(Permission::customers) || retired())
        co_return;
    const Alive alive = m_alive;

    QStringList kept;
    for (const QString &customer : std::as_const(customers)) {
        // An empty id names no customer and would ask for the whole list.
        if (customer.isEmpty() || m_directory.records.contains(customer) || m_directory.fetching.contains(customer)
            || kept.contains(customer))
            continue;
        kept.append(customer);
    }
    if (kept.isEmpty())
        co_return;
    for (const QString &customer : std::as_const(kept))
        m_directory.fetching.insert(customer);

    bool refused = false;
    try {
        for (qsizetype first = 0; first < kept.size() && !refused; first += kBatch) {
            const QStringList batch = kept.mid(first, kBatch);
            auto ended = std::make_shared<QList<Outcome>>();
            std::vector<QCoro::Task<void>> lookUps;
            for (const QString &customer : batch)
                lookUps.push_back(lookUp(m_client->get(CustomerDirectory::path(customer)), customer, ended));
            for (QCoro::Task<void> &task : lookUps)
                co_await std::move(task);
            job::ensureAlive(alive);
            for (const Outcome &outcome : std::as_const(*ended)) {
                if (outcome.info)
                    m_directory.records.insert(outcome.customer, *outcome.info);
                refused = refused || outcome.refused;
            }
        }
    } catch (const job::Retired &) {
        co_return;
    }

    if (refused)
        m_missing.insert(Permission::customers);
    // Written aside; the names count as being looked up until it is done.
    co_await saveMetaAside();
    if (!*alive)
        co_return;
    for (const QString &customer : std::as_const(kept))
        m_directory.fetching.remove(customer);
    notifyChange();
}

} // namespace zephlow
