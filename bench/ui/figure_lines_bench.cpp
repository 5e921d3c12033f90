// Wrapping and cutting a story's sentence that holds a huge price nickname
// (1,000, 20,000 and 60,000 characters): the row's two lines, a paragraph
// that takes as many lines as it needs, the sentence on one line with its
// prices kept exact where they fit, and a name on one line; next to the
// bare measure of what those lines show. The cost follows what is shown,
// not the name's length.
#include "core/bidi_text.h"
#include "core/money.h"
#include "ui/elided_text.h"
#include "ui/figure_lines.h"
#include "ui/fonts.h"

#include <QFontMetricsF>
#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

constexpr qreal kWidth = 280;

QString nameOf(qsizetype size)
{
    QString name;
    while (name.size() < size)
        name += QStringLiteral("Enterprise annual plan ");
    name.truncate(size);
    return name;
}

QString phraseWith(const QString &nickname)
{
    // Made as the stories make it, but with the whole name: phrases take
    // only the start of a huge one, lines may meet one all the same.
    return QStringLiteral("Subscribed to ") + BidiText::isolated(nickname) + QStringLiteral(" (")
        + BidiText::amount(Money::format(82'304, QStringLiteral("usd"), false, true))
        + QStringLiteral("/mo)");
}

const QFontMetricsF &metrics()
{
    static const QFontMetricsF m(Fonts::system(11.5));
    return m;
}

qreal measure(const QString &text)
{
    return metrics().horizontalAdvance(text);
}

void BM_WrapTwoLines(benchmark::State &state)
{
    const QString text = phraseWith(nameOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FigureLines::wrap(text, kWidth, measure, 2));
}
BENCHMARK(BM_WrapTwoLines)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

void BM_WrapAllLines(benchmark::State &state)
{
    const QString text = phraseWith(nameOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FigureLines::wrap(text, kWidth, measure));
}
BENCHMARK(BM_WrapAllLines)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

// The name first, then two prices (one with its interval) and more words:
// the line is cut after the name, each price tried whole and short.
QString twoPricesAfter(const QString &nickname)
{
    return QStringLiteral("Subscribed to ") + BidiText::isolated(nickname) + QStringLiteral(" (")
        + BidiText::amount(Money::format(2'003, QStringLiteral("usd"), false, true))
        + QStringLiteral(" every 2 wk) with Seats (")
        + BidiText::amount(Money::format(1'975'308'642'123, QStringLiteral("kwd"), false, true))
        + QStringLiteral("/mo) and a very long name for an add-on");
}

void BM_SentenceOnOneLine(benchmark::State &state)
{
    const QString text = twoPricesAfter(nameOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FigureLines::fit(text, kWidth, measure));
}
BENCHMARK(BM_SentenceOnOneLine)->Arg(10)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

void BM_WrapTwoLinesTwoPrices(benchmark::State &state)
{
    const QString text = twoPricesAfter(nameOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FigureLines::wrap(text, kWidth, measure, 2));
}
BENCHMARK(BM_WrapTwoLinesTwoPrices)->Arg(10)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

void BM_NameOnOneLine(benchmark::State &state)
{
    const QString name = nameOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ElidedText::fit(name, kWidth, measure));
}
BENCHMARK(BM_NameOnOneLine)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

// The bare measure of each line the row shows, once.
void BM_MeasureShownLines(benchmark::State &state)
{
    const QStringList lines
        = FigureLines::wrap(phraseWith(nameOf(state.range(0))), kWidth, measure, state.range(1));
    for (auto _ : state)
        for (const QString &line : lines)
            benchmark::DoNotOptimize(metrics().horizontalAdvance(line));
}
BENCHMARK(BM_MeasureShownLines)->Args({ 60'000, 2 })->Args({ 60'000, 0 })->Unit(benchmark::kMicrosecond);

// The bare measure of the whole name: what a row would pay that took it in.
void BM_MeasureWholeName(benchmark::State &state)
{
    const QString name = nameOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics().horizontalAdvance(name));
}
BENCHMARK(BM_MeasureWholeName)->Arg(1'000)->Arg(20'000)->Arg(60'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephlow
