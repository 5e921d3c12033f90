// The user's formats: the region the desktop's settings give dates, numbers
// and money, read from the C library's locale variables the way the C
// library reads them, so that it holds whether or not that locale is
// installed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <unicode/locid.h>

namespace zephlow {

struct UserFormats {
    enum class Category { time, numeric, monetary };

    // The locale name of a category: LC_ALL, else the category's own
    // variable, else LANG, the first that is set and not empty; "C" when
    // none is.
    [[nodiscard]] static QByteArray posixName(Category category);
    // The ICU locale of a locale name such as "de_DE.UTF-8": its language
    // and territory, the codeset dropped and a script modifier made the
    // script ("sr_RS@latin" is sr_Latn_RS). C, POSIX and what is no locale
    // name give the root locale.
    [[nodiscard]] static icu::Locale fromPosix(QByteArrayView name);
    // The locale a category's texts are made in: the language, script and
    // region of its locale name, missing parts filled in as Money's are.
    [[nodiscard]] static icu::Locale locale(Category category);
};

} // namespace zephlow
