// The store's persisted settings: one table of keys with their stored forms
// and defaults. Values live in a JSON file that keeps every value's type, so
// a value of the wrong type reads as the default, never coerced. A change is
// seen at once; the file is written off the calling thread.
#pragma once

#include "core/notice_kind.h"
#include "core/period.h"
#include "store/menu_bar.h"
#include "store/settings_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

namespace zephlow {

// How the overview draws its chart; saved as the case name.
enum class ChartStyle { bars, wave };
// Where customer pictures come from; saved as the case name.
enum class AvatarStyle { lorelei, glass, initials };

// What a change of a setting sets off in the store besides keeping it.
enum class SettingEffect { none, recompute };

// One persisted setting: the key it is stored under, the value a missing or
// wrong-typed entry reads as, and whether a change recomputes the figures.
// The value type decides the stored type (StoredForm below); accepts, when
// set, limits what a read takes, while a write stores whatever it is given.
template <typename T>
struct SettingKey {
    QString key;
    T fallback;
    SettingEffect effect = SettingEffect::none;
    bool (*accepts)(const T &) = nullptr;
};

// Every persisted setting. Keys, stored types and defaults are the settings
// file's format: they never change.
struct SettingKeys {
    static constexpr SettingEffect recompute = SettingEffect::recompute;

    // The saved account list as stored bytes.
    static inline const SettingKey<std::optional<QByteArray>> accounts{
        QStringLiteral("accounts"), std::nullopt};
    static inline const SettingKey<std::optional<QString>> selection{
        QStringLiteral("selection"), std::nullopt, recompute};
    static inline const SettingKey<Period> period{QStringLiteral("period"), Period::today};
    static inline const SettingKey<MenuBarMode> menuBarMode{
        QStringLiteral("menuBarMode"), MenuBarMode::amount, recompute};
    static inline const SettingKey<MenuBarMetric> menuBarMetric{
        QStringLiteral("menuBarMetric"), MenuBarMetric::today, recompute};
    static inline const SettingKey<std::optional<QString>> menuBarAccount{
        QStringLiteral("menuBarAccount"), std::nullopt, recompute};
    // The poll interval: 10, 15, 30 or 60 seconds.
    static inline const SettingKey<qint64> pollSeconds{
        QStringLiteral("pollSeconds"), 15, SettingEffect::none, [](const qint64 &seconds) {
            return seconds == 10 || seconds == 15 || seconds == 30 || seconds == 60;
        }};
    // "auto" or a currency code.
    static inline const SettingKey<QString> currency{
        QStringLiteral("currency"), QStringLiteral("auto"), recompute};
    static inline const SettingKey<bool> showPayments{QStringLiteral("showPayments"), false, recompute};
    static inline const SettingKey<bool> subtractRecurringDiscounts{
        QStringLiteral("subtractRecurringDiscounts"), false, recompute};
    static inline const SettingKey<bool> churnOnSchedule{QStringLiteral("churnOnSchedule"), true, recompute};
    static inline const SettingKey<bool> backgroundMode{QStringLiteral("backgroundMode"), false};
    static inline const SettingKey<QSet<QString>> unreadEventIds{QStringLiteral("unreadEventIds"), {}};
    static inline const SettingKey<QSet<QString>> awayEventIds{QStringLiteral("awayEventIds"), {}};
    static inline const SettingKey<std::optional<QDateTime>> awaySince{
        QStringLiteral("awaySince"), std::nullopt};
    static inline const SettingKey<bool> shareDot{QStringLiteral("shareDot"), false};
    // Customer e-mail addresses in story rows.
    static inline const SettingKey<bool> showEmails{QStringLiteral("showEmails"), true};
    static inline const SettingKey<bool> notificationSound{QStringLiteral("notificationSound"), true};
    // The monthly share-card reminder.
    static inline const SettingKey<bool> monthlyReminder{QStringLiteral("monthlyReminder"), true};
    // Haptic feedback.
    static inline const SettingKey<bool> haptics{QStringLiteral("haptics"), true};
    // The share cards: the daily MRR history by selection key and day key,
    // the month the share tab opens on, and the card's design, size and name.
    static inline const SettingKey<std::optional<QVariantMap>> mrrDaily{QStringLiteral("mrrDaily"), std::nullopt};
    static inline const SettingKey<std::optional<QDateTime>> shareMonth{
        QStringLiteral("shareMonth"), std::nullopt};
    static inline const SettingKey<QString> shareDesign{QStringLiteral("shareDesign"), QStringLiteral("breakdown")};
    static inline const SettingKey<QString> shareSize{QStringLiteral("shareSize"), QStringLiteral("fiveFour")};
    static inline const SettingKey<QString> shareName{QStringLiteral("shareName"), QString()};
    // The screens' customer pictures and the overview's chart.
    static inline const SettingKey<AvatarStyle> avatarStyle{QStringLiteral("avatarStyle"), AvatarStyle::lorelei};
    static inline const SettingKey<bool> gravatar{QStringLiteral("gravatar"), true};
    static inline const SettingKey<ChartStyle> chartStyle{QStringLiteral("chartStyle"), ChartStyle::bars};
    static inline const SettingKey<bool> chartChurn{QStringLiteral("chartChurn"), false};
    // The usage statistics: whether they are sent, this install's id, the
    // local day last counted, and by account id the local day its summary
    // was last handled.
    static inline const SettingKey<bool> shareUsageStats{QStringLiteral("shareUsageStats"), true};
    static inline const SettingKey<std::optional<QString>> analyticsId{
        QStringLiteral("analyticsDistinctId"), std::nullopt};
    static inline const SettingKey<std::optional<QString>> analyticsActiveDay{
        QStringLiteral("analyticsActiveDay"), std::nullopt};
    static inline const SettingKey<QMap<QString, QString>> analyticsAccountDays{
        QStringLiteral("analyticsAccountDays"), {}};
    // The update checks: when the feed was last read, and the release the
    // user chose to skip, which a scheduled check never offers again.
    static inline const SettingKey<std::optional<QDateTime>> lastUpdateCheck{
        QStringLiteral("lastUpdateCheck"), std::nullopt};
    static inline const SettingKey<std::optional<QString>> skippedVersion{
        QStringLiteral("skippedVersion"), std::nullopt};
    // A moment of the monthly card reminder handled: "reminder." + day key
    // + "." + kind.
    [[nodiscard]] static SettingKey<bool> reminder(const QString &dayKey, const QString &kind);
    // The switch of a notification category: "notify." + its raw value.
    [[nodiscard]] static SettingKey<bool> notice(NoticeKind kind);
};

// How a value is kept in the settings file: read gives none for an entry of
// another type, write gives none to remove the entry.
template <typename T>
struct StoredForm;

template <typename T>
struct StoredAs {
    [[nodiscard]] static std::optional<T> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::fromType<T>().id())
            return std::nullopt;
        return value.value<T>();
    }
    [[nodiscard]] static std::optional<QVariant> write(const T &value) { return QVariant::fromValue(value); }
};

