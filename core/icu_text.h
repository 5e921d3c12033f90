// Text between Qt and ICU. Both hold UTF-16, so a conversion is one copy.
#pragma once

#include <QString>
#include <QStringView>

#include <unicode/unistr.h>

namespace zephlow {

[[nodiscard]] inline QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

[[nodiscard]] inline icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace zephlow
