#include "store/store.h"

#include "core/build_info.h"
#include "core/json.h"
#include "core/key_mask.h"
#include "core/keychain.h"
#include "core/str.h"

#include <QCoroTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <tuple>

namespace zephlow {

namespace {

constexpr QLatin1StringView kTestMarker{"_test_"};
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
        parts.sleep = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); };
    if (!parts.makeEngine)
        parts.makeEngine = [](const AccountConfig &config, const QString &key) {
            // The caches are read side by side off this thread: each account
            // shows its figures as soon as its own cache is in.
            return std::make_unique<AccountEngine>(config, std::make_unique<StripeClient>(key),
                &AccountEngine::systemTime, AccountEngine::CacheRead::aside);
        };
    if (!parts.makeClient)
        parts.makeClient = [](const QString &key) { return std::make_unique<StripeClient>(key); };
    if (!parts.sync)
        parts.sync = [](AccountEngine &engine, bool force) { return engine.sync(force); };
    if (!parts.fetchRates)
        parts.fetchRates = [] { return MarketRates::fetch(); };
    if (parts.marketRatesFile.isEmpty())
        parts.marketRatesFile = Store::defaultMarketRatesFile();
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
        recomputeAfterWalks();
}

QString Store::keyHint(const QString &key)
{
    return KeyMask::hint(key);
}

Store::Store(Parts parts, bool quiet, QObject *parent)
    : QObject(parent)
    , m_parts(withDefaults(std::move(parts)))
    , m_quiet(quiet || m_parts.quiet)
{
    readSettings();
    readMarketRates();
}

Store::Store(Parts parts, QObject *parent)
    : Store(std::move(parts), false, parent)
{
    readAccounts();
    migrateLegacyKey();
    const std::optional<QString> stored = m_parts.settings->selection();
    const std::optional<QString> selection = stored && account(*stored) ? stored : std::nullopt;
    // The settings file is written (and flushed to disk) only for a change.
    if (selection == stored) {
        m_selection = selection;
        Q_EMIT changed(Field::selection);
    } else {
        setSelection(selection);
    }
    attachSavedAccounts();
    recompute();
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
    for (AccountEngine *engine : std::as_const(m_engines))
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

void Store::readSettings()
{
    std::apply(
        [this](const auto &...bound) { ((this->*bound.member = m_parts.settings->value(bound.key)), ...); },
        Bindings::atStart());
}

void Store::readMarketRates()
{
    QFile file(m_parts.marketRatesFile);
    if (file.open(QIODevice::ReadOnly))
        m_marketRates = MarketRates::fromStored(file.readAll());
}

void Store::readAccounts()
{
    const std::optional<QByteArray> stored = m_parts.settings->accounts();
    if (!stored)
        return;
    // A value that is not a list at all is left as it is until the next save.
    const std::optional<JsonValue> list = Json::parse(*stored);
    const std::optional<QList<JsonValue>> records = list ? list->array() : std::nullopt;
    if (!records)
        return;
    for (const JsonValue &record : *records) {
        const std::optional<JsonObject> object = record.object();
        std::optional<AccountConfig> config = object ? AccountConfig::fromJson(*object) : std::nullopt;
        if (config)
            m_accounts.append(std::move(*config));
        else
            m_unreadAccounts.append(record.toJson());
    }
}

QString Store::keychainItem(const AccountConfig &config)
{
    return config.keychainName.value_or(QStringLiteral("account.") + config.id);
}

QString Store::newAccountId() const
{
    for (;;) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
        if (!account(id))
            return id;
    }
}

