// The mark between the pieces of a line: a middle dot, except where the
// figures beside it are written in digits whose zero it resembles.
#include "core/date_format.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/user_formats.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

using namespace zephlow;

namespace {

const QString kMiddleDot = QStringLiteral("\u00b7");
const QString kBullet = QStringLiteral("\u2022");

// Sets the three locales figures are made in, and puts back those it found.
class UserLocales {
public:
    UserLocales(const char *money, const char *numbers, const char *dates)
        : m_money(Money::locale())
        , m_numbers(Money::numberLocale())
        , m_dates(DateTexts::locale())
    {
        Money::setLocale(icu::Locale(money));
        Money::setNumberLocale(icu::Locale(numbers));
        DateTexts::setLocale(icu::Locale(dates));
    }
    ~UserLocales()
    {
        Money::setLocale(m_money);
        Money::setNumberLocale(m_numbers);
        DateTexts::setLocale(m_dates);
    }
    UserLocales(const UserLocales &) = delete;
    UserLocales &operator=(const UserLocales &) = delete;

private:
    icu::Locale m_money;
    icu::Locale m_numbers;
    icu::Locale m_dates;
};

struct MarkCase {
    const char *name;
    const char *money;
    const char *numbers;
    const char *dates;
    const QString &mark;
};

const MarkCase kMarkCases[] = {
    {"ar_EG", "ar_Arab_EG", "ar_Arab_EG", "ar_Arab_EG", kBullet},
    // Extended Arabic-Indic digits (۰۱۲) have the same dot for a zero.
    {"fa_IR", "fa_Arab_IR", "fa_Arab_IR", "fa_Arab_IR", kBullet},
    {"ar_EG dates only", "en_Latn_US", "en_Latn_US", "ar_Arab_EG", kBullet},
    {"ar_EG money only", "ar_Arab_EG", "en_Latn_US", "en_Latn_US", kBullet},
    {"ar_EG numbers only", "en_Latn_US", "ar_Arab_EG", "en_Latn_US", kBullet},
    // Arabic written with Latin digits: the language does not decide, the digits do.
    {"ar_EG latn digits", "ar_Arab_EG@numbers=latn", "ar_Arab_EG@numbers=latn", "ar_Arab_EG@numbers=latn", kMiddleDot},
    {"ar_MA", "ar_Arab_MA", "ar_Arab_MA", "ar_Arab_MA", kMiddleDot},
    {"he_IL", "he_Hebr_IL", "he_Hebr_IL", "he_Hebr_IL", kMiddleDot},
    {"de_DE", "de_Latn_DE", "de_Latn_DE", "de_Latn_DE", kMiddleDot},
    {"hi_IN", "hi_Deva_IN", "hi_Deva_IN", "hi_Deva_IN", kMiddleDot},
    {"en_US", "en_Latn_US", "en_Latn_US", "en_Latn_US", kMiddleDot},
};

} // namespace

TEST(PieceSeparatorTest, TheMarkFollowsTheDigitsOfTheUsersFormats)
{
    for (const MarkCase &c : kMarkCases) {
        SCOPED_TRACE(c.name);
        const UserLocales locales(c.money, c.numbers, c.dates);
        EXPECT_EQ(PieceSeparator::markFor(icu::Locale(c.money), icu::Locale(c.numbers), icu::Locale(c.dates)),
                  c.mark);
        EXPECT_EQ(PieceSeparator::mark(), c.mark);
        EXPECT_EQ(PieceSeparator::spaced(), u' ' + c.mark + u' ');
        EXPECT_EQ(PieceSeparator::join({QStringLiteral("3 new"), QStringLiteral("1 churned"), QStringLiteral("x")}),
                  QStringLiteral("3 new ") + c.mark + QStringLiteral(" 1 churned ") + c.mark + QStringLiteral(" x"));
        // What the money formatter writes agrees with the choice.
        const QString amount = Money::format(1000, QStringLiteral("usd"), true, true);
        const bool arabicZero = amount.contains(QChar(0x0660)) || amount.contains(QChar(0x06f0));
        EXPECT_EQ(arabicZero, PieceSeparator::arabicIndicDigits(Money::locale())) << amount.toStdString();
    }
}
