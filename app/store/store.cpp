#include "store/store.h"

#include "core/build_info.h"
#include "core/quitting.h"

#include <QStandardPaths>
#include <QUuid>
#include <tuple>

namespace zephlow {

namespace {

constexpr qint64 kSampleHistoryDays = 64;

Store::Parts &sharedParts()
{
    static Store::Parts parts;
    return parts;
}

Store::Parts withDefaults(Store::Parts parts)
{
    if (!parts.settings)
        parts.settings = std::make_shared<Settings>();
    if (!parts.keys)
        parts.keys = std::make_shared<KeyStore>();
    if (!parts.notifier)
        parts.notifier = std::make_shared<Notifier>();
    if (!parts.icon)
        parts.icon = std::make_shared<IconAnimator>();
    if (!parts.stats)
        parts.stats = std::make_shared<UsageStats>();
    if (!parts.share)
        parts.share = std::make_shared<ShareCards>();
    if (!parts.demo)
        parts.demo = std::make_shared<DemoSource>();
    if (!parts.clock)
        parts.clock = &AccountEngine::systemTime;
    if (!parts.sleep)
        parts.sleep = &Store::sleepPrecisely;
    if (!parts.makeEngine)
        parts.makeEngine = [](const AccountConfig &config, const QString &key) {
            // The caches are read side by side off this thread; the figures
            // wait until every one is in.
            return std::make_unique<AccountEngine>(config, std::make_unique<StripeClient>(key),
                &AccountEngine::systemTime, AccountEngine::CacheRead::aside);
        };
    if (!parts.newAccountId)
        parts.newAccountId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower(); };
    if (!parts.makeClient)
        parts.makeClient = [](const QString &key) { return std::make_unique<StripeClient>(key); };
    if (!parts.sync)
        parts.sync = [](AccountEngine &engine, bool force) { return engine.sync(force); };
    if (!parts.fetchRates)
        parts.fetchRates = [clock = parts.clock] { return MarketRates::fetch(Network::shared(), clock); };
    if (parts.marketRatesFile.isEmpty())
        parts.marketRatesFile = Store::defaultMarketRatesFile();
    if (parts.keyRemovalsFile.isEmpty())
        parts.keyRemovalsFile = Store::defaultKeyRemovalsFile();
    return parts;
}

} // namespace

// The settings the store keeps a copy of.
struct Store::Bindings {
    static constexpr Bound<std::optional<QString>> selection{
        SettingKeys::selection, &Store::m_selection, Field::selection};
    static constexpr Bound<Period> period{SettingKeys::period, &Store::m_period, Field::period};
    static constexpr Bound<MenuBarMode> menuBarMode{
        SettingKeys::menuBarMode, &Store::m_menuBarMode, Field::menuBarMode};
    static constexpr Bound<qint64> pollSeconds{
        SettingKeys::pollSeconds, &Store::m_pollSeconds, Field::pollSeconds};
    static constexpr Bound<QString> currency{
        SettingKeys::currency, &Store::m_currencySetting, Field::currencySetting};
    static constexpr Bound<bool> showPayments{
        SettingKeys::showPayments, &Store::m_showPayments, Field::showPayments};
    static constexpr Bound<bool> subtractLimitedDiscounts{SettingKeys::subtractRecurringDiscounts,
        &Store::m_subtractLimitedDiscounts, Field::subtractLimitedDiscounts};
    static constexpr Bound<bool> churnOnSchedule{
        SettingKeys::churnOnSchedule, &Store::m_churnOnSchedule, Field::churnOnSchedule};
    static constexpr Bound<bool> backgroundMode{
        SettingKeys::backgroundMode, &Store::m_backgroundMode, Field::backgroundMode};
    static constexpr Bound<QSet<QString>> unreadEventIds{
        SettingKeys::unreadEventIds, &Store::m_unreadEventIds, Field::unreadEventIds};
    static constexpr Bound<QSet<QString>> awayEventIds{SettingKeys::awayEventIds, &Store::m_awayEventIds, {}};
    static constexpr Bound<std::optional<QDateTime>> awaySince{
        SettingKeys::awaySince, &Store::m_awaySince, {}};
    static constexpr Bound<bool> shareDot{SettingKeys::shareDot, &Store::m_shareDot, Field::shareDot};
    static constexpr Bound<MenuBarMetric> menuBarMetric{
        SettingKeys::menuBarMetric, &Store::m_menuBarMetric, Field::menuBarMetric};
    static constexpr Bound<std::optional<QString>> menuBarAccount{
        SettingKeys::menuBarAccount, &Store::m_menuBarAccount, Field::menuBarAccount};

    static constexpr auto atStart()
    {
        return std::tuple{period, menuBarMode, pollSeconds, currency, showPayments, subtractLimitedDiscounts,
            churnOnSchedule, backgroundMode, unreadEventIds, awayEventIds, awaySince, shareDot, menuBarMetric,
            menuBarAccount};
    }
};

