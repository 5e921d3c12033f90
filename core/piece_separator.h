// The mark between the pieces of a line ("3 new · 1 churned",
// "$12 · 4 customers"). A middle dot is the size and height of the
// Arabic-Indic zero: beside those digits "$US ٠ · lost" reads as two
// figures and "٨ · cancelled" as "٨٠". Where the user's figures are written
// in Arabic-Indic or Extended Arabic-Indic digits the mark is a bullet,
// which no digit resembles; elsewhere it stays a middle dot.
#pragma once

#include <QString>
#include <QStringList>

#include <unicode/locid.h>

namespace zephlow {

struct PieceSeparator {
    // The mark alone, for a row drawn piece by piece.
    [[nodiscard]] static QString mark();
    // The mark with a space on either side, for a line joined as text.
    [[nodiscard]] static QString spaced();
    [[nodiscard]] static QString join(const QStringList &pieces);

    // Whether figures made in the locale use Arabic-Indic or Extended
    // Arabic-Indic digits.
    [[nodiscard]] static bool arabicIndicDigits(const icu::Locale &locale);
    // The mark where figures are made in these locales (money, plain
    // numbers, dates).
    [[nodiscard]] static QString markFor(
        const icu::Locale &money, const icu::Locale &numbers, const icu::Locale &dates);
};

} // namespace zephlow