template <>
struct StoredForm<bool> : StoredAs<bool> { };
template <>
struct StoredForm<QString> : StoredAs<QString> { };
template <>
struct StoredForm<QByteArray> : StoredAs<QByteArray> { };
template <>
struct StoredForm<QVariantMap> : StoredAs<QVariantMap> { };

// A whole number, however the reader typed it.
template <>
struct StoredForm<qint64> {
    [[nodiscard]] static std::optional<qint64> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
            return std::nullopt;
        return value.toLongLong();
    }
    [[nodiscard]] static std::optional<QVariant> write(qint64 value) { return QVariant(value); }
};

// A list of texts, written sorted.
template <>
struct StoredForm<QSet<QString>> {
    [[nodiscard]] static std::optional<QSet<QString>> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::QStringList)
            return std::nullopt;
        const QStringList list = value.toStringList();
        return QSet<QString>(list.begin(), list.end());
    }
    [[nodiscard]] static std::optional<QVariant> write(const QSet<QString> &set)
    {
        QStringList list(set.begin(), set.end());
        list.sort();
        return QVariant(list);
    }
};

// An instant, written in UTC.
template <>
struct StoredForm<QDateTime> {
    [[nodiscard]] static std::optional<QDateTime> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
            return std::nullopt;
        return value.toDateTime();
    }
    [[nodiscard]] static std::optional<QVariant> write(const QDateTime &value)
    {
        return QVariant(value.toUTC());
    }
};

// A case, stored as its raw name.
template <typename T, QString (*raw)(T), std::optional<T> (*parse)(QStringView)>
struct StoredAsRawName {
    [[nodiscard]] static std::optional<T> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return parse(value.toString());
    }
    [[nodiscard]] static std::optional<QVariant> write(T value) { return QVariant(raw(value)); }
};

