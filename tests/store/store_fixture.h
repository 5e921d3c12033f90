// Fakes for the store's outside parts and a fixture that builds stores over
// them: a settings file of its own, a pinned clock, waits the test releases.
#pragma once

#include "core/background_work.h"
#include "core/keychain.h"
#include "store/store.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QCoroTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zephlow::test {

// 2025-06-15 12:00:00 UTC.
constexpr qint64 kStoreNow = 1749988800;

inline void spin(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class FakeKeys : public KeyStore {
public:
    KeychainRead read(const QString &account) override
    {
        loads << account;
        return {items.contains(account) ? std::optional(items.value(account)) : std::nullopt, false};
    }
    bool mayWait() const override { return false; }
    void save(const QString &key, const QString &account) override
    {
        if (failSave)
            throw KeychainError(7);
        items.insert(account, key);
    }
    void remove(const QString &account) override { items.remove(account); }

    QHash<QString, QString> items;
    QStringList loads;
    bool failSave = false;
};

// A key store like the desktop's, asked on threads of its own, that answers
// at once until stall() and from then on takes calls and does not answer
// them until release(): a Secret Service that stopped answering. A call
// on the UI thread would freeze it; it fails the test and answers at once.
class StalledKeys : public KeyStore {
public:
    ~StalledKeys() override { release(); }
    KeychainRead read(const QString &account) override
    {
        std::unique_lock lock = hold(QStringLiteral("read ") + account);
        return {items.contains(account) ? std::optional(items.value(account)) : std::nullopt, false};
    }
    void save(const QString &key, const QString &account) override
    {
        std::unique_lock lock = hold(QStringLiteral("save ") + account);
        items.insert(account, key);
    }
    void remove(const QString &account) override
    {
        std::unique_lock lock = hold(QStringLiteral("remove ") + account);
        if (failRemoves)
            throw KeychainError(2);
        items.remove(account);
    }

    // Holds the calls whose text starts with what ("save", "read …"), or
    // every call.
    void stall(const QString &what = {})
    {
        const std::lock_guard lock(m_mutex);
        m_stalled = true;
        m_stalledCalls = what;
    }
    // Answers every call held, and those to come at once; returns when the
    // held ones have answered.
    void release()
    {
        std::unique_lock lock(m_mutex);
        m_stalled = false;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_holding == 0; });
    }
    // "read account.x", "save …", "remove …", in the order they came.
    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QHash<QString, QString> stored() const
    {
        const std::lock_guard lock(m_mutex);
        return items;
    }

    // Guarded by the store's lock once calls run on other threads.
    QHash<QString, QString> items;
    // Removals fail, as from a locked keyring: the items stay.
    std::atomic_bool failRemoves = false;

private:
    std::unique_lock<std::mutex> hold(const QString &call)
    {
        std::unique_lock lock(m_mutex);
        m_calls << call;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ADD_FAILURE() << call.toStdString() << " on the UI thread";
            return lock;
        }
        if (!call.startsWith(m_stalledCalls))
            return lock;
        ++m_holding;
        m_changed.wait(lock, [this] { return !m_stalled; });
        --m_holding;
        m_changed.notify_all();
        return lock;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stalled = false;
    QString m_stalledCalls;
    int m_holding = 0;
    QStringList m_calls;
};

// Counts the turns of the UI thread's event loop while it lives.
class UITicks {
public:
    UITicks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(0);
    }
    // The loop goes on turning while the test waits for nothing else.
    [[nodiscard]] bool keepsTurning()
    {
        const int from = m_ticks;
        return waitFor([&] { return m_ticks >= from + 5; });
    }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

class PostedNotes : public Notifier {
public:
    void post(const Notification &notification) override { posts << notification; }
    QList<Notification> posts;
};

class IconPlays : public IconAnimator {
public:
    void play(bool endsWithDot) override { plays << endsWithDot; }
    QList<bool> plays;
};

class StatsLog : public UsageStats {
public:
    void panelOpened() override { events << QStringLiteral("panel_opened"); }
    void accountAdded(bool live, qint64 accounts) override
    {
        events << QStringLiteral("added live=%1 accounts=%2").arg(live).arg(accounts);
    }
    void accountRemoved(qint64 accounts) override { events << QStringLiteral("removed accounts=%1").arg(accounts); }
    // "event key=value ...", keys in order.
    void capture(const QString &event, const QVariantMap &properties = {}) override
    {
        QString line = event;
        for (auto it = properties.begin(); it != properties.end(); ++it)
            line += QStringLiteral(" %1=%2").arg(it.key(), it.value().toString());
        events << line;
    }
    QStringList events;
};

// Waits that end only when the test releases them.
class ManualSleep {
public:
    ManualSleep() = default;
    ManualSleep(const ManualSleep &) = delete;
    ManualSleep &operator=(const ManualSleep &) = delete;
    // Waits still running end with the test, so that no coroutine is left
    // suspended on them.
    ~ManualSleep()
    {
        bool any = false;
        for (Wait &wait : waits)
            if (wait.timer->isActive()) {
                wait.timer->start(0);
                any = true;
            }
        if (any)
            spin();
    }

    struct Wait {
        std::chrono::milliseconds length;
        std::shared_ptr<QTimer> timer;
    };

