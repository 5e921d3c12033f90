// One frame of the activity tab scrolled to the middle of its list, over the
// feed of three accounts of 100,000 ledger entries and 5,000 facts each: a
// repaint (hover), and a refresh (the store publishes, the model is rebuilt
// from its 300 stories, rows in view are laid out and painted). Next to it,
// a bare loop that draws the same visible rows' texts straight onto the same
// image. The goal is a frame under 4 ms.
#include "bench_store.h"
#include "screens/activity/activity_screen.h"
#include "screens/common/story_row.h"
#include "store/store.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/keyed_list.h"
#include "ui/render_image.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace zephlow {

namespace {

// Noon UTC on 2025-06-15. The sample's times count back from this fixed moment, so they do not
// drift with the real date.
constexpr qint64 kNow = 1749988800;
constexpr int kEntries = 100000;
constexpr int kFacts = 5000;
constexpr QSize kView{400, 560};
const PaintContext kContext{Scheme::light, 2};

AccountEngine::Preview sampleAccount(int index)
{
    AccountEngine::Preview sample;
    sample.config.id = QStringLiteral("acct%1").arg(index);
    sample.config.name = QStringLiteral("Account %1").arg(index);
    sample.config.color = index;
    sample.ledger.reserve(kEntries);
    const QString usd = QStringLiteral("usd");
    const QString eur = QStringLiteral("eur");
    for (int i = 0; i < kEntries; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1_%2").arg(index).arg(i);
        // Oldest first, 630 seconds apart: the first entry lies 63,000,000 seconds, about 729
        // days, before kNow, and the last 630 seconds before it.
        entry.created = kNow - qint64(kEntries - i) * 630;
        entry.category = i % 25 == 0 ? QStringLiteral("refund") : QStringLiteral("charge");
        entry.currency = usd;
        entry.amount = i % 25 == 0 ? -1900 : 4900 + i % 7 * 100;
        entry.net = entry.amount;
        entry.customer = QStringLiteral("cus_%1").arg(i % 3000);
        if (i % 5 == 0) {
            entry.sourceCurrency = eur;
            // Multiplying before dividing keeps the integer result exact, as the amounts are
            // multiples of 100: 5400 becomes 4968. Every refund gets a source amount too, since 25
            // is a multiple of 5.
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
        // Kinds repeat every three facts and currencies every four, so each kind occurs in both
        // currencies.
        fact.currency = i % 4 == 0 ? eur : usd;
        fact.mrrDelta = fact.kind == FactKind::payment ? 0 : 4900;
        fact.amount = fact.kind == FactKind::payment ? std::optional<qint64>(4900) : std::nullopt;
        fact.phrase = fact.kind == FactKind::upgrade ? QStringLiteral("upgraded from Starter ($39/mo) to Pro ($99/mo) "
                                                                      "with Extra seats ×5 and a yearly discount")
                                                     : QStringLiteral("subscribed to Pro ($99/mo)");
        sample.facts.append(std::move(fact));
    }
    // Only even-numbered customers get details, so half of the 3000 ids used above have no entry
    // to look up.
    for (int c = 0; c < 3000; c += 2)
        sample.customers.insert(QStringLiteral("cus_%1").arg(c),
                                CustomerInfo{QStringLiteral("Customer Number %1").arg(c),
                                             QStringLiteral("customer%1@example.com").arg(c), std::nullopt});
    sample.mrr = {{usd, 1500000}, {eur, 250000}};
    sample.active = 300;
    return sample;
}

} // namespace

// The screen is built on the base class's store. C++ destroys members before bases, so the screen
// goes first and the store is still there while it does.
struct Fixture : bench::BenchStore {
    std::unique_ptr<ActivityScreen> screen;

    Fixture()
        : BenchStore(kNow, {sampleAccount(1), sampleAccount(2), sampleAccount(3)})
    {
        store->setQuiet(false);
        screen = std::make_unique<ActivityScreen>(*store, [](const Route &) {});
        screen->resize(kView);
        screen->show();
        // The list has to be laid out before the bar has its range: with the maximum still at 0,
        // half of it would leave the view at the top.
        QCoreApplication::processEvents();
        QScrollBar *bar = screen->scroll()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QWidget *viewport() const { return screen->scroll()->viewport(); }
};

// Made on first use, let go before the application.
std::unique_ptr<Fixture> shared;

namespace {

Fixture &fixture()
{
    // Building waits until a benchmark runs, because widgets need the QApplication made in main().
    // Callers ask for the fixture before their timed loop, so the build is not measured, and each
    // finds it as the one before left it.
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

void BM_ActivityRepaint(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image = blankImage(f.viewport()->size(), kContext, Palette::panel().light);
    for (auto _ : state) {
        // DrawChildren alone leaves out the window background; the image got its panel colour
        // once, outside the timing.
        f.viewport()->render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counts the items of the whole model, not the rows in view.
    state.counters["rows"] = double(f.screen->model().items.size());
}
BENCHMARK(BM_ActivityRepaint)->Unit(benchmark::kMicrosecond);

void BM_ActivityRefresh(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image = blankImage(f.viewport()->size(), kContext, Palette::panel().light);
    // Every refresh changes the unread marks, so the model differs each time.
    const QSet<QString> a{f.store->data().stories.first().facts.first().eventId};
    const QSet<QString> b;
    bool flip = false;
    for (auto _ : state) {
        // flip turns true on the first pass, so the sets alternate a, b, a, b: one event marked,
        // then none.
        f.store->setHighlightedEventIds((flip = !flip) ? a : b);
        // Work the change has queued runs here, inside the timing, so that the frame below shows
        // its result.
        QCoreApplication::processEvents();
        f.viewport()->render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ActivityRefresh)->Unit(benchmark::kMicrosecond);

// The part of a refresh spent making the model from the store.
void BM_ActivityModel(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ActivityModel::make(*f.store));
}
BENCHMARK(BM_ActivityModel)->Unit(benchmark::kMicrosecond);

// The reference: the texts of the rows in view drawn with plain calls.
void BM_BareRowsFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    const KeyedList *list = f.screen->list();
    const qreal top = f.screen->scroll()->verticalScrollBar()->value();
    // Looked up once, outside the timing. The range is half open: last is one past the final row
    // drawn.
    const auto [first, last] = list->rowsIn(top, top + f.viewport()->height());
    QImage image = blankImage(f.viewport()->size(), kContext, Palette::panel().light);
    const QFont name = Fonts::system(12.5, QFont::DemiBold);
    const QFont detail = Fonts::system(11.5);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Row rectangles are in list coordinates: with top at 5000, a row at 5040 lands at 40. The
        // painter is new on each pass, so the shifts do not add up.
        p.translate(0, -top);
        for (qsizetype i = first; i < last; ++i) {
            const ActivityItem &item = f.screen->model().items[i];
            const QRectF r = list->rowRect(i);
            p.setPen(kContext.color(Palette::primary()));
            p.setFont(name);
            // The point given is the left end of the baseline, not the top of the text; the
            // summary's baseline lies 16 lower.
            p.drawText(QPointF(r.left() + 54, r.top() + 20), item.row.name);
            p.setPen(kContext.color(Palette::secondary()));
            p.setFont(detail);
            p.drawText(QPointF(r.left() + 54, r.top() + 36), item.row.summary);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareRowsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    // Qt picks its platform while the QApplication is being built, so this has to come first. It
    // replaces any value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // shared is a global and would otherwise outlive app, which is local to main(), and destroy
    // its widgets with no application left.
    zephlow::shared.reset();
    return 0;
}
