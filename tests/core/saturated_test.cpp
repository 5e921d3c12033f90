// Sums, products and conversions of amounts past 64 bits stay at the largest
// amount of their sign.
#include "core/saturated.h"

#include "core/bidi_text.h"
#include "core/money.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <limits>

using namespace zephlow;

namespace {

constexpr qint64 kMost = std::numeric_limits<qint64>::max();
// Lies one further from zero than -kMost and has no 64-bit negation. Saturated results stop at
// -kMost instead, so each of them can be negated.
constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
// Nine of these fit in 64 bits, as the top is about 9.22e18; ten don't.
constexpr qint64 kE18 = 1'000'000'000'000'000'000;

TEST(Saturated, SumsDifferencesAndProducts)
{
    struct Case {
        const char *name;
        // Worked out while the table is built, so the loop below only compares.
        qint64 got;
        qint64 expected;
    };
    const Case cases[] = {
        {"small sum", Saturated::sum(2, 3), 5},
        {"sum of 1e18s in range", Saturated::sum(kE18, 8 * kE18), 9 * kE18},
        {"sum past the top", Saturated::sum(kE18, 9 * kE18), kMost},
        {"sum past the bottom", Saturated::sum(-kE18, -9 * kE18), -kMost},
        {"the most negative amount is held at its negation", Saturated::sum(kLeast, 0), -kMost},
        {"difference past the top", Saturated::difference(kMost, -1), kMost},
        {"difference past the bottom", Saturated::difference(-kMost, kMost), -kMost},
        {"difference in range", Saturated::difference(kMost, kMost), 0},
        {"ARR of 1e18", Saturated::product(12, kE18), kMost},
        {"ARR of the largest", Saturated::product(12, kMost), kMost},
        {"ARR of a negative 1e18", Saturated::product(12, -kE18), -kMost},
        {"ARR of the most negative", Saturated::product(12, kLeast), -kMost},
        {"product in range", Saturated::product(12, 7 * (kE18 / 100)), 84 * (kE18 / 100)},
        {"magnitude", Saturated::magnitude(-kE18), kE18},
        {"magnitude of the most negative", Saturated::magnitude(kLeast), kMost},
        {"magnitude of the largest", Saturated::magnitude(kMost), kMost},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;

    // The running total reaches 9e18 after nine additions. The tenth would make 1e19, so it stops
    // at kMost, and the last two leave it there.
    qint64 total = 0;
    for (int i = 0; i < 12; ++i)
        Saturated::add(total, kE18);
    EXPECT_EQ(total, kMost);
    // What was cut off above is forgotten: the descent starts from kMost, not from 12e18. After 18
    // steps the total is about -8.78e18; the 19th would pass the bottom, so it holds at -kMost
    // from there on.
    for (int i = 0; i < 30; ++i)
        Saturated::add(total, -kE18);
    EXPECT_EQ(total, -kMost);
}

TEST(Saturated, DoublesToAmounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        // Halves round away from zero, while truncation drops the fraction towards zero: -0.5
        // gives -1 here and 0 there.
        qint64 rounded;
        qint64 truncated;
    };
    // Doubles just below 2^63 are 1024 apart, so kMost, which is 2^63 - 1, turns into 2^63 as a
    // double. A value equal to that already counts as too large, and the next double down, 2^63 -
    // 1024, is the largest that converts exactly.
    const Case cases[] = {
        {12.5, 13, 12},
        {-12.5, -13, -12},
        {12.4, 12, 12},
        {-0.5, -1, 0},
        {1e18, kE18, kE18},
        {1.2e19, kMost, kMost},
        {-1.2e19, -kMost, -kMost},
        // 2^63 itself, what the largest amount reads as in a double.
        {9223372036854775808.0, kMost, kMost},
        {-9223372036854775808.0, -kMost, -kMost},
        // The largest double below 2^63 fits.
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784},
        {inf, kMost, kMost},
        {-inf, -kMost, -kMost},
        {1e300, kMost, kMost},
        {nan, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Saturated::rounded(c.value), c.rounded) << c.value;
        EXPECT_EQ(Saturated::truncated(c.value), c.truncated) << c.value;
    }
}

