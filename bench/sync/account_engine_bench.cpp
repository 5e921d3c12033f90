// Making an engine from a busy account's cache (ledger, product names,
// customers and 30 days of events, facts and stories rebuilt), next to a bare
// parse of the same files in the same run.
#include "core/huge_pages.h"
#include "core/money.h"
#include "resident_memory.h"
#include "sample_cache.h"
#include "sync/account_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <simdjson.h>
#include <unicode/locid.h>
#include <vector>

using namespace zephlow;
using namespace zephlow::sample;

namespace {

const QString kAccount = QStringLiteral("bench1");

// The allocator set up as the program sets it up at start.
const bool kAllocatorAsTheProgram = (returnLargeBlocks(), true);

// One account's cache folder under a throwaway data folder, made once.
struct SampleCache {
    QTemporaryDir data;
    QString dir;
    qint64 bytes = 0;
    qint64 ledgerBytes = 0;
    qint64 eventsBytes = 0;

    SampleCache()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        dir = *AccountEngine::directory(kAccount);
        const CacheSizes sizes = writeSampleCache(dir);
        bytes = sizes.total();
        ledgerBytes = sizes.ledger;
        eventsBytes = sizes.events;
    }
};

const SampleCache &sampleCache()
{
    static const SampleCache cache;
    return cache;
}

AccountConfig sampleConfig()
{
    return { kAccount, QStringLiteral("Bench"), QStringLiteral("rk_live_\u2026abcd"), true, 0, std::nullopt };
}

void BM_EngineFromCache(benchmark::State &state)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    const SampleCache &cache = sampleCache();
    qsizetype facts = 0;
    for (auto _ : state) {
        AccountEngine engine(sampleConfig(), std::make_unique<StripeClient>(QStringLiteral("rk_live_bench")),
            [] { return kNow; });
        facts = engine.facts().size();
        if (engine.ledger().size() != kLedgerEntries || engine.rawEvents().size() != kEvents)
            state.SkipWithError("the cache did not load");
        benchmark::DoNotOptimize(engine.stories().constData());
    }
    state.counters["facts"] = double(facts);
    state.SetBytesProcessed(state.iterations() * cache.bytes);
}
BENCHMARK(BM_EngineFromCache)->Unit(benchmark::kMillisecond);

// Resident memory an engine from the cache adds, steady once made and at its
// peak while loading, each as a multiple of the cache files' bytes on disk:
// the files are the reference. Run first in a fresh process for the figure a
// user meets at start.
void BM_EngineMemory(benchmark::State &state)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    const SampleCache &cache = sampleCache();
    double steady = 0;
    double peak = 0;
    double after = 0;
    double heap = 0;
    for (auto _ : state) {
        const qint64 heapBefore = bench::heapInUse();
        const qint64 before = bench::residentBytes();
        bench::resetPeak();
        {
            AccountEngine engine(sampleConfig(),
                std::make_unique<StripeClient>(QStringLiteral("rk_live_bench")), [] { return kNow; });
            if (engine.ledger().size() != kLedgerEntries || engine.rawEvents().size() != kEvents)
                state.SkipWithError("the cache did not load");
            steady = double(bench::residentBytes() - before) / double(cache.bytes);
            peak = double(bench::peakBytes() - before) / double(cache.bytes);
            heap = double(bench::heapInUse() - heapBefore) / double(cache.bytes);
        }
        after = double(bench::residentBytes() - before) / double(cache.bytes);
    }
    state.counters["files_MB"] = double(cache.bytes) / 1e6;
    state.counters["ledger_MB"] = double(cache.ledgerBytes) / 1e6;
    state.counters["events_MB"] = double(cache.eventsBytes) / 1e6;
    state.counters["steady_over_files"] = steady;
    state.counters["peak_over_files"] = peak;
    state.counters["kept_after_over_files"] = after;
    // The engine's own data, apart from what the allocator keeps.
    state.counters["heap_over_files"] = heap;
}
BENCHMARK(BM_EngineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The part of making an engine that is facts and stories from its events.
void BM_RebuildFacts(benchmark::State &state)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    sampleCache();
    AccountEngine engine(
        sampleConfig(), std::make_unique<StripeClient>(QStringLiteral("rk_live_bench")), [] { return kNow; });
    for (auto _ : state) {
        engine.rebuildFacts();
        benchmark::DoNotOptimize(engine.stories().constData());
    }
    state.SetItemsProcessed(state.iterations() * engine.rawEvents().size());
}
BENCHMARK(BM_RebuildFacts)->Unit(benchmark::kMillisecond);

