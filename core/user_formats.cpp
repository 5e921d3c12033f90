/*
 * Turns the C library's locale variables into an ICU locale in three steps: locale() gets the
 * governing name from posixName(), fromPosix() cuts it into language, script and territory, and
 * Money::userLocale() takes the result. Nothing is kept between calls, so a changed environment
 * shows at the next one.
 */
#include "core/user_formats.h"

#include "core/money.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <utility>

namespace zephlow {

namespace {

const char *variable(UserFormats::Category category)
{
    switch (category) {
    case UserFormats::Category::time:
        return "LC_TIME";
    case UserFormats::Category::numeric:
        return "LC_NUMERIC";
    case UserFormats::Category::monetary:
        return "LC_MONETARY";
    }
    // Reached only by a value outside the enumerators; posixName() would then look at LC_ALL
    // twice.
    return "LC_ALL";
}

// The C library's modifiers that name a script rather than a variant
// (@euro, @valencia) or a spelling.
constexpr std::array<std::pair<QByteArrayView, const char *>, 4> kScripts{{
    {"latin", "Latn"},
    {"cyrillic", "Cyrl"},
    {"devanagari", "Deva"},
    {"iqtelif", "Latn"},
}};

// Both bounds are inclusive. Plain ASCII ranges keep the answer independent of the C locale in
// force.
bool letters(QByteArrayView part, qsizetype least, qsizetype most, bool upper)
{
    if (part.size() < least || part.size() > most)
        return false;
    return std::all_of(part.begin(), part.end(), [upper](char c) {
        return upper ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z');
    });
}

} // namespace

QByteArray UserFormats::posixName(Category category)
{
    for (const char *name : {"LC_ALL", variable(category), "LANG"}) {
        const QByteArray value = qgetenv(name);
        // An unset variable reads as empty too, so LC_TIME="" falls through to LANG just as a
        // missing one does.
        if (!value.isEmpty())
            return value;
    }
    return QByteArrayLiteral("C");
}

icu::Locale UserFormats::fromPosix(QByteArrayView name)
{
    QByteArrayView modifier;
    // The modifier has to be taken before the codeset is cut: in "sr_RS.UTF-8@latin" it stands
    // behind the dot and would be dropped along with "UTF-8".
    if (const qsizetype at = name.indexOf('@'); at >= 0) {
        modifier = name.sliced(at + 1);
        name = name.first(at);
    }
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name = name.first(dot);
    QByteArrayView language = name;
    QByteArrayView territory;
    // "de" and "de_" both leave the territory empty, which the check below lets through.
    if (const qsizetype underscore = name.indexOf('_'); underscore >= 0) {
        language = name.first(underscore);
        territory = name.sliced(underscore + 1);
    }
    // C and POSIX fail here too: upper case.
    if (!letters(language, 2, 3, false) || (!territory.isEmpty() && !letters(territory, 2, 2, true)))
        return icu::Locale::getRoot();

    QByteArray tag = language.toByteArray();
    // A modifier not in the table adds nothing, so "de_DE@euro" ends as de_DE. The script goes in
    // before the territory because ICU expects that order.
    for (const auto &[word, script] : kScripts) {
        if (modifier == word) {
            tag += '_';
            tag += script;
        }
    }
    if (!territory.isEmpty())
        tag += '_' + territory.toByteArray();
    return icu::Locale(tag.constData());
}

icu::Locale UserFormats::locale(Category category)
{
    return Money::userLocale(fromPosix(posixName(category)));
}

} // namespace zephlow
