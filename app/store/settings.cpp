/*
 * Connects the typed settings to the JSON file behind them: it builds the keys that depend on a
 * notice kind or a day, picks the default path and registers the file's format with QSettings. A
 * write or removal reaches the shared SettingsFile before changed() is emitted, so a slot that
 * reads the key comes after the change. The account list is the one value joined record by record,
 * since the file's copy and this one may both have changed since a common base.
 */
#include "store/settings.h"

#include "core/build_info.h"
#include "core/json.h"

#include <QSet>
#include <QStandardPaths>

namespace zephlow {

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
    // The static registers the format once, on the first call; each further registration would use
    // up another of the few custom formats QSettings allows.
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), &SettingsFile::read, &SettingsFile::write);
    return format;
}

namespace {

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u'/' + BuildInfo::folderName() + QStringLiteral("/settings.json");
}

} // namespace

Settings::Settings(QObject *parent)
    : Settings(defaultPath(), parent)
{
}

Settings::Settings(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_file(SettingsFile::open(filePath))
{
    // Queued, so the signal is emitted in this object's thread whichever thread the reporter
    // signals from.
    connect(m_file->reporter(), &SettingsFileReporter::failureChanged, this, &Settings::saveFailureChanged,
        Qt::QueuedConnection);
    connect(m_file->reporter(), &SettingsFileReporter::valuesTaken, this, &Settings::valuesTaken,
        Qt::QueuedConnection);
    // Accounts connected while the file could not be read, or another
    // program's, are never lost to a write of the other's list.
    m_file->joinWith(SettingKeys::accounts.key, &Settings::joinAccounts);
}

void Settings::setAccounts(const QByteArray &json, const std::optional<QByteArray> &base)
{
    // Without a base an invalid QVariant is passed; joinAccounts() then knows no earlier records,
    // so none of theirs counts as removed by ours.
    m_file->setJoined(SettingKeys::accounts.key, base ? QVariant(*base) : QVariant(), QVariant(json));
    Q_EMIT changed(SettingKeys::accounts.key);
}

std::optional<QByteArray> Settings::savedAccounts() const
{
    // The read gives an optional inside an optional; value_or() flattens a missing or wrong-typed
    // entry to absent.
    return StoredForm<std::optional<QByteArray>>::read(m_file->savedValue(SettingKeys::accounts.key))
        .value_or(std::nullopt);
}

namespace {

// A saved account list's records, each as its compact JSON text with its id
// (the record itself when it has none); absent for a value that is no list.
struct Record {
    QByteArray json;
    QString id;
    std::optional<QString> keychainName;
};

std::optional<QList<Record>> records(const QVariant &value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const std::optional<JsonValue> list = Json::parse(value.toByteArray());
    const std::optional<QList<JsonValue>> items = list ? list->array() : std::nullopt;
    if (!items)
        return std::nullopt;
    QList<Record> found;
    for (const JsonValue &item : *items) {
        Record record {item.toJson(), {}, {}};
        const std::optional<JsonObject> object = item.object();
        const std::optional<QString> id = object ? object->text("id") : std::nullopt;
        // The prefixes keep an id from matching another record's JSON text. A record without an id
        // becomes a different one as soon as its content changes.
        record.id = id ? QStringLiteral("id:") + *id : QStringLiteral("json:") + QString::fromUtf8(record.json);
        if (object)
            record.keychainName = object->text("keychainName");
        found.append(std::move(record));
    }
    return found;
}

} // namespace

QVariant Settings::joinAccounts(const QVariant &base, const QVariant &ours, const QVariant &theirs)
{
    const std::optional<QList<Record>> mine = records(ours);
    const std::optional<QList<Record>> other = records(theirs);
    if (!mine || !other)
        return ours;
    QSet<QString> known;
    for (const Record &record : records(base).value_or(QList<Record>()))
        known.insert(record.id);
    QHash<QString, QByteArray> mineById;
    for (const Record &record : *mine)
        mineById.insert(record.id, record.json);
    QSet<QString> otherItems;
    for (const Record &record : *other)
        if (record.keychainName)
            otherItems.insert(*record.keychainName);

    QByteArray joined = "[";
    QSet<QString> taken;
    // The first record with an id wins; later ones, repeats within one list included, are skipped.
    const auto append = [&](const QString &id, const QByteArray &json) {
        if (taken.contains(id))
            return;
        if (joined.size() > 1)
            joined.append(',');
        joined.append(json);
        taken.insert(id);
    };
    // Theirs sets the order. With base [A, B], ours [A2, C] and theirs [A, B, D], where A2 is A
    // edited, this loop writes A2, drops B as removed by ours and takes D; the next loop adds C,
    // giving [A2, D, C].
    for (const Record &record : *other) {
        if (mineById.contains(record.id))
            append(record.id, mineById.value(record.id));
        else if (!known.contains(record.id))
            append(record.id, record.json);
    }
    for (const Record &record : *mine) {
        const bool added = !known.contains(record.id);
        // Only records new since base are dropped for a shared key item; one already in base
        // stays.
        if (added && record.keychainName && otherItems.contains(*record.keychainName))
            continue;
        append(record.id, record.json);
    }
    joined.append(']');
    return joined;
}

void Settings::write(const QString &key, const QVariant &value)
{
    m_file->setValue(key, value);
    Q_EMIT changed(key);
}

void Settings::remove(const QString &key)
{
    m_file->remove(key);
    Q_EMIT changed(key);
}

} // namespace zephlow
