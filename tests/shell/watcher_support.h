// The StatusNotifierWatcher side of tray tests: the names a host uses, the
// watcher's list of items as a host reads it, and a host that only registers.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

namespace zephlow::test {

inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// The watcher's RegisteredStatusNotifierItems; empty when it does not answer.
inline QStringList registeredItems(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusReply<QDBusVariant> reply = QDBusConnection(bus).call(get);
    return reply.isValid() ? reply.value().variant().toStringList() : QStringList();
}

// A StatusNotifierHost as the watcher knows one: a name of its own on a
// connection of its own, registered with the watcher; it shows nothing.
// The name leaves the bus with the connection, as a host's does when it
// ends.
class RegisteredHost {
public:
    RegisteredHost()
        : m_bus(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("registered-host-%1").arg(++s_made)))
    {
        // A name of its own each time: the last host's may not have left yet.
        const QString name = QStringLiteral("org.kde.StatusNotifierHost-test-%1").arg(s_made);
        m_registered = m_bus.registerService(name);
        QDBusMessage call = QDBusMessage::createMethodCall(
            kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, QStringLiteral("RegisterStatusNotifierHost"));
        call << name;
        // A watcher that has just taken its name may not answer yet.
        for (int tries = 0; m_registered && tries < 100; ++tries) {
            if (m_bus.call(call).type() == QDBusMessage::ReplyMessage)
                return;
            QThread::msleep(20);
        }
        m_registered = false;
    }
    ~RegisteredHost() { QDBusConnection::disconnectFromBus(m_bus.name()); }
    RegisteredHost(const RegisteredHost &) = delete;
    RegisteredHost &operator=(const RegisteredHost &) = delete;

    [[nodiscard]] bool registered() const { return m_registered; }

private:
    static inline int s_made = 0;
    QDBusConnection m_bus;
    bool m_registered = false;
};

// A real host, as a desktop's panel is: a bar at the top of the X display
// (or at the edge given: "--bottom", "--left", "--right") that shows the
// items at its end (and a watcher of its own when none runs); on the display
// base names.
inline bool startTrayHost(QProcess &host, const QString &edge = QStringLiteral("--top"),
    const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    host.setProcessEnvironment(env);
    // The host talks a lot about its own geometry.
    host.setStandardOutputFile(QProcess::nullDevice());
    host.start(QStringLiteral("gtk-sni-tray-standalone"), {edge, QStringLiteral("--end"), QStringLiteral("-w")});
    return host.waitForStarted();
}

// The watcher's IsStatusNotifierHostRegistered.
inline bool hostRegistered(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = QDBusConnection(bus).call(get);
    return reply.isValid() && reply.value().variant().toBool();
}

} // namespace zephlow::test
