/*
 * Decides which usage events exist and when they go out, and hands them to an AnalyticsClient that
 * queues and posts them. start() creates that client; until then capture() does nothing. Events
 * then come from direct calls such as accountAdded(), from timers, from application state changes,
 * and from Settings::changed, which defaultsChanged() turns into events by comparing a new
 * snapshot with m_seen. capture() checks the user's switch, while the life-cycle events go
 * straight to the client and meet only its own opt-out. The days already reported are kept in the
 * settings, not in this object.
 */
#include "shell/desktop/analytics.h"

#include "core/build_info.h"
#include "store/settings.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUuid>
#include <cmath>

namespace zephlow {

namespace {

// How long quitting waits for the last batch to go out.
constexpr std::chrono::milliseconds kQuitWait { 2000 };
constexpr qint64 kPanelGapMs = 3000;
constexpr qint64 kYearSeconds = 31536000;

// The client's own bookkeeping: the version that last ran, for telling an
// install and an update from an ordinary start.
const SettingKey<std::optional<QString>> kLastVersion { QStringLiteral("analyticsAppVersion"), std::nullopt };

} // namespace

Analytics::Analytics(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    // Values given by the caller win; the build's own fill the gaps. now() calls the clock
    // unchecked, so it must be set here.
    if (!m_parts.key)
        m_parts.key = buildKey();
    if (m_parts.host.isEmpty())
        m_parts.host = buildHost();
    if (!m_parts.clock)
        m_parts.clock = [] { return QDateTime::currentDateTime(); };
    if (m_parts.version.isEmpty())
        m_parts.version = BuildInfo::version();
}

Analytics::~Analytics() = default;

std::optional<QString> Analytics::buildKey()
{
    const QString key = BuildInfo::analyticsKey().trimmed();
    // Empty means none, which makes offered() false and so keeps start() from creating a client.
    return key.isEmpty() ? std::nullopt : std::optional(key);
}

QUrl Analytics::buildHost()
{
    return QUrl(BuildInfo::analyticsHost().trimmed());
}

bool Analytics::offered() const
{
    return m_parts.key && !m_parts.demo;
}

bool Analytics::allowed() const
{
    return m_parts.settings->shareUsageStats();
}

QDateTime Analytics::now() const
{
    return m_parts.clock();
}

QString Analytics::localDay() const
{
    // The date in local time as yyyy-MM-dd, so a new day begins at the user's midnight and two
    // days compare as plain text.
    return now().toLocalTime().date().toString(Qt::ISODate);
}

QString Analytics::distinctId()
{
    // A random id made on first use and stored, so later starts reuse it. start() asks only once
    // offered() holds, so it makes no id without a key or in the demo build.
    if (const std::optional<QString> id = m_parts.settings->analyticsId())
        return *id;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_parts.settings->setAnalyticsId(id);
    return id;
}

const QStringList &Analytics::watchedSettings()
{
    // A key listed here has its new stored text sent as the value of a "setting_changed" event, so
    // a setting whose value must stay on the machine does not belong in the list.
    static const QStringList keys = [] {
        QStringList list { "menuBarMode", "menuBarMetric", "pollSeconds", "currency", "showPayments",
            "backgroundMode", "avatarStyle", "gravatar", "notificationSound", "haptics", "showEmails",
            "chartStyle", "chartChurn", "monthlyReminder", "subtractRecurringDiscounts", "churnOnSchedule",
            "shareDesign", "shareSize" };
        for (const NoticeKind kind : NoticeKinds::allCases())
            list << Settings::noticeKey(kind);
        return list;
    }();
    return keys;
}

qint64 Analytics::wholeDollars(qint64 cents)
{
    // 1249 cents become 12, 1250 become 13 and -1250 become -13.
    return qint64(std::round(double(cents) / 100.0));
}

void Analytics::start()
{
    if (!offered() || started())
        return;
    AnalyticsClient::Options options = m_parts.client;
    options.key = *m_parts.key;
    options.host = m_parts.host;
    options.distinctId = distinctId();
    options.optedOut = !allowed();
    options.network = m_parts.network;
    if (!options.clock)
        options.clock = m_parts.clock;
    m_client = std::make_unique<AnalyticsClient>(options);
    // Needs m_client, and comes before the first event so that the launch events already carry the
    // account counts.
    registerAccounts();
    // Taken before connecting, so the first change is compared with the values stored at start,
    // not with an empty map that would report every stored setting as changed.
    m_seen = snapshot();
    connect(m_parts.settings.get(), &Settings::changed, this, [this] { defaultsChanged(); });
    // The last batch goes out as the program ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_client->flushAndWait(kQuitWait); });
    launchLifecycle();
    // Connected after launchLifecycle() has set m_active, so a first report of the active state is
    // no second opening.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &Analytics::applicationStateChanged);
    capture(QStringLiteral("app_launched"),
        { { QStringLiteral("launch_at_login"), m_parts.launchAtLogin ? m_parts.launchAtLogin() : false } });
    dailyActive();
    if (m_parts.firstReport.count() > 0)
        QTimer::singleShot(m_parts.firstReport, this, [this] { reportAccounts(); });
    // The later run picks up accounts whose figures were missing at the first; those already
    // reported today are skipped.
    if (m_parts.secondReport.count() > 0)
        QTimer::singleShot(m_parts.secondReport, this, [this] { reportAccounts(); });
    if (m_parts.heartbeat.count() > 0) {
        m_heartbeat.setInterval(m_parts.heartbeat);
        connect(&m_heartbeat, &QTimer::timeout, this, [this] {
            // A program left running past midnight counts the new day at the next beat.
            dailyActive();
            reportAccounts();
        });
        m_heartbeat.start();
    }
}

void Analytics::capture(const QString &event, const QVariantMap &properties)
{
    if (!started() || !allowed())
        return;
    m_client->capture(event, properties);
}

void Analytics::flush()
{
    if (m_client)
        m_client->flushAndWait(kQuitWait);
}

void Analytics::launchLifecycle()
{
    // Sent by the client itself, so they follow its opt-out rather than the
    // events' allowance; the version is recorded either way, so switching
    // the statistics on later reports no install or update that is past.
    const QString version = m_parts.version;
    const std::optional<QString> previous = m_parts.settings->value(kLastVersion);
    if (!previous) {
        m_client->capture(QStringLiteral("Application Installed"), { { QStringLiteral("version"), version } });
    } else if (*previous != version) {
        m_client->capture(QStringLiteral("Application Updated"),
            { { QStringLiteral("version"), version }, { QStringLiteral("previous_version"), *previous } });
    }
    // An empty optional differs from any version, so a first run is recorded too. With 1.4 stored
    // and 1.5 running, the update is reported and 1.5 is then stored, so the next start reports
    // none.
    if (previous != version)
        m_parts.settings->setValue(kLastVersion, std::optional(version));
    m_active = true;
    m_client->capture(QStringLiteral("Application Opened"),
        { { QStringLiteral("version"), version }, { QStringLiteral("from_background"), false } });
}

void Analytics::applicationStateChanged(Qt::ApplicationState state)
{
    if (!started())
        return;
    // Inactive, hidden and suspended all count as background, so going from inactive to hidden
    // sends nothing more.
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_client->capture(QStringLiteral("Application Opened"),
            { { QStringLiteral("version"), m_parts.version }, { QStringLiteral("from_background"), true } });
    else
        m_client->capture(QStringLiteral("Application Backgrounded"));
}

void Analytics::registerAccounts()
{
    if (!started())
        return;
    Store *store = m_parts.store ? m_parts.store() : nullptr;
    qint64 accounts = 0;
    qint64 live = 0;
    if (store) {
        accounts = store->accounts().size();
        live = std::count_if(store->accounts().begin(), store->accounts().end(),
            [](const AccountConfig &c) { return c.livemode; });
    }
    m_client->registerProperties(
        { { QStringLiteral("accounts"), accounts }, { QStringLiteral("live_accounts"), live } });
}

void Analytics::dailyActive()
{
    const QString today = localDay();
    if (m_parts.settings->analyticsActiveDay() == today)
        return;
    m_parts.settings->setAnalyticsActiveDay(today);
    Store *store = m_parts.store ? m_parts.store() : nullptr;
    capture(QStringLiteral("app_active"),
        { { QStringLiteral("accounts"), store ? store->accounts().size() : 0 } });
}

void Analytics::reportAccounts()
{
    Store *store = m_parts.store ? m_parts.store() : nullptr;
    if (!store)
        return;
    QMap<QString, QString> days = m_parts.settings->analyticsAccountDays();
    const QDateTime at = now();
    for (AccountEngine *engine : store->orderedEngines()) {
        const AccountConfig &config = engine->config();
        if (days.value(config.id) == localDay())
            continue;
        const DashboardData data = store->compute({ engine }, at);
        const std::optional<qint64> mrr = data.mrr ? store->usd(*data.mrr, at) : std::nullopt;
        const PeriodSummary *last30 = data.summary(Period::last30);
        // Without an MRR in dollars or a 30-day summary the account is left out and its day not
        // recorded, so the next run tries again.
        if (!mrr || !last30)
            continue;
        QVariantMap properties { { QStringLiteral("account_name"), config.name },
            { QStringLiteral("live"), config.livemode }, { QStringLiteral("mrr_usd"), wholeDollars(*mrr) } };
        // A missing summary or dollar amount omits the property rather than sending 0.
        const auto addRevenue = [&](const char *name, const PeriodSummary *summary) {
            if (!summary)
                return;
            if (const std::optional<qint64> usd = store->usd(summary->totals.gross, at))
                properties.insert(QString::fromLatin1(name), wholeDollars(*usd));
        };
        addRevenue("revenue_30d_usd", last30);
        // An absent coverage is the far future: it covers no year.
        if (data.complete || (data.coverage && data.coverage->secsTo(at) >= kYearSeconds))
            addRevenue("revenue_12m_usd", data.summary(Period::last12m));
        if (data.complete)
            addRevenue("revenue_all_time_usd", data.summary(Period::allTime));
        capture(QStringLiteral("stripe_account_summary"), properties);
        days.insert(config.id, localDay());
    }
    // Keeps days only for accounts the store still has, so entries of removed ones do not pile up.
    QMap<QString, QString> kept;
    for (const AccountConfig &config : store->accounts())
        if (days.contains(config.id))
            kept.insert(config.id, days.value(config.id));
    m_parts.settings->setAnalyticsAccountDays(kept);
}

QMap<QString, QString> Analytics::snapshot() const
{
    QMap<QString, QString> texts;
    QStringList keys = watchedSettings();
    keys << QStringLiteral("period") << QStringLiteral("selection") << QStringLiteral("shareUsageStats");
    for (const QString &key : std::as_const(keys))
        if (const std::optional<QString> text = m_parts.settings->storedText(key))
            texts.insert(key, *text);
    return texts;
}

void Analytics::defaultsChanged()
{
    if (!started())
        return;
    const QMap<QString, QString> current = snapshot();
    // A change to an unwatched setting ends here, as the snapshots are equal.
    if (current == m_seen)
        return;
    // m_seen moves on before any event goes out, so a nested call compares with the new state and
    // does not report the same change twice.
    const QMap<QString, QString> previous = std::exchange(m_seen, current);
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (previous.contains(it.key()) && previous.value(it.key()) == it.value())
            continue;
        if (it.key() == u"shareUsageStats") {
            if (!m_parts.settings->shareUsageStats()) {
                m_client->optOut();
            } else {
                // The client has to be opted in first, or it would drop the event announcing it.
                m_client->optIn();
                capture(QStringLiteral("usage_stats_enabled"));
            }
        } else if (it.key() == u"period") {
            capture(QStringLiteral("period_changed"), { { QStringLiteral("period"), it.value() } });
        } else if (it.key() == u"selection") {
            // Only the scope is sent, not the stored selection.
            capture(QStringLiteral("account_filter_changed"),
                { { QStringLiteral("scope"), QStringLiteral("one") } });
        } else {
            capture(QStringLiteral("setting_changed"),
                { { QStringLiteral("setting"), it.key() }, { QStringLiteral("value"), it.value() } });
        }
    }
    // The loop sees only keys that still hold a value; a selection that has gone means all
    // accounts.
    if (previous.contains(QStringLiteral("selection")) && !current.contains(QStringLiteral("selection")))
        capture(
            QStringLiteral("account_filter_changed"), { { QStringLiteral("scope"), QStringLiteral("all") } });
}

void Analytics::panelOpened()
{
    const QDateTime at = now();
    // The gap runs from the last counted opening: of openings at 0, 2 and 4 seconds, the one at 2
    // is dropped and the one at 4 counts.
    if (m_lastPanelOpen && m_lastPanelOpen->msecsTo(at) <= kPanelGapMs)
        return;
    m_lastPanelOpen = at;
    capture(QStringLiteral("panel_opened"));
}

void Analytics::accountAdded(bool live, qint64 accounts)
{
    registerAccounts();
    capture(QStringLiteral("stripe_account_added"),
        { { QStringLiteral("live"), live }, { QStringLiteral("accounts"), accounts },
            { QStringLiteral("first"), accounts == 1 } });
}

void Analytics::accountRemoved(qint64 accounts)
{
    registerAccounts();
    capture(QStringLiteral("stripe_account_removed"), { { QStringLiteral("accounts"), accounts } });
}

} // namespace zephlow
