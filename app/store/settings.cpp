#include "store/settings.h"

#include "core/private_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

namespace zephlow {

namespace {

// Values JSON has no type for are written as {"@type": ..., "value": ...}.
constexpr QLatin1StringView kTag{"@type"};
constexpr QLatin1StringView kValue{"value"};

QJsonObject tagged(QLatin1StringView type, const QJsonValue &value)
{
    return QJsonObject{{kTag, type}, {kValue, value}};
}

std::optional<QJsonValue> toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return tagged(QLatin1StringView("real"), value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QByteArray:
        return tagged(QLatin1StringView("data"), QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged(QLatin1StringView("date"), value.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            if (std::optional<QJsonValue> json = toJson(item))
                array.append(*json);
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (std::optional<QJsonValue> json = toJson(it.value()))
                object.insert(it.key(), *json);
        return tagged(QLatin1StringView("map"), object);
    }
    default:
        return std::nullopt;
    }
}

QVariant fromJson(const QJsonValue &json)
{
    if (json.isArray()) {
        const QJsonArray array = json.toArray();
        const bool allText = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isString(); });
        if (allText && !array.isEmpty()) {
            QStringList list;
            for (const QJsonValue &item : array)
                list << item.toString();
            return list;
        }
        QVariantList list;
        for (const QJsonValue &item : array)
            list << fromJson(item);
        return allText ? QVariant(QStringList()) : QVariant(list);
    }
    if (!json.isObject())
        return json.toVariant(); // bool, text, whole number (qlonglong) or double
    const QJsonObject object = json.toObject();
    const QString type = object.value(kTag).toString();
    const QJsonValue value = object.value(kValue);
    if (type == u"real" && value.isDouble())
        return value.toDouble();
    if (type == u"data" && value.isString())
        return QByteArray::fromBase64(value.toString().toLatin1());
    if (type == u"date" && value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::UTC);
    if (type == u"map" && value.isObject()) {
        QVariantMap map;
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    return {};
}

bool readFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return true;
}

bool writeFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (std::optional<QJsonValue> json = toJson(it.value()))
            object.insert(it.key(), *json);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Zephlow/settings.json");
}

// False when the file holds something the settings format cannot read; a
// missing or empty file reads as no settings.
bool isReadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    return readFile(buffer, map);
}

// A free name beside path for a file kept aside.
QString asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".unreadable");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

QSettings::Format Settings::format()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readFile, writeFile);
    return format;
}

Settings::Settings(QObject *parent)
    : Settings(defaultPath(), parent)
{
}