template <typename T>
void Store::assign(const Bound<T> &bound, const T &value, const std::function<void()> &after)
{
    this->*bound.member = value;
    if (bound.field)
        Q_EMIT changed(*bound.field);
    m_parts.settings->setValue(bound.key, value);
    if (after)
        after();
    // At once when the work is small; large ledger walks and story merges
    // run on another thread first, and the figures follow when they are in.
    if (bound.key.effect == SettingEffect::recompute)
        m_figures.recomputeAfterWalks();
}

Store::Store(Parts parts, bool quiet, QObject *parent)
    : QObject(parent)
    , m_parts(withDefaults(std::move(parts)))
    , m_quiet(quiet || m_parts.quiet)
{
    // The diagnostic modes move and write no file they could not read.
    m_parts.settings->leaveUnread(m_parts.quiet);
    readSettings();
    // Nothing can be saved while something else stands in the file's place:
    // the user is told before they connect an account that would be lost.
    m_startObstacle = m_parts.settings->obstacle();
    readSaveFailure();
    connect(m_parts.settings.get(), &Settings::saveFailureChanged, this, &Store::readSaveFailure);
    m_poller.readMarketRates();
    // Quitting ends the work under way as the store's end would, but writes
    // what was asked for: nothing of it must resume once the loop is over.
    Quitting::atQuit(this, [this] {
        endOwned(this);
        m_accountBook.forgetLookups();
        m_accountBook.forgetUnremembered();
        // Removals not made are owed on disk, and are made at the next start.
        KeyCall::dropWaiting();
        for (AccountEngine *engine : engines())
            engine->stop();
    });
}

Store::Store(Parts parts, QObject *parent)
    : Store(std::move(parts), false, parent)
{
    // Kept aside before anything is written, so the user can be told where:
    // without it the accounts would just seem gone. The diagnostic modes
    // change nothing.
    if (!m_quiet) {
        m_parts.settings->keepAsideIfUnreadable();
        if (const std::optional<QString> copy = m_parts.settings->takeKeptAside())
            m_unreadSettings = unreadSettingsText(*copy);
    }
    m_accountBook.read();
    m_accountBook.retryKeyRemovals();
    m_accountBook.migrateLegacyKey();
    const std::optional<QString> stored = m_parts.settings->selection();
    const std::optional<QString> selection = stored && account(*stored) ? stored : std::nullopt;
    // The settings file is written (and flushed to disk) only for a change,
    // and never by the diagnostic modes.
    if (selection == stored || m_quiet) {
        m_selection = selection;
        Q_EMIT changed(Field::selection);
    } else {
        setSelection(selection);
    }
    m_accountBook.attachSaved();
    recompute();
    // A settings file that could not be read at start, read once mended,
    // brings its accounts and settings in.
    connect(m_parts.settings.get(), &Settings::valuesTaken, this, &Store::takeInSettings);
}

Store::Store(const QList<AccountEngine::Preview> &sample, qint64 history, Parts parts, QObject *parent)
    : Store(std::move(parts), true, parent)
{
    for (AccountEngine::Preview preview : sample) {
        preview.history = history;
        m_accounts.append(preview.config);
        attach(std::make_unique<AccountEngine>(preview, m_parts.clock));
    }
    // Set without the recompute a setting sets off: the one below covers it.
    m_currencySetting = QStringLiteral("usd");
    Q_EMIT changed(Field::currencySetting);
    m_parts.settings->setValue(SettingKeys::currency, m_currencySetting);
    recompute();
}

Store::~Store()
{
    // Before any member goes: a waiting coroutine holds parts of the store.
    endOwned(this);
    for (AccountEngine *engine : engines())
        engine->retire();
}

Store &Store::shared()
{
    static Store *const store = [] {
        Parts parts = withDefaults(sharedParts());
        if (parts.demo->enabled()) {
            const AccountEngine::Preview sample = parts.demo->account(parts.clock());
            return new Store(QList<AccountEngine::Preview>{sample}, kSampleHistoryDays, parts);
        }
        return new Store(parts);
    }();
    return *store;
}

void Store::setSharedParts(Parts parts)
{
    sharedParts() = std::move(parts);
}

QString Store::defaultMarketRatesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + u'/' + BuildInfo::folderName() + QStringLiteral("/market-rates.json");
}

QString Store::defaultKeyRemovalsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + u'/' + BuildInfo::folderName() + QStringLiteral("/key-removals.json");
}

QCoro::Task<void> Store::sleepPrecisely(std::chrono::milliseconds wait)
{
    return Quitting::sleepThroughSuspend(wait);
}

void Store::readSaveFailure()
{
    const Settings &settings = *m_parts.settings;
    const std::optional<QString> failure = settings.saveFailure();
    if (!failure)
        m_startObstacle.reset();
    // What stood there at start is still what keeps the file from being
    // saved: said as at start.
    if (m_startObstacle && failure)
        m_startObstacle = settings.obstacle();
    std::optional<QString> text;
    if (failure)
        text = m_startObstacle ? unusableSettingsText(settings.filePath(), *m_startObstacle)
                               : unsavedSettingsText(settings.filePath(), *failure);
    if (text == m_unsavedSettings)
        return;
    m_unsavedSettings = text;
    Q_EMIT changed(Field::unsavedSettings);
}

