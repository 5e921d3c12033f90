// The usage statistics: a fixed vocabulary of events with flat properties,
// the account counts on every event, a change of a watched setting as an
// event, one activity event per local day and one summary per account per
// local day. Nothing is sent without the build's project key, in the demo
// build, or while the user has switched it off.
#pragma once

#include "shell/desktop/analytics_client.h"
#include "store/store_parts.h"

#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zephlow {

class Settings;
class Store;

class Analytics : public QObject, public UsageStats {
    Q_OBJECT

public:
    struct Parts {
        std::shared_ptr<Settings> settings;
        // The store the summaries read; asked when needed, as the store is
        // made after its usage statistics.
        std::function<Store *()> store;
        // The project key and the service's origin; the build's when empty.
        std::optional<QString> key;
        QUrl host;
        bool demo = false;
        QNetworkAccessManager *network = nullptr;
        std::function<QDateTime()> clock;
        // Whether the program opens at login, for "app_launched".
        std::function<bool()> launchAtLogin;
        // The running program's version, for the life-cycle events; the
        // build's when empty.
        QString version;
        // Timers of the summaries; 0 leaves them off (tests run them).
        std::chrono::milliseconds firstReport { 90000 };
        std::chrono::milliseconds secondReport { 300000 };
        std::chrono::milliseconds heartbeat { 1800000 };
        AnalyticsClient::Options client;
    };

    explicit Analytics(Parts parts, QObject *parent = nullptr);
    ~Analytics() override;

    // The build's project key, trimmed; none when it has none.
    [[nodiscard]] static std::optional<QString> buildKey();
    [[nodiscard]] static QUrl buildHost();
    // The settings offer the switch: a key and not the demo build.
    [[nodiscard]] bool offered() const;
    [[nodiscard]] bool started() const { return m_client != nullptr; }
    // The user's switch, true unless false is stored.
    [[nodiscard]] bool allowed() const;
    [[nodiscard]] AnalyticsClient *client() const { return m_client.get(); }

    // Sets the client up once, with its observers and timers.
    void start();

    void capture(const QString &event, const QVariantMap &properties = {}) override;
    void panelOpened() override;
    void accountAdded(bool live, qint64 accounts) override;
    void accountRemoved(qint64 accounts) override;
    void flush() override;

    void registerAccounts();
    void dailyActive();
    // The client's own life-cycle events: the window system's word that the
    // application came to the front or left it.
    void applicationStateChanged(Qt::ApplicationState state);
    void reportAccounts();
    // The text of every watched setting, "period", "selection" and
    // "shareUsageStats" that holds a value.
    [[nodiscard]] QMap<QString, QString> snapshot() const;
    void defaultsChanged();

    // The 24 keys whose changes are reported.
    [[nodiscard]] static const QStringList &watchedSettings();
    // Minor units of US dollars as whole dollars, halves away from zero.
    [[nodiscard]] static qint64 wholeDollars(qint64 cents);

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QString localDay() const;
    [[nodiscard]] QString distinctId();
    void launchLifecycle();

    Parts m_parts;
    std::unique_ptr<AnalyticsClient> m_client;
    QMap<QString, QString> m_seen;
    std::optional<QDateTime> m_lastPanelOpen;
    QTimer m_heartbeat;
    // Whether the application was last seen at the front; it starts there.
    bool m_active = true;
};

} // namespace zephlow
