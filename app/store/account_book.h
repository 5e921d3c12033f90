// The store's accounts: their saved records, their keys in the key store and
// their engines; adding a key after checking what it may read, renaming and
// removing.
#pragma once

#include "core/keychain.h"
#include "core/owned_task.h"
#include "sync/account_engine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace zephlow {

class KeyLookup;
class Store;
class StripeClient;

class AccountBook {
public:
    explicit AccountBook(Store &store);
    ~AccountBook();
    AccountBook(const AccountBook &) = delete;
    AccountBook &operator=(const AccountBook &) = delete;

    [[nodiscard]] const QHash<QString, AccountEngine *> &engines() const { return m_engines; }

    // The saved records; those that cannot be read are kept for saving.
    void read();
    // Moves the key of a single-account install into an account of its own.
    void migrateLegacyKey();
    // An engine for each saved account whose key can be read; those without
    // a key are locked. Keys are asked for on threads of their own and waited
    // for briefly: one the key store gives later is taken then, and one it
    // failed to give is asked for again by readUnreadKeys().
    void attachSaved();
    // Asks again for the keys the key store failed to give, or has not
    // given for a while.
    void readUnreadKeys();
    // Accounts whose key the key store failed to give, or has not given for
    // a while.
    [[nodiscard]] const QSet<QString> &unreadKeys() const { return m_unreadKeys; }
    // No answer of the key store is taken any more. For the quit.
    void forgetLookups();
    // Wires the engine's callbacks and takes it in under its account id,
    // retiring an engine held there before.
    void attach(std::unique_ptr<AccountEngine> engine);
    // Writes "accounts".
    void persist();

    // Absent on success, else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> add(QString key, QString name);
    void rename(const QString &id, const QString &name);
    // Forgets the account, its key, engine and cache; gives the events its
    // engine knew, or absent for an unknown account.
    std::optional<QSet<QString>> remove(const QString &id);

    // The business name of the key's Stripe account, or absent.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> businessName(const StripeClient &client);

private:
    void retire(AccountEngine *engine);
    OwnedTask renameFromBusinessName(std::unique_ptr<StripeClient> client, QString id);
    [[nodiscard]] static QString keychainItem(const AccountConfig &config);
    // The first 8 characters, an ellipsis and the last 4.
    [[nodiscard]] static QString keyHint(const QString &key);
    [[nodiscard]] QString newAccountId() const;
    [[nodiscard]] std::optional<QString> checkKey(const QString &key) const;
    // Takes the key store's answer for the account: an engine, the lock or
    // the mark of a key to read again.
    void takeKey(const AccountConfig &config, const KeychainRead &read);
    // Takes the answer of lookup when it comes.
    void awaitKey(const QString &id, std::shared_ptr<KeyLookup> lookup);
    void keyAnswered(const QString &id);

    Store &m_store;
    // Records of "accounts" that could not be read; kept so saving does not
    // lose them.
    QList<QByteArray> m_unreadAccounts;
    QHash<QString, AccountEngine *> m_engines;
    // Key look-ups not answered yet, by account.
    QHash<QString, std::shared_ptr<KeyLookup>> m_keyLookups;
    QSet<QString> m_unreadKeys;
};

} // namespace zephlow
