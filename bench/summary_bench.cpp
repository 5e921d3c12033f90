#include "core/summarizer.h"

#include <benchmark/benchmark.h>
#include <random>

using namespace zephlow;

namespace {

constexpr qint64 kNow = 1711879200; // 2024-03-31 10:00 UTC
constexpr qint64 kSpan = 3LL * 365 * 24 * 3600; // three years of history

// A store's sales: mostly charges spread over the span, a few refunds and
// disputes, one in twenty marked as a new subscription.
QList<Sale> sales(qsizetype count)
{
    std::mt19937_64 random(42);
    std::uniform_int_distribution<qint64> when(kNow - kSpan, kNow);
    std::uniform_int_distribution<qint64> amount(500, 50000);
    std::uniform_int_distribution<int> pick(0, 99);
    QList<Sale> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const int p = pick(random);
        const qint64 gross = amount(random);
        Sale sale;
        sale.created = when(random);
        sale.category = p < 94 ? QStringLiteral("charge")
            : p < 99           ? QStringLiteral("refund")
                               : QStringLiteral("dispute");
        sale.gross = sale.category == u"charge" ? gross : -gross;
        sale.fee = sale.category == u"charge" ? gross * 29 / 1000 + 30 : 0;
        sale.net = sale.gross - sale.fee;
        sale.isNewSubscription = p < 5;
        result.append(sale);
    }
    return result;
}

} // namespace

// Every recompute of the dashboard summarises the whole history anew.
static void BM_SummarizeSales(benchmark::State &state)
{
    const QList<Sale> list = sales(state.range(0));
    const Calendar calendar = Calendar::current();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kNow - kSpan, Qt::UTC);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Summarizer::summarize(list, {}, {}, now, start, start, start, calendar));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SummarizeSales)->Arg(100'000)->Unit(benchmark::kMillisecond);
