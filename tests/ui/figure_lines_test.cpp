// A huge name (a price's nickname or a customer's name of 60,000
// characters) in lines fitted or wrapped to a width: only as far as the
// lines go is looked at. The lines are those of the same text with the name
// cut short well past them, and what is measured on the way is a small part
// of the name, never the whole.
#include "core/bidi_text.h"
#include "core/money.h"
#include "support/seen_text.h"
#include "huge_names.h"
#include "ui/elided_text.h"
#include "ui/figure_lines.h"
#include "ui/fonts.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

using namespace huge_names;

// A measure that keeps count of what it was asked to measure.
struct CountedMeasure {
    QFontMetricsF metrics { Fonts::system(11.5) };
    qsizetype measured = 0;
    qsizetype longest = 0;

    FigureLines::Measure measure()
    {
        return [this](const QString &text) {
            measured += text.size();
            longest = std::max(longest, text.size());
            return metrics.horizontalAdvance(text);
        };
    }
};

class HugeNameTest : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override { Money::setLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }
};

// Cut short of what is shown: "…" where the cut is, however it reads.
bool cutShort(const QString &line)
{
    return seen(line).contains(kEllipsis);
}

TEST_P(HugeNameTest, WrapsOnlyAsFarAsItsLinesGo)
{
    const QString huge = phraseWith(nameOf(GetParam(), kHuge));
    const QString shorter = phraseWith(nameOf(GetParam(), kLong));
    constexpr qreal kWidth = 280;
    // The story row's summary (two lines, one when compact), and a paragraph
    // that takes as many lines as it needs.
    for (const int maxLines : { 1, 2, 0 }) {
        SCOPED_TRACE(maxLines);
        CountedMeasure counted;
        const QStringList lines = FigureLines::wrap(huge, kWidth, counted.measure(), maxLines);
        const QStringList expected = FigureLines::wrap(shorter, kWidth, CountedMeasure().measure(), maxLines);
        EXPECT_EQ(lines, expected);
        if (maxLines > 0)
            EXPECT_EQ(lines.size(), maxLines);
        else
            EXPECT_GT(lines.size(), 2);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(cutShort(lines.last())) << lines.last().toStdString();
        EXPECT_TRUE(seen(lines.first()).startsWith(QStringLiteral("Subscribed to")))
            << lines.first().toStdString();
        for (const QString &line : lines)
            EXPECT_LE(counted.metrics.horizontalAdvance(line), kWidth) << line.toStdString();
        EXPECT_LT(counted.longest, kLong) << "measured a line as long as the name";
        EXPECT_LT(counted.measured, kHuge) << "measured as much as the name";
    }
}

TEST_P(HugeNameTest, OneLineTakesOnlyWhatItShows)
{
    const QString name = nameOf(GetParam(), kHuge);
    const QString phrase = phraseWith(name);
    constexpr qreal kWidth = 200;
    CountedMeasure counted;
    const QString shownName = ElidedText::fit(name, kWidth, counted.measure());
    EXPECT_EQ(shownName, ElidedText::fit(nameOf(GetParam(), kLong), kWidth, CountedMeasure().measure()));
    EXPECT_TRUE(cutShort(shownName));
    const QString shownPhrase = FigureLines::fit(phrase, kWidth, counted.measure());
    EXPECT_EQ(shownPhrase,
        FigureLines::fit(phraseWith(nameOf(GetParam(), kLong)), kWidth, CountedMeasure().measure()));
    EXPECT_TRUE(cutShort(shownPhrase));
    EXPECT_LE(counted.metrics.horizontalAdvance(shownPhrase), kWidth);
    EXPECT_LT(counted.longest, kLong);
    EXPECT_LT(counted.measured, kHuge);
}

INSTANTIATE_TEST_SUITE_P(Names, HugeNameTest, ::testing::ValuesIn(kNames),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace zephlow::test
