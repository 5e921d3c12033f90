// One recompute over three accounts of 100,000 ledger entries each. It runs on
// the UI thread after every sync, so it should fit in one 60 Hz frame (16 ms).
#include "bench_store.h"
#include "realistic_caches.h"
#include "core/money.h"
#include "loop_probe.h"
#include "sample_cache.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unicode/locid.h>

namespace zephlow {
namespace {

using namespace zephlow::bench;

constexpr qint64 kNow = 1749988800;
constexpr int kEntries = 100000;
constexpr int kFacts = 5000;

AccountEngine::Preview sampleAccount(int index)
{
    AccountEngine::Preview sample;
    sample.config.id = QStringLiteral("acct%1").arg(index);
    sample.config.name = QStringLiteral("Account %1").arg(index);
    sample.ledger.reserve(kEntries);
    const QString charge = QStringLiteral("charge");
    const QString refund = QStringLiteral("refund");
    const QString usd = QStringLiteral("usd");
    const QString eur = QStringLiteral("eur");
    // Two years of history, newest last.
    for (int i = 0; i < kEntries; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1_%2").arg(index).arg(i);
        entry.created = kNow - qint64(kEntries - i) * 630;
        entry.category = i % 25 == 0 ? refund : charge;
        entry.currency = usd;
        entry.amount = entry.category == refund ? -1900 : 4900 + i % 7 * 100;
        entry.fee = entry.amount > 0 ? 172 : 0;
        entry.net = entry.amount - entry.fee;
        entry.customer = QStringLiteral("cus_%1").arg(i % 3000);
        entry.chargeId = QStringLiteral("ch_%1_%2").arg(index).arg(i);
        if (i % 5 == 0) {
            entry.sourceCurrency = eur;
            entry.sourceAmount = entry.amount * 92 / 100;
            entry.exchangeRate = 1.087;
        }
        sample.ledger.append(std::move(entry));
    }
    for (int i = 0; i < kFacts; ++i) {
        Fact fact;
        fact.eventId = QStringLiteral("evt_%1_%2").arg(index).arg(i);
        fact.id = fact.eventId + QStringLiteral("#0");
        fact.kind = i % 3 == 0 ? FactKind::payment : (i % 3 == 1 ? FactKind::signup : FactKind::upgrade);
        fact.date = kNow - qint64(kFacts - i) * 500;
        fact.customerId = QStringLiteral("cus_%1").arg(i % 3000);
        fact.currency = i % 4 == 0 ? eur : usd;
        fact.mrrDelta = fact.kind == FactKind::payment ? 0 : 4900;
        fact.amount = fact.kind == FactKind::payment ? std::optional<qint64>(4900) : std::nullopt;
        fact.phrase = QStringLiteral("subscribed");
        sample.facts.append(std::move(fact));
    }
    sample.mrr = {{usd, 1500000}, {eur, 250000}};
    sample.active = 300;
    return sample;
}

struct Fixture : bench::BenchStore {
    // folder: the template of the scratch folder the settings live in.
    explicit Fixture(const QString &folder = QDir::tempPath() + QStringLiteral("/zephlow-bench-XXXXXX"))
        : BenchStore(kNow, {sampleAccount(1), sampleAccount(2), sampleAccount(3)}, 64, folder)
    {
        store->setQuiet(false);
    }
};

// The dashboard computation alone, the larger part of a recompute.
void BM_ComputeThreeAccounts(benchmark::State &state)
{
    // Its own accounts, as every benchmark here: memory another one still holds
    // slows the ones after it.
    Fixture fixture;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->compute(fixture.store->orderedEngines(), now));
}
BENCHMARK(BM_ComputeThreeAccounts)->Unit(benchmark::kMillisecond);

void BM_RecomputeThreeAccounts(benchmark::State &state)
{
    Fixture fixture;
    Store &store = *fixture.store;
    for (auto _ : state)
        store.recompute();
    benchmark::DoNotOptimize(store.data().summaries.size());
}
BENCHMARK(BM_RecomputeThreeAccounts)->Unit(benchmark::kMillisecond);

// A recompute after one account's ledger changed, as after most syncs: a new
// engine over the same entries, whose ledger nothing has read yet.
void BM_RecomputeOneLedgerChanged(benchmark::State &state)
{
    Fixture fixture;
    Store &store = *fixture.store;
    const AccountEngine::Preview changed = sampleAccount(2);
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<AccountEngine> previous = store.engine(changed.config.id);
        store.attach(std::make_unique<AccountEngine>(changed, fixture.parts.clock));
        // The store lets the engine it replaced go on the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (previous)
            state.SkipWithError("the replaced engine is still there");
        state.ResumeTiming();
        store.recompute();
    }
    benchmark::DoNotOptimize(store.data().summaries.size());
}
BENCHMARK(BM_RecomputeOneLedgerChanged)->Unit(benchmark::kMillisecond);

