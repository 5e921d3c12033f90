// A customer's subscriptions and record, loaded fresh for the customer screen,
// and the customer's sales from the ledger.
#include "sync/customer_detail.h"

#include "core/mrr.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <algorithm>

namespace zephlow {

namespace {

constexpr int kDetailSubscriptionPages = 2;

// Newer API versions keep the period on the items only.
std::optional<qint64> firstItemPeriodEnd(const JsonObject &subscription)
{
    const std::optional<JsonObject> items = subscription.object("items");
    const std::optional<JsonValue> data = items ? items->value("data") : std::nullopt;
    const std::optional<QList<JsonValue>> elements = data ? data->array() : std::nullopt;
    if (!elements || elements->isEmpty())
        return std::nullopt;
    // Only the first item is consulted; if it is not an object or lacks the key, the period end
    // stays absent.
    const std::optional<JsonObject> first = elements->first().object();
    return first ? first->integer("current_period_end") : std::nullopt;
}

} // namespace

// Missing texts become empty strings and missing times stay absent, so an incomplete subscription
// still yields a snapshot.
SubSnapshot SubSnapshot::fromJson(const JsonObject &subscription, const QDateTime &now)
{
    SubSnapshot snapshot;
    snapshot.id = subscription.text("id").value_or(QString());
    snapshot.status = subscription.text("status").value_or(QString());
    snapshot.items = SubItem::items(subscription);
    std::stable_sort(snapshot.items.begin(), snapshot.items.end(),
        [](const SubItem &a, const SubItem &b) { return a.monthly() > b.monthly(); });
    snapshot.currency = subscription.text("currency").value_or(QStringLiteral("usd"));
    const MRRParts parts = MRR::parts(subscription, false, now);
    // With gross 5000, foreverOff 500 and limitedOff 1000 this gives 3500.
    snapshot.mrr = parts.gross - parts.foreverOff - parts.limitedOff;
    snapshot.created = subscription.integer("created");
    snapshot.periodEnd = subscription.integer("current_period_end");
    if (!snapshot.periodEnd)
        snapshot.periodEnd = firstItemPeriodEnd(subscription);
    snapshot.cancelAt = subscription.integer("cancel_at");
    snapshot.cancelAtPeriodEnd = subscription.boolean("cancel_at_period_end").value_or(false);
    snapshot.endedAt = subscription.integer("ended_at");
    snapshot.trialEnd = subscription.integer("trial_end");
    return snapshot;
}

// Lists the subscriptions first, then fetches the customer, one request after the other. The id is
// taken by value because the coroutine still needs it after suspending.
QCoro::Task<CustomerDetail> AccountEngine::loadDetail(QString customer)
{
    CustomerDetail detail;
    // Copied before the first await, so it can serve as the fallback even when the engine is gone
    // by then.
    const std::optional<CustomerInfo> known = m_directory.records.contains(customer)
        ? std::optional<CustomerInfo>(m_directory.records.value(customer))
        : std::nullopt;
    // An empty id names no customer: a listing filtered by it would show
    // every customer's subscriptions.
    if (!m_client || customer.isEmpty() || retired()) {
        detail.info = known;
        co_return detail;
    }
    // A local copy of the shared flag, readable after the engine's own members are destroyed.
    const Alive alive = m_alive;
    // The engine may be gone when the answer is back.
    const QString key = m_client->key();

    // Without a status filter Stripe leaves canceled subscriptions out of the list.
    const QueryItems query { { QStringLiteral("customer"), customer },
        { QStringLiteral("status"), QStringLiteral("all") } };
    std::optional<QList<JsonObject>> rows;
    try {
        rows = co_await m_client->list(QStringLiteral("subscriptions"), query, kDetailSubscriptionPages);
    } catch (const std::exception &error) {
        detail.error = describe(error, key);
    }
    detail.info = known;
    if (!*alive)
        co_return detail;
    // After a failed listing there are no rows, yet the customer is still fetched below.
    for (const JsonObject &row : rows.value_or(QList<JsonObject>()))
        detail.subscriptions.append(SubSnapshot::fromJson(row, now()));
    // The key is already known to lack this right, so the request is spared and the known record
    // is returned.
    if (m_missing.contains(Permission::customers))
        co_return detail;
    try {
        const JsonObject answer = co_await m_client->get(CustomerDirectory::path(customer));
        const CustomerInfo fresh = CustomerInfo::fromStripe(answer);
        detail.info = fresh;
        // The get suspended too, so the engine is checked again before its directory is written;
        // detail belongs to the coroutine and needs no check.
        if (*alive)
            m_directory.records.insert(customer, fresh);
    } catch (const std::exception &) {
        // The known record stands.
    }
    co_return detail;
}

// Scans the whole history on each call and keeps its order.
QList<LedgerEntry> AccountEngine::entries(const QString &customer) const
{
    QList<LedgerEntry> sales;
    for (const LedgerEntry &entry : m_history.entries) {
        if (!entry.isSale())
            continue;
        // The entry's own customer wins; the charge's customer is looked up only when the entry
        // names none.
        std::optional<QString> owner = entry.customer;
        if (!owner && entry.chargeId)
            owner = chargeCustomers().customer(*entry.chargeId);
        // An entry without any owner never matches, since an empty optional differs from every
        // string, the empty one included.
        if (owner == customer)
            sales.append(entry);
    }
    return sales;
}

} // namespace zephlow
