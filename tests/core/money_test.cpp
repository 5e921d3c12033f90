#include "core/bidi_text.h"
#include "core/money.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <future>
#include <thread>

using namespace zephlow;

namespace {

// Every test formats in a pinned locale and gives back the one it found.
class MoneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = Money::locale();
        Money::setLocale(icu::Locale("en_Latn_US"));
    }
    void TearDown() override { Money::setLocale(m_saved); }

private:
    icu::Locale m_saved;
};

const QString kMinus = QStringLiteral("\u2212");

} // namespace

TEST_F(MoneyTest, EnglishTexts)
{
    enum class Form {
        Full,
        Compact,
        Plain,
        PlainCompact,
        Short,
        ShortPlain,
        Signed,
        SignedCompact,
        OrZero,
        OrZeroCompact
    };
    struct Case {
        Form form;
        qint64 amount;
        const char *currency;
        QString text;
    };
    const Case cases[] = {
        { Form::Full, 123456, "usd", "$1,234.56" },
        { Form::Plain, 123456, "usd", "1,234.56" },
        { Form::Compact, 123456, "usd", "$1,235" },
        { Form::PlainCompact, 123456, "usd", "1,235" },
        { Form::Full, 200000, "usd", "$2,000.00" },
        { Form::Full, 0, "usd", "$0.00" },
        { Form::Full, 5, "usd", "$0.05" },
        { Form::Full, -123456, "usd", "-$1,234.56" },
        { Form::Full, 1500, "jpy", "¥1,500" },
        { Form::Compact, 1500, "jpy", "¥1,500" },
        { Form::Full, 1500, "JPY", "¥1,500" },
        { Form::Full, 1234, "kwd", "KWD\u00a01.234" },
        { Form::Full, 1234, "KWD", "KWD\u00a01.234" },
        { Form::Plain, 1234, "kwd", "1.234" },
        { Form::Plain, 5, "kwd", "0.005" },
        // The formatter rounds halves to even when it drops digits.
        { Form::Compact, 250, "usd", "$2" },
        { Form::Compact, 350, "usd", "$4" },
        // A code naming no currency keeps two decimals.
        { Form::Full, 123456, "zzz", "ZZZ\u00a01,234.56" },
        { Form::Plain, 123456, "zzz", "1,234.56" },
        // The most negative amount is written exactly.
        { Form::Full, INT64_MIN, "usd", "-$92,233,720,368,547,758.08" },

        { Form::Short, 123456789, "usd", "$1.2M" },
        { Form::Short, 1234500, "usd", "$12.3k" },
        { Form::Short, 1200000, "usd", "$12k" },
        { Form::Short, 12345678, "usd", "$123k" },
        { Form::Short, 99999, "usd", "$1,000" },
        { Form::Short, 99995000, "usd", "$1M" },
        { Form::Short, 99994999, "usd", "$1,000k" },
        { Form::Short, 123450, "usd", "$1.2k" },
        { Form::Short, 123456, "usd", "$1.2k" },
        // Halves round away from zero, unlike the full text.
        { Form::Short, 125000, "usd", "$1.3k" },
        { Form::Short, -125000, "usd", "-$1.3k" },
        { Form::Short, 250, "usd", "$3" },
        { Form::Short, -123456, "usd", "-$1.2k" },
        { Form::Short, 1500, "jpy", "¥1.5k" },
        { Form::Short, 0, "usd", "$0" },
        { Form::ShortPlain, 1234500, "usd", "12.3k" },

        { Form::SignedCompact, 450, "usd", "+$4.50" },
        { Form::SignedCompact, -1250, "usd", kMinus + "$12" },
        { Form::SignedCompact, 999, "usd", "+$9.99" },
        { Form::SignedCompact, 1000, "usd", "+$10" },
        { Form::SignedCompact, 9, "jpy", "+¥9" },
        { Form::SignedCompact, -9999, "kwd", kMinus + "KWD\u00a09.999" },
        { Form::SignedCompact, 10000, "kwd", "+KWD\u00a010" },
        { Form::Signed, 0, "usd", "+$0.00" },
        { Form::Signed, -1250, "usd", kMinus + "$12.50" },
        { Form::OrZero, 0, "usd", "$0" },
        { Form::OrZeroCompact, 1250, "usd", "+$12" },
        { Form::OrZero, 1250, "usd", "+$12.50" },
        { Form::OrZero, -450, "usd", kMinus + "$4.50" },
    };
    for (const auto &c : cases) {
        const QString code = QString::fromLatin1(c.currency);
        QString text;
        switch (c.form) {
        case Form::Full:
            text = Money::format(c.amount, code);
            break;
        case Form::Compact:
            text = Money::format(c.amount, code, true);
            break;
        case Form::Plain:
            text = Money::format(c.amount, code, false, false);
            break;
        case Form::PlainCompact:
            text = Money::format(c.amount, code, true, false);
            break;
        case Form::Short:
            text = Money::shortText(c.amount, code);
            break;
        case Form::ShortPlain:
            text = Money::shortText(c.amount, code, false);
            break;
        case Form::Signed:
            text = Money::signedText(c.amount, code);
            break;
        case Form::SignedCompact:
            text = Money::signedText(c.amount, code, true);
            break;
        case Form::OrZero:
            text = Money::signedOrZero(c.amount, code);
            break;
        case Form::OrZeroCompact:
            text = Money::signedOrZero(c.amount, code, true);
            break;
        }
        EXPECT_EQ(text, c.text) << int(c.form) << " " << c.amount << " " << c.currency;
    }
}

