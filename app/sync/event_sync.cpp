// The events step: the last 30 days of the events the system understands,
// fetched with an overlap, and the facts and stories rebuilt from them.
#include "core/fact_builder.h"
#include "core/notice_kind.h"
#include "core/side_by_side.h"
#include "core/str.h"
#include "core/stripe_event.h"
#include "core/sub_item.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace zephlow {

namespace {

// From this many events on, their facts are made in parts side by side: a
// busy account's window is rebuilt while the user waits for the app, and
// each event's facts depend on that event alone.
constexpr qsizetype kSplitFacts = 2048;
constexpr size_t kMostFactParts = 4;

// The facts of every event, in the events' order. alongside is other work
// on the same events, done meanwhile on a thread of its own.
template<typename Alongside>
QList<Fact> factsOf(const QList<const StripeEvent *> &events, const Catalog &catalog, bool churnOnSchedule,
    const QDateTime &when, const QString &dashboard, Alongside &&alongside)
{
    const auto make = [&](qsizetype from, qsizetype to, const QDateTime &at) {
        QList<Fact> facts;
        facts.reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            facts.append(FactBuilder::facts(*events[i], catalog, churnOnSchedule, at, dashboard));
        return facts;
    };
    const qsizetype count = events.size();
    const size_t parts = count < kSplitFacts ? 1 : partsHere(kMostFactParts);
    if (parts < 2) {
        QList<Fact> facts = make(0, count, when);
        alongside();
        return facts;
    }
    // Each part has its own time, which no one writes meanwhile.
    const std::vector<QDateTime> times(parts, when);
    std::vector<QList<Fact>> made(parts);
    inParts(parts + 1, [&](size_t part) {
        if (part == parts)
            alongside();
        else
            made[part] = make(count * qsizetype(part) / qsizetype(parts),
                count * qsizetype(part + 1) / qsizetype(parts), times[part]);
    });
    QList<Fact> facts = std::move(made.front());
    facts.reserve(count);
    for (size_t part = 1; part < parts; ++part)
        facts.append(std::move(made[part]));
    return facts;
}

constexpr qint64 kWindowLength = 2592000;
// The window starts a little later than 30 days ago.
constexpr qint64 kWindowInset = 120;
constexpr qint64 kOverlap = 300;
constexpr qint64 kAwayAfter = 600;

// The first non-empty name a charge carries for its customer.
std::optional<QString> chargeName(const std::optional<JsonValue> &billingDetails,
    const std::optional<JsonValue> &receiptEmail)
{
    std::optional<std::string_view> candidates[3];
    if (const std::optional<JsonObject> billing = billingDetails ? billingDetails->object() : std::nullopt) {
        const auto [name, email] = billing->values({ "name", "email" });
        candidates[0] = name ? name->textView() : std::nullopt;
        candidates[1] = email ? email->textView() : std::nullopt;
    }
    candidates[2] = receiptEmail ? receiptEmail->textView() : std::nullopt;
    for (const std::optional<std::string_view> &candidate : candidates) {
        if (candidate && !candidate->empty())
            return QString::fromUtf8(candidate->data(), qsizetype(candidate->size()));
    }
    return std::nullopt;
}

// What the events tell of customers' names and of the products in use.
struct Seen {
    QHash<QString, QString> inlineNames;
    QSet<QString> productIds;
};

Seen seenIn(const QList<const StripeEvent *> &events)
{
    Seen seen;
    for (const StripeEvent *event : events) {
        std::optional<JsonValue> kind;
        if (event->type.startsWith(QLatin1String("charge."))) {
            const auto [object, customerValue, billingDetails, receiptEmail]
                = event->object.values({ "object", "customer", "billing_details", "receipt_email" });
            kind = object;
            if (const std::optional<QString> customer = Str::nonEmpty(customerValue)) {
                if (std::optional<QString> name = chargeName(billingDetails, receiptEmail))
                    seen.inlineNames.insert(*customer, *std::move(name));
            }
        } else {
            kind = event->object.value("object");
        }
        if (kind && kind->textView() == std::string_view("subscription")) {
            for (const QString &product : SubItem::productIds(event->object))
                seen.productIds.insert(product);
        }
    }
    return seen;
}

} // namespace

QCoro::Task<bool> AccountEngine::syncEvents()
{
    const Alive alive = m_alive;
    const qint64 nowSecs = nowSeconds();
    const qint64 start = nowSecs - kWindowLength + kWindowInset;
    const qint64 since = m_eventsFrom != 0 ? std::max(start, m_watermark - kOverlap) : start;

    const QList<JsonObject> received = co_await m_client->events(NoticeKinds::eventTypes(), since);
    job::ensureAlive(alive);

    const qint64 oldEventsFrom = m_eventsFrom;
    const qint64 oldWatermark = m_watermark;

    // An id seen twice in one answer (a list that shifted while it was paged)
    // is kept once.
    QSet<QString> freshIds;
    QList<RawEvent> fresh;
    for (const JsonObject &object : received) {
        const std::optional<QString> id = object.text("id");
        if (!id || m_eventIds.contains(*id) || freshIds.contains(*id))
            continue;
        freshIds.insert(*id);
        fresh.append(RawEvent::from(object));
    }
    const bool away = oldEventsFrom != 0 && nowSecs - oldWatermark > kAwayAfter;

    m_rawEvents += fresh;
    m_rawEvents.removeIf([start](const RawEvent &event) { return event.created < start; });
    std::stable_sort(m_rawEvents.begin(), m_rawEvents.end(),
        [](const RawEvent &a, const RawEvent &b) { return a.created < b.created; });
    m_eventIds.clear();
    for (const RawEvent &event : std::as_const(m_rawEvents)) {
        if (event.id)
            m_eventIds.insert(*event.id);
    }
    m_eventsFrom = std::max(m_eventsFrom, start);
    m_watermark = nowSecs;
    saveEvents();

    if (fresh.isEmpty() && oldEventsFrom != 0)
        co_return false;
    rebuildFacts();
    // A newly connected account would otherwise announce a month of activity.
    if (oldEventsFrom == 0)
        co_return !fresh.isEmpty();

    QList<Fact> newFacts;
    for (const Fact &fact : std::as_const(m_facts)) {
        if (freshIds.contains(fact.eventId))
            newFacts.append(fact);
    }
    if (newFacts.isEmpty() || retired())
        co_return true;
    // Copies: the owner may replace a callback, or retire the engine, from
    // inside it.
    if (away) {
        if (const auto callback = m_onAwayFacts)
            callback(newFacts, std::max(start, oldWatermark));
    } else if (const auto callback = m_onNewFacts) {
        callback(newFacts);
    }
    job::ensureAlive(alive);
    co_return true;
}

void AccountEngine::rebuildFacts()
{
    QList<const StripeEvent *> events;
    events.reserve(m_rawEvents.size());
    for (const RawEvent &raw : std::as_const(m_rawEvents)) {
        if (raw.event)
            events.append(&*raw.event);
    }

    Seen seen;
    const auto see = [&seen, &events] { seen = seenIn(events); };
    // A preview engine has no events: its given facts stay, only the stories
    // follow them.
    if (m_preview)
        see();
    else
        m_facts = factsOf(events, m_catalog, m_churnOnSchedule, now(), FactBuilder::dashboardRoot(), see);
    m_stories = StoryBuilder::stories(m_facts, m_config.id, StoryBuilder::kGap);
    m_inlineNames = std::move(seen.inlineNames);
    m_productIdsSeen = std::move(seen.productIds);
}

} // namespace zephlow
