// The application's one long-lived state: the accounts and their engines, the
// settings, the dashboard figures of the selected accounts, the menu-bar text,
// the away summary, unread marks and notifications. Lives on the main thread;
// every published field announces its change through changed().
//
// The store holds the published fields and the settings' setters; the work
// is done by its owners, each with its own state: AccountBook (records,
// keys, engines), Poller (syncs and rates), Figures (recompute and publish)
// and AwayNotices (away summary, read marks, notifications). The share
// cards' bookkeeping is ShareCards, called after each publish.
#pragma once

#include "core/market_rates.h"
#include "core/owned_task.h"
#include "core/rate_book.h"
#include "store/account_book.h"
#include "store/away_notices.h"
#include "store/away_summary.h"
#include "store/dashboard_data.h"
#include "store/figures.h"
#include "store/menu_bar.h"
#include "store/poller.h"
#include "store/settings.h"
#include "store/store_parts.h"
#include "store/tab.h"
#include "sync/account_engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zephlow {

// Everything the store takes from outside; what is left empty gets the
// real thing. (Outside the class so its defaults can serve the store's own
// default arguments.)
struct StoreParts {
    using Clock = std::function<QDateTime()>;
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    std::shared_ptr<Settings> settings;
    std::shared_ptr<KeyStore> keys;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<IconAnimator> icon;
    std::shared_ptr<UsageStats> stats;
    std::shared_ptr<ShareCards> share;
    std::shared_ptr<DemoSource> demo;
    // The current time.
    Clock clock;
    // A wait on a clock that counts on while the computer sleeps.
    Sleep sleep;
    // The engine of an account with its key.
    std::function<std::unique_ptr<AccountEngine>(const AccountConfig &, const QString &key)> makeEngine;
    // A candidate id for a new account: 8 random lower-case hexadecimal
    // digits. Taken when no account and no key still to remove has it.
    std::function<QString()> newAccountId;
    // A Stripe client for a key, for the checks of a new key.
    std::function<std::unique_ptr<StripeClient>(const QString &key)> makeClient;
    // One sync of an engine.
    std::function<QCoro::Task<void>(AccountEngine &, bool force)> sync;
    std::function<QCoro::Task<std::optional<MarketRates>>()> fetchRates;
    // The market-rate cache file.
    QString marketRatesFile;
    // The file of key store items still to remove (KeyRemovals).
    QString keyRemovalsFile;
    // From this many facts, stories and sales to walk on, the figures that a
    // change sets off are made on another thread and published when in.
    qsizetype figuresAsideFrom = 20000;
    // Quiet from its creation, so not even the first recompute builds an
    // away summary, records a snapshot or reminds: for the diagnostic
    // modes, which must change no user data.
    bool quiet = false;
};

class Store : public QObject {
    Q_OBJECT

public:
    // The published fields, as changed() names them.
    enum class Field {
        accounts,
        selection,
        period,
        menuBarMode,
        pollSeconds,
        currencySetting,
        showPayments,
        subtractLimitedDiscounts,
        churnOnSchedule,
        backgroundMode,
        unreadEventIds,
        highlightedEventIds,
        away,
        shareDot,
        requestedTab,
        data,
        menuTitle,
        menuBarMetric,
        menuBarAccount,
        display,
        autoCurrency,
        currencies,
        lastUpdated,
        isRefreshing,
        errors,
        lockedAccounts,
        unremovedKeys,
        unreadSettings,
        unsavedSettings,
        marketRates,
    };
    Q_ENUM(Field)

    using Parts = StoreParts;
    using Clock = StoreParts::Clock;
    using Sleep = StoreParts::Sleep;

    // The normal start: settings, cached rates, saved accounts and their keys.
    explicit Store(Parts parts = {}, QObject *parent = nullptr);
    // A quiet store over sample accounts, each engine given history days of
    // events. Stores nothing but the currency "usd".
    Store(const QList<AccountEngine::Preview> &sample, qint64 history, Parts parts = {}, QObject *parent = nullptr);
    ~Store() override;

