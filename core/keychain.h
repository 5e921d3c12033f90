// API keys in the desktop's secret store (the Secret Service: GNOME Keyring,
// KWallet and the like), one item per account name. Keys never go anywhere
// else: there is no fallback file, and a key is never logged or put into an
// error text.
#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zephlow {

// A save the secret store refused or could not be asked.
class KeychainError : public std::runtime_error {
public:
    explicit KeychainError(int code);

    // The store's status: the code of the GLib error libsecret reported.
    [[nodiscard]] int code() const { return m_code; }
    // "Could not save the key to the keyring (<code>)."
    [[nodiscard]] QString message() const;

private:
    int m_code;
};

// What a look-up found: the key, or none; failed when the store could not
// be asked or gave an error (it may answer another time), not when it has
// no such item; unusable when the item is there but holds no key that may
// be sent (bytes that are not UTF-8 text, or text no Stripe key can be).
struct KeychainRead {
    std::optional<QString> key;
    bool failed = false;
    bool unusable = false;
};

// Every call is synchronous and waits for the store, as long as D-Bus lets
// it; it may wait for the user when the keyring has to be unlocked first.
// Callers that must not wait run it on a thread of their own.
struct Keychain {
    // The key saved under account, or absent when there is none, the store
    // cannot be reached or is locked, or the stored bytes are not UTF-8 text.
    [[nodiscard]] static std::optional<QString> load(const QString &account);
    // The same look-up, telling a store that failed from one without the key.
    [[nodiscard]] static KeychainRead read(const QString &account);
    // Stores key under account, replacing any key saved there before. On
    // failure the previous key, if any, stays in place.
    static void save(const QString &key, const QString &account);
    // Forgets the key of account; a missing key is not an error. Throws
    // KeychainError when the item is still there afterwards (a locked
    // keyring keeps it), or the store failed or could not be reached, so it
    // may be.
    static void remove(const QString &account);
    // What keyring managers show for the item of account; never the key.
    [[nodiscard]] static QString label(const QString &account);

    // The name the single-account version kept its one key under.
    static constexpr QLatin1StringView legacyAccount{"stripe-api-key"};
};

} // namespace zephlow
