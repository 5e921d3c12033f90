/*
 * Pins the colours of the palette in both schemes: literal values where a colour is fixed, and the
 * system colour where one is to follow it. It goes from single colours, through the blend that
 * lightens them, to the hues built from both and the choice of a hue by an account's index.
 */
#include "ui/palette.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(Palette, FixedPairsFollowTheScheme)
{
    EXPECT_EQ(Palette::panel().at(Scheme::light), QColor(0xF7, 0xF7, 0xF7));
    EXPECT_EQ(Palette::panel().at(Scheme::dark), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(Palette::faint().at(Scheme::light), QColor(0x9A, 0x9A, 0x9F));
    EXPECT_EQ(Palette::faint().at(Scheme::dark), QColor(0x86, 0x86, 0x8B));
    EXPECT_EQ(Palette::periodSelection().at(Scheme::dark), QColor(0x5C, 0x5C, 0x60));
}

TEST(Palette, HexSplitsIntoChannels)
{
    // The bytes are red, green and blue from the top: 0x24 is 36, 0x8A is 138, 0x3D is 61. The
    // number holds no alpha, and the colour comes out opaque.
    const QColor c = ThemeColor::hex(0x248A3D);
    EXPECT_EQ(c.red(), 36);
    EXPECT_EQ(c.green(), 138);
    EXPECT_EQ(c.blue(), 61);
    EXPECT_EQ(c.alpha(), 255);
}

TEST(Palette, TintsAreFixedInLightAndSystemColoursInDark)
{
    struct Case {
        const ThemeColor &tint;
        quint32 light;
        const ThemeColor &system;
    };
    const Case cases[] = {
        {Palette::green(), 0x248A3D, SystemColors::green()},   {Palette::red(), 0xD70015, SystemColors::red()},
        {Palette::orange(), 0xC93400, SystemColors::orange()}, {Palette::blue(), 0x0040DD, SystemColors::blue()},
        {Palette::purple(), 0x8944AB, SystemColors::purple()}, {Palette::indigo(), 0x3634A3, SystemColors::indigo()},
        {Palette::teal(), 0x008299, SystemColors::teal()},     {Palette::pink(), 0xD30F45, SystemColors::pink()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.tint.at(Scheme::light), ThemeColor::hex(c.light));
        // Compared with the system colour rather than a literal, so a new dark value there needs
        // no change here.
        EXPECT_EQ(c.tint.at(Scheme::dark), c.system.at(Scheme::dark));
    }
}

TEST(Palette, BlendTowardWhiteTakesTwentyTwoPercent)
{
    // Each channel keeps 78% of itself and gains 0.22: 0 becomes 0.22, 100/255 about 0.526, and a
    // full channel stays at 1, which is why white comes back unchanged.
    const QColor blended = Palette::blendTowardWhite(QColor(0, 100, 255), 0.22);
    EXPECT_NEAR(blended.redF(), 0.22, 1e-3);
    EXPECT_NEAR(blended.greenF(), 100 / 255.0 * 0.78 + 0.22, 1e-3);
    EXPECT_NEAR(blended.blueF(), 1.0, 1e-3);
    EXPECT_EQ(Palette::blendTowardWhite(Qt::white, 0.22), QColor(Qt::white));
}

TEST(Palette, HueTopIsLighterThanBottomInBothSchemes)
{
    const Palette::Hue &hue = Palette::greenHue();
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        EXPECT_EQ(hue.top.at(s), Palette::blendTowardWhite(SystemColors::green().at(s), 0.22));
        EXPECT_GT(hue.top.at(s).lightnessF(), hue.bottom.at(s).lightnessF());
        EXPECT_EQ(hue.bottom.at(s), SystemColors::green().at(s));
    }
    // The text takes the tint, not the system green of the gradient's bottom, so in light it is
    // the fixed 0x248A3D.
    EXPECT_EQ(hue.text, Palette::green());
}

TEST(Palette, AccountHueWrapsAnyIndex)
{
    struct Case {
        qint64 index;
        const Palette::Hue &hue;
    };
    // Six hues repeat, and negative indices count back from the end: -1 is 5, teal, and -5 is 1,
    // purple. The % of C++ keeps the sign of a negative index, so a bare remainder would fall
    // outside the list, while dropping the sign would make -1 purple.
    const Case cases[] = {
        {0, Palette::blueHue()},
        {1, Palette::purpleHue()},
        {2, Palette::orangeHue()},
        {3, Palette::greenHue()},
        {4, Palette::pinkHue()},
        {5, Palette::tealHue()},
        {6, Palette::blueHue()},
        {-1, Palette::tealHue()},
        {-5, Palette::purpleHue()},
        {-6, Palette::blueHue()},
        {std::numeric_limits<qint64>::min(), Palette::accountHues().at(4)}, // -2^63 mod 6 is -2
        {std::numeric_limits<qint64>::max(), Palette::accountHues().at(1)}, // 2^63-1 mod 6 is 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(Palette::account(c.index), c.hue) << c.index;
}

TEST(Palette, OpacityScalesAlpha)
{
    const QColor c = Palette::primary().at(Scheme::dark, 0.07);
    // rgb() leaves the alpha out, so this compares the colour alone and the next line the opacity.
    EXPECT_EQ(c.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(c.alphaF(), 0.07, 1e-3);
}

} // namespace
} // namespace zephlow