template <>
struct StoredForm<MenuBarMode>
    : StoredAsRawName<MenuBarMode, &MenuBarModes::rawValue, &MenuBarModes::fromRaw> { };
template <>
struct StoredForm<MenuBarMetric>
    : StoredAsRawName<MenuBarMetric, &MenuBarMetrics::rawValue, &MenuBarMetrics::fromRaw> { };
// Stored as the case's raw name (Settings::rawValue); a text naming no case
// reads as none.
template <>
struct StoredForm<AvatarStyle> {
    [[nodiscard]] static std::optional<AvatarStyle> read(const QVariant &value);
    [[nodiscard]] static std::optional<QVariant> write(AvatarStyle value);
};
template <>
struct StoredForm<ChartStyle> {
    [[nodiscard]] static std::optional<ChartStyle> read(const QVariant &value);
    [[nodiscard]] static std::optional<QVariant> write(ChartStyle value);
};
template <>
struct StoredForm<Period> {
    [[nodiscard]] static std::optional<Period> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return Period::fromRaw(value.toString());
    }
    [[nodiscard]] static std::optional<QVariant> write(Period value) { return QVariant(value.rawValue()); }
};

// A dictionary of texts; any other value in it spoils the whole.
template <>
struct StoredForm<QMap<QString, QString>> {
    [[nodiscard]] static std::optional<QMap<QString, QString>> read(const QVariant &value)
    {
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = value.toMap();
        QMap<QString, QString> texts;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().typeId() != QMetaType::QString)
                return std::nullopt;
            texts.insert(it.key(), it.value().toString());
        }
        return texts;
    }
    [[nodiscard]] static std::optional<QVariant> write(const QMap<QString, QString> &texts)
    {
        QVariantMap map;
        for (auto it = texts.begin(); it != texts.end(); ++it)
            map.insert(it.key(), it.value());
        return QVariant(map);
    }
};

// An absent value is no entry at all.
template <typename T>
struct StoredForm<std::optional<T>> {
    [[nodiscard]] static std::optional<std::optional<T>> read(const QVariant &value)
    {
        if (std::optional<T> stored = StoredForm<T>::read(value))
            return std::optional<std::optional<T>>(std::in_place, std::move(*stored));
        return std::nullopt;
    }
    [[nodiscard]] static std::optional<QVariant> write(const std::optional<T> &value)
    {
        return value ? StoredForm<T>::write(*value) : std::nullopt;
    }
};

class Settings : public QObject {
    Q_OBJECT

public:
    // $XDG_CONFIG_HOME/<BuildInfo::folderName()>/settings.json
    explicit Settings(QObject *parent = nullptr);
    explicit Settings(const QString &filePath, QObject *parent = nullptr);

    [[nodiscard]] QString filePath() const { return m_file->path(); }
    // A file that cannot be read is kept aside now; takeKeptAside() says
    // where.
    void keepAsideIfUnreadable() { m_file->keepAsideIfUnreadable(); }
    // The full path the last file that could not be read was kept under, or
    // absent; told once.
    [[nodiscard]] std::optional<QString> takeKeptAside() { return m_file->takeKeptAside(); }
    // Whether the file, when last read, could not be read: no value of it
    // was taken.
    [[nodiscard]] bool unreadable() const { return m_file->unreadable(); }
    // For the diagnostic modes: a file that cannot be read is neither kept
    // aside nor written over.
    void leaveUnread(bool leave) { m_file->leaveUnread(leave); }
    // The typed JSON form registered with QSettings.
    [[nodiscard]] static QSettings::Format format();
    // Why the settings cannot be saved now (the last write failed, or
    // something other than a file stands in the file's place), or absent;
    // saveFailureChanged() tells a change.
    [[nodiscard]] std::optional<QString> saveFailure() const { return m_file->failure(); }
    // What stands in the file's place, looked at now; while something
    // does, saveFailure() says why nothing is saved.
    [[nodiscard]] std::optional<SettingsFile::Obstacle> obstacle() const { return m_file->obstacle(); }

