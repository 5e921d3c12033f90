// Opening the panel for the first time over one account of 100,000 ledger
// entries and 5,000 facts: the window shown and its first frame painted at
// two pixels per point. The screens are made either with the panel, before
// the benchmark's clock runs (as at the program's start), or as it opens.
// Next to them, the same window opened over content made at once (the floor
// of any opening) and a later opening, whose screens are made already.
#include "bench_store.h"
#include "panel/screen_table.h"
#include "screens/common/motion.h"
#include "screens/screens.h"
#include "shell/window/panel_window.h"
#include "shell/window/root_view.h"
#include "store/store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <benchmark/benchmark.h>

#include <memory>

namespace zephlow {
namespace {

constexpr qint64 kNow = 1749988800;
constexpr int kEntries = 100000;
constexpr int kFacts = 5000;
const QPoint kTray(1200, 4);

AccountEngine::Preview largeAccount()
{
    AccountEngine::Preview sample;
    sample.config.id = QStringLiteral("acct1");
    sample.config.name = QStringLiteral("Account 1");
    sample.ledger = bench::chargesAndRefunds(1, kEntries, kNow);
    for (int i = 0; i < kFacts; ++i) {
        Fact fact;
        fact.eventId = QStringLiteral("evt_%1").arg(i);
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

bench::BenchStore &sharedStore()
{
    static bench::BenchStore store(kNow, {largeAccount()});
    return store;
}

// The panel as the tray application wires it.
std::unique_ptr<PanelWindow> makePanel(Store &store, bool deferred)
{
    RootView::Parts parts;
    parts.deferred = deferred;
    auto *root = new RootView(store, std::move(parts));
    auto panel = std::make_unique<PanelWindow>(root);
    panel->followHeight(root, &RootView::contentHeightChanged);
    panel->sizer().setHeight(root->contentHeight());
    QObject::connect(panel.get(), &PanelWindow::aboutToOpen, root, &RootView::prepare);
    return panel;
}

// Opens the panel at the tray and paints its first frame.
void open(PanelWindow &panel)
{
    panel.showAt(kTray, std::nullopt);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(panel.grab());
}

void firstOpening(benchmark::State &state, bool deferred)
{
    Store &store = *sharedStore().store;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PanelWindow> panel = makePanel(store, deferred);
        state.ResumeTiming();
        open(*panel);
        state.PauseTiming();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PanelFirstOpenScreensMadeAtStart(benchmark::State &state)
{
    firstOpening(state, false);
}
BENCHMARK(BM_PanelFirstOpenScreensMadeAtStart)->Unit(benchmark::kMillisecond);

void BM_PanelFirstOpenScreensMadeOnOpening(benchmark::State &state)
{
    firstOpening(state, true);
}
BENCHMARK(BM_PanelFirstOpenScreensMadeOnOpening)->Unit(benchmark::kMillisecond);

// An opening after the first: the screens are made and kept.
void BM_PanelLaterOpen(benchmark::State &state)
{
    std::unique_ptr<PanelWindow> panel = makePanel(*sharedStore().store, true);
    open(*panel);
    for (auto _ : state) {
        state.PauseTiming();
        panel->hide();
        state.ResumeTiming();
        open(*panel);
    }
}
BENCHMARK(BM_PanelLaterOpen)->Unit(benchmark::kMillisecond);

// Reference: the same window over a plain label, opened and painted.
void BM_ReferencePlainPanelOpen(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *label = new QLabel(QStringLiteral("Gross volume"));
        label->setFixedHeight(640);
        auto panel = std::make_unique<PanelWindow>(label);
        state.ResumeTiming();
        open(*panel);
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReferencePlainPanelOpen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zephlow::SpringMotion::setReducedForTests(true);
    zephlow::provideScreens(zephlow::ScreenTable::shared());
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