    // The one store of the process, made on first use: a sample store in the
    // demo build, else the normal one. Parts given before that use are its
    // parts.
    [[nodiscard]] static Store &shared();
    static void setSharedParts(Parts parts);

    // $XDG_DATA_HOME/<BuildInfo::folderName()>/market-rates.json
    [[nodiscard]] static QString defaultMarketRatesFile();
    // $XDG_DATA_HOME/<BuildInfo::folderName()>/key-removals.json
    [[nodiscard]] static QString defaultKeyRemovalsFile();
    // A wait to the nanosecond on the boot-time clock, ended by the quit:
    // a coarse timer may move each wake-up of the poll by a twentieth of its
    // length, and a steady one waits its whole length again after a suspend.
    [[nodiscard]] static QCoro::Task<void> sleepPrecisely(std::chrono::milliseconds wait);

    // Fields. Setters of settings persist the value, then do what the
    // setting sets off (a recompute for those that change figures).
    [[nodiscard]] const QList<AccountConfig> &accounts() const { return m_accounts; }
    [[nodiscard]] const std::optional<QString> &selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &id);
    [[nodiscard]] Period period() const { return m_period; }
    void setPeriod(Period period);
    [[nodiscard]] MenuBarMode menuBarMode() const { return m_menuBarMode; }
    void setMenuBarMode(MenuBarMode mode);
    [[nodiscard]] qint64 pollSeconds() const { return m_pollSeconds; }
    void setPollSeconds(qint64 seconds);
    [[nodiscard]] const QString &currencySetting() const { return m_currencySetting; }
    void setCurrencySetting(const QString &currency);
    [[nodiscard]] bool showPayments() const { return m_showPayments; }
    void setShowPayments(bool on);
    [[nodiscard]] bool subtractLimitedDiscounts() const { return m_subtractLimitedDiscounts; }
    void setSubtractLimitedDiscounts(bool on);
    [[nodiscard]] bool churnOnSchedule() const { return m_churnOnSchedule; }
    void setChurnOnSchedule(bool on);
    [[nodiscard]] bool backgroundMode() const { return m_backgroundMode; }
    void setBackgroundMode(bool on);
    [[nodiscard]] const QSet<QString> &unreadEventIds() const { return m_unreadEventIds; }
    void setUnreadEventIds(const QSet<QString> &ids);
    [[nodiscard]] const QSet<QString> &highlightedEventIds() const { return m_highlightedEventIds; }
    void setHighlightedEventIds(const QSet<QString> &ids);
    [[nodiscard]] const std::optional<AwaySummary> &away() const { return m_away; }
    // For the screenshot mode's quiet sample store.
    void setAway(const std::optional<AwaySummary> &away);
    [[nodiscard]] const QSet<QString> &awayEventIds() const { return m_awayEventIds; }
    [[nodiscard]] const std::optional<QDateTime> &awaySince() const { return m_awaySince; }
    [[nodiscard]] bool awaySeen() const { return m_awayNotices.seen(); }
    [[nodiscard]] bool shareDot() const { return m_shareDot; }
    void setShareDot(bool on);
    [[nodiscard]] const std::optional<Tab> &requestedTab() const { return m_requestedTab; }
    void setRequestedTab(const std::optional<Tab> &tab);
    [[nodiscard]] const DashboardData &data() const { return m_data; }
    [[nodiscard]] const std::optional<QString> &menuTitle() const { return m_menuTitle; }
    [[nodiscard]] MenuBarMetric menuBarMetric() const { return m_menuBarMetric; }
    void setMenuBarMetric(MenuBarMetric metric);
    [[nodiscard]] const std::optional<QString> &menuBarAccount() const { return m_menuBarAccount; }
    void setMenuBarAccount(const std::optional<QString> &id);
    [[nodiscard]] const QString &display() const { return m_display; }
    [[nodiscard]] const QString &autoCurrency() const { return m_autoCurrency; }
    [[nodiscard]] const QStringList &currencies() const { return m_currencies; }
    [[nodiscard]] const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }
    [[nodiscard]] bool isRefreshing() const { return m_isRefreshing; }
    [[nodiscard]] const QMap<QString, QString> &errors() const { return m_errors; }
    [[nodiscard]] const QSet<QString> &lockedAccounts() const { return m_lockedAccounts; }
    // Locked accounts whose keyring item is there but holds no usable key.
    [[nodiscard]] const QSet<QString> &unusableKeys() const { return m_accountBook.unusableKeys(); }
    // The saved account records that could not be read, as they were saved.
    [[nodiscard]] const QList<QByteArray> &unreadAccountRecords() const { return m_accountBook.unreadRecords(); }
    // Accounts whose key the key store failed to give, or has not given for
    // a while: asked for again at every poll and refresh.
    [[nodiscard]] const QSet<QString> &unreadKeys() const { return m_accountBook.unreadKeys(); }
    // Whether the key store has yet to answer the look-up of the account's
    // key. Once it has let 5 seconds go by without answering any look-up,
    // the accounts still waiting are in unreadKeys() as well.
    [[nodiscard]] bool keyAwaited(const QString &accountId) const { return m_accountBook.keyAwaited(accountId); }
    // What the user is told of removed accounts whose key the key store has
    // not removed: one text each, oldest first, until the store answers or
    // the user dismisses them.
    [[nodiscard]] const QStringList &unremovedKeys() const { return m_accountBook.unremovedKeys(); }
    void dismissUnremovedKey(const QString &text) { m_accountBook.dismissUnremovedKey(text); }
    // What the user is told of a settings file the start could not read,
    // until they dismiss it; absent when it was read.
    [[nodiscard]] const std::optional<QString> &unreadSettings() const { return m_unreadSettings; }
    void dismissUnreadSettings();
    // What the user is told while the settings cannot be saved: something
    // other than a file stood in the settings file's place at start, or the
    // last write failed. Absent once a write succeeds; never dismissed.
    [[nodiscard]] const std::optional<QString> &unsavedSettings() const { return m_unsavedSettings; }
    // The engine of an account, or null.
    [[nodiscard]] AccountEngine *engine(const QString &accountId) const { return engines().value(accountId); }
    [[nodiscard]] const QHash<QString, AccountEngine *> &engines() const { return m_accountBook.engines(); }
    [[nodiscard]] const RateBook &rates() const { return m_rates; }
    [[nodiscard]] const std::optional<MarketRates> &marketRates() const { return m_marketRates; }
    [[nodiscard]] bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    [[nodiscard]] Settings &settings() const { return *m_parts.settings; }
    // Where usage events of the panel go.
    [[nodiscard]] UsageStats &stats() const { return *m_parts.stats; }
    // Where the store's notifications go; the share cards' reminder posts
    // through it too.
    [[nodiscard]] Notifier &notifier() const { return *m_parts.notifier; }
    // The store's clock; screens read the time through it so tests can pin it.
    [[nodiscard]] QDateTime now() const { return m_parts.clock(); }

    // Start-up and wiring.
    // The business name of the key's Stripe account, or absent.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> businessName(const StripeClient &client)
    {
        return AccountBook::businessName(client);
    }
    // Wires the engine's callbacks and takes it in under its account id,
    // retiring an engine held there before.
    void attach(std::unique_ptr<AccountEngine> engine) { m_accountBook.attach(std::move(engine)); }
    // Writes "accounts".
    void persistAccounts() { m_accountBook.persist(); }

    // Dashboard computation over engines, in the display currency.
    [[nodiscard]] DashboardData compute(const QList<AccountEngine *> &engines, const QDateTime &now) const
    {
        return m_figures.compute(engines, now);
    }
    [[nodiscard]] std::optional<qint64> convertMRR(qint64 amount, const QString &currency, const QDateTime &now) const;
    // The market rates while fetched at most 48 hours before now.
    [[nodiscard]] std::optional<MarketRates> liveMarketRates(const QDateTime &now) const;

    // Feed and display helpers.
    [[nodiscard]] bool isNew(const Story &story) const;
    [[nodiscard]] QString customerName(const Story &story) const;
    [[nodiscard]] std::optional<QString> customerEmail(const Story &story) const;
    [[nodiscard]] bool showsAccountTags() const;
    [[nodiscard]] std::optional<AccountConfig> account(const QString &id) const;
    // A signed amount in the display currency at Stripe's rate of that time,
    // else in its own currency. at: Unix seconds.
    [[nodiscard]] QString signedMoney(qint64 amount, const QString &currency, qint64 at) const;
    [[nodiscard]] std::optional<QUrl> customerURL(const Story &story) const;
    [[nodiscard]] std::optional<qint64> usd(qint64 amount, const QDateTime &now) const;
    [[nodiscard]] QList<AccountEngine *> orderedEngines() const;

    // Recompute.
    void recompute() { m_figures.recompute(); }
    // One recompute on a later turn of the event loop, however often asked.
    void scheduleRecompute() { m_figures.scheduleRecompute(); }
    // Figures a change set off are still being made: a recompute is queued,
    // or its work runs on another thread.
    [[nodiscard]] bool figuresPending() const { return m_figures.pending(); }
    [[nodiscard]] QList<AccountEngine *> selectedEngines() const;
    [[nodiscard]] QUrl dashboardURL() const;
    // The text of an account whose key could not be read at start.
    [[nodiscard]] static QString lockedText();
    // The text of a locked account in unusableKeys().
    [[nodiscard]] static QString unusableKeyText();
    // The error text of an account in unreadKeys().
    [[nodiscard]] static QString unreadKeyText();
    // The answer of an add the key store did not answer in time.
    [[nodiscard]] static QString keyringSilentText();
    // The text of a removed account whose key item may still be there.
    [[nodiscard]] static QString unremovedKeyText(const QString &name, const QString &itemLabel);
    // The text of a key item the key store failed to remove, or did not
    // remove in a while at the start after the quit cut its removal short:
    // how to find it in a keyring app.
    [[nodiscard]] static QString undeletedKeyText(const QString &item);
    // The text of a settings file that could not be read and was kept as
    // copy (a full path).
    [[nodiscard]] static QString unreadSettingsText(const QString &copy);
    // What stands at a settings path in place of the file: "a folder", "a
    // link to a named pipe".
    [[nodiscard]] static QString obstacleText(const SettingsFile::Obstacle &obstacle);
    // The text of a settings path (a full path) the start found something
    // other than a file at.
    [[nodiscard]] static QString unusableSettingsText(const QString &path, const SettingsFile::Obstacle &obstacle);
    // The text of a settings file (a full path) a write failed to save, for
    // the reason the system gave.
    [[nodiscard]] static QString unsavedSettingsText(const QString &path, const QString &reason);
    // What the diagnostic modes say on standard error of a settings path
    // that cannot be used, or absent; they move nothing either.
    [[nodiscard]] std::optional<QString> unusableSettingsLine() const;

    // Polling.
    // Forced syncs, a rate download and the polling loop; once.
    void start() { m_poller.start(); }
    void refresh() { m_poller.refresh(); }
    // Syncs the engines that have not synced in the last 8 seconds.
    void syncIfIdle() { m_poller.syncIfIdle(); }
    QCoro::Task<void> refreshMarketRates() { return m_poller.refreshMarketRates(); }
    // The poll asks the feed: rates are missing or more than six hours old.
    [[nodiscard]] bool marketRatesDue() const { return m_poller.marketRatesDue(); }

    // Away summary and read state.
    void addAway(const QList<Fact> &facts, const QDateTime &since) { m_awayNotices.add(facts, since); }
    void panelOpened() { m_awayNotices.panelOpened(); }
    void dismissAway() { m_awayNotices.dismiss(); }
    [[nodiscard]] bool isEnabled(NoticeKind kind) const;

    // Accounts. addAccount gives absent on success, else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> addAccount(QString key, QString name)
    {
        return m_accountBook.add(std::move(key), std::move(name));
    }
    void renameAccount(const QString &id, const QString &name) { m_accountBook.rename(id, name); }
    // The account and its marks: unread, highlighted, away, selected.
    void removeAccount(const QString &id);

    // Notifications about facts an engine brought in with new events.
    QCoro::Task<void> notify(QList<Fact> facts, QPointer<AccountEngine> engine)
    {
        return m_awayNotices.notify(std::move(facts), std::move(engine));
    }
    void sendTestNotification() { m_awayNotices.sendTest(); }