    // The value of a key, or its default.
    template <typename T>
    [[nodiscard]] T value(const SettingKey<T> &key) const
    {
        const std::optional<T> stored = StoredForm<T>::read(m_file->value(key.key));
        if (!stored || (key.accepts && !key.accepts(*stored)))
            return key.fallback;
        return *stored;
    }
    // Keeps (or removes) the value and signals the key, also when the value
    // did not change. The file is written aside.
    template <typename T>
    void setValue(const SettingKey<T> &key, const T &value)
    {
        if (const std::optional<QVariant> stored = StoredForm<T>::write(value))
            write(key.key, *stored);
        else
            remove(key.key);
    }

    [[nodiscard]] std::optional<QByteArray> accounts() const { return value(SettingKeys::accounts); }
    void setAccounts(const QByteArray &json)
    {
        setValue(SettingKeys::accounts, std::optional<QByteArray>(json));
    }
    // The list made from base: the records taken in from the file since
    // base was read stay in it (see joinAccounts).
    void setAccounts(const QByteArray &json, const std::optional<QByteArray> &base);
    // The account list as the file held it when last read or written.
    [[nodiscard]] std::optional<QByteArray> savedAccounts() const;
    // Two account lists changed apart from base, as one: the records of
    // theirs that are not in base (by id) join ours, after them those
    // ours added; a record both have is ours, one ours removed stays
    // removed. A record ours added that is served by the same key store
    // item as one of theirs is theirs already. A value that is no list
    // cannot be joined: ours stands.
    [[nodiscard]] static QVariant joinAccounts(const QVariant &base, const QVariant &ours, const QVariant &theirs);
    [[nodiscard]] std::optional<QString> selection() const { return value(SettingKeys::selection); }
    void setSelection(const std::optional<QString> &id) { setValue(SettingKeys::selection, id); }
    [[nodiscard]] Period period() const { return value(SettingKeys::period); }
    void setPeriod(Period period) { setValue(SettingKeys::period, period); }
    [[nodiscard]] MenuBarMode menuBarMode() const { return value(SettingKeys::menuBarMode); }
    void setMenuBarMode(MenuBarMode mode) { setValue(SettingKeys::menuBarMode, mode); }
    [[nodiscard]] MenuBarMetric menuBarMetric() const { return value(SettingKeys::menuBarMetric); }
    void setMenuBarMetric(MenuBarMetric metric) { setValue(SettingKeys::menuBarMetric, metric); }
    [[nodiscard]] std::optional<QString> menuBarAccount() const { return value(SettingKeys::menuBarAccount); }
    void setMenuBarAccount(const std::optional<QString> &id) { setValue(SettingKeys::menuBarAccount, id); }
    [[nodiscard]] qint64 pollSeconds() const { return value(SettingKeys::pollSeconds); }
    void setPollSeconds(qint64 seconds) { setValue(SettingKeys::pollSeconds, seconds); }
    [[nodiscard]] QString currency() const { return value(SettingKeys::currency); }
    void setCurrency(const QString &currency) { setValue(SettingKeys::currency, currency); }
    [[nodiscard]] bool showPayments() const { return value(SettingKeys::showPayments); }
    void setShowPayments(bool on) { setValue(SettingKeys::showPayments, on); }
    [[nodiscard]] bool subtractRecurringDiscounts() const
    {
        return value(SettingKeys::subtractRecurringDiscounts);
    }
    void setSubtractRecurringDiscounts(bool on) { setValue(SettingKeys::subtractRecurringDiscounts, on); }
    [[nodiscard]] bool churnOnSchedule() const { return value(SettingKeys::churnOnSchedule); }
    void setChurnOnSchedule(bool on) { setValue(SettingKeys::churnOnSchedule, on); }
    [[nodiscard]] bool backgroundMode() const { return value(SettingKeys::backgroundMode); }
    void setBackgroundMode(bool on) { setValue(SettingKeys::backgroundMode, on); }
    [[nodiscard]] QSet<QString> unreadEventIds() const { return value(SettingKeys::unreadEventIds); }
    void setUnreadEventIds(const QSet<QString> &ids) { setValue(SettingKeys::unreadEventIds, ids); }
    [[nodiscard]] QSet<QString> awayEventIds() const { return value(SettingKeys::awayEventIds); }
    void setAwayEventIds(const QSet<QString> &ids) { setValue(SettingKeys::awayEventIds, ids); }
    [[nodiscard]] std::optional<QDateTime> awaySince() const { return value(SettingKeys::awaySince); }
    void setAwaySince(const std::optional<QDateTime> &since) { setValue(SettingKeys::awaySince, since); }
    [[nodiscard]] bool shareDot() const { return value(SettingKeys::shareDot); }
    void setShareDot(bool on) { setValue(SettingKeys::shareDot, on); }
    [[nodiscard]] bool showEmails() const { return value(SettingKeys::showEmails); }
    void setShowEmails(bool on) { setValue(SettingKeys::showEmails, on); }
    [[nodiscard]] bool notificationSound() const { return value(SettingKeys::notificationSound); }
    void setNotificationSound(bool on) { setValue(SettingKeys::notificationSound, on); }
    [[nodiscard]] bool monthlyReminder() const { return value(SettingKeys::monthlyReminder); }
    void setMonthlyReminder(bool on) { setValue(SettingKeys::monthlyReminder, on); }
    [[nodiscard]] bool haptics() const { return value(SettingKeys::haptics); }
    void setHaptics(bool on) { setValue(SettingKeys::haptics, on); }

