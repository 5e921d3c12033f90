// One connected Stripe account: keeps itself in sync with Stripe on its own
// schedule, survives restarts through a cache folder, fills in history and
// customer names in the background, and tells its owner what changed.
#pragma once

#include "core/catalog.h"
#include "core/converter.h"
#include "core/fact.h"
#include "core/json.h"
#include "core/ledger_entry.h"
#include "core/mrr.h"
#include "core/owned_task.h"
#include "core/story.h"
#include "core/stripe_client.h"
#include "sync/account_record.h"
#include "sync/customer_detail.h"
#include "sync/customer_directory.h"
#include "sync/event_window.h"
#include "sync/ledger_history.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zephlow {

struct LedgerFile;

// What the MRR step keeps of the subscriptions: their MRR parts per
// currency, and how many are in each state.
struct SubscriptionCounts {
    QHash<QString, MRRParts> parts;
    qint64 active = 0;
    qint64 pastDue = 0;
    qint64 discounted = 0;
    qint64 free = 0;
    qint64 paused = 0;
    qint64 canceling = 0;
};

// Every field lives on the main thread. The only suspensions are awaited
// Stripe requests; at those, a sync cycle, a history backfill and customer
// look-ups of the same engine may interleave.
//
// The owner sets the callbacks and must not destroy the engine from inside
// one: it retires the engine and lets it go with deleteLater().
class AccountEngine : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Sample data for an engine that never syncs.
    struct Preview {
        AccountConfig config;
        QList<LedgerEntry> ledger;
        QList<Fact> facts;
        QHash<QString, CustomerInfo> customers;
        // Currency code to monthly MRR in minor units.
        QHash<QString, double> mrr;
        qint64 active = 0;
        // Days of kept events.
        qint64 history = 0;
    };

    // A syncing engine for the key, against Stripe's API. Reads the account's
    // cache at once and makes no request.
    AccountEngine(AccountConfig config, const QString &key, QObject *parent = nullptr);
    // The same over a given client; clock gives the current time.
    AccountEngine(
        AccountConfig config, std::unique_ptr<StripeClient> client, Clock clock, QObject *parent = nullptr);
    // When the cache is read: at once, in the constructor, or aside, on a
    // worker thread started by the constructor. An engine whose cache is read
    // aside is busy() until it is in, and a sync asked for meanwhile waits
    // for it; it is taken in on the engine's thread, as a change.
    enum class CacheRead { now, aside };
    AccountEngine(AccountConfig config, std::unique_ptr<StripeClient> client, Clock clock, CacheRead read,
        QObject *parent = nullptr);
    // Sample data: no client, no folder.
    explicit AccountEngine(const Preview &preview, Clock clock = {}, QObject *parent = nullptr);
    ~AccountEngine() override;

    // The current system time in UTC.
    [[nodiscard]] static QDateTime systemTime();
    // The clock the engine reads the time from.
    [[nodiscard]] const Clock &clock() const { return m_clock; }

    // Callbacks. onAwayFacts gets the facts and the Unix time the gap began.
    void setOnChange(std::function<void()> callback) { m_onChange = std::move(callback); }
    void setOnNewFacts(std::function<void(const QList<Fact> &)> callback)
    {
        m_onNewFacts = std::move(callback);
    }
    void setOnAwayFacts(std::function<void(const QList<Fact> &, qint64)> callback)
    {
        m_onAwayFacts = std::move(callback);
    }

    // The account was removed: from now on the engine writes no file, calls
    // no callback and starts no request, and its running jobs end quietly.
    void retire();
    [[nodiscard]] bool retired() const { return !*m_alive; }
    // The program quits: the running jobs end quietly at their next step, as
    // when the engine goes, while the cache writes already asked for go on.
    void stop()
    {
        *m_alive = false;
        m_stopReading->store(true);
    }

    // Runs the steps that are due (all of them when forced). Never fails: the
    // outcome is in error(), lastSync() and the data. Does nothing while a
    // sync runs or without a client.
    QCoro::Task<void> sync(bool force);

    // The user-facing text of a failure of a request made with key, which
    // never shows in it, nor does any other key.
    [[nodiscard]] static QString describe(const std::exception &error, const QString &key = {});
    [[nodiscard]] static QString describe(const std::exception_ptr &error, const QString &key = {});

    // Facts and stories from the raw events, with the current product names
    // and churn option. Fires no callback and writes nothing.
    void rebuildFacts();
    // Called on its thread before each rebuild made aside begins: tests hold
    // a rebuild there to bring about an interleaving.
    void setRebuildGate(std::function<void()> gate) { m_rebuildGate = std::move(gate); }

    // History older than ledgerFrom(), in chunks, until Stripe has nothing
    // older. Never fails; returns at once while one runs.
    QCoro::Task<void> backfill();

    // The account's active and past-due subscriptions, in that order, fetched
    // afresh with their discounts and customers expanded. Empty without a
    // client; a status whose listing fails adds nothing. Never fails and
    // changes nothing.
    [[nodiscard]] QCoro::Task<QList<JsonObject>> discountSubscriptions() const;

    // The text to show for a customer, or absent.
    [[nodiscard]] std::optional<QString> customerName(const std::optional<QString> &customer) const
    {
        return m_directory.name(customer, m_windowFacts.inlineNames);
    }
    // Starts looking up up to limit customers of the stories without a record.
    void fetchNames(int limit);
    // The same, the stories walked on another thread; returns once the
    // look-ups have started.
    QCoro::Task<void> fetchNamesAside(int limit);
    // Looks up the customers that have no record and are not being looked up.
    QCoro::Task<void> ensureNames(QStringList customers);

    // The customer's subscriptions of every status and fresh record.
    QCoro::Task<CustomerDetail> loadDetail(QString customer);
    // The ledger's sales of the customer, in ledger order.
    [[nodiscard]] QList<LedgerEntry> entries(const QString &customer) const;

    // The cache folder of an account: $XDG_DATA_HOME/<BuildInfo::folderName()>/<id>. Absent for
    // an id that is not lower-case letters and digits, which gets no cache.
    [[nodiscard]] static std::optional<QString> directory(const QString &accountId);
    // Deletes the account's cache folder; quietly does nothing without one.
    static void removeCache(const QString &accountId);

    // Fields read by the owner.
    [[nodiscard]] const AccountConfig &config() const { return m_config; }
    // The owner renames an account.
    void setName(const QString &name) { m_config.name = name; }
    [[nodiscard]] bool hasClient() const { return m_client != nullptr; }
    // Whether the engine reads Stripe with this key.
    [[nodiscard]] bool usesKey(const QString &key) const { return m_client && m_client->key() == key; }
    [[nodiscard]] const std::optional<QString> &dir() const { return m_dir; }
    [[nodiscard]] const QList<LedgerEntry> &ledger() const { return m_history.entries; }
    [[nodiscard]] qint64 ledgerFrom() const { return m_history.from; }
    [[nodiscard]] qint64 ledgerTo() const { return m_history.to; }
    [[nodiscard]] const ChargeCustomers &chargeCustomers() const { return m_history.chargeCustomers(); }
    [[nodiscard]] bool backfilling() const { return m_history.backfilling; }
    [[nodiscard]] bool ledgerComplete() const { return m_history.complete; }
    [[nodiscard]] const QList<RawEvent> &rawEvents() const { return m_window.events; }
    [[nodiscard]] qint64 eventsFrom() const { return m_window.from; }
    [[nodiscard]] qint64 watermark() const { return m_window.watermark; }
    [[nodiscard]] const QList<Fact> &facts() const { return m_windowFacts.facts; }
    [[nodiscard]] const QList<Story> &stories() const { return m_windowFacts.stories; }
    [[nodiscard]] const QHash<QString, QString> &inlineNames() const { return m_windowFacts.inlineNames; }
    [[nodiscard]] const QSet<QString> &productIdsSeen() const { return m_windowFacts.productIdsSeen; }
    [[nodiscard]] const Catalog &catalog() const { return m_catalog; }
    [[nodiscard]] const QHash<QString, CustomerInfo> &customers() const { return m_directory.records; }
    [[nodiscard]] const QHash<QString, MRRParts> &mrrParts() const { return m_subscriptions.parts; }
    [[nodiscard]] qint64 activeSubscriptions() const { return m_subscriptions.active; }
    [[nodiscard]] qint64 pastDueSubscriptions() const { return m_subscriptions.pastDue; }
    [[nodiscard]] qint64 discountedSubscriptions() const { return m_subscriptions.discounted; }
    [[nodiscard]] qint64 freeSubscriptions() const { return m_subscriptions.free; }
    [[nodiscard]] qint64 pausedSubscriptions() const { return m_subscriptions.paused; }
    [[nodiscard]] qint64 cancelingSubscriptions() const { return m_subscriptions.canceling; }
    [[nodiscard]] bool churnOnSchedule() const { return m_churnOnSchedule; }
    // Rebuilds facts and stories when the value changes.
    void setChurnOnSchedule(bool churnOnSchedule);
    // The same with the facts and stories made on another thread: those made
    // with the value before are read until the new ones are taken in, and
    // the owner is then told (onChange). A cache being read is made with the
    // value as it is taken in.
    void changeChurnOnSchedule(bool churnOnSchedule);
    [[nodiscard]] bool mrrLoaded() const { return m_mrrLoaded; }
    [[nodiscard]] const QSet<Permission> &missing() const { return m_missing; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const std::optional<QDateTime> &lastSync() const { return m_lastSync; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // The cache is being read aside.
    [[nodiscard]] bool readingCache() const { return m_readingCache; }
    [[nodiscard]] const QDateTime &lastLedgerSync() const { return m_lastLedgerSync; }
    [[nodiscard]] const QDateTime &lastMRRSync() const { return m_lastMRRSync; }
    [[nodiscard]] const QDateTime &lastProductSync() const { return m_lastProductSync; }
    [[nodiscard]] const QSet<QString> &fetchingNames() const { return m_directory.fetching; }

Q_SIGNALS:
    // The cache read aside is in.
    void cacheRead();

private:
    // Shared with every running job, which checks it after each await:
    // false once the engine is retired or gone.
    using Alive = std::shared_ptr<const bool>;

    AccountEngine(const AccountConfig &config, std::unique_ptr<StripeClient> client,
        std::optional<QString> dir, Clock clock, QObject *parent);

    [[nodiscard]] QDateTime now() const { return m_clock(); }
    [[nodiscard]] qint64 nowSeconds() const { return m_clock().toSecsSinceEpoch(); }
    // Strictly more than seconds have passed since then.
    [[nodiscard]] bool moreThan(qint64 seconds, const QDateTime &since) const;

    void notifyChange();

    // Steps of the sync cycle.
    [[nodiscard]] bool needsProducts() const;
    QCoro::Task<void> syncProducts();
    QCoro::Task<bool> syncEvents();
    QCoro::Task<void> syncLedger();
    QCoro::Task<void> syncMRR();

    // Ledger.
    QCoro::Task<QList<LedgerEntry>> fetchLedger(qint64 since, std::optional<qint64> until);
    // Merges for a sync or the backfill: the merge runs on another thread and
    // only the merged list is swapped in here.
    QCoro::Task<void> mergeLedgerAside(QList<LedgerEntry> entries);
    void startBackfill();

    // Facts, stories and what the events tell of names and products, from
    // the events read(i, scratch) gives for every i below count, on several
    // threads at once for a busy window. Each thread has its scratch.
    void rebuildFactsFrom(qsizetype count, const ReadEvent &read);
    // rebuildFacts() on another thread, over what the facts are made from
    // now; the sync waits for it without holding the UI thread.
    QCoro::Task<void> rebuildFactsAside();
    // Facts made from at least the window as it is now: those of a rebuild
    // aside, or of one begun after it when a change made it stale meanwhile.
    QCoro::Task<void> rebuildFactsOfWindow();
    // rebuildFactsAside(), then the owner is told.
    QCoro::Task<void> rebuildFactsAsideAndTell();

    // Cache.
    void loadCache();
    void readCacheAside();
    void startCacheRead();
    // Takes in what another engine of the same account read of the cache.
    void takeCache(AccountEngine &read);
    void loadLedger(LedgerFile file);
    void loadMetaFile();
    void loadEventsFile();
    // The window's span and watermark as moved since events.json was last
    // written whole; only over a window read from that file.
    void loadWatermarkFile();
    // Reads a large events file event by event, from its text as held; false
    // when it is not laid out so, or cannot be read so, and is read whole.
    bool loadEventsOneByOne(const HeldFile::Ref &held, const MappedText &mapped);
    // The events of a cache read, and the window they cover.
    void takeEvents(QList<RawEvent> raw, qint64 from, qint64 watermark);
    // A stored time the engine could have written by now, give or take a
    // clock a little ahead.
    [[nodiscard]] bool isPastTime(qint64 seconds) const;
    // Written aside, it stops at the quit and leaves the old file.
    void saveLedger();
    void saveMeta();
    // False when the file could not be written; it then keeps its old content.
    bool saveEvents();
    // The watermark beside the window on disk, which starts at windowFrom.
    void saveWatermark(qint64 windowFrom) const;
    void write(const QByteArray &data, const QString &fileName) const;
    // The same writes on another thread, of the data as they are now, for
    // steps that wait for them.
    QCoro::Task<void> saveLedgerAside();
    QCoro::Task<void> saveMetaAside();
    // What an events step changed of the window's events: the whole file is
    // written when they changed, and when they were only pruned at most
    // every kRewritePrunedAfter; else only the watermark's own small file.
    enum class EventsChange { none, pruned, changed };
    QCoro::Task<void> saveEventsAside(EventsChange change);
    enum class CacheFile { ledger, meta, events };
    // Where the work of a step runs aside: an engine without client of the
    // same account and folder, whose clock stands at the time now.
    [[nodiscard]] std::shared_ptr<AccountEngine> helper() const;
    // Writes file from helper's data on another thread. Writes of one file
    // end in the order they were asked for, and none starts once the engine
    // is retired.
    QCoro::Task<void> writeAside(CacheFile file, std::shared_ptr<AccountEngine> helper);

    AccountConfig m_config;
    std::unique_ptr<StripeClient> m_client;
    std::optional<QString> m_dir;
    Clock m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Set with the engine's end: the cache read aside stops then, and what
    // it read is not taken.
    std::shared_ptr<std::atomic<bool>> m_stopReading = std::make_shared<std::atomic<bool>>(false);
    // The cache writes under way on other threads.
    struct CacheWrites {
        std::mutex mutex;
        // Set by retire(), which waits for a write under way.
        bool retired = false;
        // Of each file, the last write asked for (on the engine's thread)
        // and, under the mutex, the last one done.
        std::array<quint64, 3> asked {};
        std::array<quint64, 3> done {};
        // Of events.json, the last write asked for (on the engine's thread)
        // whose events changed, and whose events were pruned; under the
        // mutex, the last one that wrote it whole, and the engine's time then
        // (0 until the file on disk is first seen).
        std::atomic<quint64> eventsChanged = 0;
        std::atomic<quint64> eventsPruned = 0;
        quint64 eventsWritten = 0;
        qint64 eventsWrittenAt = 0;
        // The start of the window events.json holds; 0 while unknown.
        qint64 eventsFileFrom = 0;
    };
    std::shared_ptr<CacheWrites> m_writes = std::make_shared<CacheWrites>();

    std::function<void()> m_onChange;
    std::function<void(const QList<Fact> &)> m_onNewFacts;
    std::function<void(const QList<Fact> &, qint64)> m_onAwayFacts;

    LedgerHistory m_history;

    EventWindow m_window;
    WindowFacts m_windowFacts;
    // Rebuilds of the facts by number: the last one begun, and the one the
    // facts held were made by.
    quint64 m_rebuildsBegun = 0;
    quint64 m_factsMadeBy = 0;
    std::function<void()> m_rebuildGate;

    Catalog m_catalog;
    CustomerDirectory m_directory;

    SubscriptionCounts m_subscriptions;
    bool m_churnOnSchedule = true;
    bool m_mrrLoaded = false;

    QSet<Permission> m_missing;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastSync;
    bool m_busy = false;
    bool m_readingCache = false;
    QDateTime m_lastLedgerSync;
    QDateTime m_lastMRRSync;
    QDateTime m_lastProductSync;

    // A preview engine keeps the facts it was given: it has no events to
    // rebuild them from.
    bool m_preview = false;
};

} // namespace zephlow
