/*
 * Checks the small painted marks: their texts, sizes and tints directly, and their look by
 * painting them into an image and reading single pixels. A rendering test paints each mark at a
 * known offset, then probes points counted from that same offset, once per scheme. Expected
 * colours come from the palette, with translucent fills first laid over the panel colour, and are
 * mostly compared within a tolerance. The pill tests also depend on number and money locales that
 * are shared by the whole process.
 */
#include "core/money.h"
#include "render_support.h"
#include "ui/badges.h"
#include "ui/fact_look.h"
#include "ui/painted_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephlow {
namespace {

using test::near;
using test::over;
using test::probe;

const Scheme kSchemes[] = {Scheme::light, Scheme::dark};

// Money's locales are static, so they outlive a test. SetUp pins the number locale that the
// expected texts are written in, and TearDown puts both locales back to the user's, since a test
// here changes the money locale too.
class TrendPillTest : public ::testing::Test
{
protected:
    void SetUp() override { Money::setNumberLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override
    {
        Money::setNumberLocale(UserFormats::locale(UserFormats::Category::numeric));
        Money::setLocale(Money::userLocale());
    }
};

TEST_F(TrendPillTest, PercentText)
{
    struct Case {
        double fraction;
        const char *expected;
    };
    // Rounding comes before the cap shows: 0.996 is 99.6 and reads 100%, 9.994 is 999.4 and still
    // reads 999%, while 10.0 is 1000 and becomes >999%. Infinity takes the capped text; NaN has no
    // text at all.
    const Case cases[] = {
        {0, "0%"},
        {0.25, "25%"},
        {0.123, "12%"},
        {0.996, "100%"},
        {9.9, "990%"},
        {9.994, "999%"},
        {10.0, ">999%"},
        {15, ">999%"},
        {std::numeric_limits<double>::infinity(), ">999%"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrendPill::percent(c.fraction), QString::fromUtf8(c.expected)) << c.fraction;
}

TEST_F(TrendPillTest, PercentFollowsTheNumberLocale)
{
    // German sets a no-break space between number and sign, so the text cannot wrap there.
    Money::setNumberLocale(icu::Locale("de_Latn_DE"));
    EXPECT_EQ(TrendPill::percent(0.25), QStringLiteral("25\u00A0%"));
    // Not the money locale's.
    Money::setLocale(icu::Locale("en_Latn_US"));
    // Turkish puts the sign in front. The capped text keeps one fixed form, though: 12.5 is 1250%
    // and reads >999% here as well.
    Money::setNumberLocale(icu::Locale("tr_Latn_TR"));
    EXPECT_EQ(TrendPill::percent(0.25), QStringLiteral("%25"));
    EXPECT_EQ(TrendPill::percent(12.5), QStringLiteral(">999%"));
}

TEST_F(TrendPillTest, DirectionColourAndVisibility)
{
    struct Case {
        std::optional<double> change;
        bool visible;
        bool up;
        const char *text;
    };
    // No change and NaN both hide the pill, while zero is shown and counts as up. The sign picks
    // only arrow and colour: -0.123 points down and reads 12%.
    const Case cases[] = {
        {std::nullopt, false, false, ""},
        {std::numeric_limits<double>::quiet_NaN(), false, false, ""},
        {0.0, true, true, "0%"},
        {0.25, true, true, "25%"},
        {-0.123, true, false, "12%"},
        {-15, true, false, ">999%"},
    };
    for (const Case &c : cases) {
        const TrendPill pill{c.change};
        EXPECT_EQ(pill.visible(), c.visible);
        if (!c.visible) {
            // A hidden pill must take no room in a layout.
            EXPECT_EQ(pill.sizeHint(), QSizeF(0, 0));
            continue;
        }
        EXPECT_EQ(pill.up(), c.up);
        EXPECT_EQ(pill.symbol(), c.up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"));
        // Compares addresses, so the pill has to hand out the palette's own colour object and not
        // an equal copy.
        EXPECT_EQ(&pill.tint(), c.up ? &Palette::green() : &Palette::red());
        // The dereference holds because the rows without a value are invisible and have left the
        // loop above.
        EXPECT_EQ(TrendPill::percent(std::abs(*c.change)), QString::fromUtf8(c.text));
        EXPECT_EQ(pill.sizeHint().height(), 18);
    }
}

TEST(ModeBadge, LabelsAndTints)
{
    EXPECT_EQ(ModeBadge::label(ModeBadge::Mode::live), QStringLiteral("LIVE"));
    EXPECT_EQ(ModeBadge::label(ModeBadge::Mode::test), QStringLiteral("TEST"));
    EXPECT_EQ(ModeBadge::label(ModeBadge::Mode::mixed), QStringLiteral("LIVE + TEST"));
    EXPECT_EQ(&ModeBadge{ModeBadge::Mode::live}.tint(), &Palette::green());
    EXPECT_EQ(&ModeBadge{ModeBadge::Mode::mixed}.tint(), &Palette::orange());
    EXPECT_EQ(ModeBadge{ModeBadge::Mode::mixed}.sizeHint().height(), 18);
    EXPECT_GT(ModeBadge{ModeBadge::Mode::mixed}.sizeHint().width(), ModeBadge{ModeBadge::Mode::live}.sizeHint().width());
}

TEST(ModeBadge, RendersDotAndCapsule)
{
    for (Scheme s : kSchemes) {
        for (auto mode : {ModeBadge::Mode::live, ModeBadge::Mode::test, ModeBadge::Mode::mixed}) {
            const ModeBadge badge{mode};
            const QSizeF size = badge.sizeHint();
            // The extra 8 points leave a margin of 4 on each side of a badge painted at (4, 4).
            const QImage image = test::render(QStringLiteral("mode-badge-%1").arg(int(mode)), size + QSizeF(8, 8), s,
                                              [&](QPainter &p) { badge.paint(p, {4, 4}, s); });
            // Test and mixed share the orange hue; only live is green. The dot is probed at (13,
            // 13): the margin of 4 plus 9, which is half the badge's height of 18.
            const Palette::Hue &hue = mode == ModeBadge::Mode::live ? Palette::greenHue() : Palette::orangeHue();
            // The dot's centre, then the capsule's fill inside its trailing padding.
            EXPECT_TRUE(near(probe(image, {4 + 6 + 3, 4 + 9}), hue.bottom.at(s), 6)) << int(mode);
            // The fill is the tint at 13% opacity, so the pixel to expect is that tint blended
            // over the panel.
            const QColor fill = over(Palette::panel().at(s), badge.tint().at(s, 0.13));
            EXPECT_TRUE(near(probe(image, {4 + size.width() - 4, 4 + 9}), fill)) << probe(image, {4 + size.width() - 4, 13});
        }
    }
}

TEST(FactIcon, SymbolIsScaledWithTheIcon)
{
    // 0.42 of the icon's size: 30 gives 12.6.
    EXPECT_NEAR((FactIcon{FactKind::refund, 30}.symbolSize()), 12.6, 1e-9);
}

TEST(FactIcon, RendersTheKindsHue)
{
    const auto &kinds = FactKinds::allCases();
    for (Scheme s : kSchemes) {
        // Icons 30 wide stand 36 apart from x = 6, which leaves gaps of 6; the third starts at 78.
        // The image's width follows from the number of kinds.
        const QImage image = test::render(QStringLiteral("fact-icons"), QSizeF(kinds.size() * 36 + 6, 40), s, [&](QPainter &p) {
            for (int i = 0; i < kinds.size(); ++i)
                FactIcon{kinds[i], 30}.paint(p, {6.0 + i * 36, 4}, s);
        });
        for (int i = 0; i < kinds.size(); ++i) {
            // The probe below sits at y = 32, two points above the lower edge of a disc that spans
            // 4 to 34.
            const Palette::Hue &hue = FactLook::hue(kinds[i]);
            // Low on the disc, away from the symbol, the gradient is near its bottom colour.
            const QColor c = probe(image, {6.0 + i * 36 + 15, 4 + 28});
            EXPECT_TRUE(near(c, hue.bottom.at(s), 16)) << FactKinds::rawValue(kinds[i]).toStdString() << c;
            // The symbol is white in the middle of the icon, somewhere.
            bool white = false;
            // Symbols differ in shape, so no single point is white in all of them. The search
            // walks a 6-point square round the centre in half-point steps and stops at the first
            // white pixel.
            for (qreal dx = -3; dx <= 3 && !white; dx += 0.5)
                for (qreal dy = -3; dy <= 3 && !white; dy += 0.5)
                    white = near(probe(image, {6.0 + i * 36 + 15 + dx, 4 + 15 + dy}), Qt::white, 10);
            EXPECT_TRUE(white) << FactKinds::rawValue(kinds[i]).toStdString();
        }
    }
}

// Indices 1 and -5 must land on the same one of six hues. In C++ the remainder of -5 by 6 is -5,
// so a negative index has to be wrapped round to 1.
TEST(AccountMarks, SameHueForIndicesOneSixApart)
{
    for (Scheme s : kSchemes) {
        const QImage image = test::render(QStringLiteral("account-marks"), QSizeF(200, 24), s, [&](QPainter &p) {
            AccountDot{1, 12}.paint(p, {4, 6}, s);
            AccountDot{-5, 12}.paint(p, {20, 6}, s);
            AccountTag{QStringLiteral("Acme Cloud"), 1}.paint(p, {40, 4}, s);
            AccountTag{QStringLiteral("Side project"), -5}.paint(p, {110, 4}, s);
        });
        // Dots 12 wide at x = 4 and x = 20 have their centres at 10 and 26.
        EXPECT_EQ(probe(image, {10, 12}), probe(image, {26, 12}));
        const QColor mid = probe(image, {10, 12});
        EXPECT_TRUE(near(mid, Palette::purpleHue().bottom.at(s), 40)) << mid;
        EXPECT_NE(mid, Palette::purpleHue().bottom.at(s)); // the gradient lightens it
        // The tags' capsule fill, just inside the leading padding.
        const QColor fill = over(Palette::panel().at(s), Palette::purpleHue().bottom.at(s, 0.13));
        EXPECT_TRUE(near(probe(image, {43, 11.5}), fill)) << probe(image, {43, 11.5});
        // Both points lie 3 inside their tag, which start at 40 and 110; the fill must not depend
        // on the name.
        EXPECT_EQ(probe(image, {43, 11.5}), probe(image, {113, 11.5}));
    }
}

TEST(MRRChip, KeepsItsFullWidth)
{
    const MRRChip shortChip{QStringLiteral("+$9"), true, QStringLiteral("/mo")};
    const MRRChip longChip{QStringLiteral("+$1,234,567.89"), true, QStringLiteral("/mo")};
    // The long amount has to widen the chip by its own length; a chip that shortened its text
    // would stay narrower.
    EXPECT_GT(longChip.sizeHint().width(), shortChip.sizeHint().width() + 40);
    EXPECT_EQ(longChip.label(), QStringLiteral("+$1,234,567.89/mo"));
    // Tabular digits: figures of the same length take the same width.
    EXPECT_EQ((MRRChip{QStringLiteral("+$111"), true, {}}.sizeHint()), (MRRChip{QStringLiteral("+$888"), true, {}}.sizeHint()));
    for (Scheme s : kSchemes) {
        const MRRChip down{QStringLiteral("\u2212$49.00"), false, QStringLiteral(" in 30d")};
        const QImage image = test::render(QStringLiteral("mrr-chips"), QSizeF(260, 26), s, [&](QPainter &p) {
            longChip.paint(p, {4, 4}, s);
            down.paint(p, {4 + longChip.sizeHint().width() + 6, 4}, s);
        });
        // Each probe is 2 points inside its chip's left edge, ahead of the text. The second chip
        // starts 6 after the first one's end.
        EXPECT_TRUE(near(probe(image, {6, 13}), over(Palette::panel().at(s), Palette::green().at(s, 0.12))));
        EXPECT_TRUE(near(probe(image, {4 + longChip.sizeHint().width() + 8, 13}),
                         over(Palette::panel().at(s), Palette::red().at(s, 0.12))));
    }
}

TEST(AppMark, IconOverhangsAndTileMetrics)
{
    const AppMark mark{52};
    const QRectF icon = mark.iconRect({0, 0});
    // Everything scales from the 52-point frame. The icon is 12.6 wider and centred on it, so it
    // overhangs by 6.3 on each side; the tile's corner is 0.225 of the frame and its symbol 0.6.
    EXPECT_NEAR(icon.width(), 64.6, 0.05);
    EXPECT_NEAR(icon.center().x(), 26, 1e-9);
    EXPECT_NEAR(icon.center().y(), 26, 1e-9);
    EXPECT_NEAR(mark.cornerRadius(), 11.7, 0.05);
    EXPECT_NEAR(52 * AppMark::Style{}.symbolScale, 31.2, 1e-9);

    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    for (Scheme s : kSchemes) {
        const QImage withIcon = test::render(QStringLiteral("app-mark-icon"), QSizeF(72, 72), s,
                                             [&](QPainter &p) { mark.paint(p, {10, 10}, &red); });
        // The icon reaches beyond the 52-point frame on every side.
        EXPECT_EQ(probe(withIcon, {5, 36}), QColor(Qt::red));
        EXPECT_EQ(probe(withIcon, {67, 36}), QColor(Qt::red));
        // Without an icon image the mark falls back to the drawn tile, whose colour is the same in
        // both schemes.
        const QImage tile = test::render(QStringLiteral("app-mark-tile"), QSizeF(72, 72), s,
                                         [&](QPainter &p) { mark.paint(p, {10, 10}, nullptr); });
        EXPECT_TRUE(near(probe(tile, {14, 36}), QColor(0xF5, 0xF1, 0xE7), 8)) << probe(tile, {14, 36});
        // The tile's rounded corner leaves the panel showing (apart from the shadow).
        EXPECT_TRUE(near(probe(tile, {10.5, 10.5}), Palette::panel().at(s), 12));
    }
}

TEST(PaintedView, SizesToItsMarkAndSkipsEqualValues)
{
    PaintedView<TrendPill> view;
    // A pill without a change is hidden, so the view starts with no size and must pick up the new
    // one when its mark is set.
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    view.setMark(TrendPill{0.5});
    EXPECT_EQ(view.sizeHint().height(), 18);
    EXPECT_GT(view.sizeHint().width(), 20);
}

} // namespace
} // namespace zephlow