void Store::migrateLegacyKey()
{
    if (!m_accounts.isEmpty())
        return;
    const QString legacy = Keychain::legacyAccount;
    const std::optional<QString> key = m_parts.keys->load(legacy);
    if (!key)
        return;
    AccountConfig config;
    config.id = newAccountId();
    config.name = QStringLiteral("Stripe");
    config.keyHint = keyHint(*key);
    config.livemode = !key->contains(kTestMarker);
    config.color = 0;
    try {
        m_parts.keys->save(*key, QStringLiteral("account.") + config.id);
        m_parts.keys->remove(legacy);
    } catch (...) {
        // The old item keeps serving the account.
        config.keychainName = legacy;
    }
    m_accounts = {config};
    persistAccounts();
    Q_EMIT changed(Field::accounts);
    startOwned(this, renameFromBusinessName(m_parts.makeClient(*key), config.id));
}

OwnedTask Store::renameFromBusinessName(std::unique_ptr<StripeClient> client, QString id)
{
    const std::optional<QString> name = co_await businessName(*client);
    if (name)
        renameAccount(id, *name);
}

QCoro::Task<std::optional<QString>> Store::businessName(const StripeClient &client)
{
    std::optional<JsonObject> account;
    try {
        account = co_await client.get(QStringLiteral("account"));
    } catch (...) {
        co_return std::nullopt;
    }
    std::optional<QString> candidates[2];
    if (const auto settings = account->object("settings"))
        if (const auto dashboard = settings->object("dashboard"))
            candidates[0] = dashboard->text("display_name");
    if (const auto profile = account->object("business_profile"))
        candidates[1] = profile->text("name");
    for (const std::optional<QString> &candidate : candidates)
        if (candidate && !candidate->isEmpty())
            co_return Str::cut(*candidate, Str::maxNameLength);
    co_return std::nullopt;
}

void Store::attachSavedAccounts()
{
    for (const AccountConfig &config : std::as_const(m_accounts)) {
        const std::optional<QString> key = m_parts.keys->load(keychainItem(config));
        if (!key) {
            m_lockedAccounts.insert(config.id);
            continue;
        }
        attach(m_parts.makeEngine(config, *key));
    }
    Q_EMIT changed(Field::lockedAccounts);
}

void Store::attach(std::unique_ptr<AccountEngine> owned)
{
    AccountEngine *engine = owned.release();
    engine->setParent(this);
    const QPointer<Store> self(this);
    const QPointer<AccountEngine> weakEngine(engine);
    engine->setOnChange([self] {
        if (self)
            self->scheduleRecompute();
    });
    engine->setOnNewFacts([self, weakEngine](const QList<Fact> &facts) {
        if (!self || !weakEngine)
            return;
        // Runs as its own task, after the engine's callback has returned.
        QMetaObject::invokeMethod(
            self,
            [self, weakEngine, facts] {
                if (self && weakEngine)
                    startOwned(self, self->notify(facts, weakEngine));
            },
            Qt::QueuedConnection);
    });
    engine->setOnAwayFacts([self](const QList<Fact> &facts, qint64 since) {
        if (self)
            self->addAway(facts, QDateTime::fromSecsSinceEpoch(since, Qt::UTC));
    });
    // The engine makes its facts again, aside, only when the value changes.
    engine->changeChurnOnSchedule(m_churnOnSchedule);
    const QString id = engine->config().id;
    if (AccountEngine *previous = m_engines.value(id); previous && previous != engine)
        retire(previous);
    m_engines.insert(id, engine);
}

void Store::retire(AccountEngine *engine)
{
    // The engine may be inside one of its own callbacks right now.
    engine->retire();
    engine->deleteLater();
}

void Store::persistAccounts()
{
    QByteArray json = "[";
    bool first = true;
    auto append = [&](const QByteArray &record) {
        if (!first)
            json.append(',');
        first = false;
        json.append(record);
    };
    for (const AccountConfig &config : std::as_const(m_accounts))
        append(config.toJson());
    for (const QByteArray &record : std::as_const(m_unreadAccounts))
        append(record);
    json.append(']');
    m_parts.settings->setAccounts(json);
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
        for (AccountEngine *engine : std::as_const(m_engines))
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

bool Store::isEnabled(NoticeKind kind) const
{
    return m_parts.settings->isEnabled(kind);
}

} // namespace zephlow
