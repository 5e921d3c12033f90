// Dates as the user's locale writes them: ICU's best pattern for a skeleton
// such as "MMMd", so that order, separators and the 12- or 24-hour clock
// follow the locale. In the user's date format and the process's time zone;
// times are Unix seconds.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <unicode/locid.h>

namespace zephlow {

struct DateTexts {
    // The locale of the user's date format with the Gregorian calendar:
    // every date is computed in that calendar, so its months and days are
    // named in it whatever calendar the locale would choose (Persian, Hijri,
    // Buddhist, Japanese eras), in the user's language.
    [[nodiscard]] static icu::Locale locale();
    // Dates from now on in this locale (the calendar still Gregorian).
    static void setLocale(const icu::Locale &locale);
    // Empty when ICU cannot make the pattern or format the date.
    [[nodiscard]] static QString format(QStringView skeleton, qint64 seconds);
};

} // namespace zephlow
