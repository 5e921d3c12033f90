// Formatting of amounts held as integer minor units of a currency.
#pragma once

#include <QString>
#include <QtGlobal>

#include <unicode/locid.h>

namespace zephlow {

struct Money {
    // Minor units per major unit: 1, 100 or 1000. The code is looked up in lower case.
    [[nodiscard]] static double scale(const QString &currency);

    // The full text, with the currency's own decimals, or none when compact.
    [[nodiscard]] static QString format(qint64 amount, const QString &currency, bool compact = false,
                                        bool symbol = true);
    // An abbreviated text with a k or M suffix.
    [[nodiscard]] static QString shortText(qint64 amount, const QString &currency, bool symbol = true);
    // "+" or U+2212 followed by the full text of the magnitude.
    [[nodiscard]] static QString signedText(qint64 amount, const QString &currency, bool compact = false);
    // Like signedText, but zero is written without a sign (compact, with symbol).
    [[nodiscard]] static QString signedOrZero(qint64 amount, const QString &currency, bool compact = false);

    // The locale every text is made in: the user's language with its likely
    // script and region (en-Latn-US), without the user's other locale settings.
    [[nodiscard]] static icu::Locale locale();
    static void setLocale(const icu::Locale &locale);
    // The locale locale() starts from: the language, script and region of the
    // given user locale, missing parts filled in by the likely-subtags rules.
    // Variants and keywords are dropped (en_US_POSIX gives en_Latn_US), and a
    // C or POSIX locale counts as English.
    [[nodiscard]] static icu::Locale userLocale(const icu::Locale &current = icu::Locale::getDefault());
};

} // namespace zephlow
