// The store's accounts: their saved records, their keys in the key store and
// their engines; adding a key after checking what it may read, renaming and
// removing.
#pragma once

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

class Store;
class StripeClient;

class AccountBook {
public:
    explicit AccountBook(Store &store);
    AccountBook(const AccountBook &) = delete;
    AccountBook &operator=(const AccountBook &) = delete;

    [[nodiscard]] const QHash<QString, AccountEngine *> &engines() const { return m_engines; }

    // The saved records; those that cannot be read are kept for saving.
    void read();
    // Moves the key of a single-account install into an account of its own.
    void migrateLegacyKey();
    // An engine for each saved account whose key can be read; the others
    // are locked.
    void attachSaved();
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

    Store &m_store;
    // Records of "accounts" that could not be read; kept so saving does not
    // lose them.
    QList<QByteArray> m_unreadAccounts;
    QHash<QString, AccountEngine *> m_engines;
};

} // namespace zephlow
