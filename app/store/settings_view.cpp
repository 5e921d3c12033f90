// The stored names of the screens' choices, and the stored values as the
// usage statistics read them.
#include "store/settings.h"

namespace zephlow {

namespace {

// The case whose raw name the stored text is, or none.
template <typename T, size_t count>
std::optional<T> caseNamed(const QVariant &value, const T (&cases)[count])
{
    // The type is checked first because toString() would also turn a number or a bool into text; a
    // stored value of another type gives none.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString stored = value.toString();
    // Comparing through rawValue() ties reading to what write() stores. The match is exact, so
    // "Glass" gives none.
    for (const T style : cases)
        if (stored == Settings::rawValue(style))
            return style;
    return std::nullopt;
}

} // namespace

QString Settings::rawValue(AvatarStyle style)
{
    switch (style) {
    case AvatarStyle::glass:
        return QStringLiteral("glass");
    case AvatarStyle::initials:
        return QStringLiteral("initials");
    // Leaves the switch for the return below it, which also answers for a value outside the enum.
    case AvatarStyle::lorelei:
        break;
    }
    return QStringLiteral("lorelei");
}

QString Settings::rawValue(ChartStyle style)
{
    return style == ChartStyle::wave ? QStringLiteral("wave") : QStringLiteral("bars");
}

std::optional<AvatarStyle> StoredForm<AvatarStyle>::read(const QVariant &value)
{
    // A new style must be added here as well as in rawValue(), or its saved text reads back as
    // none.
    static constexpr AvatarStyle kCases[] {AvatarStyle::lorelei, AvatarStyle::glass, AvatarStyle::initials};
    return caseNamed(value, kCases);
}

std::optional<QVariant> StoredForm<AvatarStyle>::write(AvatarStyle value)
{
    return QVariant(Settings::rawValue(value));
}

std::optional<ChartStyle> StoredForm<ChartStyle>::read(const QVariant &value)
{
    static constexpr ChartStyle kCases[] {ChartStyle::bars, ChartStyle::wave};
    return caseNamed(value, kCases);
}

std::optional<QVariant> StoredForm<ChartStyle>::write(ChartStyle value)
{
    return QVariant(Settings::rawValue(value));
}

std::optional<QString> Settings::storedText(const QString &key) const
{
    const QVariant value = m_file->value(key);
    // A key with no entry gives an invalid value, which ends in the default branch as absent.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // toString() would give "true" or "false" here.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Six significant digits at most: 0.5 gives "0.5", 1234567.0 gives "1.23457e+06".
        return QString::number(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace zephlow
