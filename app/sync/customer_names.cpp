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

QString AccountEngine::customerPath(const QString &customer) const
{
    return QStringLiteral("customers/") + StripeClient::segment(customer);
}

std::optional<QString> AccountEngine::customerName(const std::optional<QString> &customer) const
{
    if (!customer)
        return std::nullopt;
    if (const auto found = m_customers.constFind(*customer); found != m_customers.constEnd()) {
        if (std::optional<QString> display = found->display())
            return display;
    }
    if (const auto found = m_windowFacts.inlineNames.constFind(*customer); found != m_windowFacts.inlineNames.constEnd())
        return *found;
    return std::nullopt;
}

namespace {

// Up to limit customers of the stories, those of stories with more than
// payments first, that have no record and are not being looked up.
QStringList namesToFetch(const QList<Story> &stories, const QHash<QString, CustomerInfo> &customers,
    const QSet<QString> &fetching, int limit)
{
    QList<const Story *> ordered;
    for (const Story &story : stories) {
        if (!story.isPaymentsOnly())
            ordered.append(&story);
    }
    for (const Story &story : stories) {
        if (story.isPaymentsOnly())
            ordered.append(&story);
    }

    QStringList collected;
    for (const Story *story : std::as_const(ordered)) {
        if (collected.size() >= limit)
            break;
        const std::optional<QString> &customer = story->customerId;
        if (!customer || customer->isEmpty() || customers.contains(*customer) || fetching.contains(*customer)
            || collected.contains(*customer))
            continue;
        collected.append(*customer);
    }
    return collected;
}

} // namespace

void AccountEngine::fetchNames(int limit)
{
    if (!m_client || m_missing.contains(Permission::customers) || retired())
        return;
    const QStringList collected = namesToFetch(m_windowFacts.stories, m_customers, m_fetchingNames, limit);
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
    QCoro::Task<void> collecting = aside(
        [stories = m_windowFacts.stories, customers = m_customers, fetching = m_fetchingNames, limit, collected] {
            *collected = namesToFetch(stories, customers, fetching, limit);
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
        if (customer.isEmpty() || m_customers.contains(customer) || m_fetchingNames.contains(customer)
            || kept.contains(customer))
            continue;
        kept.append(customer);
    }
    if (kept.isEmpty())
        co_return;
    for (const QString &customer : std::as_const(kept))
        m_fetchingNames.insert(customer);

    bool refused = false;
    try {
        for (qsizetype first = 0; first < kept.size() && !refused; first += kBatch) {
            const QStringList batch = kept.mid(first, kBatch);
            auto ended = std::make_shared<QList<Outcome>>();
            std::vector<QCoro::Task<void>> lookUps;
            for (const QString &customer : batch)
                lookUps.push_back(lookUp(m_client->get(customerPath(customer)), customer, ended));
            for (QCoro::Task<void> &task : lookUps)
                co_await std::move(task);
            job::ensureAlive(alive);
            for (const Outcome &outcome : std::as_const(*ended)) {
                if (outcome.info)
                    m_customers.insert(outcome.customer, *outcome.info);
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
        m_fetchingNames.remove(customer);
    notifyChange();
}

} // namespace zephlow
