// The user's formats from the locale variables: which variable wins for
// each category, and how a locale name becomes an ICU locale.
#include "core/user_formats.h"

#include "support/locale_variables.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using Category = UserFormats::Category;

using test::LocaleVariables;

// Each row is resolved in the order LC_ALL, then the category's own variable, then LANG, and ends
// at en_Latn_US when none of them is set.
TEST(UserFormats, EachCategoryFallsBackAsTheCLibraryDoes)
{
    struct Case {
        const char *name;
        // LC_ALL, LC_TIME, LC_NUMERIC, LC_MONETARY, LC_MESSAGES, LANG; null is unset.
        LocaleVariables::Values values;
        // Expected ICU names carry the script even where the variable gives none: ja_JP.UTF-8 must
        // come back as ja_Jpan_JP.
        const char *time;
        const char *numeric;
        const char *monetary;
    };
    // An empty value falls through but C or POSIX does not: with LC_ALL, LC_TIME and LC_NUMERIC
    // empty, time takes en_GB from LANG, whereas LC_ALL=C.UTF-8 gives en_Latn_US although LANG is
    // de_DE.UTF-8.
    const Case cases[] = {
        {"nothing set", {}, "en_Latn_US", "en_Latn_US", "en_Latn_US"},
        {"LANG only", {nullptr, nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "de_Latn_DE", "de_Latn_DE",
            "de_Latn_DE"},
        {"British dates", {nullptr, "en_GB.UTF-8", nullptr, nullptr, nullptr, "en_US.UTF-8"}, "en_Latn_GB",
            "en_Latn_US", "en_Latn_US"},
        {"each its own", {nullptr, "ja_JP.UTF-8", "hi_IN.UTF-8", "pt_BR.UTF-8", nullptr, "en_US.UTF-8"},
            "ja_Jpan_JP", "hi_Deva_IN", "pt_Latn_BR"},
        {"LC_ALL wins", {"fr_FR.UTF-8", "en_GB.UTF-8", "hi_IN", "pt_BR", nullptr, "de_DE.UTF-8"}, "fr_Latn_FR",
            "fr_Latn_FR", "fr_Latn_FR"},
        {"empty counts as unset", {"", "", "", "de_DE", nullptr, "en_GB"}, "en_Latn_GB", "en_Latn_GB",
            "de_Latn_DE"},
        {"messages are not formats", {nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", "en_US.UTF-8"},
            "en_Latn_US", "en_Latn_US", "en_Latn_US"},
        {"C", {"C.UTF-8", nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "en_Latn_US", "en_Latn_US",
            "en_Latn_US"},
        {"POSIX dates", {nullptr, "POSIX", nullptr, nullptr, nullptr, "he_IL.UTF-8"}, "en_Latn_US", "he_Hebr_IL",
            "he_Hebr_IL"},
        {"script modifier", {nullptr, nullptr, nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin"}, "sr_Latn_RS",
            "sr_Latn_RS", "sr_Latn_RS"},
        {"script modifiers per category", {nullptr, "be_BY.UTF-8@latin", "sr_RS.UTF-8", "uz_UZ.UTF-8@cyrillic",
                                              nullptr, nullptr},
            "be_Latn_BY", "sr_Cyrl_RS", "uz_Cyrl_UZ"},
    };
    for (const Case &c : cases) {
        // Nothing below names this object, so constructing it is what puts the row's values in
        // place; it has to come before the three lookups and stay in scope through them.
        const LocaleVariables variables(c.values);
        EXPECT_STREQ(UserFormats::locale(Category::time).getName(), c.time) << c.name;
        EXPECT_STREQ(UserFormats::locale(Category::numeric).getName(), c.numeric) << c.name;
        EXPECT_STREQ(UserFormats::locale(Category::monetary).getName(), c.monetary) << c.name;
    }
}

// Here the conversion is checked alone, without the environment: the codeset is dropped, and a
// script appears only where a modifier names one, so de_DE.UTF-8 gives de_DE and not de_Latn_DE.
TEST(UserFormats, PosixNamesBecomeIcuLocales)
{
    struct Case {
        const char *posix;
        const char *icu;
    };
    // An empty expected name covers C and POSIX as well as text not shaped like a locale name: a
    // path, a lower-case territory as in de_de, or a whole word such as english.
    const Case cases[] = {
        {"de_DE.UTF-8", "de_DE"},
        {"en_US.ISO-8859-1", "en_US"},
        {"he_IL", "he_IL"},
        {"fa", "fa"},
        {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
        {"sr_RS@latin", "sr_Latn_RS"},
        {"nan_TW@latin", "nan_Latn_TW"},
        {"ks_IN@devanagari", "ks_Deva_IN"},
        {"tt_RU@iqtelif", "tt_Latn_RU"},
        // Modifiers that name no script are dropped.
        {"de_DE@euro", "de_DE"},
        {"ca_ES.UTF-8@valencia", "ca_ES"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"/usr/share/locale/x", ""},
        {"de_de.UTF-8", ""},
        {"english", ""},
    };
    // Only names are compared, and a mismatch does not stop the loop, so one run reports every
    // failing row by its POSIX name.
    for (const Case &c : cases)
        EXPECT_STREQ(UserFormats::fromPosix(c.posix).getName(), c.icu) << c.posix;
}

} // namespace
} // namespace zephlow
