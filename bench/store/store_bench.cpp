// One recompute over three accounts of 100,000 ledger entries each. It runs on
// the UI thread after every sync, so it should fit in one 60 Hz frame (16 ms).
#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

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

struct Fixture {
    QTemporaryDir dir;
    Store::Parts parts;
    std::unique_ptr<Store> store;
    // folder: the template of the scratch folder the settings live in.
    explicit Fixture(const QString &folder = QDir::tempPath() + QStringLiteral("/zephlow-bench-XXXXXX"))
        : dir(folder)
    {
        parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
        parts.clock = [] { return QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC); };
        parts.marketRatesFile = dir.path() + QStringLiteral("/market-rates.json");
        store = std::make_unique<Store>(
            QList<AccountEngine::Preview>{sampleAccount(1), sampleAccount(2), sampleAccount(3)}, 64, parts);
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
// each time, as after a sync that changed every ledger.
void BM_RecomputeNewDisplayCurrency(benchmark::State &state)
{
    // Memory-backed where there is such a folder: the setting is written
    // each time, and a disk write is not what this measures.
    Fixture fixture(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zephlow-bench-XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/zephlow-bench-XXXXXX"));
    Store &store = *fixture.store;
    const QString codes[] = {QStringLiteral("eur"), QStringLiteral("usd")};
    int turn = 0;
    for (auto _ : state)
        store.setCurrencySetting(codes[turn++ % 2]);
    benchmark::DoNotOptimize(store.data().summaries.size());
}
BENCHMARK(BM_RecomputeNewDisplayCurrency)->Unit(benchmark::kMillisecond);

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
