// Rebuilding an account's facts and stories from its stored events, at the
// size of a busy account's 30-day window.
#include "core/fact_builder.h"
#include "core/money.h"
#include "core/story.h"
#include "sample_events.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <vector>

using namespace zephlow;
using namespace zephlow::test;
using namespace zephlow::sample;

namespace {

// The stored form: each raw event as its JSON text.
const std::vector<QByteArray> &rawEvents()
{
    // Built on the first call and kept for the whole run. The constant seed gives the same random
    // numbers in each run, so timings can be compared. One generator serves all events in turn, so
    // what an event draws depends on those before it.
    static const std::vector<QByteArray> raw = [] {
        QRandomGenerator random(20250301);
        std::vector<QByteArray> out;
        out.reserve(kEvents);
        for (int n = 0; n < kEvents; ++n)
            out.push_back(QJsonDocument(eventJson(n, random)).toJson(QJsonDocument::Compact));
        return out;
    }();
    return raw;
}

const QList<StripeEvent> &parsedEvents()
{
    static const QList<StripeEvent> events = [] {
        QList<StripeEvent> out;
        out.reserve(kEvents);
        for (const QByteArray &json : rawEvents()) {
            // A text that does not parse, or makes no event, is left out without a word, so the
            // list may be shorter than kEvents.
            if (auto object = Json::parseObject(json)) {
                if (auto event = StripeEvent::fromJson(*object))
                    out.append(*std::move(event));
            }
        }
        return out;
    }();
    return events;
}

// Amounts are then formatted alike whatever the machine's locale. Each benchmark calls it for
// itself, since a filter may run one without the others.
void pinLocale()
{
    Money::setLocale(icu::Locale("en_Latn_US"));
}

QList<Fact> factsOf(const QList<StripeEvent> &events)
{
    // As the engine does: the dashboard root is read once for all events.
    const QString dashboard = FactBuilder::dashboardRoot();
    QList<Fact> facts;
    // One place per event is only a starting size; the list grows if the events yield more facts.
    facts.reserve(events.size());
    for (const StripeEvent &event : events)
        facts.append(FactBuilder::facts(event, kCatalog, true, kNow, dashboard));
    return facts;
}

void BM_Facts(benchmark::State &state)
{
    pinLocale();
    // Fetched before the loop, so that generating and parsing the events on the first call is not
    // timed.
    const QList<StripeEvent> &events = parsedEvents();
    qsizetype made = 0;
    for (auto _ : state) {
        const QList<Fact> facts = factsOf(events);
        // Overwritten on each pass, not summed, so the counter shows the facts of one rebuild.
        made = facts.size();
        benchmark::DoNotOptimize(facts.constData());
    }
    state.counters["events"] = double(events.size());
    state.counters["facts"] = double(made);
    // Makes the reported rate one of events: 10 passes over 2,000 events count as 20,000 items.
    state.SetItemsProcessed(state.iterations() * events.size());
}
BENCHMARK(BM_Facts)->Unit(benchmark::kMillisecond);

// Builds the facts anew within each pass, so its time less that of BM_Facts is roughly the cost of
// the stories.
void BM_FactsAndStories(benchmark::State &state)
{
    pinLocale();
    const QList<StripeEvent> &events = parsedEvents();
    qsizetype told = 0;
    for (auto _ : state) {
        const QList<Story> stories
            = StoryBuilder::stories(factsOf(events), QStringLiteral("acct_1"), StoryBuilder::kGap);
        told = stories.size();
        benchmark::DoNotOptimize(stories.constData());
    }
    state.counters["stories"] = double(told);
    state.SetItemsProcessed(state.iterations() * events.size());
}
BENCHMARK(BM_FactsAndStories)->Unit(benchmark::kMillisecond);

// The whole rebuild from the stored texts, parsing included.
void BM_RebuildFromStoredEvents(benchmark::State &state)
{
    pinLocale();
    const std::vector<QByteArray> &raw = rawEvents();
    for (auto _ : state) {
        // A fresh list on each pass, so its allocation and release are timed as part of the
        // rebuild.
        QList<StripeEvent> events;
        events.reserve(qsizetype(raw.size()));
        for (const QByteArray &json : raw) {
            if (auto object = Json::parseObject(json)) {
                if (auto event = StripeEvent::fromJson(*object))
                    events.append(*std::move(event));
            }
        }
        const QList<Story> stories
            = StoryBuilder::stories(factsOf(events), QStringLiteral("acct_1"), StoryBuilder::kGap);
        benchmark::DoNotOptimize(stories.constData());
    }
    // Counts stored texts, also those that yield no event, where the other benchmarks count parsed
    // events.
    state.SetItemsProcessed(state.iterations() * qint64(raw.size()));
}
BENCHMARK(BM_RebuildFromStoredEvents)->Unit(benchmark::kMillisecond);

} // namespace
