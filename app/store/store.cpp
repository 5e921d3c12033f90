#include "store/store.h"

#include "core/json.h"
#include "core/keychain.h"

#include <QCoroTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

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
            return std::make_unique<AccountEngine>(config, key);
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

QString Store::keyHint(const QString &key)
{
    return key.left(8) + QChar(0x2026) + key.right(4);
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
    setSelection(stored && account(*stored) ? stored : std::nullopt);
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
    setCurrencySetting(QStringLiteral("usd"));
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
        + QStringLiteral("/Zephlow/market-rates.json");
}

void Store::readSettings()
{
    const Settings &settings = *m_parts.settings;
    m_period = settings.period();
    m_menuBarMode = settings.menuBarMode();
    m_pollSeconds = settings.pollSeconds();
    m_currencySetting = settings.currency();
    m_showPayments = settings.showPayments();
    m_subtractLimitedDiscounts = settings.subtractRecurringDiscounts();
    m_churnOnSchedule = settings.churnOnSchedule();
    m_backgroundMode = settings.backgroundMode();
    m_unreadEventIds = settings.unreadEventIds();
    m_awayEventIds = settings.awayEventIds();
    m_awaySince = settings.awaySince();
    m_shareDot = settings.shareDot();
    m_menuBarMetric = settings.menuBarMetric();
    m_menuBarAccount = settings.menuBarAccount();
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
            co_return candidate;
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
    // The engine rebuilds its facts only when the value changes.
    engine->setChurnOnSchedule(m_churnOnSchedule);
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
    m_selection = id;
    Q_EMIT changed(Field::selection);
    m_parts.settings->setSelection(id);
    recompute();
}

void Store::setPeriod(Period period)
{
    m_period = period;
    Q_EMIT changed(Field::period);
    m_parts.settings->setPeriod(period);
}

void Store::setMenuBarMode(MenuBarMode mode)
{
    m_menuBarMode = mode;
    Q_EMIT changed(Field::menuBarMode);
    m_parts.settings->setMenuBarMode(mode);
    recompute();
}

void Store::setPollSeconds(qint64 seconds)
{
    m_pollSeconds = seconds;
    Q_EMIT changed(Field::pollSeconds);
    m_parts.settings->setPollSeconds(seconds);
}

void Store::setCurrencySetting(const QString &currency)
{
    m_currencySetting = currency;
    Q_EMIT changed(Field::currencySetting);
    m_parts.settings->setCurrency(currency);
    recompute();
}

void Store::setShowPayments(bool on)
{
    m_showPayments = on;
    Q_EMIT changed(Field::showPayments);
    m_parts.settings->setShowPayments(on);
    recompute();
}

void Store::setSubtractLimitedDiscounts(bool on)
{
    m_subtractLimitedDiscounts = on;
    Q_EMIT changed(Field::subtractLimitedDiscounts);
    m_parts.settings->setSubtractRecurringDiscounts(on);
    recompute();
}

void Store::setChurnOnSchedule(bool on)
{
    m_churnOnSchedule = on;
    Q_EMIT changed(Field::churnOnSchedule);
    m_parts.settings->setChurnOnSchedule(on);
    for (AccountEngine *engine : std::as_const(m_engines))
        engine->setChurnOnSchedule(on);
    recompute();
}

void Store::setBackgroundMode(bool on)
{
    m_backgroundMode = on;
    Q_EMIT changed(Field::backgroundMode);
    m_parts.settings->setBackgroundMode(on);
}

void Store::setUnreadEventIds(const QSet<QString> &ids)
{
    m_unreadEventIds = ids;
    Q_EMIT changed(Field::unreadEventIds);
    m_parts.settings->setUnreadEventIds(ids);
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
    m_awaySince = since;
    m_parts.settings->setAwaySince(since);
}

void Store::setShareDot(bool on)
{
    m_shareDot = on;
    Q_EMIT changed(Field::shareDot);
    m_parts.settings->setShareDot(on);
}

void Store::setRequestedTab(const std::optional<Tab> &tab)
{
    m_requestedTab = tab;
    Q_EMIT changed(Field::requestedTab);
}

void Store::setMenuBarMetric(MenuBarMetric metric)
{
    m_menuBarMetric = metric;
    Q_EMIT changed(Field::menuBarMetric);
    m_parts.settings->setMenuBarMetric(metric);
    recompute();
}

void Store::setMenuBarAccount(const std::optional<QString> &id)
{
    m_menuBarAccount = id;
    Q_EMIT changed(Field::menuBarAccount);
    m_parts.settings->setMenuBarAccount(id);
    recompute();
}

bool Store::isEnabled(NoticeKind kind) const
{
    return m_parts.settings->isEnabled(kind);
}

} // namespace zephlow
