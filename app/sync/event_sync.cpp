// The events step: the last 30 days of the events the system understands,
// fetched with an overlap, and the facts and stories rebuilt from them.
#include "core/background_work.h"
#include "core/fact_builder.h"
#include "core/notice_kind.h"
#include "core/side_by_side.h"
#include "core/stripe_event.h"
#include "core/sub_item.h"
#include "core/text_blocks.h"
#include "core/text_index.h"
#include "sync/account_engine.h"
#include "sync/engine_job.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace zephlow {

namespace {

// From this many events on, their facts are made in parts side by side: a
// busy account's window is rebuilt while the user waits for the app, and
// each event's facts depend on that event alone.
constexpr qsizetype kSplitFacts = 2048;
constexpr size_t kMostFactParts = 4;

constexpr qint64 kWindowLength = 2592000;
// The window starts a little later than 30 days ago.
constexpr qint64 kWindowInset = 120;
constexpr qint64 kOverlap = 300;
constexpr qint64 kAwayAfter = 600;

// The first non-empty name a charge carries for its customer.
std::optional<std::string_view> chargeName(const std::optional<JsonValue> &billingDetails,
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
            return candidate;
    }
    return std::nullopt;
}

// A charge's customer: its id, or the id of the object it is expanded to.
std::optional<std::string_view> customerOf(const std::optional<JsonValue> &value)
{
    if (!value)
        return std::nullopt;
    if (const std::optional<std::string_view> id = value->textView())
        return id->empty() ? std::nullopt : id;
    if (const std::optional<JsonObject> object = value->object())
        return object->textView("id");
    return std::nullopt;
}

// What the events tell of customers' names and of the products in use.
struct Seen {
    QHash<QString, QString> inlineNames;
    QSet<QString> productIds;
};

// Names stay for the window's life, made among a read's passing memory:
// those of a large window are laid side by side in blocks, so that they do
// not keep many pages of it resident one name each.
QString textOf(std::string_view utf8, TextBlocks *blocks)
{
    return blocks ? blocks->make(utf8) : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

void see(const StripeEvent &event, Seen &seen, TextBlocks *names)
{
    std::optional<JsonValue> kind;
    if (event.type.startsWith(QLatin1String("charge."))) {
        const auto [object, customerValue, billingDetails, receiptEmail]
            = event.object.values({ "object", "customer", "billing_details", "receipt_email" });
        kind = object;
        const std::optional<std::string_view> customer = customerOf(customerValue);
        const std::optional<std::string_view> name = customer ? chargeName(billingDetails, receiptEmail) : std::nullopt;
        if (name) {
            // A customer's charges mostly carry the same name: made again
            // only when it changes.
            const auto found = seen.inlineNames.find(QString::fromUtf8(customer->data(), qsizetype(customer->size())));
            if (found == seen.inlineNames.end())
                seen.inlineNames.insert(textOf(*customer, names), textOf(*name, names));
            else if (!QAnyStringView::equal(*found, QUtf8StringView(name->data(), qsizetype(name->size()))))
                *found = textOf(*name, names);
        }
    } else {
        kind = event.object.value("object");
    }
    if (kind && kind->textView() == std::string_view("subscription")) {
        for (const QString &product : SubItem::productIds(event.object))
            seen.productIds.insert(product);
    }
}

// The facts of a run of events, in their order, and what they tell.
struct Made {
    QList<Fact> facts;
    Seen seen;
};

bool earlier(const RawEvent &a, const RawEvent &b)
{
    return a.created < b.created;
}

// Where the first event of each id stands in events.
TextIndex indexed(const QList<RawEvent> &events)
{
    TextIndex ids;
    ids.reserve(events.size());
    const auto idAt = [&events](qsizetype at) { return events.at(at).id->view(); };
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).id)
            ids.insert(events.at(i).id->view(), i, idAt);
    }
    return ids;
}

// The events of an answer, the first of each id (an id seen twice in one
// answer comes of a list that shifted while it was paged); their ids in
// shared blocks when inBlocks, as for a new account's whole window.
QList<RawEvent> eventsOf(const QList<JsonObject> &received, bool inBlocks)
{
    std::optional<TextBlocks> blocks;
    if (inBlocks)
        blocks.emplace();
    QSet<QString> seen;
    QList<RawEvent> events;
    for (const JsonObject &object : received) {
        const std::optional<QString> id = object.text("id");
        if (!id || seen.contains(*id))
            continue;
        seen.insert(*id);
        std::optional<StripeEvent> event
            = blocks ? StripeEvent::fromJson(object, *blocks) : StripeEvent::fromJson(object);
        events.append(RawEvent::from(object, event, EventText(object.toJson())));
    }
    return events;
}

// The kept window with an answer's events in it, made on another thread
// from shares of what the engine holds.
struct Window {
    // The events not in the window before, oldest first.
    QList<RawEvent> fresh;
    QList<RawEvent> events;
};

