// The store's persisted settings: the one place that knows their keys, stored
// forms and defaults. Values live in a JSON file that keeps every value's
// type, so a value of the wrong type reads as the default, never coerced.
#pragma once

#include "core/notice_kind.h"
#include "core/period.h"
#include "store/menu_bar.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

namespace zephlow {

class Settings : public QObject {
    Q_OBJECT

public:
    // $XDG_CONFIG_HOME/Zephlow/settings.json
    explicit Settings(QObject *parent = nullptr);
    explicit Settings(const QString &filePath, QObject *parent = nullptr);

    [[nodiscard]] QString filePath() const { return m_settings.fileName(); }
    // The typed JSON form registered with QSettings.
    [[nodiscard]] static QSettings::Format format();

    // Keys.
    static constexpr const char *accountsKey = "accounts";
    static constexpr const char *selectionKey = "selection";
    static constexpr const char *periodKey = "period";
    static constexpr const char *menuBarModeKey = "menuBarMode";
    static constexpr const char *menuBarMetricKey = "menuBarMetric";
    static constexpr const char *menuBarAccountKey = "menuBarAccount";
    static constexpr const char *pollSecondsKey = "pollSeconds";
    static constexpr const char *currencyKey = "currency";
    static constexpr const char *showPaymentsKey = "showPayments";
    static constexpr const char *subtractRecurringDiscountsKey = "subtractRecurringDiscounts";
    static constexpr const char *churnOnScheduleKey = "churnOnSchedule";
    static constexpr const char *backgroundModeKey = "backgroundMode";
    static constexpr const char *unreadEventIdsKey = "unreadEventIds";
    static constexpr const char *awayEventIdsKey = "awayEventIds";
    static constexpr const char *awaySinceKey = "awaySince";
    static constexpr const char *shareDotKey = "shareDot";
    static constexpr const char *showEmailsKey = "showEmails";
    static constexpr const char *notificationSoundKey = "notificationSound";
    static constexpr const char *monthlyReminderKey = "monthlyReminder";
    static constexpr const char *hapticsKey = "haptics";

    // The saved account list as stored bytes; absent when there is none.
    [[nodiscard]] std::optional<QByteArray> accounts() const;
    void setAccounts(const QByteArray &json);

    [[nodiscard]] std::optional<QString> selection() const;
    void setSelection(const std::optional<QString> &id);
    [[nodiscard]] Period period() const;
    void setPeriod(Period period);
    [[nodiscard]] MenuBarMode menuBarMode() const;
    void setMenuBarMode(MenuBarMode mode);
    [[nodiscard]] MenuBarMetric menuBarMetric() const;
    void setMenuBarMetric(MenuBarMetric metric);
    [[nodiscard]] std::optional<QString> menuBarAccount() const;
    void setMenuBarAccount(const std::optional<QString> &id);
    // The poll interval: 10, 15, 30 or 60 as stored, anything else 15.
    [[nodiscard]] qint64 pollSeconds() const;
    // Stores whatever it is given; only the next read applies the rule.
    void setPollSeconds(qint64 seconds);
    // "auto" or a currency code.
    [[nodiscard]] QString currency() const;
    void setCurrency(const QString &currency);
    [[nodiscard]] bool showPayments() const;
    void setShowPayments(bool on);
    [[nodiscard]] bool subtractRecurringDiscounts() const;
    void setSubtractRecurringDiscounts(bool on);
    [[nodiscard]] bool churnOnSchedule() const;
    void setChurnOnSchedule(bool on);
    [[nodiscard]] bool backgroundMode() const;
    void setBackgroundMode(bool on);
    [[nodiscard]] QSet<QString> unreadEventIds() const;
    void setUnreadEventIds(const QSet<QString> &ids);
    [[nodiscard]] QSet<QString> awayEventIds() const;
    void setAwayEventIds(const QSet<QString> &ids);
    [[nodiscard]] std::optional<QDateTime> awaySince() const;
    void setAwaySince(const std::optional<QDateTime> &since);
    [[nodiscard]] bool shareDot() const;
    void setShareDot(bool on);
    // Customer e-mail addresses in story rows.
    [[nodiscard]] bool showEmails() const;
    void setShowEmails(bool on);
    [[nodiscard]] bool notificationSound() const;
    void setNotificationSound(bool on);
    // The monthly share-card reminder.
    [[nodiscard]] bool monthlyReminder() const;
    void setMonthlyReminder(bool on);
    // Haptic feedback, true unless false is stored.
    [[nodiscard]] bool haptics() const;
    void setHaptics(bool on);

    // The switch of a notification category, read anew on every call; the
    // settings screen writes it.
    [[nodiscard]] bool isEnabled(NoticeKind kind) const;
    void setEnabled(NoticeKind kind, bool on);
    [[nodiscard]] static QString noticeKey(NoticeKind kind);

Q_SIGNALS:
    // A value was written (or removed), also when it did not change.
    void changed(const QString &key);

private:
    [[nodiscard]] std::optional<QString> text(const char *key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString &key) const;
    [[nodiscard]] QSet<QString> textSet(const char *key) const;
    void write(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Moves a settings file that cannot be read to a name beside it, saying
    // so on standard error, so a write does not replace it.
    void keepUnreadableAside() const;
    // Writes the values to the file, which only the user may read.
    void save();

    mutable QSettings m_settings;
};

} // namespace zephlow