void Store::takeInSettings()
{
    bool recomputes = false;
    const auto takeIn = [&](const auto &bound) {
        const auto value = m_parts.settings->value(bound.key);
        if (this->*bound.member == value)
            return;
        this->*bound.member = value;
        if (bound.field)
            Q_EMIT changed(*bound.field);
        recomputes = recomputes || bound.key.effect == SettingEffect::recompute;
    };
    std::apply([&](const auto &...bound) { (takeIn(bound), ...); }, Bindings::atStart());
    for (AccountEngine *engine : engines())
        engine->changeChurnOnSchedule(m_churnOnSchedule);
    const QList<AccountConfig> before = m_accounts;
    m_accountBook.takeInSaved();
    const std::optional<QString> stored = m_parts.settings->selection();
    const std::optional<QString> selection = stored && account(*stored) ? stored : std::nullopt;
    if (selection != m_selection) {
        m_selection = selection;
        Q_EMIT changed(Field::selection);
        recomputes = true;
    }
    if (recomputes || before != m_accounts)
        m_figures.recomputeAfterWalks();
}

void Store::readSettings()
{
    std::apply(
        [this](const auto &...bound) { ((this->*bound.member = m_parts.settings->value(bound.key)), ...); },
        Bindings::atStart());
}

// Settings fields.

void Store::setSelection(const std::optional<QString> &id)
{
    assign(Bindings::selection, id);
}

void Store::setPeriod(Period period)
{
    assign(Bindings::period, period);
}

void Store::setMenuBarMode(MenuBarMode mode)
{
    assign(Bindings::menuBarMode, mode);
}

void Store::setPollSeconds(qint64 seconds)
{
    assign(Bindings::pollSeconds, seconds);
}

void Store::setCurrencySetting(const QString &currency)
{
    assign(Bindings::currency, currency);
}

void Store::setShowPayments(bool on)
{
    assign(Bindings::showPayments, on);
}

void Store::setSubtractLimitedDiscounts(bool on)
{
    assign(Bindings::subtractLimitedDiscounts, on);
}

void Store::setChurnOnSchedule(bool on)
{
    // Each engine makes its facts again on another thread and says when
    // they are in, which recomputes the figures.
    assign(Bindings::churnOnSchedule, on, [this, on] {
        for (AccountEngine *engine : engines())
            engine->changeChurnOnSchedule(on);
    });
}

void Store::setBackgroundMode(bool on)
{
    assign(Bindings::backgroundMode, on);
}

void Store::setUnreadEventIds(const QSet<QString> &ids)
{
    assign(Bindings::unreadEventIds, ids);
}

void Store::setHighlightedEventIds(const QSet<QString> &ids)
{
    m_highlightedEventIds = ids;
    Q_EMIT changed(Field::highlightedEventIds);
}

void Store::setAway(const std::optional<AwaySummary> &away)
{
    m_away = away;
    Q_EMIT changed(Field::away);
}

void Store::setAwaySince(const std::optional<QDateTime> &since)
{
    assign(Bindings::awaySince, since);
}

void Store::setShareDot(bool on)
{
    assign(Bindings::shareDot, on);
}

void Store::setRequestedTab(const std::optional<Tab> &tab)
{
    m_requestedTab = tab;
    Q_EMIT changed(Field::requestedTab);
}

void Store::setMenuBarMetric(MenuBarMetric metric)
{
    assign(Bindings::menuBarMetric, metric);
}

void Store::setMenuBarAccount(const std::optional<QString> &id)
{
    assign(Bindings::menuBarAccount, id);
}

void Store::removeAccount(const QString &id)
{
    const std::optional<QSet<QString>> eventIds = m_accountBook.remove(id);
    if (!eventIds)
        return;
    // Its events are no longer anywhere to be seen.
    if (m_unreadEventIds.intersects(*eventIds))
        setUnreadEventIds(m_unreadEventIds - *eventIds);
    if (m_highlightedEventIds.intersects(*eventIds))
        setHighlightedEventIds(m_highlightedEventIds - *eventIds);
    if (m_awayEventIds.intersects(*eventIds)) {
        m_awayEventIds -= *eventIds;
        m_parts.settings->setAwayEventIds(m_awayEventIds);
    }

    if (m_selection == id)
        setSelection(std::nullopt);
    if (m_menuBarAccount == id)
        setMenuBarAccount(std::nullopt);
    m_accountBook.persist();
    m_figures.recomputeAfterWalks();
    m_parts.stats->accountRemoved(m_accounts.size());
}

bool Store::isEnabled(NoticeKind kind) const
{
    return m_parts.settings->isEnabled(kind);
}

} // namespace zephlow
