#include "store/settings.h"

#include "core/build_info.h"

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
    connect(m_file->reporter(), &SettingsFileReporter::failureChanged, this, &Settings::saveFailureChanged,
        Qt::QueuedConnection);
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
