// The share tab over three accounts with 5,000 facts each in two currencies:
// its model made from the store (the offered months and the card, as after
// every recompute), the preview bitmap, and a saved image (the 3000-pixel
// card and its PNG). Each runs next to a bare reference of the same kind of
// work.
#include "bench_store.h"
#include "screens/share/share_preview.h"
#include "screens/share/share_tab_model.h"
#include "share/card_export.h"
#include "share/share_store.h"
#include "store/store.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

constexpr qint64 kNow = 1749988800; // 2025-06-15 12:00 UTC
constexpr int kEntries = 20000;
constexpr int kFacts = 5000;

AccountEngine::Preview sampleAccount(int index)
{
    AccountEngine::Preview sample;
    sample.config.id = QStringLiteral("acct%1").arg(index);
    sample.config.name = QStringLiteral("Account %1").arg(index);
    // Charges, a fifth of them paid in euros: the rates the facts convert at.
    for (int i = 0; i < kEntries; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1_%2").arg(index).arg(i);
        entry.created = kNow - qint64(kEntries - i) * 3000;
        entry.category = QStringLiteral("charge");
        entry.currency = QStringLiteral("usd");
        entry.amount = 4900 + i % 7 * 100;
        entry.net = entry.amount;
        if (i % 5 == 0) {
            entry.sourceCurrency = QStringLiteral("eur");
            entry.sourceAmount = entry.amount * 92 / 100;
            entry.exchangeRate = 1.087;
        }
        sample.ledger.append(std::move(entry));
    }
    // Changes of MRR over the 60 days of events, a third of them in euros.
    for (int i = 0; i < kFacts; ++i) {
        Fact fact;
        fact.eventId = QStringLiteral("evt_%1_%2").arg(index).arg(i);
        fact.id = fact.eventId + QStringLiteral("#0");
        fact.kind = i % 4 == 0 ? FactKind::canceled : (i % 4 == 1 ? FactKind::signup : FactKind::upgrade);
        fact.date = kNow - qint64(kFacts - i) * 1000;
        fact.customerId = QStringLiteral("cus_%1").arg(i % 3000);
        fact.currency = i % 3 == 0 ? QStringLiteral("eur") : QStringLiteral("usd");
        fact.mrrDelta = fact.kind == FactKind::canceled ? -4900 : 4900;
        fact.phrase = QStringLiteral("subscribed");
        sample.facts.append(std::move(fact));
    }
    sample.mrr = {{QStringLiteral("usd"), 1500000}, {QStringLiteral("eur"), 250000}};
    sample.active = 300;
    return sample;
}

struct Fixture : bench::BenchStore {
    Fixture()
        : BenchStore(kNow, {sampleAccount(1), sampleAccount(2), sampleAccount(3)}, 60)
    {
    }
};

// What the tab computes after a recompute: both offered months and the card.
void BM_ShareTabModel(benchmark::State &state)
{
    Fixture fixture;
    const qint64 month = ShareStore::monthStart(kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(ShareTabModel::make(*fixture.store, month, kNow));
}
BENCHMARK(BM_ShareTabModel)->Unit(benchmark::kMicrosecond);

// Reference: one pass over the same facts converting each change.
void BM_ReferenceConvertFacts(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        qint64 sum = 0;
        for (const AccountEngine *engine : fixture.store->orderedEngines())
            for (const Fact &fact : engine->facts())
                sum += fixture.store->rates().convert(fact.mrrDelta, fact.currency, QStringLiteral("usd"), fact.date)
                           .value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReferenceConvertFacts)->Unit(benchmark::kMicrosecond);

// The preview's bitmap of a new card at two pixels per point.
void BM_SharePreviewCard(benchmark::State &state)
{
    Fixture fixture;
    const ShareData data = *ShareStore::shareData(*fixture.store, kNow, kNow);
    SharePreview preview;
    int design = 0;
    for (auto _ : state) {
        // Another design each time, so the bitmap is made anew.
        preview.setCard({ShareDesigns::allCases()[design++ % 3], ShareSize::fiveFour, data});
        benchmark::DoNotOptimize(preview.bitmap());
    }
}
BENCHMARK(BM_SharePreviewCard)->Unit(benchmark::kMillisecond);

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// "Save image": the 3000 × 2400 card drawn and encoded.
void BM_SaveImagePNG(benchmark::State &state)
{
    Fixture fixture;
    const ShareData data = *ShareStore::shareData(*fixture.store, kNow, kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CardExport::png(CardExport::stillImage(ShareDesign::breakdown, ShareSize::fiveFour, data)));
}
BENCHMARK(BM_SaveImagePNG)->Unit(benchmark::kMillisecond);

// Reference: a 3000 × 2400 image with a gradient, painted and encoded.
void BM_ReferenceGradientPNG(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image(3000, 2400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 3000, 2400);
        gradient.setColorAt(0, QColor(0x63, 0x5b, 0xff));
        gradient.setColorAt(1, QColor(0x0a, 0x25, 0x40));
        p.fillRect(image.rect(), gradient);
        p.end();
        benchmark::DoNotOptimize(pngOf(image));
    }
}
BENCHMARK(BM_ReferenceGradientPNG)->Unit(benchmark::kMillisecond);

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