TEST_F(MoneyTest, LocaleDecidesSymbolPlaceAndSeparators)
{
    // Made once in English first: a text made before must not outlive its locale.
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd")), QStringLiteral("$1,234.56"));
    Money::setLocale(icu::Locale("de_DE"));
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd")), QStringLiteral("1.234,56\u00a0$"));
    EXPECT_EQ(Money::format(123456, QStringLiteral("eur"), false, false), QStringLiteral("1.234,56"));
    // The suffix goes after the symbol the locale writes behind the number.
    EXPECT_EQ(Money::shortText(1234500, QStringLiteral("eur")), QStringLiteral("12,3\u00a0€k"));

    // Changing the locale again drops what was made in the one before.
    Money::setLocale(icu::Locale("en_Latn_US"));
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd")), QStringLiteral("$1,234.56"));
}

// A right-to-left amount keeps ICU's text; a signed one keeps its sign in
// front, the amount isolated after it, as the English lines around it do:
// with RLI or LRI, as FSI would resolve, which marks it as an amount; a
// currency after the digits is isolated too, so that a cut keeps it.
TEST_F(MoneyTest, SignsStayInFrontOfRightToLeftAmounts)
{
    const QString usd = QStringLiteral("usd");
    struct Case {
        const char *locale;
        QString full; // format(13500, usd, compact)
        QString plus; // signedText(13500, usd, compact)
        QString zero; // signedOrZero(0, usd)
    };
    const Case cases[] = {
        {"he_IL", QStringLiteral("\u200f135\u00a0\u200f$"), QStringLiteral("+\u2067\u200f135\u00a0\u200f$\u2069"),
            QStringLiteral("\u2067\u200f0\u00a0\u200f$\u2069")},
        {"ar_EG", QStringLiteral("\u200f\u0661\u0663\u0665\u00a0US$"),
            QStringLiteral("+\u2067\u200f\u0661\u0663\u0665\u00a0US$\u2069"),
            QStringLiteral("\u2067\u200f\u0660\u00a0US$\u2069")},
        {"fa_IR", QStringLiteral("\u200e$\u06f1\u06f3\u06f5"), QStringLiteral("+\u200e$\u06f1\u06f3\u06f5"),
            QStringLiteral("\u200e$\u06f0")},
        {"en_US", QStringLiteral("$135"), QStringLiteral("+$135"), QStringLiteral("$0")},
        {"de_DE", QStringLiteral("135\u00a0$"), QStringLiteral("+\u2066135\u00a0$\u2069"),
            QStringLiteral("\u20660\u00a0$\u2069")},
    };
    for (const Case &c : cases) {
        Money::setLocale(Money::userLocale(icu::Locale(c.locale)));
        EXPECT_EQ(Money::format(13500, usd, true), c.full) << c.locale;
        EXPECT_EQ(Money::signedText(13500, usd, true), c.plus) << c.locale;
        EXPECT_EQ(Money::signedText(-13500, usd, true), kMinus + c.plus.mid(1)) << c.locale;
        EXPECT_EQ(Money::signedOrZero(0, usd), c.zero) << c.locale;
        // The short form of a change is signed and isolated the same way.
        EXPECT_EQ(Money::signedShortText(-123456789, usd),
            kMinus + BidiText::amount(Money::shortText(123456789, usd)))
            << c.locale;
        EXPECT_EQ(Money::signedShortText(123456789, usd), QStringLiteral("+") + BidiText::amount(Money::shortText(123456789, usd)))
            << c.locale;
    }
}

// Each thread keeps the texts it made; a change of locale made on another
// thread still reaches them.
TEST_F(MoneyTest, AChangeOfLocaleReachesTheTextsOfEveryThread)
{
    std::promise<void> made;
    std::promise<void> changed;
    QString before;
    QString after;
    std::thread worker([&] {
        before = Money::format(123456, QStringLiteral("usd"));
        made.set_value();
        changed.get_future().wait();
        after = Money::format(123456, QStringLiteral("usd"));
    });
    made.get_future().wait();
    Money::setLocale(icu::Locale("de_DE"));
    changed.set_value();
    worker.join();
    EXPECT_EQ(before, QStringLiteral("$1,234.56"));
    EXPECT_EQ(after, QStringLiteral("1.234,56\u00a0$"));
}

TEST(MoneyLocale, UserLocaleKeepsLanguageScriptAndRegion)
{
    struct Case {
        const char *current;
        const char *expected;
    };
    const Case cases[] = {
        { "en_US_POSIX", "en_Latn_US" },
        { "en", "en_Latn_US" },
        { "en_GB", "en_Latn_GB" },
        { "de_DE@currency=EUR", "de_Latn_DE" },
        { "de", "de_Latn_DE" },
        { "sr_Latn", "sr_Latn_RS" },
        { "c", "en_Latn_US" },
        { "posix", "en_Latn_US" },
        { "", "en_Latn_US" },
    };
    for (const auto &c : cases)
        EXPECT_STREQ(Money::userLocale(icu::Locale(c.current)).getName(), c.expected) << c.current;
}

TEST_F(MoneyTest, PosixFormatsAsEnglish)
{
    const icu::Locale made = Money::userLocale(icu::Locale("en_US_POSIX"));
    EXPECT_STREQ(made.getName(), "en_Latn_US");
    Money::setLocale(made);
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd")), QStringLiteral("$1,234.56"));
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd"), false, false), QStringLiteral("1,234.56"));
}