    [[nodiscard]] Store::Sleep function()
    {
        return [this](std::chrono::milliseconds length) { return wait(this, length); };
    }
    // Ends the oldest wait still running and lets the loop run.
    void releaseNext()
    {
        for (Wait &wait : waits)
            if (wait.timer->isActive()) {
                wait.timer->start(0);
                spin();
                return;
            }
        ADD_FAILURE() << "no wait is running";
    }
    // Ends every wait still running (those left by a race the other side
    // won, for one) and lets the loop run.
    void releaseAll()
    {
        for (Wait &wait : waits)
            if (wait.timer->isActive())
                wait.timer->start(0);
        spin();
    }
    [[nodiscard]] int running() const
    {
        return int(std::count_if(waits.begin(), waits.end(), [](const Wait &w) { return w.timer->isActive(); }));
    }

    QList<Wait> waits;

private:
    static QCoro::Task<void> wait(ManualSleep *self, std::chrono::milliseconds length)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->start(std::chrono::hours(1));
        self->waits.append({length, timer});
        co_await timer.get();
    }
};

inline QCoro::Task<void> finished()
{
    co_return;
}

inline QCoro::Task<std::optional<MarketRates>> answer(std::optional<MarketRates> rates)
{
    co_return rates;
}

inline AccountConfig accountConfig(const QString &id, const QString &name = QStringLiteral("Acme"), qint64 color = 0)
{
    AccountConfig config;
    config.id = id;
    config.name = name;
    config.keyHint = QStringLiteral("rk_live_\u2026abcd");
    config.color = color;
    return config;
}

inline Fact fact(const QString &eventId, FactKind kind, qint64 date, std::optional<QString> customer = std::nullopt,
    qint64 mrrDelta = 0, const QString &currency = QStringLiteral("usd"), std::optional<qint64> amount = std::nullopt)
{
    Fact f;
    f.id = eventId + QStringLiteral("#0");
    f.eventId = eventId;
    f.kind = kind;
    f.date = date;
    f.customerId = std::move(customer);
    f.mrrDelta = mrrDelta;
    f.currency = currency;
    f.amount = amount;
    f.phrase = kind == FactKind::payment ? QStringLiteral("paid") : QStringLiteral("subscribed");
    return f;
}

inline LedgerEntry entry(const QString &id, qint64 created, qint64 amount, const QString &currency = "usd",
    const QString &category = "charge")
{
    LedgerEntry e;
    e.id = id;
    e.created = created;
    e.category = category;
    e.currency = currency;
    e.amount = amount;
    e.net = amount;
    return e;
}

inline MarketRates rates(qint64 fetchedSeconds, std::map<QString, double> perUSD = {{"usd", 1.0}, {"eur", 0.5}})
{
    return MarketRates{QStringLiteral("2025-06-15"), std::move(perUSD),
        QDateTime::fromSecsSinceEpoch(fetchedSeconds, Qt::UTC)};
}

class StoreTest : public ::testing::Test {
protected:
    // Work a test's store sent aside may still be under way when the store is
    // gone; its waiting side then resumes, finds the engine gone and ends.
    // Let that happen here, so no frame is left waiting when the process ends.
    void TearDown() override
    {
        for (int round = 0; round < 4; ++round) {
            backgroundPool().waitForDone(5000);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] Store::Parts parts()
    {
        Store::Parts parts;
        parts.settings = settings;
        parts.keys = keys;
        parts.notifier = notes;
        parts.icon = icon;
        parts.stats = stats;
        parts.clock = [this] { return now; };
        parts.sleep = sleep.function();
        parts.sync = [this](AccountEngine &engine, bool force) {
            syncs << QStringLiteral("%1 %2").arg(engine.config().id, force ? "forced" : "normal");
            return finished();
        };
        parts.fetchRates = [this] {
            ++rateFetches;
            return answer(nextRates);
        };
        parts.makeEngine = [this](const AccountConfig &config, const QString &key) {
            engineKeys << key;
            return std::make_unique<AccountEngine>(
                config, std::make_unique<StripeClient>(key, QUrl(QStringLiteral("http://127.0.0.1:9/v1/"))),
                [this] { return now; });
        };
        // A key's checks and the business-name look-up never reach Stripe:
        // nothing listens there.
        parts.makeClient = [](const QString &key) {
            return std::make_unique<StripeClient>(key, QUrl(QStringLiteral("http://127.0.0.1:9/v1/")));
        };
        parts.marketRatesFile = dir.path() + QStringLiteral("/data/market-rates.json");
        parts.keyRemovalsFile = dir.path() + QStringLiteral("/data/key-removals.json");
        return parts;
    }

    // parts() whose key checks and name look-ups go to server.
    [[nodiscard]] Store::Parts partsWith(const FakeStripeServer &server)
    {
        Store::Parts p = parts();
        p.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
        return p;
    }

    // A quiet-free store over sample accounts.
    [[nodiscard]] std::unique_ptr<Store> sampleStore(const QList<AccountEngine::Preview> &sample, qint64 history = 64)
    {
        auto store = std::make_unique<Store>(sample, history, parts());
        store->setQuiet(false);
        return store;
    }

    [[nodiscard]] AccountEngine::Preview preview(const QString &id, const QString &name = QStringLiteral("Acme"))
    {
        AccountEngine::Preview sample;
        sample.config = accountConfig(id, name);
        return sample;
    }

    QTemporaryDir dir;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<PostedNotes> notes = std::make_shared<PostedNotes>();
    std::shared_ptr<IconPlays> icon = std::make_shared<IconPlays>();
    std::shared_ptr<StatsLog> stats = std::make_shared<StatsLog>();
    ManualSleep sleep;
    QDateTime now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
    QStringList syncs;
    QStringList engineKeys;
    int rateFetches = 0;
    std::optional<MarketRates> nextRates;
};

} // namespace zephlow::test
