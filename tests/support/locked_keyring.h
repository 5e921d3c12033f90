// The session keyring's default collection locked, as a screen lock or a
// keyring app leaves it. Spoken to over D-Bus directly, so no cached proxy of
// libsecret's stands in for what the service holds. Unlocked again with the
// password tests/support/with-desktop gave it, through gnome-keyring's own
// interface for that, so no prompt comes up. Needs the program to link
// libsecret (for GIO).
#pragma once

#include <QByteArray>

#include <gio/gio.h>

namespace zephlow::test {

class LockedKeyring {
public:
    // The password with-desktop made the login keyring with.
    static constexpr const char *kPassword = "test";

    LockedKeyring()
    {
        GError *error = nullptr;
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!m_bus)
            return;
        GVariant *alias = call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)");
        if (!alias)
            return;
        const gchar *path = nullptr;
        g_variant_get(alias, "(&o)", &path);
        m_collection = path;
        g_variant_unref(alias);
        const gchar *paths[] = {m_collection.constData()};
        if (GVariant *reply = call("org.freedesktop.Secret.Service", "Lock",
                g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)"))
            g_variant_unref(reply);
    }
    ~LockedKeyring()
    {
        unlock();
        g_clear_object(&m_bus);
    }
    LockedKeyring(const LockedKeyring &) = delete;
    LockedKeyring &operator=(const LockedKeyring &) = delete;

    // What the service says of the collection now.
    [[nodiscard]] bool locked()
    {
        if (!m_bus || m_collection.isEmpty())
            return false;
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.secrets", m_collection.constData(),
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        g_clear_error(&error);
        if (!reply)
            return false;
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool result = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return result;
    }

    // True once the collection is unlocked.
    bool unlock()
    {
        if (m_collection.isEmpty() || !locked())
            return !m_collection.isEmpty();
        // The password goes over a session of this connection, in the clear
        // ("plain"), as the bus is the test's own.
        GVariant *opened = call("org.freedesktop.Secret.Service", "OpenSession",
            g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
        if (!opened)
            return false;
        GVariant *output = nullptr;
        const gchar *session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        const QByteArray sessionPath = session;
        g_variant_unref(output);
        g_variant_unref(opened);
        GVariant *secret = g_variant_new("(o@ay@ays)", sessionPath.constData(),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, qstrlen(kPassword), 1), "text/plain");
        if (GVariant *reply = call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", m_collection.constData(), secret), "()"))
            g_variant_unref(reply);
        if (GVariant *closed = callAt(sessionPath, "org.freedesktop.Secret.Session", "Close", nullptr, "()"))
            g_variant_unref(closed);
        return !locked();
    }

private:
    GVariant *call(const char *interface, const char *method, GVariant *arguments, const char *reply)
    {
        return callAt("/org/freedesktop/secrets", interface, method, arguments, reply);
    }
    GVariant *callAt(const QByteArray &path, const char *interface, const char *method, GVariant *arguments,
        const char *reply)
    {
        if (!m_bus)
            return nullptr;
        GError *error = nullptr;
        GVariant *answer = g_dbus_connection_call_sync(m_bus, "org.freedesktop.secrets", path.constData(),
            interface, method, arguments, G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        g_clear_error(&error);
        return answer;
    }

    GDBusConnection *m_bus = nullptr;
    QByteArray m_collection;
};

} // namespace zephlow::test
