// Making an engine from a busy account's cache (ledger, product names,
// customers and 30 days of events, facts and stories rebuilt), next to a bare
// parse of the same files in the same run.
#include "core/money.h"
#include "sample_events.h"
#include "sync/account_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <vector>
#include <simdjson.h>
#include <unicode/locid.h>

using namespace zephlow;
using namespace zephlow::sample;

namespace {

constexpr int kLedgerEntries = 100'000;
const QString kAccount = QStringLiteral("bench1");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// One account's cache folder under a throwaway data folder, made once.
struct SampleCache {
    QTemporaryDir data;
    QString dir;
    qint64 bytes = 0;

    SampleCache()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        dir = *AccountEngine::directory(kAccount);
        QDir().mkpath(dir);
        QRandomGenerator random(20250301);

        // Charges, refunds and fees of a few years, oldest first.
        QByteArray ledger = QByteArrayLiteral("{\"from\":1600000000,\"to\":")
            + QByteArray::number(kStart + kWindow) + ",\"complete\":true,\"entries\":[";
        const qint64 span = kStart + kWindow - 1600000000;
        for (int i = 0; i < kLedgerEntries; ++i) {
            LedgerEntry entry;
            entry.id = QStringLiteral("txn_%1").arg(i);
            entry.created = 1600000000 + span * i / kLedgerEntries;
            const int roll = int(random.bounded(100));
            entry.category = roll < 85 ? QStringLiteral("charge")
                : roll < 95            ? QStringLiteral("refund")
                                       : QStringLiteral("fee");
            entry.currency = QStringLiteral("usd");
            entry.amount = roll < 85 ? 900 + 100 * qint64(random.bounded(100)) : -900;
            entry.fee = roll < 85 ? 30 + entry.amount * 29 / 1000 : 0;
            entry.net = entry.amount - entry.fee;
            if (roll % 7 == 0) {
                entry.sourceCurrency = QStringLiteral("eur");
                entry.sourceAmount = entry.amount * 92 / 100;
                entry.exchangeRate = 1.0869;
            }
            if (roll < 95) {
                entry.customer = QStringLiteral("cus_%1").arg(random.bounded(kCustomers));
                entry.chargeId = QStringLiteral("ch_%1").arg(i);
            }
            if (i > 0)
                ledger += ',';
            entry.writeStored(ledger);
        }
        ledger += "]}";

        QByteArray events = QByteArrayLiteral("{\"from\":") + QByteArray::number(kStart)
            + ",\"watermark\":" + QByteArray::number(kStart + kWindow) + ",\"events\":[";
        for (int n = 0; n < kEvents; ++n) {
            if (n > 0)
                events += ',';
            events += QJsonDocument(eventJson(n, random)).toJson(QJsonDocument::Compact);
        }
        events += "]}";

        QByteArray meta = "{\"products\":{";
        for (auto it = kCatalog.products.cbegin(); it != kCatalog.products.cend(); ++it) {
            if (it != kCatalog.products.cbegin())
                meta += ',';
            meta += '"' + it.key().toUtf8() + "\":\"" + it.value().toUtf8() + '"';
        }
        meta += "},\"customers\":{";
        for (int c = 0; c < kCustomers; ++c) {
            if (c > 0)
                meta += ',';
            meta += QStringLiteral(
                R"("cus_%1":{"name":"Customer %1","email":"c%1@example.com","created":1600000000})")
                        .arg(c)
                        .toUtf8();
        }
        meta += "},\"missing\":[]}";

        writeFile(dir + "/ledger.json", ledger);
        writeFile(dir + "/events.json", events);
        writeFile(dir + "/meta.json", meta);
        bytes = ledger.size() + events.size() + meta.size();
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
