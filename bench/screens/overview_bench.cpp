// The overview over three accounts of 100,000 ledger entries each: rebuilding
// every model after a store change (goal: under 2 ms) and painting the whole
// 400-point-wide panel at two pixels per point (goal: under 8 ms), so that
// opening the panel and hovering the chart never drop a frame. A section
// whose look did not change is drawn from its picture of the last frame, so
// the period change below shows what a frame costs when nothing is kept. Each runs next
// to a bare reference of the same kind of work.
#include "bench_store.h"
#include "core/money.h"
#include "screens/common/motion.h"
#include "screens/common/period_bar.h"
#include "screens/overview/overview_screen.h"
#include "screens/overview/overview_sections.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/render_image.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

constexpr qint64 kNow = 1749988800;
constexpr int kEntries = 100000;
constexpr int kFacts = 5000;
const QSizeF kPanel(400, 640);

AccountEngine::Preview sampleAccount(int index)
{
    AccountEngine::Preview sample;
    sample.config.id = QStringLiteral("acct%1").arg(index);
    sample.config.name = QStringLiteral("Account %1").arg(index);
    sample.ledger = bench::chargesAndRefunds(index, kEntries, kNow);
    for (int i = 0; i < kFacts; ++i) {
        Fact fact;
        fact.eventId = QStringLiteral("evt_%1_%2").arg(index).arg(i);
        fact.id = fact.eventId + QStringLiteral("#0");
        fact.kind = i % 3 == 0 ? FactKind::payment : (i % 3 == 1 ? FactKind::signup : FactKind::upgrade);
        fact.date = kNow - qint64(kFacts - i) * 500;
        fact.customerId = QStringLiteral("cus_%1").arg(i % 3000);
        fact.currency = QStringLiteral("usd");
        fact.mrrDelta = fact.kind == FactKind::payment ? 0 : 4900;
        fact.amount = fact.kind == FactKind::payment ? std::optional<qint64>(4900) : std::nullopt;
        fact.phrase = QStringLiteral("subscribed");
        sample.facts.append(std::move(fact));
    }
    sample.mrr = {{QStringLiteral("usd"), 1500000}, {QStringLiteral("eur"), 250000}};
    sample.active = 300;
    return sample;
}

struct Fixture : bench::BenchStore {
    std::unique_ptr<OverviewScreen> screen;

    explicit Fixture(Period period = Period::last30)
        : BenchStore(kNow, {sampleAccount(1), sampleAccount(2), sampleAccount(3)})
    {
        store->setPeriod(period);
        screen = std::make_unique<OverviewScreen>(ScreenContext{*store, [](const Route &) {}, [] {}, Route::overview()});
        screen->resize(kPanel.toSize());
        screen->show();
        QCoreApplication::processEvents();
    }
};

// Every model of the screen, from the store as a recompute left it.
void BM_OverviewModelRebuild(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state)
        fixture.screen->rebuild();
    benchmark::DoNotOptimize(fixture.screen->hero());
}
BENCHMARK(BM_OverviewModelRebuild)->Unit(benchmark::kMicrosecond);

// Reference: the money texts a rebuild formats, alone.
void BM_ReferenceFormatTwentyAmounts(benchmark::State &state)
{
    const QString usd = QStringLiteral("usd");
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
            benchmark::DoNotOptimize(Money::format(123456 + i, usd, i % 2 == 0, true));
}
BENCHMARK(BM_ReferenceFormatTwentyAmounts)->Unit(benchmark::kMicrosecond);

// A frame as the window system asks for it: the widget tree painted into a
// panel-sized image at two pixels per point in the application's scheme.
// (Rendering in a forced scheme would also re-colour every child first,
// which a frame on screen never does.)
QImage frame(QWidget &widget)
{
    QImage image = blankImage(kPanel, PaintContext{Scheme::light, 2}, Palette::panel().at(Scheme::light));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void BM_OverviewPaint(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(*fixture.screen));
}
BENCHMARK(BM_OverviewPaint)->Unit(benchmark::kMillisecond);

