// The UI thread during a sync and during a recompute the user sets off, over
// three large cached accounts: the longest gap between two turns of its event
// loop, next to the same probe over an idle loop for as long, in the same run.
#include "bench_store.h"
#include "core/atomic_file.h"
#include "core/money.h"
#include "gap_blame.h"
#include "loop_probe.h"
#include "realistic_caches.h"
#include "store/store.h"
#include "support/fake_stripe_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unicode/locid.h>

namespace zephlow {
namespace {

using namespace zephlow::bench;

// The sync comes five minutes after the caches' watermark: not long enough
// away to be told as time away.
constexpr qint64 kSyncLater = 300;
constexpr int kNewEvents = 120;
// A sync after a busy spell: as many new events on each account as
// Stripe sends in ten pages.
constexpr int kManyNewEvents = 1000;
constexpr int kNewEntries = 60;
constexpr int kSubscriptions = 1200;
constexpr int kPastDue = 40;

QDateTime syncNow()
{
    return sample::kNow.addSecs(kSyncLater);
}

// What Stripe holds for one account at the sync: a batch of events and
// balance transactions since the watermark, the subscriptions and products.
struct AccountAnswers {
    QList<QByteArray> events;
    QList<QByteArray> transactions;
    QList<QByteArray> subscriptions;
    QList<QByteArray> products;
};

AccountAnswers answersFor(int account, int newEvents)
{
    const sample::CacheShape shape = sample::accountShape(account);
    QRandomGenerator random(7000 + quint32(account));
    const qint64 from = sample::kNow.toSecsSinceEpoch() - 200;
    const qint64 span = syncNow().toSecsSinceEpoch() - from;
    const auto compact
        = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    AccountAnswers answers;
    for (int n = 0; n < newEvents; ++n) {
        QJsonObject event = sample::eventJson(n, random);
        event["id"] = QStringLiteral("evt_new_%1").arg(n);
        event["created"] = from + span * n / newEvents;
        answers.events.append(compact(event));
    }
    for (int n = 0; n < kNewEntries; ++n) {
        const qint64 amount = 900 + 100 * qint64(random.bounded(100));
        const bool foreign = n % 7 == 0;
        const QString currency = foreign ? shape.foreign.first() : shape.balance;
        QJsonObject transaction { { "id", QStringLiteral("txn_new_%1").arg(n) },
            { "object", "balance_transaction" }, { "amount", amount },
            { "created", from + span * n / kNewEntries }, { "currency", shape.balance },
            { "fee", 30 + amount * 29 / 1000 }, { "net", amount - 30 - amount * 29 / 1000 },
            { "reporting_category", "charge" }, { "type", "charge" },
            { "source",
                QJsonObject { { "id", QStringLiteral("ch_new_%1").arg(n) }, { "object", "charge" },
                    { "customer", QStringLiteral("cus_%1").arg(random.bounded(sample::kCustomers)) },
                    { "currency", currency }, { "amount", foreign ? amount * 92 / 100 : amount } } } };
        if (foreign)
            transaction["exchange_rate"] = shape.rate;
        answers.transactions.append(compact(transaction));
    }
    for (int n = 0; n < kSubscriptions; ++n) {
        test::SubscriptionBuilder subscription = sample::subscriptionOf(n, int(random.bounded(1000)));
        subscription.set("created", sample::kStart - 86400 * qint64(n % 400))
            .set("currency", shape.balance)
            .status(n < kPastDue ? "past_due" : "active");
        answers.subscriptions.append(compact(subscription.json()));
    }
    for (auto it = sample::kCatalog.products.cbegin(); it != sample::kCatalog.products.cend(); ++it)
        answers.products.append(compact(QJsonObject { { "id", it.key() }, { "object", "product" },
            { "name", it.value() }, { "created", sample::kStart } }));
    return answers;
}

// One fake Stripe per account, answering on a thread of its own so that
// serving takes nothing from the UI thread being measured.
class StripeAside {
public:
    explicit StripeAside(int newEvents)
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        for (int account = 0; account < 3; ++account) {
            const AccountAnswers answers = answersFor(account, newEvents);
            run([&] {
                auto *server = new FakeStripeServer;
                server->setRows(QStringLiteral("events"), answers.events);
                server->setRows(QStringLiteral("balance_transactions"), answers.transactions);
                server->setRows(QStringLiteral("subscriptions"), answers.subscriptions);
                server->setRows(QStringLiteral("products"), answers.products);
                m_bases.append(server->base());
                m_servers.append(server);
            });
        }
    }
    ~StripeAside()
    {
        run([&] { qDeleteAll(m_servers); });
        m_thread.quit();
        m_thread.wait();
    }