Settings::Settings(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(filePath, format())
{
}

std::optional<QString> Settings::text(const char *key) const
{
    const QVariant value = m_settings.value(QLatin1StringView(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> Settings::boolean(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QSet<QString> Settings::textSet(const char *key) const
{
    const QVariant value = m_settings.value(QLatin1StringView(key));
    if (value.typeId() != QMetaType::QStringList)
        return {};
    const QStringList list = value.toStringList();
    return QSet<QString>(list.begin(), list.end());
}

void Settings::keepUnreadableAside() const
{
    // QSettings writes over a file it could not read with only the values
    // set since: the saved accounts and every other setting would be lost.
    const QString path = filePath();
    if (isReadable(path))
        return;
    const QString aside = asideName(path);
    if (QFile::rename(path, aside)) {
        std::fprintf(stderr, "Zephlow: the settings file %s could not be read; it was kept as %s.\n",
            qPrintable(path), qPrintable(aside));
    }
}

void Settings::save()
{
    // The folder is the user's alone before the file first appears in it.
    PrivateFiles::makeFolder(QFileInfo(filePath()).path());
    m_settings.sync();
    QFile::setPermissions(filePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void Settings::write(const QString &key, const QVariant &value)
{
    keepUnreadableAside();
    m_settings.setValue(key, value);
    save();
    Q_EMIT changed(key);
}

void Settings::remove(const QString &key)
{
    keepUnreadableAside();
    m_settings.remove(key);
    save();
    Q_EMIT changed(key);
}

std::optional<QByteArray> Settings::accounts() const
{
    const QVariant value = m_settings.value(QLatin1StringView(accountsKey));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void Settings::setAccounts(const QByteArray &json)
{
    write(QLatin1StringView(accountsKey), json);
}

std::optional<QString> Settings::selection() const
{
    return text(selectionKey);
}

void Settings::setSelection(const std::optional<QString> &id)
{
    if (id)
        write(QLatin1StringView(selectionKey), *id);
    else
        remove(QLatin1StringView(selectionKey));
}

Period Settings::period() const
{
    const std::optional<QString> stored = text(periodKey);
    return stored ? Period::fromRaw(*stored).value_or(Period::today) : Period(Period::today);
}

void Settings::setPeriod(Period period)
{
    write(QLatin1StringView(periodKey), period.rawValue());
}

MenuBarMode Settings::menuBarMode() const
{
    return MenuBarModes::fromStored(text(menuBarModeKey));
}

void Settings::setMenuBarMode(MenuBarMode mode)
{
    write(QLatin1StringView(menuBarModeKey), MenuBarModes::rawValue(mode));
}

MenuBarMetric Settings::menuBarMetric() const
{
    const std::optional<QString> stored = text(menuBarMetricKey);
    return stored ? MenuBarMetrics::fromRaw(*stored).value_or(MenuBarMetric::today) : MenuBarMetric::today;
}

void Settings::setMenuBarMetric(MenuBarMetric metric)
{
    write(QLatin1StringView(menuBarMetricKey), MenuBarMetrics::rawValue(metric));
}

std::optional<QString> Settings::menuBarAccount() const
{
    return text(menuBarAccountKey);
}

void Settings::setMenuBarAccount(const std::optional<QString> &id)
{
    if (id)
        write(QLatin1StringView(menuBarAccountKey), *id);
    else
        remove(QLatin1StringView(menuBarAccountKey));
}

qint64 Settings::pollSeconds() const
{
    const QVariant value = m_settings.value(QLatin1StringView(pollSecondsKey));
    const bool whole = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
    const qint64 stored = whole ? value.toLongLong() : 0;
    return stored == 10 || stored == 15 || stored == 30 || stored == 60 ? stored : 15;
}

void Settings::setPollSeconds(qint64 seconds)
{
    write(QLatin1StringView(pollSecondsKey), seconds);
}

QString Settings::currency() const
{
    return text(currencyKey).value_or(QStringLiteral("auto"));
}

void Settings::setCurrency(const QString &currency)
{
    write(QLatin1StringView(currencyKey), currency);
}

bool Settings::showPayments() const
{
    return boolean(QLatin1StringView(showPaymentsKey)).value_or(false);
}

void Settings::setShowPayments(bool on)
{
    write(QLatin1StringView(showPaymentsKey), on);
}

bool Settings::subtractRecurringDiscounts() const
{
    return boolean(QLatin1StringView(subtractRecurringDiscountsKey)).value_or(false);
}

void Settings::setSubtractRecurringDiscounts(bool on)
{
    write(QLatin1StringView(subtractRecurringDiscountsKey), on);
}

bool Settings::churnOnSchedule() const
{
    return boolean(QLatin1StringView(churnOnScheduleKey)).value_or(true);
}

void Settings::setChurnOnSchedule(bool on)
{
    write(QLatin1StringView(churnOnScheduleKey), on);
}

bool Settings::backgroundMode() const
{
    return boolean(QLatin1StringView(backgroundModeKey)).value_or(false);
}

void Settings::setBackgroundMode(bool on)
{
    write(QLatin1StringView(backgroundModeKey), on);
}

QSet<QString> Settings::unreadEventIds() const
{
    return textSet(unreadEventIdsKey);
}

void Settings::setUnreadEventIds(const QSet<QString> &ids)
{
    write(QLatin1StringView(unreadEventIdsKey), sortedList(ids));
}

QSet<QString> Settings::awayEventIds() const
{
    return textSet(awayEventIdsKey);
}

void Settings::setAwayEventIds(const QSet<QString> &ids)
{
    write(QLatin1StringView(awayEventIdsKey), sortedList(ids));
}

std::optional<QDateTime> Settings::awaySince() const
{
    const QVariant value = m_settings.value(QLatin1StringView(awaySinceKey));
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void Settings::setAwaySince(const std::optional<QDateTime> &since)
{
    if (since)
        write(QLatin1StringView(awaySinceKey), since->toUTC());
    else
        remove(QLatin1StringView(awaySinceKey));
}

bool Settings::shareDot() const
{
    return boolean(QLatin1StringView(shareDotKey)).value_or(false);
}

void Settings::setShareDot(bool on)
{
    write(QLatin1StringView(shareDotKey), on);
}

QString Settings::noticeKey(NoticeKind kind)
{
    return QStringLiteral("notify.") + NoticeKinds::rawValue(kind);
}

bool Settings::showEmails() const
{
    return boolean(QLatin1StringView(showEmailsKey)).value_or(true);
}

void Settings::setShowEmails(bool on)
{
    write(QLatin1StringView(showEmailsKey), on);
}

bool Settings::notificationSound() const
{
    return boolean(QLatin1StringView(notificationSoundKey)).value_or(true);
}

void Settings::setNotificationSound(bool on)
{
    write(QLatin1StringView(notificationSoundKey), on);
}

bool Settings::haptics() const
{
    return boolean(QLatin1StringView(hapticsKey)).value_or(true);
}

void Settings::setHaptics(bool on)
{
    write(QLatin1StringView(hapticsKey), on);
}

bool Settings::monthlyReminder() const
{
    return boolean(QLatin1StringView(monthlyReminderKey)).value_or(true);
}

void Settings::setMonthlyReminder(bool on)
{
    write(QLatin1StringView(monthlyReminderKey), on);
}

bool Settings::isEnabled(NoticeKind kind) const
{
    return boolean(noticeKey(kind)).value_or(NoticeKinds::defaultEnabled(kind));
}

void Settings::setEnabled(NoticeKind kind, bool on)
{
    write(noticeKey(kind), on);
}

} // namespace zephlow
