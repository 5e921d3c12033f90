// Keys saved for the program in the keyring's session collection, held in
// memory: a thousand saves to the login keyring would each write its whole
// file. Every key saved is cleared again when the object goes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <libsecret/secret.h>

#include <optional>

namespace zephlow::test {

class SessionKeys {
public:
    SessionKeys() = default;
    SessionKeys(const SessionKeys &) = delete;
    SessionKeys &operator=(const SessionKeys &) = delete;
    ~SessionKeys()
    {
        for (const QByteArray &item : m_items)
            secret_password_clear_sync(
                &schema(), nullptr, nullptr, "service", kService, "account", item.constData(), nullptr);
    }

    // Saves key as the item's; the keyring's message when it fails.
    [[nodiscard]] std::optional<QString> save(const QString &item, const QString &key)
    {
        const QByteArray account = item.toUtf8();
        GError *error = nullptr;
        secret_password_store_sync(&schema(), SECRET_COLLECTION_SESSION, "session key", key.toUtf8().constData(),
            nullptr, &error, "service", kService, "account", account.constData(), nullptr);
        m_items.append(account);
        if (!error)
            return std::nullopt;
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        return message;
    }

private:
    static constexpr const char *kService = "com.corvanti.zephlow";
    static const SecretSchema &schema()
    {
        static const SecretSchema schema = {kService, SECRET_SCHEMA_NONE,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
        return schema;
    }

    QList<QByteArray> m_items;
};

} // namespace zephlow::test
