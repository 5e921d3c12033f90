#include "core/keychain.h"

#include "core/build_info.h"

#include <QByteArray>
#include <QStringDecoder>

#include <libsecret/secret.h>

#include <string.h> // explicit_bzero

#include <string>

namespace zephlow {

namespace {

const char *const kService = BuildInfo::keyringService();
constexpr const char *kContentType = "text/plain";

// Items are found by the schema name plus both attributes; "service" repeats
// the schema name so other keyring tools can find our items by it.
const SecretSchema *schema()
{
    static const SecretSchema kSchema = {
        kService,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &kSchema;
}

// Strict UTF-8: an invalid or truncated sequence fails instead of turning into
// U+FFFD, and a leading byte-order mark is kept as part of the key.
std::optional<QString> decodeUtf8(const char *data, gsize size)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(data, qsizetype(size)));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

KeychainError::KeychainError(int code)
    : std::runtime_error("Could not save the key to the keyring (" + std::to_string(code) + ").")
    , m_code(code)
{
}

QString KeychainError::message() const
{
    return QString::fromUtf8(what());
}

std::optional<QString> Keychain::load(const QString &account)
{
    return read(account).key;
}

KeychainRead Keychain::read(const QString &account)
{
    const QByteArray name = account.toUtf8();
    GError *error = nullptr;
    // The binary form hands over the stored bytes as they are, so the check
    // for UTF-8 is ours and a key holding U+0000 is not cut short.
    SecretValue *value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", kService, "account", name.constData(), nullptr);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    if (!value)
        return {std::nullopt, failed};
    gsize size = 0;
    const gchar *data = secret_value_get(value, &size);
    std::optional<QString> key = decodeUtf8(data, size);
    secret_value_unref(value); // wipes libsecret's copy
    const bool unusable = !key;
    return {std::move(key), false, unusable};
}

void Keychain::save(const QString &key, const QString &account)
{
    QByteArray bytes = key.toUtf8();
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), kContentType);
    explicit_bzero(bytes.data(), size_t(bytes.size()));

    const QByteArray name = account.toUtf8();
    const QByteArray label = Keychain::label(account).toUtf8();
    GError *error = nullptr;
    // Storing replaces an item with the same attributes in one step, so a
    // failed save leaves the previous key where it was.
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
        "service", kService, "account", name.constData(), nullptr);
    secret_value_unref(value);
    if (stored)
        return;
    // The GError code (its meaning depends on the domain: D-Bus, GIO or
    // libsecret). A prompt the user dismissed fails without a GError and counts
    // as cancelled.
    const int code = error ? error->code : int(G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    throw KeychainError(code);
}

QString Keychain::label(const QString &account)
{
    return BuildInfo::folderName() + QStringLiteral(" API key (") + account + u')';
}

void Keychain::remove(const QString &account)
{
    const QByteArray name = account.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", name.constData(),
                               nullptr);
    if (!error) {
        // Items of a locked collection are passed over without an error: the
        // removal is done only once no item is left, locked or not. Asked
        // without unlocking, so no prompt comes up.
        GList *left = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service", kService,
                                                  "account", name.constData(), nullptr);
        const bool remains = left != nullptr;
        g_list_free_full(left, g_object_unref);
        if (!error && !remains)
            return;
    }
    const int code = error ? error->code : int(SECRET_ERROR_IS_LOCKED);
    g_clear_error(&error);
    throw KeychainError(code);
}

} // namespace zephlow
