/*
 * Paints card and glass surfaces into an image for each scheme and probes single points. Expected
 * colours are composed from the bottom layer up with over, starting at the panel. Painted areas
 * are compared through near, which allows a small difference, while points the surface must leave
 * alone have to equal the panel exactly.
 */
#include "render_support.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::near;
using test::over;
using test::probe;

TEST(CardBackground, FillAndHairlineInsideTheBounds)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        for (qreal radius : {14.0, 16.0}) {
            const QRectF card(10, 10, 120, 60);
            const QImage image = test::render(QStringLiteral("card-r%1").arg(radius), QSizeF(140, 80), s, [&](QPainter &p) {
                CardBackground::paintFill(p, card, radius, s);
                CardBackground::paintHairline(p, card, radius, s);
            });
            const QColor panel = Palette::panel().at(s);
            // The order of layers matters: the 0.07 hairline lies on the 0.045 fill, so it is
            // blended with the filled colour and not with the bare panel.
            const QColor fill = over(panel, Palette::primary().at(s, 0.045));
            const QColor hairline = over(fill, Palette::primary().at(s, 0.07));
            EXPECT_TRUE(near(probe(image, {70, 40}), fill)) << probe(image, {70, 40});
            // The hairline's outer pixel row lies inside the card, nothing outside it.
            EXPECT_TRUE(near(probe(image, {70, 10.25}), hairline)) << probe(image, {70, 10.25});
            // The card spans 10 to 130 across and 10 to 70 down, so 10.25 is just inside an edge,
            // and 9.75 and 130.25 are just outside.
            EXPECT_TRUE(near(probe(image, {10.25, 40}), hairline));
            EXPECT_EQ(probe(image, {70, 9.75}), panel);
            EXPECT_EQ(probe(image, {130.25, 40}), panel);
            // With radius 14 the corner's arc is centred on (24, 24); this point is about 19 away
            // from it, so outside the card.
            EXPECT_EQ(probe(image, {10.5, 10.5}), panel); // the rounded corner
            if (s == Scheme::dark)
                EXPECT_GT(fill.lightness(), panel.lightness());
            else
                EXPECT_LT(fill.lightness(), panel.lightness());
        }
    }
}

TEST(GlassSurface, MaterialWithHairlineAndShadowBelow)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        const QRectF r(10, 10, 100, 40);
        const QImage image = test::render(QStringLiteral("glass-capsule"), QSizeF(120, 60), s,
                                          [&](QPainter &p) { GlassSurface::paint(p, Shapes::capsule(r), s); });
        const QColor material = over(Palette::panel().at(s), Palette::material().at(s));
        // The faint shadow shows a little through the translucent material.
        EXPECT_TRUE(near(probe(image, {60, 30}), material, 8)) << probe(image, {60, 30}) << material;
        // The shadow falls below, not above.
        EXPECT_LT(probe(image, {60, 51.5}).lightness(), Palette::panel().at(s).lightness());
        // The capsule spans 10 to 50 down: the probe above is 3 points over its top, the one for
        // the shadow 1.5 under its bottom.
        EXPECT_EQ(probe(image, {60, 7}), Palette::panel().at(s));
    }
}

} // namespace
} // namespace zephlow
