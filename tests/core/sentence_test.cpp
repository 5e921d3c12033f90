/*
 * Checks how phrases are joined into a sentence and how its first character is put in upper case.
 * Both are tested through tables of inputs and expected texts, with most of the Unicode cases
 * written as escapes so that the exact code points are visible. The last test changes ICU's
 * default locale, which the whole process shares, and restores it before checking the result.
 */
#include "core/sentence.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace zephlow;
using namespace Qt::StringLiterals;

TEST(Sentence, Join)
{
    struct Case {
        QStringList phrases;
        QString joined;
    };
    // The last two phrases are joined by "and" with no comma before it, earlier ones by commas; no
    // phrases give an empty text.
    const Case cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
        {{"a", "b", "c", "d", "e"}, "a, b, c, d and e"},
        // Phrases are taken as they stand, commas and all.
        {{"paid $1,000.00", "went past due"}, "paid $1,000.00 and went past due"},
    };
    // The bar keeps the phrases apart in a failure message, as they may hold commas themselves.
    for (const Case &c : cases)
        EXPECT_EQ(Sentence::join(c.phrases), c.joined) << c.phrases.join('|').toStdString();
}

TEST(Sentence, UpperFirstTouchesOnlyTheFirstCharacter)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    // The result can differ in length from the input: U+01F0 has no single upper-case form and
    // becomes J with U+030C, and the mark that followed it stays behind them.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "paid $49.00", "Paid $49.00"},
        {"rest unchanged", "upgraded to PRO and ß", "Upgraded to PRO and ß"},
        {"already upper", "Paid", "Paid"},
        {"digit first", "3 seats", "3 seats"},
        // Full case mapping: one character may become several.
        {"sharp s", "ßig", "SSig"},
        {"ligature", u"\uFB01ne"_s, "FIne"},
        // Upper case, not title case.
        {"digraph", u"\u01C6ungla"_s, u"\u01C4ungla"_s},
        // A letter and its combining mark are one character.
        {"combining mark", u"e\u0301clair"_s, u"E\u0301clair"_s},
        {"combining mark mapped", u"\u01F0\u0323x"_s, u"J\u030C\u0323x"_s},
        // The mark itself has an upper case: alpha with ypogegrammeni.
        {"mark upper-cased too", u"\u03B1\u0345\u03B9"_s, u"\u0391\u0399\u03B9"_s},
        {"precomposed", u"\u00E9t\u00E9"_s, u"\u00C9t\u00E9"_s},
        {"outside the basic plane", u"\U00010428x"_s, u"\U00010400x"_s},
        {"emoji first", u"\U0001F600 smile"_s, u"\U0001F600 smile"_s},
        {"emoji sequence first", u"\U0001F469\u200D\U0001F4BB ok"_s, u"\U0001F469\u200D\U0001F4BB ok"_s},
        {"space first", " paid", " paid"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sentence::upperFirst(c.text), c.expected) << c.name;
}

TEST(Sentence, UpperFirstIgnoresTheDefaultLocale)
{
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr_TR"), status);
    // Under Turkish rules "i" becomes a dotted capital I, so a plain "I" shows that the default
    // locale had no say.
    const QString upper = Sentence::upperFirst("istanbul");
    icu::Locale::setDefault(before, status);
    EXPECT_EQ(upper, "Istanbul");
}
