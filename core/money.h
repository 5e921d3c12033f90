// Formatting of amounts held as integer minor units of a currency.
#pragma once

#include <QString>
#include <QtGlobal>

#include "core/user_formats.h"

#include <unicode/locid.h>

#include <QStringView>
#include <optional>

namespace zephlow {

struct Money {
    // Minor units per major unit: 1, 100 or 1000. The code is looked up in lower case.
    [[nodiscard]] static double scale(const QString &currency);
    // Whether the amount is a whole number of major units of the currency,
    // so that leaving out its fraction loses nothing.
    [[nodiscard]] static bool isWhole(qint64 amount, const QString &currency);

    // The full text, with the currency's own decimals, or none when compact.
    [[nodiscard]] static QString format(qint64 amount, const QString &currency, bool compact = false,
                                        bool symbol = true);
    // An abbreviated text with a k or M suffix.
    [[nodiscard]] static QString shortText(qint64 amount, const QString &currency, bool symbol = true);
    // "+" or U+2212 followed by the full text of the magnitude, that text
    // isolated as an amount (BidiText::amount).
    [[nodiscard]] static QString signedText(qint64 amount, const QString &currency, bool compact = false);
    // Like signedText, but zero is written without a sign (compact, with
    // symbol, isolated like signedText's amount).
    [[nodiscard]] static QString signedOrZero(qint64 amount, const QString &currency, bool compact = false);
    // The short text of the magnitude with signedText's sign, isolated the
    // same way: a change too wide for its room.
    [[nodiscard]] static QString signedShortText(qint64 amount, const QString &currency);

    // An amount read back from a text format (with its symbol) or shortText
    // wrote: its minor units, its currency in lower case, and whether it was
    // the short text. Checked by writing the amount again, so that a count,
    // a date or a foreign text never reads as an amount. Only currencies
    // written since the locale was last set are known.
    struct Read {
        qint64 amount = 0;
        QString currency;
        bool isShort = false;
    };
    [[nodiscard]] static std::optional<Read> read(QStringView text);

    // The locale every text is made in: that of the user's money format
    // with its likely script and region (en-Latn-US).
    [[nodiscard]] static icu::Locale locale();
    static void setLocale(const icu::Locale &locale);
    // The locale percentages and other plain numbers of the screens are made
    // in: that of the user's number format.
    [[nodiscard]] static icu::Locale numberLocale();
    static void setNumberLocale(const icu::Locale &locale);
    // The locale locale() starts from: the language, script and region of the
    // given user locale, missing parts filled in by the likely-subtags rules.
    // Variants and keywords are dropped (en_US_POSIX gives en_Latn_US), and a
    // C or POSIX locale counts as English.
    [[nodiscard]] static icu::Locale userLocale(
        const icu::Locale &current = UserFormats::fromPosix(UserFormats::posixName(UserFormats::Category::monetary)));
};

} // namespace zephlow
