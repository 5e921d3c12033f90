// A 3000-pixel share card drawn warm (the layout made and the blurs kept, as
// for the frames of a video) and cold, next to a bare fill of the same image.
#include "share/share_background.h"
#include "share/share_canvas.h"
#include "support/test_environment.h"
#include "ui/render_image.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

constexpr qreal kLongSide = 3000;
constexpr int kVideoFrames = 150;

ShareData month()
{
    ShareData d;
    d.monthStart = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    d.monthEnd = QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    d.daysInMonth = 31;
    d.name = QStringLiteral("Acme Analytics");
    for (int day = 1; day <= 31; ++day)
        d.points.append({day, 1200000 + (day - 1) * 10000 + (day % 3) * 2500});
    for (int day = 1; day <= 28; ++day)
        d.previous.append({day, 1000000 + (day - 1) * 7400});
    d.start = 1200000;
    d.end = d.points.last().value;
    d.movement.new_ = 250000;
    d.movement.expansion = 120000;
    d.movement.contraction = -20000;
    d.movement.churn = -50000;
    return d;
}

ShareDesign designOf(const benchmark::State &state)
{
    return ShareDesigns::allCases()[state.range(0)];
}

ShareSize sizeOf(const benchmark::State &state)
{
    return ShareSizes::allCases()[state.range(1)];
}

void label(benchmark::State &state)
{
    state.SetLabel(
        (ShareDesigns::rawValue(designOf(state)) + QLatin1Char('/') + ShareSizes::rawValue(sizeOf(state)))
            .toStdString());
}

// The reference: the same image made and filled by a bare painter.
void BM_BareFill(benchmark::State &state)
{
    const ShareSize size = sizeOf(state);
    const QSizeF points(ShareSizes::width(size), ShareSizes::height(size));
    const PaintContext context {Scheme::light, ShareCanvas::scaleFor(size, kLongSide), 1};
    for (auto _ : state) {
        QImage image = blankImage(points, context);
        QPainter p(&image);
        p.fillRect(QRectF(QPointF(), points), QColor(0x63, 0x5b, 0xff));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

// A still export or a video frame: the layout is made once per card.
void BM_CardWarm(benchmark::State &state)
{
    const ShareCanvas::Layout layout = ShareCanvas::layout(designOf(state), sizeOf(state), month());
    const qreal scale = ShareCanvas::scaleFor(sizeOf(state), kLongSide);
    (void)ShareCanvas::render(layout, scale);
    int frame = 0;
    for (auto _ : state) {
        // Frames of a video: every progress draws something else.
        const qreal progress = qreal(frame++ % (kVideoFrames + 1)) / kVideoFrames;
        QImage image = ShareCanvas::render(layout, scale, progress);
        benchmark::DoNotOptimize(image.constBits());
        // The kept still layer is one more image of this size.
        state.counters["image_MB"] = double(image.sizeInBytes()) / 1e6;
    }
    label(state);
}

// The first card after a change of design or size: layout and blurs anew.
void BM_CardCold(benchmark::State &state)
{
    const ShareData data = month();
    const qreal scale = ShareCanvas::scaleFor(sizeOf(state), kLongSide);
    for (auto _ : state) {
        ShareCanvas::dropKeptImages();
        const ShareCanvas::Layout layout = ShareCanvas::layout(designOf(state), sizeOf(state), data);
        QImage image = ShareCanvas::render(layout, scale);
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

// The background alone: its blurred blobs scaled up over the whole image.
void BM_BackgroundWarm(benchmark::State &state)
{
    const ShareSize size = sizeOf(state);
    const QSizeF points(ShareSizes::width(size), ShareSizes::height(size));
    const PaintContext context {Scheme::light, ShareCanvas::scaleFor(size, kLongSide), 1};
    for (auto _ : state) {
        QImage image = renderToImage(points, context, [&](QPainter &p, const PaintContext &) {
            ShareBackground::paint(p, designOf(state), QRectF(QPointF(), points));
        });
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

void BM_Layout(benchmark::State &state)
{
    const ShareData data = month();
    for (auto _ : state) {
        const ShareCanvas::Layout layout = ShareCanvas::layout(designOf(state), sizeOf(state), data);
        benchmark::DoNotOptimize(layout.card.rect);
    }
    label(state);
}

void everyCard(benchmark::internal::Benchmark *b)
{
    for (int d = 0; d < 3; ++d) {
        for (int s = 0; s < 4; ++s)
            b->Args({d, s});
    }
}

void everySize(benchmark::internal::Benchmark *b)
{
    for (int s = 0; s < 4; ++s)
        b->Args({0, s});
}

BENCHMARK(BM_BareFill)->Apply(everySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardWarm)->Apply(everyCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardCold)->Apply(everySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundWarm)->Apply(everySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Apply(everySize)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    QTemporaryDir home;
    zephlow::test::pinEnvironment(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