// A recompute that converts every sale again: the display currency changes
// each time, as after a sync that changed every ledger. Timed until the
// figures in the new currency are published.
void BM_RecomputeNewDisplayCurrency(benchmark::State &state)
{
    // Memory-backed where there is such a folder: the setting is written
    // each time, and a disk write is not what this measures.
    Fixture fixture(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zephlow-bench-XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/zephlow-bench-XXXXXX"));
    Store &store = *fixture.store;
    const QString codes[] = {QStringLiteral("eur"), QStringLiteral("usd")};
    int turn = 0;
    for (auto _ : state) {
        const QString &code = codes[turn++ % 2];
        store.setCurrencySetting(code);
        if (!runUntil([&] { return store.display() == code; })) {
            state.SkipWithError("the figures in the new currency did not come");
            break;
        }
    }
    benchmark::DoNotOptimize(store.data().summaries.size());
}
BENCHMARK(BM_RecomputeNewDisplayCurrency)->Unit(benchmark::kMillisecond);

// The first recompute after start: every engine's ledger not yet read by
// the store, as when the caches have just come in. Next to it, in the same
// run, a bare loop over the same ledgers that adds up each currency's
// charges: the least a walk of them costs.
void BM_FirstRecomputeThreeRealisticAccounts(benchmark::State &state)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    const RealisticCaches &caches = realisticCaches();
    QList<AccountEngine::Preview> placeholders;
    for (const AccountConfig &config : caches.configs) {
        AccountEngine::Preview preview;
        preview.config = config;
        placeholders.append(preview);
    }
    QTemporaryDir dir;
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
    parts.clock = &sampleNow;
    parts.marketRatesFile = dir.path() + QStringLiteral("/market-rates.json");
    Store store(placeholders, 64, parts);
    store.setCurrencySetting(QStringLiteral("auto"));
    store.setQuiet(false);

    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> loop {};
    std::chrono::duration<double, std::milli> published {};
    qint64 sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<AccountEngine *> engines;
        for (const AccountConfig &config : caches.configs) {
            store.attach(cachedEngine(config, AccountEngine::CacheRead::now));
            engines.append(store.engine(config.id));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto start = Clock::now();
        QHash<QString, qint64> charges;
        for (const AccountEngine *engine : engines)
            for (const LedgerEntry &entry : engine->ledger())
                charges[entry.sourceCurrency.value_or(entry.currency)] += entry.amount;
        sum += charges.size();
        loop += Clock::now() - start;
        state.ResumeTiming();
        store.recompute();
        state.PauseTiming();
        // What is left on the UI thread once the walks are made elsewhere:
        // the publish, a recompute over what is kept.
        const auto publish = Clock::now();
        store.recompute();
        published += Clock::now() - publish;
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["reference_loop_ms"] = loop.count() / double(state.iterations());
    state.counters["publish_ms"] = published.count() / double(state.iterations());
    state.counters["summaries"] = double(store.data().summaries.size());
}
BENCHMARK(BM_FirstRecomputeThreeRealisticAccounts)->Unit(benchmark::kMillisecond)->Iterations(5);

// The UI thread during start over three large caches: a probe timer asks
// for a turn of the event loop every millisecond, and the longest wait
// between two turns is the longest the UI was blocked. From the store's
// making to every account's cached figures being in. The references, in the
// same run: the same probe over an idle loop for as long, and (argument 0)
// the caches read on the UI thread in turn, as the engines can still do.
void BM_StartLongestUIGap(benchmark::State &state)
{
    const auto read = state.range(0) == 0 ? AccountEngine::CacheRead::now : AccountEngine::CacheRead::aside;
    Money::setLocale(icu::Locale("en_Latn_US"));
    const RealisticCaches &caches = realisticCaches();
    QByteArray accounts = "[";
    for (const AccountConfig &config : caches.configs)
        accounts += (accounts.size() > 1 ? "," : "") + config.toJson();
    accounts += ']';

    double longest = 0;
    double idleLongest = 0;
    double ready = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        Store::Parts parts;
        parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
        parts.settings->setAccounts(accounts);
        parts.keys = std::make_shared<BenchKeys>();
        parts.clock = &sampleNow;
        parts.marketRatesFile = dir.path() + QStringLiteral("/market-rates.json");
        parts.quiet = true;
        parts.makeEngine
            = [read](const AccountConfig &config, const QString &) { return cachedEngine(config, read); };

        // The probe runs from before the store is made, as the tray's loop would.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 at = clock.nsecsElapsed();
            gap = std::max(gap, at - last);
            last = at;
        });
        probe.start();
        QCoreApplication::processEvents();
        last = clock.nsecsElapsed();
        std::optional<Store> store;
        QTimer::singleShot(0, [&] { store.emplace(parts); });
        const auto loaded = [&] {
            if (!store)
                return false;
            for (AccountEngine *engine : store->engines())
                if (engine->readingCache())
                    return false;
            return !store->isRefreshing() && store->engines().size() == 3;
        };
        if (!runUntil(loaded)) {
            state.SkipWithError("the caches were not all in");
            break;
        }
        // The recompute of the last cache's figures has run by now.
        const qint64 done = clock.nsecsElapsed();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(gap) / 1e6);
        ready = double(done) / 1e6;

        // The idle reference, for as long.
        gap = 0;
        last = clock.nsecsElapsed();
        const qint64 idleUntil = last + done;
        while (clock.nsecsElapsed() < idleUntil)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idleLongest = std::max(idleLongest, double(gap) / 1e6);
        probe.stop();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["idle_longest_gap_ms"] = idleLongest;
    state.counters["figures_in_ms"] = ready;
    state.counters["files_MB"] = double(realisticCaches().bytes) / 1e6;
}
BENCHMARK(BM_StartLongestUIGap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("aside")
    ->Arg(0)
    ->Arg(1);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
