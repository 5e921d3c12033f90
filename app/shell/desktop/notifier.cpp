/*
 * Sends notifications to the desktop's server over D-Bus and turns clicks on them into opening a
 * link or the panel. setUp() has to run first for clicks to arrive. A post goes through post(),
 * send() and answered(), which learns the server's number for it; m_posted holds the state by the
 * program's own id, and m_byServerId leads from the server's number back to that id. The two must
 * change together, whether through an answer, a close or a change of server.
 */
#include "shell/desktop/notifier.h"

#include "core/background_work.h"
#include "core/endpoints.h"
#include "store/settings.h"
#include "store/store.h"

#include <QCoroSignal>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

namespace zephlow {

namespace {

const QString kAppName = QStringLiteral("Zephlow");
// The installed desktop entry, zephlow.desktop, by which desktops group the
// notifications and let the user allow them under the program's name.
const QString kDesktopEntry = QStringLiteral("zephlow");
// The key the notification specification keeps for a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
// The server picks how long a notification stays.
constexpr int kServerTimeout = -1;

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QLatin1StringView(DesktopNotifier::kService),
        QLatin1StringView(DesktopNotifier::kPath), QLatin1StringView(DesktopNotifier::kInterface), method);
}

// Only the Stripe dashboard, and only over HTTPS: the link arrives with the
// notification and must not open anything else on a click.
bool isDashboardLink(const QUrl &url)
{
    const QUrl dashboard = Endpoints::stripeDashboard();
    const QString https = QStringLiteral("https");
    // The host must match exactly, so a subdomain is refused. A missing port counts as 443: a link
    // without one equals a link with ":443", while ":8443" does not.
    return url.isValid() && url.scheme() == https && dashboard.scheme() == https && url.host() == dashboard.host()
        && url.port(443) == dashboard.port(443);
}

} // namespace

DesktopNotifier::DesktopNotifier(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_bus(m_parts.bus.value_or(QDBusConnection::sessionBus()))
{
    // The parts filled in here are called later without a null test; stats, openPanel and
    // openFailed may stay empty and are tested where they are used.
    if (!m_parts.store)
        m_parts.store = &Store::shared;
    if (!m_parts.settings)
        m_parts.settings = std::make_shared<Settings>();
    if (!m_parts.openUrl)
        m_parts.openUrl
            = [](const QUrl &url, Links::Done done) { Links::shared().open(url, std::move(done)); };
    if (!m_parts.playSound)
        m_parts.playSound = &playEventSound;
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::setUp()
{
    // m_watcher also marks that set-up has run, so a second call does not add another watcher.
    if (!m_bus.isConnected() || m_watcher)
        return;
    const QString service = QLatin1StringView(kService);
    const QString path = QLatin1StringView(kPath);
    const QString interface = QLatin1StringView(kInterface);
    // The trailing QDBusMessage gives the slots the sender, which fromServer() needs.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint, QDBusMessage)));

    // Watch before asking, so no change of owner falls in between.
    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &owner) { serverChanged(owner); });
    // This is the owner's unique name, such as ":1.42", which signals carry as their sender. An
    // error gives an empty string, which stands for no server.
    m_owner = m_bus.interface()->serviceOwner(service).value();
    if (!m_owner.isEmpty())
        fetchCapabilities();

    // The copy waits for the disk: not here.
    startAside(&DesktopNotifier::installSound);
}

void DesktopNotifier::post(const Notification &notification)
{
    if (!m_bus.isConnected())
        return;
    // Until the server answers, its number for this id is unknown, and a second call would show a
    // second notification. So one call per id is out at a time and only the newest waiting post is
    // kept: A, B and C in quick succession send A, then C.
    Posted &posted = m_posted[notification.id];
    if (posted.pending) {
        posted.next = notification;
        return;
    }
    send(notification);
}

void DesktopNotifier::send(const Notification &notification)
{
    Posted &posted = m_posted[notification.id];
    posted.pending = true;
    posted.notification = notification;

    // Without an answer yet, assume the server reads markup: escaped text
    // at worst shows an entity, unescaped text can turn into markup.
    const bool markup = !m_capabilities || m_capabilities->contains(QStringLiteral("body-markup"));
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    if (soundOn()) {
        hints.insert(QStringLiteral("sound-file"), soundFile());
        // Only for a server known to play none: without an answer there may
        // be no server at all, and then nothing shows or sounds.
        if (m_capabilities && !m_capabilities->contains(QStringLiteral("sound")))
            m_parts.playSound(soundFile());
    } else {
        // Otherwise the server may play a sound of its own.
        hints.insert(QStringLiteral("suppress-sound"), true);
    }

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    const QString &body = notification.body.text();
    // A server number of 0 asks for a new notification, another number replaces that one in place.
    // Actions come in pairs of key and label; the label of the default one is left empty.
    call << kAppName << posted.serverId << QString() << notification.title.text()
         << (markup ? Notification::escaped(body) : body)
         << QStringList{kDefaultAction, QString()} << hints << kServerTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The id is captured, not the entry, which is looked up again when the answer comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id = notification.id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        answered(id, reply.isValid() ? std::optional<uint>(reply.value()) : std::nullopt);
    });
}