Q_SIGNALS:
    void changed(Store::Field field);

private:
    // The owners set the published fields they make and announce them.
    friend class AccountBook;
    friend class AwayNotices;
    friend class Figures;
    friend class Poller;

    // A setting the store keeps a copy of: its key, the member that holds it
    // and, when published, its field.
    template <typename T>
    struct Bound {
        const SettingKey<T> &key;
        T Store::*member;
        std::optional<Field> field;
    };
    // The bound settings, in store.cpp.
    struct Bindings;
    // Keeps the value, announces it, persists it, runs after, then recomputes
    // when the key says a change does.
    template <typename T>
    void assign(const Bound<T> &bound, const T &value, const std::function<void()> &after = {});

    Store(Parts parts, bool quiet, QObject *parent);
    // Every bound setting but the selection, which waits for the accounts.
    void readSettings();
    // The settings' values and accounts as held now, after the settings
    // took in the file's: what the user changed in this run stays.
    void takeInSettings();
    // unsavedSettings from the settings' state now.
    void readSaveFailure();
    void setAwaySince(const std::optional<QDateTime> &since);

    Parts m_parts;

    QList<AccountConfig> m_accounts;
    std::optional<QString> m_selection;
    Period m_period = SettingKeys::period.fallback;
    MenuBarMode m_menuBarMode = SettingKeys::menuBarMode.fallback;
    qint64 m_pollSeconds = SettingKeys::pollSeconds.fallback;
    QString m_currencySetting = SettingKeys::currency.fallback;
    bool m_showPayments = SettingKeys::showPayments.fallback;
    bool m_subtractLimitedDiscounts = SettingKeys::subtractRecurringDiscounts.fallback;
    bool m_churnOnSchedule = SettingKeys::churnOnSchedule.fallback;
    bool m_backgroundMode = SettingKeys::backgroundMode.fallback;
    QSet<QString> m_unreadEventIds;
    QSet<QString> m_highlightedEventIds;
    std::optional<AwaySummary> m_away;
    QSet<QString> m_awayEventIds;
    std::optional<QDateTime> m_awaySince;
    bool m_shareDot = SettingKeys::shareDot.fallback;
    std::optional<Tab> m_requestedTab;
    DashboardData m_data;
    std::optional<QString> m_menuTitle;
    MenuBarMetric m_menuBarMetric = SettingKeys::menuBarMetric.fallback;
    std::optional<QString> m_menuBarAccount;
    QString m_display = QStringLiteral("usd");
    QString m_autoCurrency = QStringLiteral("usd");
    QStringList m_currencies;
    std::optional<QDateTime> m_lastUpdated;
    bool m_isRefreshing = false;
    QMap<QString, QString> m_errors;
    QSet<QString> m_lockedAccounts;
    std::optional<QString> m_unreadSettings;
    std::optional<QString> m_unsavedSettings;
    // What stood in the settings file's place at start, until a write
    // succeeds: told as such rather than as a failed write.
    std::optional<SettingsFile::Obstacle> m_startObstacle;
    RateBook m_rates;
    std::optional<MarketRates> m_marketRates;
    bool m_quiet = false;

    // After the fields they read and write.
    AccountBook m_accountBook{*this};
    Poller m_poller{*this};
    Figures m_figures{*this};
    AwayNotices m_awayNotices{*this};
};

} // namespace zephlow
