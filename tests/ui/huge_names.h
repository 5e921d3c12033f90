// Huge names for the tests of lines and rows that show one: 60,000
// characters of words, of one unbroken word and of Hebrew, and the story
// phrase that holds one.
#pragma once

#include "core/bidi_text.h"
#include "core/money.h"

#include <QString>

#include <ostream>

namespace zephlow::test::huge_names {

inline constexpr qsizetype kHuge = 60'000;
// Far more than any row shows, far less than the huge name.
inline constexpr qsizetype kLong = 6'000;

inline const QChar kEllipsis(0x2026);

struct NameCase {
    const char *label;
    const char16_t *unit; // repeated to the name's length
};

inline const NameCase kNames[] = {
    { "words", u"Enterprise annual plan " },
    { "one_word", u"x" },
    { "hebrew", u"\u05ea\u05d5\u05db\u05e0\u05d9\u05ea \u05e9\u05e0\u05ea\u05d9\u05ea " },
};

inline void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

inline QString nameOf(const NameCase &c, qsizetype size)
{
    const QString unit = QString::fromUtf16(c.unit);
    QString name;
    name.reserve(size + unit.size());
    while (name.size() < size)
        name += unit;
    name.truncate(size);
    return name.trimmed();
}

// "Subscribed to <name> ($823.04/mo)", as the stories tell it.
inline QString phraseWith(const QString &nickname)
{
    // Made as the stories make it, but with the whole name: phrases take
    // only the start of a huge one, lines may meet one all the same.
    return QStringLiteral("Subscribed to ") + BidiText::isolated(nickname) + QStringLiteral(" (")
        + BidiText::amount(Money::format(82'304, QStringLiteral("usd"), false, true))
        + QStringLiteral("/mo)");
}

} // namespace zephlow::test::huge_names
