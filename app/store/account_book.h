// The store's accounts: their saved records, their keys in the key store and
// their engines; adding a key after checking what it may read, renaming and
// removing.
#pragma once

#include "core/keychain.h"
#include "core/owned_task.h"
#include "store/key_call.h"
#include "store/key_removals.h"
#include "sync/account_engine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zephlow {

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
    // Removes, each on a thread of its own, the key store items of removed
    // accounts the key store had not removed by the last quit; one it fails
    // to remove, or does not remove in a while, is named to the user. An
    // item some account holds again is kept.
    void retryKeyRemovals();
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
    // Locked accounts whose key store item holds no usable key.
    [[nodiscard]] const QSet<QString> &unusableKeys() const { return m_unusableKeys; }
    // The saved records that could not be read, as they were saved.
    [[nodiscard]] const QList<QByteArray> &unreadRecords() const { return m_unreadAccounts; }
    // Whether the key store has yet to answer the look-up of the account's
    // key.
    [[nodiscard]] bool keyAwaited(const QString &id) const { return m_keyLookups.contains(id); }
    // No answer of the key store is taken any more. For the quit.
    void forgetLookups();
    // Wires the engine's callbacks and takes it in under its account id,
    // retiring an engine held there before.
    void attach(std::unique_ptr<AccountEngine> engine);
    // Writes "accounts": the list as the store holds it, joined with any
    // records the settings took in from the file since the store last
    // read them, which the store then takes in too.
    void persist();
    // Takes in the saved list as the settings hold it now, when it changed
    // since the store last read or wrote it (a file that could not be read
    // at start was read since): accounts it gained are added, their keys
    // looked up, and those it lost forgotten.
    void takeInSaved();
    // For the quit, once the settings are written as far as they can be:
    // an account connected in this run whose record never reached the file
    // is not remembered, and its cache folder goes.
    void forgetUnremembered();

    // Absent on success, else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> add(QString key, QString name);
    void rename(const QString &id, const QString &name);
    // Forgets the account, its engine and cache at once, and its key as soon
    // as the key store answers; gives the events its engine knew, or absent
    // for an unknown account.
    std::optional<QSet<QString>> remove(const QString &id);
    // What the user is told of removed accounts whose key the key store did
    // not remove in a while: one text each, oldest first.
    [[nodiscard]] const QStringList &unremovedKeys() const { return m_unremovedKeys; }
    void dismissUnremovedKey(const QString &text);

    // The business name of the key's Stripe account, or absent.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> businessName(const StripeClient &client);

private:
    void retire(AccountEngine *engine);
    // The readable records of a saved list, and those it holds that cannot
    // be read; false for a value that is no list.
    static bool parseList(const QByteArray &stored, QList<AccountConfig> &configs, QList<QByteArray> &unread);
    // An account the store no longer has: its engine, key look-up and marks.
    void drop(const QString &id);
    OwnedTask renameFromBusinessName(std::unique_ptr<StripeClient> client, QString id);
    [[nodiscard]] static QString keychainItem(const AccountConfig &config);
    // The first 8 characters, an ellipsis and the last 4.
    [[nodiscard]] static QString keyHint(const QString &key);
    [[nodiscard]] QString newAccountId() const;
    // The text for a key that is no Stripe key, or absent.
    [[nodiscard]] static std::optional<QString> checkForm(const QString &key);
    // The text for a key some account has in the key store, or absent;
    // Store::keyringSilentText() when the key store does not answer.
    [[nodiscard]] QCoro::Task<std::optional<QString>> checkConnected(QString key);
    // The text for a key an engine reads with, or absent.
    [[nodiscard]] std::optional<QString> connectedInMemory(const QString &key) const;
    static QString connectedText(const AccountConfig &config);
    // Removes the key of a removed account, on a thread of its own.
    void removeKey(const AccountConfig &config);
    // Owes the item's removal until the key store answers it: a removal
    // the quit cuts short is done at the next start, and one that failed
    // is named to the user. silentText, when given, is shown while the key
    // store does not answer.
    void awaitRemoval(const QString &item, const std::shared_ptr<KeyCall> &removal, const QString &silentText = {});
    void removalAnswered(const QString &item, const KeyCall::Answer &answer, const QString &silentText);
    [[nodiscard]] bool heldByAccount(const QString &item) const;
    // Whether a saved record that could not be read names the item's
    // account.
    [[nodiscard]] bool mentionedInUnread(const QString &item) const;
    OwnedTask reportUnremoved(std::weak_ptr<KeyCall> removal, QString text);
    // Takes the key store's answer for the account: an engine, the lock or
    // the mark of a key to read again.
    void takeKey(const AccountConfig &config, const KeychainRead &read);
    // Takes the answer of lookup when it comes.
    void awaitKey(const QString &id, std::shared_ptr<KeyCall> lookup);
    void keyAnswered(const QString &id);
    // Runs while look-ups wait: after a whole key wait in which the key
    // store answered none of them, every account still waiting for its key
    // says it could not be read.
    OwnedTask watchKeyLookups();

    Store &m_store;
    // Records of "accounts" that could not be read; kept so saving does not
    // lose them.
    QList<QByteArray> m_unreadAccounts;
    // The saved list the accounts above stand for, as last read or written.
    std::optional<QByteArray> m_readList;
    // Accounts connected (or moved from the old key) in this run.
    QSet<QString> m_connectedHere;
    QHash<QString, AccountEngine *> m_engines;
    // Key look-ups not answered yet, by account.
    QHash<QString, std::shared_ptr<KeyCall>> m_keyLookups;
    QSet<QString> m_unreadKeys;
    QSet<QString> m_unusableKeys;
    // A key store working through many keys in turn is not taken for one
    // that does not answer: the watch waits again while answers come.
    bool m_watchingKeys = false;
    bool m_keyAnsweredInWait = false;
    // Removals of keys not answered yet.
    QList<std::shared_ptr<KeyCall>> m_keyRemovals;
    // The items whose removal the key store has not answered, or failed:
    // kept on disk for the next start.
    KeyRemovals m_owedRemovals;
    QStringList m_unremovedKeys;
};

} // namespace zephlow