// Choosing another period without painting: the store writes the choice to
// the settings file and every model is rebuilt. Subtracted from the next
// figure it leaves the fresh paint.
void BM_OverviewPeriodChange(benchmark::State &state)
{
    Fixture fixture;
    const Period periods[] = {Period::last7, Period::last30};
    int turn = 0;
    for (auto _ : state) {
        fixture.store->setPeriod(periods[turn++ % 2]);
        fixture.screen->rebuild();
    }
}
BENCHMARK(BM_OverviewPeriodChange)->Unit(benchmark::kMillisecond);

// Choosing another period: every model rebuilt and every section painted
// afresh (nothing of the last frame can be reused), the movements at rest.
void BM_OverviewPeriodChangeAndPaint(benchmark::State &state)
{
    Fixture fixture;
    const Period periods[] = {Period::last7, Period::last30};
    int turn = 0;
    for (auto _ : state) {
        fixture.store->setPeriod(periods[turn++ % 2]);
        fixture.screen->rebuild();
        benchmark::DoNotOptimize(frame(*fixture.screen));
    }
}
BENCHMARK(BM_OverviewPeriodChangeAndPaint)->Unit(benchmark::kMillisecond);

// The frame after a period change alone: the models are rebuilt outside
// the timing, so this is the paint the goal is about, with no section able
// to reuse its picture of the last frame.
void BM_OverviewFreshPaint(benchmark::State &state)
{
    Fixture fixture;
    const Period periods[] = {Period::last7, Period::last30};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store->setPeriod(periods[turn++ % 2]);
        fixture.screen->rebuild();
        state.ResumeTiming();
        benchmark::DoNotOptimize(frame(*fixture.screen));
    }
}
BENCHMARK(BM_OverviewFreshPaint)->Unit(benchmark::kMillisecond);

// Hovering a bucket: the headline rebuilt and the panel painted again.
void BM_OverviewHoverAndPaint(benchmark::State &state)
{
    Fixture fixture;
    qsizetype bucket = 0;
    for (auto _ : state) {
        fixture.screen->setHovered(bucket++ % 30);
        benchmark::DoNotOptimize(frame(*fixture.screen));
    }
}
BENCHMARK(BM_OverviewHoverAndPaint)->Unit(benchmark::kMillisecond);

// A frame while a period change moves the picker, the chart and the tiles:
// those are drawn afresh on every frame instead of from their pictures. No
// event loop runs here, so the movements stay at their start.
void BM_OverviewPaintWhileMoving(benchmark::State &state)
{
    Fixture fixture;
    SpringMotion::setReducedForTests(false);
    fixture.store->setPeriod(Period::last7);
    fixture.screen->rebuild();
    if (!fixture.screen->chart()->motion()->running() || !fixture.screen->periodBar()->motion()->running())
        state.SkipWithError("nothing moves");
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(*fixture.screen));
    SpringMotion::setReducedForTests(true);
}
BENCHMARK(BM_OverviewPaintWhileMoving)->Unit(benchmark::kMillisecond);

// Reference: a same-size image filled with text and rectangles by QPainter.
void BM_ReferencePlainPaint(benchmark::State &state)
{
    const PaintContext context{Scheme::light, 2};
    const QFont font = Fonts::system(12);
    for (auto _ : state) {
        QImage image = renderToImage(
            kPanel, context,
            [&](QPainter &p, const PaintContext &) {
                p.setFont(font);
                for (int i = 0; i < 40; ++i) {
                    p.fillRect(QRectF(16 + (i % 3) * 120, 8 + i * 15, 110, 12), QColor(0, 0, 0, 20));
                    p.drawText(QPointF(20, 18 + i * 15), QStringLiteral("Gross volume · 12 payments %1").arg(i));
                }
            },
            Palette::panel().at(Scheme::light));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ReferencePlainPaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Frames at rest: no event loop runs here to carry a movement along.
    zephlow::SpringMotion::setReducedForTests(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
