// The desktop portal's settings (org.freedesktop.portal.Settings), where the
// desktop publishes its colour scheme, motion and other preferences.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

class QObject;

namespace zephlow::PortalSettings {

// The call that reads one setting; its answer's first argument holds the value.
[[nodiscard]] QDBusMessage read(const QString &group, const QString &key);
// Delivers every change to receiver's slot taking (QString group, QString
// key, QDBusVariant value), given with SLOT().
bool connectChanges(QDBusConnection &bus, QObject *receiver, const char *slot);
// The value inside the variants the portal nests its answers in.
[[nodiscard]] QVariant unwrap(QVariant value);

} // namespace zephlow::PortalSettings
