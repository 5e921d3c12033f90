// A line with two amounts fitted to a narrowing width, in the locales and
// currencies that write amounts most differently: an amount that fits
// stays exact, the words after an amount go before it is shortened, and
// only the amount that does not fit takes its short form.
#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "core/money.h"
#include "support/seen_text.h"
#include "ui/figure_lines.h"
#include "ui/fonts.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

const QString kCut(QChar(0x2026));

struct PricesCase {
    const char *locale;
    const char *currency;
    qint64 small; // fits at most widths
    qint64 huge; // its short form is far narrower
};

class ExactPricesTest : public ::testing::TestWithParam<PricesCase> {
protected:
    void SetUp() override { Money::setLocale(icu::Locale(GetParam().locale)); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }
};

// How the line was shown over the widths.
struct Shown {
    int whole = 0;
    int wordsCut = 0; // both amounts exact, words after the second cut
    int secondShort = 0; // the first exact, the second short
    int firstShort = 0; // the second left out, the first short
    int none = 0; // no amount left
};

TEST_P(ExactPricesTest, OnlyTheAmountThatDoesNotFitTakesItsShortForm)
{
    const QString currency = QString::fromLatin1(GetParam().currency);
    const QString first = BidiText::amount(Money::format(GetParam().small, currency, false, true));
    const QString firstShort = BidiText::amount(Money::shortText(GetParam().small, currency, true));
    const QString second = BidiText::amount(Money::format(GetParam().huge, currency, false, true));
    const QString secondShort = BidiText::amount(Money::shortText(GetParam().huge, currency, true));
    const QString text = QStringLiteral("Paid ") + first + QStringLiteral(" with Pro (") + second
        + QStringLiteral("/mo) for the whole team");
    const FigureText ft = FigureText::of(text);
    ASSERT_EQ(ft.amounts.size(), 2) << text.toStdString();
    const QFontMetricsF fm(Fonts::system(11.5));
    const auto measure = [&](const QString &s) { return fm.horizontalAdvance(s); };
    // The narrowest the line is with an amount whole at its end.
    const qreal firstEnds = measure(text.left(ft.amounts[0].pieceEnd) + kCut);
    const qreal secondEnds = measure(text.left(ft.amounts[1].pieceEnd) + kCut);
    Shown count;
    for (qreal width = measure(text) + 4; width > 10; width -= 1) {
        const QString shown = FigureLines::fit(text, width, measure);
        const std::string at = seen(shown).toStdString() + " at " + std::to_string(width);
        EXPECT_LE(measure(shown), width) << at;
        if (shown == text) {
            ++count.whole;
            continue;
        }
        const bool hasFirst = shown.contains(first);
        const bool hasSecond = shown.contains(second);
        if (width >= secondEnds) {
            EXPECT_TRUE(hasFirst && hasSecond) << "an amount shortened where it fits: " << at;
            EXPECT_TRUE(seenAsCutOf(shown, text)) << at;
            ++count.wordsCut;
        } else if (shown.contains(secondShort)) {
            EXPECT_TRUE(hasFirst) << "the first amount shortened beside the second: " << at;
            ++count.secondShort;
        } else if (width >= firstEnds) {
            EXPECT_TRUE(hasFirst) << at;
            EXPECT_FALSE(hasSecond) << at;
            ++count.wordsCut;
        } else if (shown.contains(firstShort)) {
            EXPECT_FALSE(hasSecond || shown.contains(secondShort)) << at;
            ++count.firstShort;
        } else {
            EXPECT_FALSE(hasFirst || hasSecond || shown.contains(secondShort)) << at;
            ++count.none;
        }
    }
    EXPECT_GT(count.whole, 0);
    EXPECT_GT(count.wordsCut, 0);
    EXPECT_GT(count.secondShort, 0);
    EXPECT_GT(count.none, 0);
}

const PricesCase kCases[] = {
    {"en_Latn_US", "usd", 123'456, 197'530'864'212},
    {"en_Latn_US", "jpy", 9'900, 1'975'308'642},
    {"en_Latn_US", "kwd", 9'900, 1'975'308'642'123},
    {"de_Latn_CH", "eur", 123'456, 197'530'864'212},
    {"de_Latn_CH", "usd", 2'003, 197'530'864'212},
    {"he_Hebr_IL", "usd", 123'456, 197'530'864'212},
    {"he_Hebr_IL", "kwd", 9'900, 1'975'308'642'123},
    {"fr_Latn_FR", "eur", 123'456, 197'530'864'212},
    {"fr_Latn_FR", "jpy", 9'900, 1'975'308'642},
    {"ar_Arab_EG", "usd", 123'456, 197'530'864'212},
    {"ar_Arab_EG", "kwd", 9'900, 1'975'308'642'123},
};

INSTANTIATE_TEST_SUITE_P(Locales, ExactPricesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PricesCase> &info) {
                             return std::string(info.param.locale).substr(0, 2) + "_"
                                 + std::string(info.param.locale).substr(8) + "_" + info.param.currency;
                         });

} // namespace
} // namespace zephlow::test