// simdjson's DOM parse of the three files as read from disk, and nothing else.
// fresh: each file into a new document, as a loader that keeps what it parsed
// must; otherwise one parser's document is reused, so after the first run no
// memory is new.
void bareParse(benchmark::State &state, bool fresh)
{
    const SampleCache &cache = sampleCache();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const char *name : { "/ledger.json", "/meta.json", "/events.json" }) {
            simdjson::padded_string text;
            if (simdjson::padded_string::load((cache.dir + QLatin1String(name)).toStdString()).get(text))
                state.SkipWithError("cannot read");
            simdjson::dom::element root;
            if (fresh) {
                simdjson::dom::document document;
                if (parser.parse_into_document(document, text).get(root))
                    state.SkipWithError("cannot parse");
                benchmark::DoNotOptimize(root);
            } else {
                if (parser.parse(text).get(root))
                    state.SkipWithError("cannot parse");
                benchmark::DoNotOptimize(root);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * cache.bytes);
}

// The goal: making the engine at most four times the bare parse of its
// files (read from disk into buffers and parsed, all reused). Both
// in turn within one run, so the ratio compares like with like; the engine's
// teardown is not timed.
void BM_EngineFromCacheVsParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    Money::setLocale(icu::Locale("en_Latn_US"));
    const SampleCache &cache = sampleCache();
    // Buffers and parser kept from one run to the next, so that after the
    // first no memory is new: the best a bare read and parse can do.
    simdjson::dom::parser parser;
    std::vector<simdjson::padded_string> texts;
    const char *names[] = { "/ledger.json", "/meta.json", "/events.json" };
    for (const char *name : names)
        texts.emplace_back(size_t(QFileInfo(cache.dir + QLatin1String(name)).size()));
    const auto parseAll = [&] {
        for (size_t i = 0; i < texts.size(); ++i) {
            QFile file(cache.dir + QLatin1String(names[i]));
            simdjson::dom::element root;
            if (!file.open(QIODevice::ReadOnly) || file.read(texts[i].data(), qint64(texts[i].size())) != qint64(texts[i].size())
                || parser.parse(texts[i]).get(root))
                state.SkipWithError("cannot parse");
            benchmark::DoNotOptimize(root);
        }
    };
    parseAll(); // maps the parser's memory
    Seconds parseTime {};
    Seconds engineTime {};
    for (auto _ : state) {
        const auto start = Clock::now();
        parseAll();
        const auto parsed = Clock::now();
        std::optional<AccountEngine> engine;
        engine.emplace(sampleConfig(), std::make_unique<StripeClient>(QStringLiteral("rk_live_bench")),
            [] { return kNow; });
        benchmark::DoNotOptimize(engine->stories().constData());
        const auto made = Clock::now();
        if (engine->ledger().size() != kLedgerEntries || engine->rawEvents().size() != kEvents)
            state.SkipWithError("the cache did not load");
        parseTime += parsed - start;
        engineTime += made - parsed;
        state.SetIterationTime(Seconds(made - parsed).count());
    }
    const double n = double(state.iterations());
    state.counters["simdjson_ms"] = parseTime.count() * 1000 / n;
    state.counters["engine_ms"] = engineTime.count() * 1000 / n;
    state.counters["engine_over_simdjson"] = engineTime / parseTime;
}
BENCHMARK(BM_EngineFromCacheVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void BM_BareParseOfTheCache(benchmark::State &state)
{
    bareParse(state, false);
}
BENCHMARK(BM_BareParseOfTheCache)->Unit(benchmark::kMillisecond);

void BM_BareParseOfTheCacheIntoNewDocuments(benchmark::State &state)
{
    bareParse(state, true);
}
BENCHMARK(BM_BareParseOfTheCacheIntoNewDocuments)->Unit(benchmark::kMillisecond);

} // namespace