void DesktopNotifier::answered(const QString &id, std::optional<uint> serverId)
{
    const auto it = m_posted.find(id);
    if (it == m_posted.end())
        return;
    it->pending = false;
    if (serverId) {
        // The old number goes before the new one is entered: a replacement may come back under the
        // same number, and the other order would then remove it.
        m_byServerId.remove(it->serverId);
        it->serverId = *serverId;
        m_byServerId.insert(*serverId, id);
    }
    if (it->next) {
        // The waiting post is taken out first, so the answer to this send does not send it again.
        const Notification next = *std::exchange(it->next, std::nullopt);
        send(next);
        return;
    }
    // Nothing is shown under this id, so the entry goes. A failed replacement keeps its earlier
    // number and stays.
    if (it->serverId == 0)
        m_posted.erase(it);
}

void DesktopNotifier::serverChanged(const QString &owner)
{
    // The watcher may report the owner setUp() has already read; going on would forget its
    // notifications.
    if (owner == m_owner)
        return;
    m_owner = owner;
    m_capabilities.reset();
    // Ids of another server mean nothing to this one: a post naming them
    // would replace whatever it shows under that number.
    m_byServerId.clear();
    for (auto it = m_posted.begin(); it != m_posted.end();) {
        // An entry with a call out stays, since answered() still looks for it and may have a next
        // post to send; at 0 that post asks for a new notification.
        if (it->pending) {
            it->serverId = 0;
            ++it;
        } else {
            it = m_posted.erase(it);
        }
    }
    if (!owner.isEmpty())
        fetchCapabilities();
}

void DesktopNotifier::fetchCapabilities()
{
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // After an error the capabilities stay unknown, and send() goes on escaping the body.
        if (reply.isValid())
            m_capabilities = reply.value();
    });
}

// Any answer from the server counts as yes; whether the user has muted the program is not asked.
// After the wait only the local watcher is read, not the notifier's members.
QCoro::Task<bool> DesktopNotifier::authorized()
{
    if (!m_bus.isConnected())
        co_return false;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(methodCall(QStringLiteral("GetServerInformation"))));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return !watcher.isError();
}

bool DesktopNotifier::fromServer(const QDBusMessage &message) const
{
    // Without an owner nothing is accepted, not even a message whose sender is empty too.
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void DesktopNotifier::onActionInvoked(uint serverId, const QString &action, const QDBusMessage &message)
{
    if (!fromServer(message) || action != kDefaultAction)
        return;
    // A number that is not in the map belongs to no notification posted here.
    const auto found = m_byServerId.constFind(serverId);
    if (found == m_byServerId.constEnd())
        return;
    const auto posted = m_posted.constFind(*found);
    if (posted == m_posted.constEnd())
        return;
    click(posted->notification);
}

void DesktopNotifier::onNotificationClosed(uint serverId, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason);
    if (!fromServer(message))
        return;
    const auto found = m_byServerId.find(serverId);
    if (found == m_byServerId.end())
        return;
    // Copied before the erase, which destroys the value found points to.
    const QString id = *found;
    m_byServerId.erase(found);
    const auto posted = m_posted.find(id);
    if (posted == m_posted.end())
        return;
    // A replacement on its way gets a fresh number.
    if (posted->pending)
        posted->serverId = 0;
    else
        m_posted.erase(posted);
}

void DesktopNotifier::click(const Notification &notification)
{
    // A link wins over open: with both set the target is "stripe", with only open set to "share"
    // it is "share", and with neither "none".
    const QString target = notification.url ? QStringLiteral("stripe") : notification.open.value_or(QStringLiteral("none"));
    if (m_parts.stats)
        m_parts.stats->capture(QStringLiteral("notification_clicked"), {{QStringLiteral("target"), target}});

    if (notification.url && isDashboardLink(*notification.url)) {
        const QUrl url = *notification.url;
        // The answer may come after the notifier is gone, hence the QPointer, and after the entry
        // is erased, hence the copies of the notification and link.
        m_parts.openUrl(url, [self = QPointer<DesktopNotifier>(this), notification, url](bool opened) {
            if (!opened && self && self->m_parts.openFailed)
                self->m_parts.openFailed(notification, url);
        });
        return;
    }
    if (notification.open == QStringLiteral("share")) {
        // The tab is requested before the panel opens, so the request is in place by then.
        m_parts.store().setRequestedTab(Tab::share);
        if (m_parts.openPanel)
            m_parts.openPanel();
    }
}

bool DesktopNotifier::soundOn() const
{
    return m_parts.settings->notificationSound();
}

// Plays whatever soundOn() says and without the server, so the chime can be heard while
// notification sounds are off.
void DesktopNotifier::previewSound()
{
    // The copy waits for the disk: aside, and the chime plays once it is there.
    QCoro::connect(aside(&DesktopNotifier::installSound), this, [this] { m_parts.playSound(soundFile()); });
}

} // namespace zephlow
