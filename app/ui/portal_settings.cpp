#include "ui/portal_settings.h"

#include <QDBusVariant>

namespace zephlow::PortalSettings {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

QDBusMessage read(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << group << key;
    return call;
}

bool connectChanges(QDBusConnection &bus, QObject *receiver, const char *slot)
{
    // QtDBus finds the slot's argument types by name, which Qt 6 knows only
    // once the type is registered; without it the signal never arrives.
    qRegisterMetaType<QDBusVariant>();
    return bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), receiver, slot);
}

QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace zephlow::PortalSettings