    // The switch of a notification category, read anew on every call; the
    // settings screen writes it.
    [[nodiscard]] bool isEnabled(NoticeKind kind) const { return value(SettingKeys::notice(kind)); }
    void setEnabled(NoticeKind kind, bool on) { setValue(SettingKeys::notice(kind), on); }
    [[nodiscard]] static QString noticeKey(NoticeKind kind) { return SettingKeys::notice(kind).key; }

    // Any other stored text reads as lorelei.
    [[nodiscard]] AvatarStyle avatarStyle() const { return value(SettingKeys::avatarStyle); }
    void setAvatarStyle(AvatarStyle style) { setValue(SettingKeys::avatarStyle, style); }
    [[nodiscard]] static QString rawValue(AvatarStyle style);
    [[nodiscard]] static QString rawValue(ChartStyle style);
    [[nodiscard]] bool gravatar() const { return value(SettingKeys::gravatar); }
    void setGravatar(bool on) { setValue(SettingKeys::gravatar, on); }
    // Any other stored text reads as bars.
    [[nodiscard]] ChartStyle chartStyle() const { return value(SettingKeys::chartStyle); }
    void setChartStyle(ChartStyle style) { setValue(SettingKeys::chartStyle, style); }
    [[nodiscard]] bool chartChurn() const { return value(SettingKeys::chartChurn); }
    void setChartChurn(bool on) { setValue(SettingKeys::chartChurn, on); }
    // True unless false is stored.
    [[nodiscard]] bool shareUsageStats() const { return value(SettingKeys::shareUsageStats); }
    void setShareUsageStats(bool on) { setValue(SettingKeys::shareUsageStats, on); }
    [[nodiscard]] std::optional<QString> analyticsId() const { return value(SettingKeys::analyticsId); }
    void setAnalyticsId(const QString &id) { setValue(SettingKeys::analyticsId, std::optional<QString>(id)); }
    [[nodiscard]] std::optional<QString> analyticsActiveDay() const { return value(SettingKeys::analyticsActiveDay); }
    void setAnalyticsActiveDay(const QString &day)
    {
        setValue(SettingKeys::analyticsActiveDay, std::optional<QString>(day));
    }
    // Account id to the local day its summary was last handled.
    [[nodiscard]] QMap<QString, QString> analyticsAccountDays() const
    {
        return value(SettingKeys::analyticsAccountDays);
    }
    void setAnalyticsAccountDays(const QMap<QString, QString> &days)
    {
        setValue(SettingKeys::analyticsAccountDays, days);
    }
    // The stored value's text as the usage statistics compare it: a text as
    // it is, a number in decimal, a Boolean as 1 or 0; none when nothing of
    // those kinds is stored.
    [[nodiscard]] std::optional<QString> storedText(const QString &key) const;

    // Returns once every value set so far is in the file (true), or its
    // write failed (false). Quitting does it for every settings file.
    bool flush() { return m_file->flush(); }

Q_SIGNALS:
    // A value was written (or removed), also when it did not change.
    void changed(const QString &key);
    // The settings began to fail to save, fail for another reason, or were
    // saved again: a turn of the event loop after the write.
    void saveFailureChanged();
    // Values were taken in from the file (one that could not be read until
    // now, or changed by another program): a turn of the event loop after.
    void valuesTaken();

private:
    void write(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Shared by every Settings on the same file.
    std::shared_ptr<SettingsFile> m_file;
};

} // namespace zephlow
