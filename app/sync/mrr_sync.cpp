// The MRR step: the active and past-due subscriptions run through the MRR
// rules, summed per currency and counted.
#include "core/background_work.h"
#include "core/stripe_error.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <QCoroSignal>

#include <memory>
#include <utility>

namespace zephlow {

namespace {

constexpr int kSubscriptionPages = 400;
// Below half a minor unit a month, nothing is left to pay.
constexpr double kFreeBelow = 0.5;
// Listed in this order, active ones first.
constexpr const char *kStatuses[] = { "active", "past_due" };

// The MRR parts and counts of the listings, at the time given. Touches
// nothing but its arguments, so it may run on any thread.
SubscriptionCounts countSubscriptions(QList<QList<JsonObject>> listings, const QDateTime &at)
{
    QList<JsonObject> subscriptions;
    // Where each subscription id sits in the list. A subscription whose
    // status changed between the two listings turns up in both; it counts
    // once, as the later listing saw it.
    QHash<QString, qsizetype> positions;
    for (QList<JsonObject> &rows : listings) {
        for (JsonObject &row : rows) {
            const std::optional<QString> id = row.text("id");
            if (id) {
                if (const auto found = positions.constFind(*id); found != positions.constEnd()) {
                    subscriptions[*found] = std::move(row);
                    continue;
                }
                positions.insert(*id, subscriptions.size());
            }
            subscriptions.append(std::move(row));
        }
        rows = {};
    }

    SubscriptionCounts counts;
    for (const JsonObject &subscription : std::as_const(subscriptions)) {
        const MRRParts these = MRR::parts(subscription, false, at);
        if (MRR::isPaused(subscription))
            ++counts.paused;
        else if (MRR::isCanceling(subscription))
            ++counts.canceling;
        counts.parts[subscription.text("currency").value_or(QStringLiteral("usd")).toLower()] += these;
        if (these.foreverOff + these.limitedOff > 0)
            ++counts.discounted;
        if (these.gross > 0 && these.gross - these.foreverOff - these.limitedOff < kFreeBelow)
            ++counts.free;
        if (subscription.textView("status") == std::string_view("active"))
            ++counts.active;
    }
    counts.pastDue = subscriptions.size() - counts.active;
    return counts;
}

} // namespace

QCoro::Task<void> AccountEngine::syncMRR()
{
    const Alive alive = m_alive;
    // Each status's rows as listed, in the order of kStatuses.
    QList<QList<JsonObject>> listings;
    for (const char *statusName : kStatuses) {
        const QString status = QString::fromLatin1(statusName);
        const QueryItems plain { { QStringLiteral("status"), status } };
        QueryItems expanded = plain;
        expanded.append({ QStringLiteral("expand[]"), QStringLiteral("data.discounts") });

        QList<JsonObject> rows;
        bool unexpanded = false;
        try {
            rows = co_await m_client->list(QStringLiteral("subscriptions"), expanded, kSubscriptionPages);
        } catch (const StripeAPIError &error) {
            // Keys of some accounts may not expand discounts.
            if (error.status() != 400)
                throw;
            unexpanded = true;
        }
        job::ensureAlive(alive);
        if (unexpanded) {
            rows = co_await m_client->list(QStringLiteral("subscriptions"), plain, kSubscriptionPages);
            job::ensureAlive(alive);
        }
        listings.append(std::move(rows));
    }

    // A thousand subscriptions take milliseconds to read: they are counted
    // on another thread. The rows go there whole, moved, and are let go
    // there: the values of one parsed page share its document through
    // counts that are not meant to be kept by two threads at once, and
    // nothing here holds any of them any more.
    const QDateTime at = now();
    auto counted = std::make_shared<SubscriptionCounts>();
    QCoro::Task<void> counting = aside([listings = std::move(listings), at, counted]() mutable {
        *counted = countSubscriptions(std::exchange(listings, {}), at);
    });
    co_await std::move(counting);
    job::ensureAlive(alive);

    m_subscriptions = std::move(*counted);
    m_mrrLoaded = true;
    m_lastMRRSync = now();
}

QCoro::Task<QList<JsonObject>> AccountEngine::discountSubscriptions() const
{
    if (!m_client)
        co_return QList<JsonObject>{};
    const Alive alive = m_alive;
    // The product names the report reads come with the cache.
    if (m_readingCache) {
        co_await qCoro(const_cast<AccountEngine *>(this), &AccountEngine::cacheRead);
        if (!*alive)
            co_return QList<JsonObject>{};
    }
    const StripeClient *client = m_client.get();

    QList<JsonObject> subscriptions;
    for (const char *status : kStatuses) {
        // The engine may have gone while the previous list was awaited.
        if (!*alive)
            break;
        const QueryItems query{
            {QStringLiteral("status"), QString::fromLatin1(status)},
            {QStringLiteral("expand[]"), QStringLiteral("data.discounts")},
            {QStringLiteral("expand[]"), QStringLiteral("data.customer")},
        };
        try {
            subscriptions
                += co_await client->list(QStringLiteral("subscriptions"), query, kSubscriptionPages);
        } catch (...) {
            // A status that fails adds nothing; the other is still fetched.
        }
    }
    co_return subscriptions;
}

} // namespace zephlow
