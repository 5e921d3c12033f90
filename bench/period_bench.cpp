#include "core/period.h"

#include <benchmark/benchmark.h>

using namespace zephlow;

// The windows are rebuilt on every summary, so their cost adds to each recompute.
static void BM_PeriodWindowAll(benchmark::State &state)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1711879200, Qt::UTC);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeriodWindow::all(now, calendar));
}
BENCHMARK(BM_PeriodWindowAll);
