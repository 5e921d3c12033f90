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

} // namespace

SettingKey<bool> SettingKeys::notice(NoticeKind kind)
{
    return {QStringLiteral("notify.") + NoticeKinds::rawValue(kind), NoticeKinds::defaultEnabled(kind)};
}

SettingKey<bool> SettingKeys::reminder(const QString &dayKey, const QString &kind)
{
    return {QStringLiteral("reminder.") + dayKey + u'.' + kind, false};
}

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

} // namespace zephlow
