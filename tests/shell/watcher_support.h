// The StatusNotifierWatcher side of tray tests: the names a host uses and the
// watcher's list of items as a host reads it.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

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

} // namespace zephlow::test