    [[nodiscard]] QUrl base(int account) const { return m_bases.at(account); }
    [[nodiscard]] qsizetype requests()
    {
        qsizetype count = 0;
        run([&] {
            for (const FakeStripeServer *server : std::as_const(m_servers))
                count += server->requestCount();
        });
        return count;
    }

private:
    template <typename Work> void run(Work work)
    {
        QMetaObject::invokeMethod(&m_home, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_home;
    QList<FakeStripeServer *> m_servers;
    QList<QUrl> m_bases;
};

// Where a settings file is kept: memory-backed where there is such a
// folder, or on the disk as a user's own settings are.
enum class SettingsOn { memory, disk };

QString settingsFolder(SettingsOn on)
{
    const bool memory = on == SettingsOn::memory && QDir(QStringLiteral("/dev/shm")).exists();
    return (memory ? QStringLiteral("/dev/shm") : QDir::tempPath()) + QStringLiteral("/zephlow-bench-XXXXXX");
}

// A store over the three accounts, their caches read at once (before
// anything is measured) from a copy that its syncs may write to. The
// settings file is memory-backed unless asked otherwise: the disk's delay
// is not what most of these measure.
struct CachedStore {
    QTemporaryDir data;
    QTemporaryDir dir;
    std::optional<Store> store;

    explicit CachedStore(const std::function<QUrl(int account)> &base, SettingsOn settings = SettingsOn::memory)
        : dir(settingsFolder(settings))
    {
        const RealisticCaches &caches = realisticCaches();
        caches.copyTo(data.path());
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        Store::Parts parts;
        parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
        parts.settings->setAccounts(caches.accounts());
        parts.keys = std::make_shared<BenchKeys>();
        parts.clock = &syncNow;
        parts.marketRatesFile = dir.path() + QStringLiteral("/market-rates.json");
        parts.makeEngine = [&caches, base](const AccountConfig &config, const QString &key) {
            const int account = int(caches.configs.indexOf(config));
            return std::make_unique<AccountEngine>(config, std::make_unique<StripeClient>(key, base(account)),
                &syncNow, AccountEngine::CacheRead::now);
        };
        store.emplace(parts);
        // The engines keep their folders; later benchmarks read the shared caches.
        qputenv("XDG_DATA_HOME", before);
        // Whatever the start left for later turns is done before measuring.
        LoopProbe settle;
        settle.runFor(300);
    }
    ~CachedStore()
    {
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// With ZEPHLOW_GAP_BLAME=<ms> set, the gaps longer than that during the
// measured part are sampled, and what they were spent in is printed when the
// benchmark ends; ZEPHLOW_GAP_BLAME_NAMES lists only the functions whose
// name holds that text (by default "zephlow::"; "::" shows Qt's and the
// libraries' too). The samples lengthen the gaps a little.
// Processor time the whole process has spent so far, in milliseconds.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::optional<double> blameOver()
{
    bool valid = false;
    const double ms = qEnvironmentVariable("ZEPHLOW_GAP_BLAME").toDouble(&valid);
    return valid ? std::optional(ms) : std::nullopt;
}

// A forced sync of all three accounts, as at start or when the user asks
// for one, that brings newEvents events on each and a batch of ledger
// entries: from the request until every account's new figures are
// published, and a little after for what the sync leaves to run.
void measureSync(benchmark::State &state, int newEvents)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    StripeAside stripe(newEvents);
    double longest = 0;
    double longestCpu = 0;
    double idleLongest = 0;
    double idleLongestCpu = 0;
    double ready = 0;
    double cpu = 0;
    QString blamed;
    for (auto _ : state) {
        state.PauseTiming();
        CachedStore cached([&stripe](int account) { return stripe.base(account); });
        Store &store = *cached.store;
        LoopProbe probe;
        probe.restart();
        std::optional<GapBlame> blame;
        if (const std::optional<double> over = blameOver())
            blame.emplace(probe, *over);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        store.refresh();
        const auto synced = [&store] {
            for (AccountEngine *engine : store.engines())
                if (engine->busy() || engine->lastSync() != syncNow())
                    return false;
            return !store.isRefreshing();
        };
        if (!probe.runUntil(synced)) {
            state.SkipWithError("the sync did not end");
            break;
        }
        const double took = double(clock.nsecsElapsed()) / 1e6;
        cpu = processCpuMs() - cpuBefore;
        probe.runFor(200);
        state.PauseTiming();
        longest = std::max(longest, probe.longestMs());
        longestCpu = std::max(longestCpu, probe.longestCpuMs());
        ready = took;
        if (blame) {
            const QString names = qEnvironmentVariable("ZEPHLOW_GAP_BLAME_NAMES", QStringLiteral("zephlow::"));
            blamed += blame->report(4, 24, names);
            blame.reset();
        }
        for (AccountEngine *engine : store.engines())
            if (engine->error())
                state.SkipWithError(qPrintable(*engine->error()));
        probe.restart();
        probe.runFor(took + 200);
        idleLongest = std::max(idleLongest, probe.longestMs());
        idleLongestCpu = std::max(idleLongestCpu, probe.longestCpuMs());
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_gap_cpu_ms"] = longestCpu;
    state.counters["idle_longest_gap_ms"] = idleLongest;
    state.counters["idle_longest_gap_cpu_ms"] = idleLongestCpu;
    state.counters["figures_in_ms"] = ready;
    // All threads' processor time until then: what two processors share.
    state.counters["figures_cpu_ms"] = cpu;
    state.counters["requests"] = double(stripe.requests()) / double(state.iterations());
    if (!blamed.isEmpty())
        fprintf(stderr, "%s", qPrintable(blamed));
}

void BM_SyncLongestUIGap(benchmark::State &state)
{
    measureSync(state, kNewEvents);
}
BENCHMARK(BM_SyncLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SyncThousandEventsLongestUIGap(benchmark::State &state)
{
    measureSync(state, kManyNewEvents);
}
BENCHMARK(BM_SyncThousandEventsLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A setting changed: each iteration changes it and runs the loop until
// done() holds, then a little after; the same probe then runs over an idle
// loop for as long.
template <typename Change, typename Done>
void measureSettingChange(benchmark::State &state, Change change, Done done)
{
    double longest = 0;
    double longestCpu = 0;
    double idleLongest = 0;
    double idleLongestCpu = 0;
    double ready = 0;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoopProbe probe;
        probe.restart();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto waiting = change(turn++);
        if (!probe.runUntil([&] { return done(waiting); })) {
            state.SkipWithError("the change did not come through");
            break;
        }
        const double took = double(clock.nsecsElapsed()) / 1e6;
        probe.runFor(100);
        state.PauseTiming();
        longest = std::max(longest, probe.longestMs());
        longestCpu = std::max(longestCpu, probe.longestCpuMs());
        ready = std::max(ready, took);
        probe.restart();
        probe.runFor(took + 100);
        idleLongest = std::max(idleLongest, probe.longestMs());
        idleLongestCpu = std::max(idleLongestCpu, probe.longestCpuMs());
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_gap_cpu_ms"] = longestCpu;
    state.counters["idle_longest_gap_ms"] = idleLongest;
    state.counters["idle_longest_gap_cpu_ms"] = idleLongestCpu;
    state.counters["figures_in_ms"] = ready;
}

// The display currency changed in Settings: every account's sales are
// converted again. From the change until the figures in the new currency
// are published. The settings file is memory-backed, or on the disk as the
// user's own is, and written on every change.
void currencyChange(benchmark::State &state, SettingsOn settings)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    CachedStore cached([](int) { return QUrl(QStringLiteral("http://127.0.0.1:9/v1/")); }, settings);
    Store &store = *cached.store;
    measureSettingChange(
        state,
        [&store](int turn) {
            const QString code = turn % 2 == 0 ? QStringLiteral("eur") : QStringLiteral("gbp");
            store.setCurrencySetting(code);
            return code;
        },
        [&store](const QString &code) { return store.display() == code; });
}

void BM_CurrencyChangeLongestUIGap(benchmark::State &state)
{
    currencyChange(state, SettingsOn::memory);
}
BENCHMARK(BM_CurrencyChangeLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_CurrencyChangeOnDiskLongestUIGap(benchmark::State &state)
{
    currencyChange(state, SettingsOn::disk);
}
BENCHMARK(BM_CurrencyChangeOnDiskLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();


// "Churn on schedule" switched, with the settings file on the disk: every
// account's facts are made again. From the switch until every account's new
// facts are in.
void BM_ChurnToggleLongestUIGap(benchmark::State &state)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    CachedStore cached([](int) { return QUrl(QStringLiteral("http://127.0.0.1:9/v1/")); }, SettingsOn::disk);
    Store &store = *cached.store;
    measureSettingChange(
        state,
        [&store](int) {
            QList<const Fact *> before;
            for (AccountEngine *engine : store.engines())
                before.append(engine->facts().constData());
            store.setChurnOnSchedule(!store.churnOnSchedule());
            return before;
        },
        [&store](const QList<const Fact *> &before) {
            const QList<AccountEngine *> engines = store.engines().values();
            for (qsizetype i = 0; i < engines.size(); ++i)
                if (engines[i]->facts().constData() == before.value(i))
                    return false;
            return true;
        });
}
BENCHMARK(BM_ChurnToggleLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// A disk that takes 100 ms over every file written, as a busy one does at
// its fsync.
class SlowDisk : public FileSystemCalls {
public:
    int sync(int fd) override
    {
        QThread::msleep(100);
        const int synced = FileSystemCalls::sync(fd);
        ++m_synced;
        return synced;
    }
    [[nodiscard]] int synced() const { return m_synced; }

private:
    std::atomic<int> m_synced = 0;
};

// A setting changed with every file write 100 ms slow: from the change until
// the settings file is written, and a little after.
template <typename Change, typename Done>
void slowDiskChange(benchmark::State &state, Change change, Done done)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    CachedStore cached([](int) { return QUrl(QStringLiteral("http://127.0.0.1:9/v1/")); }, SettingsOn::disk);
    Store &store = *cached.store;
    auto disk = std::make_shared<SlowDisk>();
    const AtomicFile::ScopedCalls slow(disk);
    measureSettingChange(
        state,
        [&](int turn) { return std::pair(change(store, turn), disk->synced()); },
        [&](const auto &waiting) { return disk->synced() > waiting.second && done(store, waiting.first); });
}

// The period picked on the dashboard.
void BM_PeriodChangeSlowDiskLongestUIGap(benchmark::State &state)
{
    slowDiskChange(
        state,
        [](Store &store, int turn) {
            const Period period = turn % 2 == 0 ? Period::last7 : Period::today;
            store.setPeriod(period);
            return period;
        },
        [](Store &store, Period period) { return store.period() == period; });
}
BENCHMARK(BM_PeriodChangeSlowDiskLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// A switch in Settings: "Show payments".
void BM_SettingsToggleSlowDiskLongestUIGap(benchmark::State &state)
{
    slowDiskChange(
        state,
        [](Store &store, int) {
            const bool on = !store.showPayments();
            store.setShowPayments(on);
            return on;
        },
        [](Store &store, bool on) { return store.showPayments() == on; });
}
BENCHMARK(BM_SettingsToggleSlowDiskLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// The display currency picked in Settings: every account's sales are
// converted again. From the change until the settings file is written and the
// figures in the new currency are published.
void BM_CurrencyChangeSlowDiskLongestUIGap(benchmark::State &state)
{
    slowDiskChange(
        state,
        [](Store &store, int turn) {
            const QString code = turn % 2 == 0 ? QStringLiteral("eur") : QStringLiteral("gbp");
            store.setCurrencySetting(code);
            return code;
        },
        [](Store &store, const QString &code) { return store.display() == code; });
}
BENCHMARK(BM_CurrencyChangeSlowDiskLongestUIGap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

} // namespace
} // namespace zephlow
