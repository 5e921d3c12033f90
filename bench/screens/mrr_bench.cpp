// The MRR tab and the movement screen over three combined accounts of
// 100,000 ledger entries each. The tab's rebuild after a store change works
// out each account's MRR with one full compute per account; it runs next to
// the store's own compute of all three, the work every change costs anyway.
// Painting either screen runs next to a plain painting of the same size.
#include "bench_store.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/mrr_screen.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/painted_widget.h"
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
    sample.config.color = index;
    sample.ledger = bench::chargesAndRefunds(index, kEntries, kNow);
    // A fact every 500 seconds: upgrades and cancellations among payments.
    for (int i = 0; i < kFacts; ++i) {
        Fact fact;
        fact.eventId = QStringLiteral("evt_%1_%2").arg(index).arg(i);
        fact.id = fact.eventId + QStringLiteral("#0");
        fact.kind = i % 3 == 0 ? FactKind::payment : (i % 3 == 1 ? FactKind::upgrade : FactKind::canceled);
        fact.date = kNow - qint64(kFacts - i) * 500;
        fact.customerId = QStringLiteral("cus_%1").arg(i % 3000);
        fact.currency = QStringLiteral("usd");
        fact.mrrDelta = fact.kind == FactKind::payment ? 0 : (fact.kind == FactKind::upgrade ? 4900 : -2900);
        fact.amount = fact.kind == FactKind::payment ? std::optional<qint64>(4900) : std::nullopt;
        fact.phrase = QStringLiteral("subscribed");
        sample.facts.append(std::move(fact));
    }
    sample.mrr = { { QStringLiteral("usd"), 1500000 }, { QStringLiteral("eur"), 250000 } };
    sample.active = 300;
    return sample;
}

struct Fixture : bench::BenchStore {
    Fixture()
        : BenchStore(kNow, { sampleAccount(1), sampleAccount(2), sampleAccount(3) })
    {
        store->setPeriod(Period::last7);
    }
    [[nodiscard]] QDateTime now() const { return QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC); }
};

Fixture &fixture()
{
    // Kept to the end of the process: a store outlives no QApplication.
    static Fixture *f = new Fixture;
    return *f;
}

// The tab's model after a store change, the three per-account figures included.
void BM_MrrTabModel(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(MrrTabModel::make(*f.store, f.now()));
}
BENCHMARK(BM_MrrTabModel)->Unit(benchmark::kMillisecond);

// Reference: the store's compute of the three accounts together.
void BM_ReferenceStoreCompute(benchmark::State &state)
{
    Fixture &f = fixture();
    const QList<AccountEngine *> engines = f.store->selectedEngines();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->compute(engines, f.now()));
}
BENCHMARK(BM_ReferenceStoreCompute)->Unit(benchmark::kMillisecond);

QImage frame(QWidget &widget)
{
    QImage image = blankImage(kPanel, PaintContext { Scheme::light, 2 }, Palette::panel().at(Scheme::light));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void BM_MrrTabPaint(benchmark::State &state)
{
    Fixture &f = fixture();
    MrrScreen screen(*f.store);
    screen.resize(kPanel.toSize());
    screen.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(screen));
    // What the views keep to copy back, at two pixels per point.
    qsizetype kept = 0;
    for (const QWidget *widget : screen.findChildren<QWidget *>())
        if (const auto *view = dynamic_cast<const PaintedWidget *>(widget))
            kept += view->keptBytes();
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_MrrTabPaint)->Unit(benchmark::kMillisecond);

// A frame after a change: nothing kept can be copied back, every view paints.
void BM_MrrTabPaintAfterChange(benchmark::State &state)
{
    Fixture &f = fixture();
    MrrScreen screen(*f.store);
    screen.resize(kPanel.toSize());
    screen.show();
    QCoreApplication::processEvents();
    // The views that keep pixels, known by what the first frame left.
    (void)frame(screen);
    QList<PaintedWidget *> keeping;
    for (QWidget *widget : screen.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<PaintedWidget *>(widget); view && view->keptBytes() > 0)
            keeping.append(view);
    for (auto _ : state) {
        state.PauseTiming();
        for (PaintedWidget *view : std::as_const(keeping)) {
            view->setKeepsPixels(false);
            view->setKeepsPixels(true);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(frame(screen));
    }
}
BENCHMARK(BM_MrrTabPaintAfterChange)->Unit(benchmark::kMillisecond);

// Hovering a bucket of the movement chart: the headline rebuilt, the panel painted.
void BM_MovementHoverAndPaint(benchmark::State &state)
{
    Fixture &f = fixture();
    MovementScreen screen(
        *f.store, [] {}, [](const Route &) {});
    screen.resize(kPanel.toSize());
    screen.show();
    QCoreApplication::processEvents();
    qsizetype bucket = 0;
    for (auto _ : state) {
        screen.setHovered(bucket++ % 7);
        benchmark::DoNotOptimize(frame(screen));
    }
}
BENCHMARK(BM_MovementHoverAndPaint)->Unit(benchmark::kMillisecond);

// Reference: a same-size image filled with text and rectangles by QPainter.
void BM_ReferencePlainPaint(benchmark::State &state)
{
    const PaintContext context { Scheme::light, 2 };
    const QFont font = Fonts::system(12);
    for (auto _ : state) {
        QImage image = renderToImage(
            kPanel, context,
            [&](QPainter &p, const PaintContext &) {
                p.setFont(font);
                for (int i = 0; i < 40; ++i) {
                    p.fillRect(QRectF(16 + (i % 3) * 120, 8 + i * 15, 110, 12), QColor(0, 0, 0, 20));
                    p.drawText(
                        QPointF(20, 18 + i * 15), QStringLiteral("Gross volume · 12 payments %1").arg(i));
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
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
