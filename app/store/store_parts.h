// What the store needs from outside and from the subsystems above it. Each
// upward call goes through a small interface whose default does nothing, so
// the store runs headless and the real parts arrive with their subsystems.
#pragma once

#include "core/keychain.h"
#include "core/market_rates.h"
#include "core/notice_text.h"
#include "sync/account_engine.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zephlow {

class Store;

// One system notification. Title and body are plain text, each made by
// NoticeText::of: a notifier whose server reads markup must escape them
// (escaped() does), so a customer's name can never turn into markup or a link.
struct Notification {
    QString id;
    NoticeText title;
    NoticeText body;
    // Opened when the notification is clicked.
    std::optional<QUrl> url;
    // A tab of the panel to open instead.
    std::optional<QString> open;

    // The text with the markup characters a notification server interprets
    // (& < > " ') written as entities.
    [[nodiscard]] static QString escaped(const QString &plain);

    friend bool operator==(const Notification &, const Notification &) = default;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the notification at once; one with the id of an earlier one
    // replaces it.
    virtual void post(const Notification &notification) { Q_UNUSED(notification); }
};

class IconAnimator {
public:
    virtual ~IconAnimator() = default;
    // Plays the tray icon's animation once.
    virtual void play(bool endsWithDot) { Q_UNUSED(endsWithDot); }
};

// The usage statistics; each call records only while the user allows it.
class UsageStats {
public:
    virtual ~UsageStats() = default;
    virtual void panelOpened() {}
    virtual void accountAdded(bool live, qint64 accounts) { Q_UNUSED(live); Q_UNUSED(accounts); }
    virtual void accountRemoved(qint64 accounts) { Q_UNUSED(accounts); }
    // One event with flat properties (text, Boolean or whole-number values).
    virtual void capture(const QString &event, const QVariantMap &properties = {})
    {
        Q_UNUSED(event);
        Q_UNUSED(properties);
    }
    // Sends what is queued now (before the program ends).
    virtual void flush() {}
};

// The share cards' bookkeeping after every recompute.
class ShareCards {
public:
    virtual ~ShareCards() = default;
    // Keeps today's MRR when the data hold a complete one.
    virtual void recordMRRSnapshot(const Store &store) { Q_UNUSED(store); }
    // At the turn of a month, reminds the user once of the share card.
    virtual void checkMonthlyReminder(Store &store, const QDateTime &now)
    {
        Q_UNUSED(store);
        Q_UNUSED(now);
    }
};

// The demo build's switch and its sample account.
class DemoSource {
public:
    virtual ~DemoSource() = default;
    [[nodiscard]] virtual bool enabled() const { return false; }
    [[nodiscard]] virtual AccountEngine::Preview account(const QDateTime &now) const
    {
        Q_UNUSED(now);
        return {};
    }
};

// The key store the accounts' API keys live in; the default is the desktop's
// Secret Service.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    // read(account)'s key.
    [[nodiscard]] virtual std::optional<QString> load(const QString &account);
    // The key saved under account, or none, or a failure to ask. May wait
    // for another process (as long as D-Bus lets it): the store asks on a
    // thread of its own, where it may be called while the store changes.
    [[nodiscard]] virtual KeychainRead read(const QString &account);
    // False for a store that answers at once and is asked where it is.
    [[nodiscard]] virtual bool mayWait() const { return true; }
    // Throws when the key could not be saved.
    virtual void save(const QString &key, const QString &account);
    // Throws when the store failed, so the item may still be there; a
    // missing item is no failure.
    virtual void remove(const QString &account);
};

} // namespace zephlow