Window windowWith(const QList<RawEvent> &window, const QList<RawEvent> &received, qint64 start)
{
    Window merged;
    // Made for each merge rather than kept: a sync's merge is the only use.
    const TextIndex windowIds = indexed(window);
    const auto idAt = [&window](qsizetype at) { return window.at(at).id->view(); };
    for (const RawEvent &event : received) {
        if (event.id && windowIds.find(event.id->view(), idAt) < 0)
            merged.fresh.append(event);
    }
    // Stripe lists newest first. The batch is put in order on its own and
    // merged in, which orders the window as sorting it whole would.
    std::stable_sort(merged.fresh.begin(), merged.fresh.end(), earlier);
    merged.events.reserve(window.size() + merged.fresh.size());
    if (std::is_sorted(window.cbegin(), window.cend(), earlier)) {
        std::merge(window.cbegin(), window.cend(), merged.fresh.cbegin(), merged.fresh.cend(),
            std::back_inserter(merged.events), earlier);
    } else {
        merged.events = window + merged.fresh;
        std::stable_sort(merged.events.begin(), merged.events.end(), earlier);
    }
    merged.events.removeIf([start](const RawEvent &event) { return event.created < start; });
    return merged;
}

} // namespace

void AccountEngine::rebuildFacts()
{
    m_factsMadeBy = ++m_rebuildsBegun;
    // Read on several threads at once: only through const access, which
    // never detaches the list.
    const QList<RawEvent> &events = m_window.events;
    rebuildFactsFrom(
        events.size(), [&events](qsizetype i, EventScratch &scratch) -> std::optional<StripeEvent> {
            const RawEvent &raw = events.at(i);
            if (!raw.event)
                return std::nullopt;
            // A text whose file can no longer be read gives no facts.
            const std::optional<QByteArray> text = raw.text.bytes();
            if (!text)
                return std::nullopt;
            const std::optional<JsonValue> root
                = Json::parseReusing(std::string_view(text->constData(), size_t(text->size())), scratch.json);
            const std::optional<JsonObject> object = root ? root->object() : std::nullopt;
            // The facts keep the id the record holds rather than a copy.
            return object ? StripeEvent::fromJson(*object, raw.id) : std::nullopt;
        });
}

void AccountEngine::rebuildFactsFrom(qsizetype count, const ReadEvent &read)
{
    // A preview engine has no events: its given facts stay, only the stories
    // follow them.
    const bool withFacts = !m_preview;
    const Catalog &catalog = m_catalog;
    const bool churnOnSchedule = m_churnOnSchedule;
    const QString dashboard = FactBuilder::dashboardRoot();
    // The texts many facts hold alike are kept once for all parts.
    FactTexts::Shared shared;
    const auto make = [&](qsizetype from, qsizetype to, const QDateTime &at) {
        Made made;
        made.facts.reserve(to - from);
        EventScratch scratch;
        FactTexts texts(shared);
        std::optional<TextBlocks> names;
        if (to - from >= EventScratch::kBlockEvents)
            names.emplace();
        for (qsizetype i = from; i < to; ++i) {
            // Let go before the next read, which may then reuse its memory.
            const std::optional<StripeEvent> event = read(i, scratch);
            if (!event)
                continue;
            if (withFacts)
                made.facts.append(FactBuilder::facts(*event, catalog, churnOnSchedule, at, dashboard, texts));
            see(*event, made.seen, names ? &*names : nullptr);
        }
        return made;
    };
    const size_t parts = count < kSplitFacts ? 1 : partsHere(kMostFactParts);
    // Each part has its own time, which no one writes meanwhile.
    const std::vector<QDateTime> times(parts, now());
    std::vector<Made> made(parts);
    inParts(parts, [&](size_t part) {
        made[part] = make(count * qsizetype(part) / qsizetype(parts),
            count * qsizetype(part + 1) / qsizetype(parts), times[part]);
    });
    Made all = std::move(made.front());
    for (size_t part = 1; part < parts; ++part) {
        all.facts.append(std::move(made[part].facts));
        // Later events tell a customer's name last.
        for (auto it = made[part].seen.inlineNames.cbegin(); it != made[part].seen.inlineNames.cend(); ++it)
            all.seen.inlineNames.insert(it.key(), it.value());
        all.seen.productIds.unite(made[part].seen.productIds);
    }
    if (withFacts) {
        m_windowFacts.facts = std::move(all.facts);
        // Kept for the account's life: no room to grow into.
        m_windowFacts.facts.squeeze();
    }
    m_windowFacts.stories = StoryBuilder::stories(m_windowFacts.facts, m_config.id, StoryBuilder::kGap);
    m_windowFacts.inlineNames = std::move(all.seen.inlineNames);
    m_windowFacts.productIdsSeen = std::move(all.seen.productIds);
}

