// Dates as the user's locale writes them: ICU's best pattern for a skeleton
// such as "MMMd", so that order, separators and the 12- or 24-hour clock
// follow the locale. In the money formatter's locale and the process's time
// zone; times are Unix seconds.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace zephlow {

struct DateTexts {
    // Empty when ICU cannot make the pattern or format the date.
    [[nodiscard]] static QString format(QStringView skeleton, qint64 seconds);
};

} // namespace zephlow
