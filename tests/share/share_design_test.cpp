/*
 * Checks the card designs and sizes against tables written out in the tests: their order, raw
 * names, display texts, pixel dimensions and scale factors. Each raw name is converted in both
 * directions, so a value that is turned into text can be read back as the same value. Further
 * tests make sure that near misses are refused and that no two combinations share a name.
 */
#include "share/share_design.h"

#include <gtest/gtest.h>

#include <set>

namespace zephlow {
namespace {

TEST(ShareDesign, RawValuesAndTitles)
{
    const struct {
        ShareDesign design;
        const char *raw;
        const char *title;
    } cases[] = {
        {ShareDesign::chart, "chart", "Chart"},
        {ShareDesign::breakdown, "breakdown", "Breakdown"},
        {ShareDesign::dark, "dark", "Dark"},
    };
    // The loop indexes allCases() by the table's length, so a shorter list has to end the test
    // here. A new design needs a row in the table, at the same position.
    ASSERT_EQ(ShareDesigns::allCases().size(), std::size(cases));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(ShareDesigns::allCases()[i], c.design) << c.raw;
        EXPECT_EQ(ShareDesigns::rawValue(c.design), QLatin1String(c.raw));
        EXPECT_EQ(ShareDesigns::title(c.design), QLatin1String(c.title));
        EXPECT_EQ(ShareDesigns::fromRawValue(QString::fromLatin1(c.raw)), c.design);
    }
    EXPECT_TRUE(ShareDesigns::isDark(ShareDesign::dark));
    EXPECT_FALSE(ShareDesigns::isDark(ShareDesign::chart));
    EXPECT_FALSE(ShareDesigns::isDark(ShareDesign::breakdown));
}

TEST(ShareSize, DimensionsLabelsAndScale)
{
    const struct {
        ShareSize size;
        const char *raw;
        qreal width, height;
        const char *label;
        qreal k;
    } cases[] = {
        {ShareSize::landscape, "landscape", 1200, 675, "16:9", 1.0},
        {ShareSize::fiveFour, "fiveFour", 1350, 1080, "5:4", 1.38},
        {ShareSize::square, "square", 1080, 1080, "1:1", 1.38},
        {ShareSize::portrait, "portrait", 1080, 1350, "4:5", 1.38},
    };
    ASSERT_EQ(ShareSizes::allCases().size(), std::size(cases));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(ShareSizes::allCases()[i], c.size) << c.raw;
        EXPECT_EQ(ShareSizes::rawValue(c.size), QLatin1String(c.raw));
        EXPECT_EQ(ShareSizes::fromRawValue(QString::fromLatin1(c.raw)), c.size);
        EXPECT_EQ(ShareSizes::width(c.size), c.width) << c.raw;
        EXPECT_EQ(ShareSizes::height(c.size), c.height) << c.raw;
        EXPECT_EQ(ShareSizes::label(c.size), QLatin1String(c.label));
        EXPECT_DOUBLE_EQ(ShareSizes::k(c.size), c.k) << c.raw;
    }
}

TEST(ShareDesign, RawValuesMatchExactly)
{
    // Case and surrounding blanks count, and an empty text gives no value instead of a default.
    for (const char *raw : {"Chart", "CHART", " chart", "chart ", "", "darK", "break-down"})
        EXPECT_EQ(ShareDesigns::fromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
    // "4:5" is a label, not a raw name, so it isn't accepted either.
    for (const char *raw : {"Landscape", "fivefour", "five_four", "square ", "4:5", ""})
        EXPECT_EQ(ShareSizes::fromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST(ShareSize, TwelveDistinctCombinations)
{
    // The set drops repeated pairs, so 3 designs times 4 sizes reach 12 only if no raw name occurs
    // twice within its list.
    std::set<std::pair<QString, QString>> names;
    for (ShareDesign d : ShareDesigns::allCases()) {
        for (ShareSize s : ShareSizes::allCases())
            names.insert({ShareDesigns::rawValue(d), ShareSizes::rawValue(s)});
    }
    EXPECT_EQ(names.size(), 12u);
}

} // namespace
} // namespace zephlow
