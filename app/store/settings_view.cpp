// The settings of the screens and the usage statistics' bookkeeping.
#include "store/settings.h"

namespace zephlow {

namespace {

std::optional<bool> storedBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QString> storedString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

QString Settings::rawValue(AvatarStyle style)
{
    switch (style) {
    case AvatarStyle::glass:
        return QStringLiteral("glass");
    case AvatarStyle::initials:
        return QStringLiteral("initials");
    case AvatarStyle::lorelei:
        break;
    }
    return QStringLiteral("lorelei");
}

QString Settings::rawValue(ChartStyle style)
{
    return style == ChartStyle::wave ? QStringLiteral("wave") : QStringLiteral("bars");
}

AvatarStyle Settings::avatarStyle() const
{
    const std::optional<QString> stored = storedString(m_file->value(QLatin1StringView(avatarStyleKey)));
    for (const AvatarStyle style : {AvatarStyle::glass, AvatarStyle::initials})
        if (stored == rawValue(style))
            return style;
    return AvatarStyle::lorelei;
}

void Settings::setAvatarStyle(AvatarStyle style)
{
    write(QLatin1StringView(avatarStyleKey), rawValue(style));
}

bool Settings::gravatar() const
{
    return storedBool(m_file->value(QLatin1StringView(gravatarKey))).value_or(true);
}

void Settings::setGravatar(bool on)
{
    write(QLatin1StringView(gravatarKey), on);
}

ChartStyle Settings::chartStyle() const
{
    const std::optional<QString> stored = storedString(m_file->value(QLatin1StringView(chartStyleKey)));
    return stored == rawValue(ChartStyle::wave) ? ChartStyle::wave : ChartStyle::bars;
}

void Settings::setChartStyle(ChartStyle style)
{
    write(QLatin1StringView(chartStyleKey), rawValue(style));
}

bool Settings::chartChurn() const
{
    return storedBool(m_file->value(QLatin1StringView(chartChurnKey))).value_or(false);
}

void Settings::setChartChurn(bool on)
{
    write(QLatin1StringView(chartChurnKey), on);
}

bool Settings::shareUsageStats() const
{
    return storedBool(m_file->value(QLatin1StringView(shareUsageStatsKey))).value_or(true);
}

void Settings::setShareUsageStats(bool on)
{
    write(QLatin1StringView(shareUsageStatsKey), on);
}

std::optional<QString> Settings::analyticsId() const
{
    return storedString(m_file->value(QLatin1StringView(analyticsIdKey)));
}

void Settings::setAnalyticsId(const QString &id)
{
    write(QLatin1StringView(analyticsIdKey), id);
}

std::optional<QString> Settings::analyticsActiveDay() const
{
    return storedString(m_file->value(QLatin1StringView(analyticsActiveDayKey)));
}

void Settings::setAnalyticsActiveDay(const QString &day)
{
    write(QLatin1StringView(analyticsActiveDayKey), day);
}

QMap<QString, QString> Settings::analyticsAccountDays() const
{
    const QVariant value = m_file->value(QLatin1StringView(analyticsAccountDaysKey));
    QMap<QString, QString> days;
    if (value.typeId() != QMetaType::QVariantMap)
        return days;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Only a dictionary of texts counts.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        days.insert(it.key(), it.value().toString());
    }
    return days;
}

void Settings::setAnalyticsAccountDays(const QMap<QString, QString> &days)
{
    QVariantMap map;
    for (auto it = days.begin(); it != days.end(); ++it)
        map.insert(it.key(), it.value());
    write(QLatin1StringView(analyticsAccountDaysKey), map);
}

std::optional<QString> Settings::storedText(const QString &key) const
{
    const QVariant value = m_file->value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace zephlow
