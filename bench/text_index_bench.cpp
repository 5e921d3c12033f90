// Finding entries of a big ledger by id: indexing the ids of 100,000 entries,
// as loading a cache does, next to QSet, which did it before; and the charge
// customers of such a ledger.
#include "core/converter.h"
#include "core/ledger_file.h"
#include "core/text_index.h"

#include <QSet>
#include <benchmark/benchmark.h>
#include <ranges>

using namespace zephlow;

namespace {

constexpr int kEntries = 100'000;

// Read from its stored form as the cache is, so that its texts lie in memory
// the way an engine's do.
const QList<LedgerEntry> &sampleLedger()
{
    static const QList<LedgerEntry> ledger = [] {
        QByteArray text = QByteArrayLiteral("{\"from\":0,\"to\":0,\"entries\":[");
        for (int i = 0; i < kEntries; ++i) {
            LedgerEntry entry;
            entry.id = QStringLiteral("txn_3P%1B7WZ01zgkW").arg(i, 10, 10, QLatin1Char('0'));
            entry.created = 1600000000 + i;
            entry.category = QStringLiteral("charge");
            entry.currency = QStringLiteral("usd");
            entry.chargeId = QStringLiteral("ch_3P%1B7WZ01zgkW").arg(i, 10, 10, QLatin1Char('0'));
            entry.customer = QStringLiteral("cus_Q%1hVn7Kzw").arg(i % 5000, 6, 10, QLatin1Char('0'));
            if (i > 0)
                text += ',';
            entry.writeStored(text);
        }
        text += "]}";
        std::optional<LedgerFile> file = LedgerFile::read(text);
        if (!file || file->entries.size() != kEntries)
            qFatal("the sample ledger did not read back");
        return file->entries;
    }();
    return ledger;
}

// arg 0: one insert() after another; 1: insertAll().
void IndexLedgerIds(benchmark::State &state)
{
    const QList<LedgerEntry> &ledger = sampleLedger();
    const auto idAt = [&ledger](qsizetype i) { return ledger.at(i).id.view(); };
    for (auto _ : state) {
        TextIndex ids;
        ids.reserve(ledger.size());
        if (state.range(0) == 1) {
            ids.insertAll(std::views::iota(qsizetype(0), ledger.size()), idAt);
        } else {
            for (qsizetype i = 0; i < ledger.size(); ++i)
                ids.insert(ledger.at(i).id, i, idAt);
        }
        if (ids.size() != ledger.size())
            state.SkipWithError("ids were lost");
    }
    state.SetItemsProcessed(state.iterations() * ledger.size());
}
BENCHMARK(IndexLedgerIds)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void QSetOfLedgerIds(benchmark::State &state)
{
    const QList<LedgerEntry> &ledger = sampleLedger();
    for (auto _ : state) {
        QSet<QString> ids;
        ids.reserve(ledger.size());
        for (const LedgerEntry &entry : ledger)
            ids.insert(entry.id);
        benchmark::DoNotOptimize(ids.size());
    }
    state.SetItemsProcessed(state.iterations() * ledger.size());
}
BENCHMARK(QSetOfLedgerIds)->Unit(benchmark::kMillisecond);

void ChargeCustomersOfLedger(benchmark::State &state)
{
    const QList<LedgerEntry> &ledger = sampleLedger();
    for (auto _ : state) {
        const ChargeCustomers customers(ledger);
        benchmark::DoNotOptimize(customers.size());
    }
    state.SetItemsProcessed(state.iterations() * ledger.size());
}
BENCHMARK(ChargeCustomersOfLedger)->Unit(benchmark::kMillisecond);

} // namespace
