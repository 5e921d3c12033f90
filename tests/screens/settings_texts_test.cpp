/*
 * Pins the exact wording the settings screen shows, by calling static SettingsTexts functions with
 * plain values and comparing whole strings, so no window or store is needed. The longer cases are
 * tables walked by a loop, where a new case is one more row. Spaces, ellipses and empty results
 * count as part of the text. One test depends on process-wide state: it switches the locale held
 * by Money, which currencyName follows, and sets it again before it ends.
 */
#include "screens/settings/settings_texts.h"

#include "core/money.h"
#include "support/locale_variables.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(SettingsTexts, PermissionSentenceForEveryMissingSet)
{
    using P = Permission;
    struct Row {
        QSet<Permission> missing;
        const char *sentence;
    };
    // The eight rows are all the subsets of these three permissions. QSet has no order of its own,
    // so the sentence must impose one: products, customers, sources. The last row lists them
    // backwards and still expects that order. Nothing missing gives an empty string.
    const Row rows[] = {
        {{}, ""},
        {{P::products}, "Allow Products: Read on this key for plan names."},
        {{P::customers}, "Allow Customers: Read on this key for customer names."},
        {{P::sources},
         "Allow Balance transaction sources: Read on this key for exact amounts in the currency customers paid."},
        {{P::products, P::customers},
         "Allow Products: Read and Customers: Read on this key for plan names and customer names."},
        {{P::products, P::sources},
         "Allow Products: Read and Balance transaction sources: Read on this key for plan names and exact amounts in "
         "the currency customers paid."},
        {{P::customers, P::sources},
         "Allow Customers: Read and Balance transaction sources: Read on this key for customer names and exact amounts "
         "in the currency customers paid."},
        {{P::sources, P::customers, P::products},
         "Allow Products: Read, Customers: Read and Balance transaction sources: Read on this key for plan names, "
         "customer names and exact amounts in the currency customers paid."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SettingsTexts::permissionSentence(row.missing), QString::fromUtf8(row.sentence));
}

TEST(SettingsTexts, MenuAccountLabelCutsByUserPerceivedCharacters)
{
    // Two UTF-16 units for one visible character, so 24 of them are 48 units and must still pass
    // uncut.
    const QString e = QStringLiteral("e\u0301"); // e and a combining accent: one character
    // Four UTF-16 units each, so a cut by units or code points could split a flag in half.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // one flag, two code points
    struct Row {
        const char *name;
        QString input;
        QString shown;
    };
    // Up to 24 characters stay whole; a longer label keeps 23 and the ellipsis makes the 24th. The
    // cut comes before the trimming: two spaces, a tab and the letters a to t make 23, and losing
    // the blanks leaves 20 letters. Trimming first would have kept letters up to w. A line break
    // at the cut is not trimmed.
    const Row rows[] = {
        {"24 whole", QString(24, u'a'), QString(24, u'a')},
        {"25 cut", QString(25, u'b'), QString(23, u'b') + u'\u2026'},
        {"space at 23 dropped", QStringLiteral("Twenty two letters here and more"),
         QStringLiteral("Twenty two letters here") + u'\u2026'},
        {"tabs and spaces at the ends", QStringLiteral("  \tabcdefghijklmnopqrstuvwxyz"),
         QStringLiteral("abcdefghijklmnopqrst") + u'\u2026'},
        {"combining marks", e.repeated(26), e.repeated(23) + u'\u2026'},
        {"combining marks, 24", e.repeated(24), e.repeated(24)},
        {"emoji", flag.repeated(25), flag.repeated(23) + u'\u2026'},
        {"line break kept", QString(22, u'c') + u'\n' + QString(5, u'c'), QString(22, u'c') + u'\n' + u'\u2026'},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SettingsTexts::menuAccountLabel(row.input), row.shown) << row.name;
}

TEST(SettingsTexts, CurrencyMenu)
{
    using E = PopUpButton::Entry;
    // With no currencies to list, the automatic entry stands alone, without the empty separator
    // entry that the next case expects after it.
    EXPECT_EQ(SettingsTexts::currencyEntries(QStringLiteral("usd"), {}),
              (QList<E>{{QStringLiteral("Automatic (USD)"), QStringLiteral("auto")}}));
    EXPECT_EQ(SettingsTexts::currencyEntries(QStringLiteral("eur"), {QStringLiteral("eur"), QStringLiteral("usd")}),
              (QList<E>{{QStringLiteral("Automatic (EUR)"), QStringLiteral("auto")},
                        {QString(), QVariant()},
                        {QStringLiteral("EUR  Euro"), QStringLiteral("eur")},
                        {QStringLiteral("USD  US Dollar"), QStringLiteral("usd")}}));
    // A code the locale cannot name: the code and two spaces.
    EXPECT_EQ(SettingsTexts::currencyEntries(QStringLiteral("usd"), {QStringLiteral("xzz")}).last(),
              (E{QStringLiteral("XZZ  "), QStringLiteral("xzz")}));
}

// The currency names come in the locale the amounts are written in, its
// script included, whatever ICU's own default is.
TEST(SettingsTexts, CurrencyNamesFollowTheMoneyFormat)
{
    struct Row {
        const char *monetary;
        QString usd;
    };
    // The first two rows differ only in script, so a lookup by language and region alone would
    // fail one of them.
    const Row rows[] = {
        {"sr_RS.UTF-8@latin", QStringLiteral("ameri\u010dki dolar")},
        {"sr_RS.UTF-8", QStringLiteral("\u0430\u043c\u0435\u0440\u0438\u0447\u043a\u0438 \u0434\u043e\u043b\u0430\u0440")},
        {"de_DE.UTF-8", QStringLiteral("US-Dollar")},
        {"C", QStringLiteral("US Dollar")},
    };
    for (const Row &row : rows) {
        const test::LocaleVariables formats({nullptr, "en_US.UTF-8", nullptr, row.monetary, nullptr, "en_US.UTF-8"});
        // Has to follow the line above, so that the locale is taken with this row's variables in
        // place.
        Money::setLocale(Money::userLocale());
        EXPECT_EQ(SettingsTexts::currencyName(QStringLiteral("usd")), row.usd) << row.monetary;
        // An unknown code gives no name rather than echoing the code; the menu entry then ends
        // after its two spaces.
        EXPECT_EQ(SettingsTexts::currencyName(QStringLiteral("xzz")), std::nullopt) << row.monetary;
    }
    // Runs once the last row's variables object is gone; without it, later tests in this process
    // would inherit that row's locale.
    Money::setLocale(Money::userLocale());
}

TEST(SettingsTexts, IntervalsPreviewAndTitles)
{
    EXPECT_EQ(SettingsTexts::intervalLabel(10), "10 seconds");
    EXPECT_EQ(SettingsTexts::intervalLabel(30), "30 seconds");
    // A full minute drops its number, unlike the shorter intervals.
    EXPECT_EQ(SettingsTexts::intervalLabel(60), "minute");
    EXPECT_EQ(SettingsTexts::previewTitle(QStringLiteral("$1.2k"), MenuBarMode::amount), "$1.2k");
    EXPECT_EQ(SettingsTexts::previewTitle(std::nullopt, MenuBarMode::icon), std::nullopt);
    // Without an amount, a mode that shows one falls back to "0", while the icon mode has no
    // title.
    EXPECT_EQ(SettingsTexts::previewTitle(std::nullopt, MenuBarMode::amountWithCurrency), "0");
    // Zero takes the singular; the plural starts at two.
    EXPECT_EQ(SettingsTexts::accountsTitle(0), "Stripe account");
    EXPECT_EQ(SettingsTexts::accountsTitle(1), "Stripe account");
    EXPECT_EQ(SettingsTexts::accountsTitle(2), "Stripe accounts");
    EXPECT_EQ(SettingsTexts::versionText(QStringLiteral("1.4")), "Zephlow 1.4");
    // An empty version leaves the name and its trailing space.
    EXPECT_EQ(SettingsTexts::versionText(QString()), "Zephlow ");
}

} // namespace
} // namespace zephlow::test