QCoro::Task<void> AccountEngine::rebuildFactsAside()
{
    const Alive alive = m_alive;
    const quint64 number = ++m_rebuildsBegun;
    std::shared_ptr<AccountEngine> rebuilt = helper();
    rebuilt->m_window.events = m_window.events;
    rebuilt->m_catalog = m_catalog;
    QCoro::Task<void> rebuilding = aside([rebuilt, gate = m_rebuildGate] {
        if (gate)
            gate();
        rebuilt->rebuildFacts();
    });
    co_await std::move(rebuilding);
    if (!*alive)
        co_return;
    // Taken only while what they were made from is as it was: whatever
    // changed it meanwhile has rebuilt them since, from what is newer.
    if (m_window.events.constData() == rebuilt->m_window.events.constData() && m_catalog == rebuilt->m_catalog
        && m_churnOnSchedule == rebuilt->m_churnOnSchedule) {
        // The helper takes the old ones, to be let go with it.
        std::swap(m_windowFacts, rebuilt->m_windowFacts);
        m_factsMadeBy = std::max(m_factsMadeBy, number);
    }
    letGoAside(std::move(rebuilt));
}

QCoro::Task<void> AccountEngine::rebuildFactsOfWindow()
{
    const Alive alive = m_alive;
    const quint64 first = m_rebuildsBegun + 1;
    co_await rebuildFactsAside();
    // Not taken: a churn switch came meanwhile. Its own rebuild, begun after
    // this one, may be in already; if not, they are made again here, with
    // the switch's value.
    while (*alive && m_factsMadeBy < first)
        co_await rebuildFactsAside();
}

QCoro::Task<bool> AccountEngine::syncEvents()
{
    const Alive alive = m_alive;
    const qint64 nowSecs = nowSeconds();
    const qint64 start = nowSecs - kWindowLength + kWindowInset;
    const qint64 since = m_window.from != 0 ? std::max(start, m_window.watermark - kOverlap) : start;

    QList<JsonObject> received = co_await m_client->events(NoticeKinds::eventTypes(), since);
    job::ensureAlive(alive);

    const qint64 oldEventsFrom = m_window.from;
    const qint64 oldWatermark = m_window.watermark;
    const bool away = oldEventsFrom != 0 && nowSecs - oldWatermark > kAwayAfter;

    // The events are read and merged into the window on another thread; only
    // the merged window is swapped in here. The answer's documents count
    // their references without atomics: the list is handed over whole, and
    // nothing here touches it again.
    auto made = std::make_shared<QList<RawEvent>>();
    auto window = std::make_shared<Window>();
    // Shares of what the window is merged into, held until it is swapped in.
    QList<RawEvent> kept = m_window.events;
    const bool inBlocks = received.size() >= EventScratch::kBlockEvents;
    QCoro::Task<void> reading
        = aside([received = std::move(received), made, window, kept, start, inBlocks]() mutable {
              *made = eventsOf(received, inBlocks);
              received = {};
              *window = windowWith(kept, *made, start);
          });
    co_await std::move(reading);
    job::ensureAlive(alive);
    // The window changed meanwhile: merged again into what it is now.
    while (m_window.events.constData() != kept.constData()) {
        kept = m_window.events;
        QCoro::Task<void> merging
            = aside([made, window, kept, start] { *window = windowWith(kept, *made, start); });
        co_await std::move(merging);
        job::ensureAlive(alive);
    }
    kept = {};
    const qsizetype before = m_window.events.size();
    letGoAside(std::exchange(m_window.events, std::move(window->events)));
    const QList<RawEvent> fresh = std::move(window->fresh);
    m_window.from = std::max(m_window.from, start);
    m_window.watermark = nowSecs;
    // A first step writes the window whatever it holds: the file tells the
    // next start that the window was fetched.
    const EventsChange change = !fresh.isEmpty() || oldEventsFrom == 0 ? EventsChange::changed
        : m_window.events.size() != before                              ? EventsChange::pruned
                                                                        : EventsChange::none;
    co_await saveEventsAside(change);
    job::ensureAlive(alive);

    if (fresh.isEmpty() && oldEventsFrom != 0)
        co_return false;
    // The new events are announced from facts that hold them, whatever the
    // churn option has become meanwhile.
    co_await rebuildFactsOfWindow();
    job::ensureAlive(alive);
    // A newly connected account would otherwise announce a month of activity.
    if (oldEventsFrom == 0)
        co_return !fresh.isEmpty();

    const TextIndex freshIds = indexed(fresh);
    const auto freshIdAt = [&fresh](qsizetype at) { return fresh.at(at).id->view(); };
    QList<Fact> newFacts;
    for (const Fact &fact : std::as_const(m_windowFacts.facts)) {
        if (freshIds.find(fact.eventId.view(), freshIdAt) >= 0)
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

} // namespace zephlow