// Parts later combined are summed in 128 bits and read saturated: the
// combination has the sign and size of the whole, whatever the order.
TEST(Saturated, WideSumsKeepTheWhole)
{
    using Saturated::WideSum;
    const double inf = std::numeric_limits<double>::infinity();
    // Adds the parts from left to right, so the order in a row's list is the order of the sums.
    const auto of = [](std::initializer_list<WideSum> parts) {
        WideSum sum;
        for (const WideSum part : parts)
            sum += part;
        return sum;
    };
    WideSum twelve;
    for (int i = 0; i < 12; ++i)
        twelve += kE18;
    struct Case {
        const char *name;
        WideSum sum;
        // The exact 128-bit total, kept beside the 64-bit amount it reads as. Both are checked,
        // since a sum that had lost its excess on the way could still read correctly.
        __int128 whole;
        qint64 read;
    };
    // Clamping at each step would fail several rows. Three gains of kMost would stay at kMost, and
    // the two losses would then lead to 0 and -kMost, though the whole is kMost. Likewise 1.3e19
    // less 1.2e19 would come to 0 instead of 1e18.
    const Case cases[] = {
        {"small amounts", of({2, -3, 4}), 3, 3},
        {"twelve of 1e18: read at the top", twelve, __int128(12) * kE18, kMost},
        {"and one more, less half of it", twelve + WideSum(kE18) - WideSum(kE18 / 2), __int128(125) * kE18 / 10, kMost},
        {"a gross and a discount both past 64 bits", WideSum::rounded(2e19) - WideSum::rounded(1e19),
            __int128(10) * kE18, kMost},
        {"a gross and a discount past 64 bits that leave a fitting amount",
            WideSum::rounded(1.3e19) - WideSum::rounded(1.2e19), kE18, kE18},
        {"three gains and two losses of the largest amount", of({kMost, kMost, kMost, -kMost, -kMost}),
            kMost, kMost},
        {"the losses first", of({-kMost, -kMost, kMost, kMost, kMost}), kMost, kMost},
        {"losses past the bottom", of({-kMost, -kMost, kMost}), -__int128(kMost), -kMost},
        {"the most negative amount is whole", of({kLeast, kMost}), -1, -1},
        {"a negated total", -of({kMost, kMost}), -2 * __int128(kMost), -kMost},
        {"half away from zero", WideSum::rounded(-12.5), -13, -13},
        {"NaN", WideSum::rounded(std::numeric_limits<double>::quiet_NaN()), 0, 0},
        {"a double past every amount stops at the limit", WideSum::rounded(inf), WideSum::kLimit, kMost},
        {"and two of them add without overflow", WideSum::rounded(inf) + WideSum::rounded(1e300),
            WideSum::kLimit, kMost},
        {"below the bottom too", WideSum::rounded(-inf) - WideSum::rounded(inf), -WideSum::kLimit, -kMost},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.sum.whole() == c.whole) << c.name;
        // The conversion to qint64 is where the total is held to the 64-bit range.
        EXPECT_EQ(qint64(c.sum), c.read) << c.name;
    }
    // An amount is a total of one, equal to it.
    EXPECT_EQ(WideSum(kLeast), kLeast);
    // Twelve of 1e18 reads as kMost, yet isn't equal to it: equality looks at the whole total, not
    // at the amount it reads as.
    EXPECT_NE(twelve, kMost);
    EXPECT_EQ(twelve - twelve, 0);
}

// The short change of the largest amounts keeps its own sign, as the MRR
// chip shows it.
TEST(Saturated, SignedShortTextOfTheLargestAmounts)
{
    // The locale outlives this test, so it's put back at the end. The checks between are EXPECT,
    // which carry on after a failure and so still reach that line.
    const icu::Locale saved = Money::locale();
    Money::setLocale(icu::Locale("en_Latn_US"));
    const QString usd = QStringLiteral("usd");
    // kMost in cents is $92,233,720,368,547,758.07, or 92,233,720,368.5 million, which rounds up
    // to 369M.
    const QString largest = BidiText::amount(QStringLiteral("$92,233,720,369M"));
    EXPECT_EQ(Money::signedShortText(kMost, usd), QStringLiteral("+") + largest);
    EXPECT_EQ(Money::signedShortText(-kMost, usd), QStringLiteral("\u2212") + largest);
    // Shows the same text as -kMost, since the one cent between them is lost in the rounding to
    // millions.
    EXPECT_EQ(Money::signedShortText(kLeast, usd), QStringLiteral("\u2212") + largest);
    // 1.2e18 cents are 1.2e16 dollars, which is 12,000,000,000 million.
    EXPECT_EQ(Money::signedShortText(12 * (kE18 / 10), usd),
        QStringLiteral("+") + BidiText::amount(QStringLiteral("$12,000,000,000M")));
    Money::setLocale(saved);
}

} // namespace
