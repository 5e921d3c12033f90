// What an account's polls write of its events window: a busy account's
// 30-day window (the sample cache's, about 24 MB) polled every 15 seconds for
// a minute against the tests' fake Stripe on 127.0.0.1, with nothing new on
// the server and with a new event at every poll. Counted at the file
// system calls: bytes written to events.json and its small watermark file.
#include "sample_cache.h"
#include "support/coro_wait.h"
#include "support/counting_disk.h"
#include "support/fake_stripe_server.h"
#include "sync/account_engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zephlow;
using namespace zephlow::sample;

namespace {

// Four polls of 15 seconds make the 60 seconds that the per-minute counter is named after, so
// change both constants together. The time is simulated: the loop moves a clock on and does not
// wait.
constexpr int kPolls = 4;
constexpr qint64 kPollSeconds = 15;

void pollForAMinute(benchmark::State &state, bool newEvents)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder, server and engine for each iteration, so that nothing one minute wrote is
        // loaded by the next.
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const AccountConfig config { QStringLiteral("bench1"), QStringLiteral("Bench"),
            QStringLiteral("rk_test_\u2026abcd"), false, 0, std::nullopt };
        const QString dir = *AccountEngine::directory(config.id);
        const CacheSizes sizes = writeSampleCache(dir);
        FakeStripeServer server;
        for (const char *path : { "products", "events", "balance_transactions", "subscriptions" })
            server.setRows(QString::fromLatin1(path), QList<QByteArray> {});
        // The engine's clock reads this variable by reference, so it is declared before the engine
        // and outlives it; moving it on in the loop is what makes time pass between polls.
        QDateTime now = kNow;
        AccountEngine engine(config, std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base()),
            [&now] { return now; });
        if (engine.rawEvents().size() != kEvents)
            state.SkipWithError("the cache did not load");
        // Counting starts only once the sample cache is written and the engine has loaded it, so
        // the figures hold the polls' writes alone.
        auto disk = std::make_shared<test::CountingDisk>();
        const AtomicFile::ScopedCalls counted(disk);
        QList<QJsonObject> arrived;
        state.ResumeTiming();

        for (int poll = 0; poll < kPolls; ++poll) {
            now = now.addSecs(kPollSeconds);
            if (newEvents) {
                // The list grows and is served whole, as one event at the first poll and four at
                // the last. Each is dated 5 seconds before its poll: kNow + 10 for the first, kNow
                // + 55 for the last.
                arrived << EventBuilder("charge.succeeded", stripeCharge())
                               .id(QStringLiteral("evt_new_%1").arg(poll))
                               .created(now.toSecsSinceEpoch() - 5)
                               .json();
                server.setRows("events", arrived);
            }
            // Waits for the sync to end, so polls never overlap.
            blockOn(engine.sync(false));
        }

        state.PauseTiming();
        const test::CountingDisk::Count events = disk->of(QStringLiteral("events.json"));
        state.counters["window_MB"] = double(sizes.events) / 1e6;
        state.counters["events_json_MB_per_minute"] = double(events.bytes) / 1e6;
        state.counters["events_json_writes"] = events.commits;
        state.counters["watermark_writes"] = disk->of(QStringLiteral("watermark.json")).commits;
        state.ResumeTiming();
    }
}

void BM_IdlePollsForAMinute(benchmark::State &state)
{
    pollForAMinute(state, false);
}
// The counters are assigned, not summed, so a single iteration reports exactly one minute.
BENCHMARK(BM_IdlePollsForAMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PollsWithANewEventEachForAMinute(benchmark::State &state)
{
    pollForAMinute(state, true);
}
BENCHMARK(BM_PollsWithANewEventEachForAMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Qt's event loop and networking need an application object, so it is made before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
