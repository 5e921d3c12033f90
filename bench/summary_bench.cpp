#include "core/summarizer.h"
#include "resident_memory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace zephlow;

namespace {

constexpr qint64 kSummaryNow = 1711879200; // 2024-03-31 10:00 UTC
constexpr qint64 kSpan = 3LL * 365 * 24 * 3600; // three years of history

// A store's sales: mostly charges spread over the span, a few refunds and
// disputes, one in twenty marked as a new subscription.
QList<Sale> sales(qsizetype count)
{
    std::mt19937_64 random(42);
    std::uniform_int_distribution<qint64> when(kSummaryNow - kSpan, kSummaryNow);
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
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kSummaryNow, Qt::UTC);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kSummaryNow - kSpan, Qt::UTC);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Summarizer::summarize(list, {}, {}, now, start, start, start, calendar));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SummarizeSales)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A recompute over sales already kept: every period's ranges and chart
// buckets asked of one account's index. Its memory is counted as the heap it
// takes. The reference, in the same run, searches the same ranges' ends in a
// bare list of the sales' times.
static void BM_SummarizeKeptSales(benchmark::State &state)
{
    const QList<Sale> list = sales(state.range(0));
    const Calendar calendar = Calendar::current();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kSummaryNow, Qt::UTC);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kSummaryNow - kSpan, Qt::UTC);
    const qint64 heapBefore = bench::heapInUse();
    const QList<SaleIndex> indexes { SaleIndex(list) };
    const qint64 heap = bench::heapInUse() - heapBefore;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Summarizer::summarize(indexes, {}, {}, now, start, start, start, calendar));
    }
    state.counters["index_bytes_per_sale"] = double(heap) / double(list.size());
}
BENCHMARK(BM_SummarizeKeptSales)->Arg(100'000)->Unit(benchmark::kMicrosecond);

namespace {

// The ranges a summary asks of the sales: every period's own, its previous
// one twice (alone, and where it meets the current one) and its buckets.
std::vector<std::pair<qint64, qint64>> summaryRanges()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kSummaryNow, Qt::UTC);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kSummaryNow - kSpan, Qt::UTC);
    std::vector<std::pair<qint64, qint64>> ranges;
    for (const PeriodWindow &window : PeriodWindow::all(now, Calendar::current(), start)) {
        ranges.emplace_back(window.current.start.toSecsSinceEpoch(), window.current.end.toSecsSinceEpoch());
        if (window.previous) {
            ranges.emplace_back(
                window.previous->start.toSecsSinceEpoch(), window.previous->end.toSecsSinceEpoch());
            ranges.emplace_back(
                window.previous->start.toSecsSinceEpoch(), window.previous->end.toSecsSinceEpoch());
        }
        for (const DateRange &bucket : window.buckets)
            ranges.emplace_back(bucket.start.toSecsSinceEpoch(), bucket.end.toSecsSinceEpoch());
    }
    return ranges;
}

} // namespace

// Those ranges' sums alone, without the rest of a summary.
static void BM_SumsOfSummaryRanges(benchmark::State &state)
{
    const SaleIndex index(sales(state.range(0)));
    const std::vector<std::pair<qint64, qint64>> ranges = summaryRanges();
    for (auto _ : state) {
        quint64 gross = 0;
        for (const auto &[from, to] : ranges)
            gross += index.sums(from, to).chargeGross;
        benchmark::DoNotOptimize(gross);
    }
    state.counters["ranges"] = double(ranges.size());
}
BENCHMARK(BM_SumsOfSummaryRanges)->Arg(100'000)->Unit(benchmark::kMicrosecond);

static void BM_ReferenceSearchRangeEnds(benchmark::State &state)
{
    const QList<Sale> list = sales(state.range(0));
    std::vector<qint64> times;
    for (const Sale &sale : list)
        times.push_back(sale.created);
    std::sort(times.begin(), times.end());
    const std::vector<std::pair<qint64, qint64>> ranges = summaryRanges();
    for (auto _ : state) {
        qint64 count = 0;
        for (const auto &[from, to] : ranges) {
            const auto lo = std::lower_bound(times.begin(), times.end(), from);
            count += std::lower_bound(lo, times.end(), to) - lo;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["ranges"] = double(ranges.size());
    state.counters["times_bytes_per_sale"] = double(sizeof(qint64));
}
BENCHMARK(BM_ReferenceSearchRangeEnds)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Making one account's index from its sales in time order, as the store
// does from a ledger; the reference copies the bare times.
static void BM_BuildSaleIndex(benchmark::State &state)
{
    QList<Sale> list = sales(state.range(0));
    std::sort(list.begin(), list.end(), [](const Sale &a, const Sale &b) { return a.created < b.created; });
    for (auto _ : state) {
        SaleIndex::Builder builder;
        builder.reserve(list.size());
        for (const Sale &sale : std::as_const(list))
            builder.add(sale.created, sale.category, sale.gross, sale.fee, sale.net, sale.isNewSubscription);
        benchmark::DoNotOptimize(builder.build());
    }
}
BENCHMARK(BM_BuildSaleIndex)->Arg(100'000)->Unit(benchmark::kMicrosecond);

static void BM_ReferenceCopyTimes(benchmark::State &state)
{
    QList<Sale> list = sales(state.range(0));
    std::sort(list.begin(), list.end(), [](const Sale &a, const Sale &b) { return a.created < b.created; });
    for (auto _ : state) {
        std::vector<qint64> times;
        times.reserve(size_t(list.size()));
        for (const Sale &sale : std::as_const(list))
            times.push_back(sale.created);
        benchmark::DoNotOptimize(times.data());
    }
}
BENCHMARK(BM_ReferenceCopyTimes)->Arg(100'000)->Unit(benchmark::kMicrosecond);
