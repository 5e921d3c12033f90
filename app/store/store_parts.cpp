/*
 * Escapes notification text and backs the default key store with Keychain.
 */
#include "store/store_parts.h"

#include "core/keychain.h"

namespace zephlow {

QString Notification::escaped(const QString &plain)
{
    QString out = plain.toHtmlEscaped();
    // Runs after toHtmlEscaped, which leaves single quotes alone; done earlier, the & added here
    // would be escaped again.
    out.replace(u'\'', QStringLiteral("&#39;"));
    return out;
}

std::optional<QString> KeyStore::load(const QString &account)
{
    return read(account).key;
}

KeychainRead KeyStore::read(const QString &account)
{
    return Keychain::read(account);
}

void KeyStore::save(const QString &key, const QString &account)
{
    Keychain::save(key, account);
}

void KeyStore::remove(const QString &account)
{
    Keychain::remove(account);
}

} // namespace zephlow
