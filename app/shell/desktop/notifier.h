// System notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus): posting with
// replacement by our own ids, the notification sound, and the click.
#pragma once

#include "panel/links.h"
#include "store/store_parts.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace zephlow {

class Settings;
class Store;

class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT

public:
    // What the notifier reaches outside itself; what is left empty gets the
    // real thing.
    struct Parts {
        // The bus the notification server is on; the session bus when empty.
        std::optional<QDBusConnection> bus;
        // The store a click sends to its share tab. Asked at click time: the
        // store is made after its notifier. Store::shared when empty.
        std::function<Store &()> store;
        // Shows the panel; showing it when it is open leaves it open.
        std::function<void()> openPanel;
        // Records "notification_clicked"; none records nothing.
        std::shared_ptr<UsageStats> stats;
        // Holds the sound switch; the settings file when empty.
        std::shared_ptr<Settings> settings;
        // Opens a link in the browser and tells done whether one took it;
        // the shared links' opener when empty.
        std::function<void(const QUrl &url, Links::Done done)> openUrl;
        // No browser took a clicked notification's link: shows the panel
        // where the notification belongs, with the address to copy. None
        // shows nothing.
        std::function<void(const Notification &notification, const QUrl &url)> openFailed;
        // Plays a sound file through the desktop's event sounds (libcanberra
        // when empty).
        std::function<void(const QString &file)> playSound;
    };

    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";

    explicit DesktopNotifier(Parts parts, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Once at launch: listens for clicks and closes from the server, asks
    // it what it can do, installs the sound. Does nothing without a bus.
    void setUp();
    // Shows the notification; a later one with the same id replaces it.
    void post(const Notification &notification) override;
    // Whether the notification server answers; false without a bus.
    [[nodiscard]] QCoro::Task<bool> authorized();
    // Plays the notification sound once (the settings screen's preview).
    void previewSound();

    // The user clicked the notification: records the click, then opens its
    // dashboard link or the panel's tab. A link no browser took is shown
    // through openFailed.
    void click(const Notification &notification);

    // Copies the built-in sound to soundFile() unless the bytes there are
    // already the same.
    static void installSound();
    // $XDG_DATA_HOME/sounds/Zephlow.wav
    [[nodiscard]] static QString soundFile();
    // The built-in sound.
    static constexpr const char *kSoundResource = ":/sounds/Zephlow.wav";

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &action, const QDBusMessage &message);
    void onNotificationClosed(uint serverId, uint reason, const QDBusMessage &message);

private:
    // One id of ours as the server knows it.
    struct Posted {
        Notification notification;
        // 0 until the server has answered.
        uint serverId = 0;
        // A Notify call for this id is on its way.
        bool pending = false;
        // Posted while the call was on its way; sent once it is answered so
        // it can name the server's id.
        std::optional<Notification> next;
    };

    void send(const Notification &notification);
    void answered(const QString &id, std::optional<uint> serverId);
    void serverChanged(const QString &owner);
    void fetchCapabilities();
    [[nodiscard]] bool fromServer(const QDBusMessage &message) const;
    [[nodiscard]] bool soundOn() const;
    static void playEventSound(const QString &file);

    Parts m_parts;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    // The unique bus name of the server; signals from anyone else are
    // ignored.
    QString m_owner;
    // Unknown until the server has answered GetCapabilities.
    std::optional<QStringList> m_capabilities;
    QHash<QString, Posted> m_posted;
    QHash<uint, QString> m_byServerId;
};

} // namespace zephlow
