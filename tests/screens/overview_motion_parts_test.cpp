// The overview's movements as pure values: how the chart's strips travel to
// another period's buckets, how the picker's texts follow its thumb and which
// digits of a figure roll; then pictures half-way through each, for people to
// look at, probed where the half-way look must differ from both ends.
#include "../ui/render_support.h"
#include "screens/common/period_bar.h"
#include "screens/common/rolling_figure.h"
#include "screens/common/stat_tile.h"
#include "screens/common/strip_morph.h"
#include "screens/overview/bar_strip.h"
#include "screens/overview/overview_sections.h"
#include "screens/overview/wave_strip.h"
#include "support/qt_print.h"
#include "ui/fonts.h"
#include "ui/spring.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Keeps only the heights, in the bars' order, so that a whole strip can be compared with one list.
// Places across the width are dropped here, and a test that cares about them reads the rectangles
// themselves.
QList<qreal> heights(const QList<QRectF> &bars)
{
    QList<qreal> result;
    for (const QRectF &bar : bars)
        result << bar.height();
    return result;
}

TEST(StripProfile, ReadsHeightsAcrossTheWidth)
{
    // A point's x is a fraction of the strip's width and its y a height in points, so a profile
    // can be read by a strip with any number of buckets.
    const StripProfile two { { QPointF(0.25, 10), QPointF(0.75, 30) } };
    const StripProfile one { { QPointF(0.5, 7) } };
    struct Case {
        const StripProfile *profile;
        qreal x;
        qreal height;
    };
    // Between two points the height runs in a straight line: at 0.625, three quarters of the way
    // from 0.25 to 0.75, it is 10 + 0.75 * 20 = 25. The fallback of -1 matches no expected height,
    // so a profile that used it wrongly would show.
    for (const Case &c : { Case { &two, 0, 10 } /* level before the first point */, Case { &two, 0.25, 10 },
             Case { &two, 0.5, 20 }, Case { &two, 0.625, 25 }, Case { &two, 0.75, 30 },
             Case { &two, 1, 30 } /* and past the last */, Case { &one, 0, 7 }, Case { &one, 1, 7 } })
        EXPECT_DOUBLE_EQ(c.profile->at(c.x, -1), c.height) << c.x;
    EXPECT_DOUBLE_EQ(StripProfile {}.at(0.4, 3), 3) << "no old strip: the fallback";
}

TEST(StripMorph, HeightsSpringFromTheOldStripToTheirOwn)
{
    // The old strip is level at 10, so the place 0.3 asked for below has no influence and only the
    // progress and the target decide the result.
    StripMorph morph { StripProfile { { QPointF(0, 10), QPointF(1, 10) } }, std::nullopt, 0 };
    struct Case {
        qreal progress;
        qreal to;
        qreal height;
    };
    // The height is 10 + (to - 10) * progress. At 1.05 towards 40 that gives 10 + 31.5 = 41.5, so
    // a swing past the end is kept. At 1.2 towards 0 it would give -2, which is held at 0.
    for (const Case &c : { Case { 0, 40, 10 }, Case { 0.5, 40, 25 }, Case { 1, 40, 40 },
             Case { 1.05, 40, 41.5 } /* the spring's swing */, Case { 1.2, 0, 0 } /* never below the edge */,
             Case { 0.5, 0, 5 } }) {
        morph.progress = c.progress;
        EXPECT_DOUBLE_EQ(morph.height(0.3, c.to, 3), c.height) << c.progress << " to " << c.to;
    }
}

TEST(StripMorph, NowGlidesBetweenTwoPeriodsAndFadesWithOne)
{
    struct Case {
        std::optional<double> from;
        std::optional<double> to;
        qreal progress;
        StripMorph::Now now;
    };
    // With both places known the marker moves and stays opaque: half-way from 0.2 to 0.8 is 0.5.
    // With one known it stands still and its opacity carries the change, as the progress when it
    // appears and as 1 - 0.25 = 0.75 when it leaves. Once it has left, the place is empty and the
    // opacity is back at 1.
    for (const Case &c : {
             Case { 0.2, 0.8, 0, { 0.2, 1 } },
             Case { 0.2, 0.8, 0.5, { 0.5, 1 } },
             Case { 0.2, 0.8, 1, { 0.8, 1 } },
             Case {
                 std::nullopt, 0.8, 0.25, { 0.8, 0.25 } }, // today from yesterday: fades in where it belongs
             Case { 0.4, std::nullopt, 0.25, { 0.4, 0.75 } }, // and out where it was
             Case { 0.4, std::nullopt, 1, { std::nullopt, 1 } },
             Case { std::nullopt, std::nullopt, 0.5, { std::nullopt, 1 } },
         }) {
        // The morph holds only where the marker was. The new place is handed to now() on each
        // call, so one morph can serve whatever model is being drawn.
        const StripMorph morph { {}, c.from, c.progress };
        const StripMorph::Now n = morph.now(c.to);
        // This has to stop the test, not just report: the lines below read both optionals once one
        // of them is known to hold a value.
        ASSERT_EQ(n.at.has_value(), c.now.at.has_value()) << c.progress;
        if (n.at) {
            EXPECT_DOUBLE_EQ(*n.at, *c.now.at) << c.progress;
        }
        EXPECT_DOUBLE_EQ(n.opacity, c.now.opacity) << c.progress;
    }
}

// Two buckets (a full one and an empty one) become four empty ones: each new
// bar starts at the old strip's height where it stands, in its own place.
TEST(StripMorph, BarsOfAnotherCountStartFromTheOldStrip)
{
    const QSizeF size(100, 64);
    const BarStrip before { { 10, 0 }, {}, 10, std::nullopt };
    const BarStrip after { { 0, 0, 0, 0 }, {}, 1, std::nullopt };
    // The full bucket takes the whole 64 points and the empty one still gets a stub of 3, so the
    // old strip's profile runs from 64 down to 3.
    ASSERT_EQ(heights(before.bars(StripGeometry::of(2, size))), QList<qreal>({ 64, 3 }));

    StripMorph morph { before.profile(size), std::nullopt, 0 };
    const StripGeometry g = StripGeometry::of(4, size);
    const QList<QRectF> start = after.bars(g, {}, &morph);
    // The old heights stand at 0.25 and 0.75 of the width, the four new centres at 0.125, 0.375,
    // 0.625 and 0.875. The outer two lie beyond the old points and take 64 and 3. The inner two
    // are 64 - 61 * 0.25 = 48.75 and 64 - 61 * 0.75 = 18.25.
    EXPECT_EQ(heights(start), QList<qreal>({ 64, 48.75, 18.25, 3 }));
    EXPECT_EQ(start[1].left(), after.bars(g)[1].left()) << "bars take their new places at once";
    // Bars stand on the strip's lower edge, so a change of height has to move the top and leave
    // the bottom at 64.
    EXPECT_EQ(start[1].bottom(), 64);
    // At the end the rectangles must equal those drawn with no morph at all, otherwise the strip
    // would jump when the movement is over.
    morph.progress = 1;
    EXPECT_EQ(after.bars(g, {}, &morph), after.bars(g));
}

TEST(StripMorph, AChangeDuringAChangeStartsWhereTheStripsAre)
{
    ChartModel a;
    a.series = { 10, 0 };
    a.peak = 10;
    a.now = 0.5;
    ChartModel b;
    b.series = { 0, 0, 0, 0 };
    b.now = 0.9;
    const qreal width = 100;
    // A morph is made from the model that is on show before the change. The next model is not
    // needed until something is drawn with it.
    const ChartMorph rest = ChartMorph::from(a, width);
    EXPECT_EQ(rest.main.from.points, (QList<QPointF> { { 0.25, 64 }, { 0.75, 3 } }));
    EXPECT_EQ(rest.main.fromNow, 0.5);
    // A new morph begins at 0, so whoever draws with it has to move the progress on.
    EXPECT_EQ(rest.main.progress, 0);

    ChartMorph halfway = rest;
    halfway.setProgress(0.5);
    // Here b is on show but still on its way from a. Passing the running morph makes the new one
    // start from the heights and the marker as drawn at this moment, not from where b would have
    // come to rest.
    const ChartMorph again = ChartMorph::from(b, width, &halfway);
    // These are the bars as painted half-way, worked out apart from ChartMorph::from so that the
    // two can be compared.
    const QList<QRectF> shown = BarStrip { b.series, b.future, b.peak, b.now }.bars(
        StripGeometry::of(4, QSizeF(width, 64)), {}, &halfway.main);
    // The loop below indexes four points, so a wrong count must end the test here.
    ASSERT_EQ(again.main.from.points.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(again.main.from.points[i].y(), shown[i].height()) << i;
    // The marker was half-way from 0.5 to 0.9, which is 0.7, and the next movement has to pick it
    // up there.
    EXPECT_DOUBLE_EQ(*again.main.fromNow, 0.7);
}

TEST(StripMorph, AWaveRisesFromItsBaselineWhereNothingHadBegun)
{
    const QSizeF size(100, 64);
    // Both buckets are marked as still ahead, so the wave has nothing to draw and its profile has
    // no points. The values of 5 must not leak into it.
    const WaveStrip before { { 5, 5 }, { true, true }, 5, std::nullopt };
    EXPECT_TRUE(before.profile(size).points.isEmpty());
    const WaveStrip after { { 4, 8 }, {}, 8, std::nullopt };
    StripMorph morph { before.profile(size), std::nullopt, 0 };
    const StripGeometry g = StripGeometry::of(2, size);
    // With an empty profile the wave falls back to its own baseline, 64 - 2 = 62, and not to the
    // strip's lower edge.
    for (const WaveStrip::Point &pt : after.points(g, {}, &morph))
        EXPECT_DOUBLE_EQ(pt.at.y(), 62) << "a value of 0 sits 2 points above the bottom";
    morph.progress = 0.5;
    const QList<WaveStrip::Point> half = after.points(g, {}, &morph);
    const QList<WaveStrip::Point> end = after.points(g);
    // Only the height moves: half-way the last point is midway between the baseline and its final
    // y, while its x already has its final value.
    EXPECT_DOUBLE_EQ(half[1].at.y(), (62 + end[1].at.y()) / 2);
    EXPECT_EQ(half[1].at.x(), end[1].at.x());
}

TEST(StripMorph, ChurnBarsGrowFromNothingWhenTheStripWasOff)
{
    ChartModel before;
    before.series = { 1, 2 };
    ChartModel after = before;
    after.churn = true;
    after.losses = { -10, 0 };
    // The model before the change has churn switched off, so its churn profile must be empty
    // although the revenue strip has values.
    const ChartMorph morph = ChartMorph::from(before, 100);
    EXPECT_TRUE(morph.churn.from.points.isEmpty());
    ChartMorph half = morph;
    half.setProgress(0.5);
    const QList<QRectF> bars
        = ChurnStrip { after.losses, {}, {} }.bars(StripGeometry::of(2, QSizeF(100, 20)), {}, &half.churn);
    // The deepest loss, -10, fills the strip's 20 points at the end, so half-way from nothing it
    // is 10 high. A bucket without losses stays at 0 and gets no stub, unlike an empty revenue
    // bar.
    EXPECT_EQ(heights(bars), QList<qreal>({ 10, 0 }));
}

TEST(PeriodBarLooks, TextsFollowTheThumbFromTheOldSegmentToTheNew)
{
    // One entry for each segment, 1 for the text that is fully selected and 0 for the rest. The
    // fifth place stands for the periods kept in the menu.
    const QList<qreal> atToday { 1, 0, 0, 0, 0 };
    struct Case {
        QList<qreal> from;
        int to;
        qreal progress;
        QList<qreal> looks;
    };
    // Each look moves from its old value towards 1 at the chosen segment and 0 elsewhere, with the
    // progress held between 0 and 1. For the pick made during a slide, the two halves at 0.5
    // shrink to 0.25 while segment 1 climbs to 0.5, so no text jumps.
    for (const Case &c : {
             Case { atToday, 3, 0, { 1, 0, 0, 0, 0 } },
             Case { atToday, 3, 0.5, { 0.5, 0, 0, 0.5, 0 } }, // the segments passed over stay as they were
             Case { atToday, 3, 1, { 0, 0, 0, 1, 0 } },
             Case { atToday, 3, 1.08, { 0, 0, 0, 1, 0 } }, // the thumb's swing past its place changes no look
             Case { atToday, 3, -0.1, { 1, 0, 0, 0, 0 } },
             Case { { 0.5, 0, 0, 0.5, 0 }, 1, 0.5, { 0.25, 0.5, 0, 0.25, 0 } }, // a new pick during a slide
             Case { { 0, 0, 0, 0, 1 }, 4, 0.3, { 0, 0, 0, 0, 1 } }, // another menu period: the thumb stays
         })
        EXPECT_EQ(PeriodBar::emphasis(c.from, c.to, c.progress), c.looks) << c.to << " at " << c.progress;

    PeriodBar bar;
    bar.period = Period::thisYear;
    // This year has no segment of its own, so the last one, which opens the menu, carries the
    // emphasis.
    EXPECT_EQ(bar.emphasis(), QList<qreal>({ 0, 0, 0, 0, 1 }));
}

TEST(PeriodBarLooks, ColourBlendsWhileTheWeightTurnsOverHalfWay)
{
    // Both ends must match the palette exactly, since a text at rest has to look like any other
    // text in that colour.
    for (Scheme scheme : { Scheme::light, Scheme::dark }) {
        const PaintContext ctx { scheme, 1 };
        const QColor secondary = ctx.color(Palette::secondary());
        const QColor primary = ctx.color(Palette::primary());
        EXPECT_EQ(PeriodBar::textColor(0, ctx).rgba(), secondary.rgba());
        EXPECT_EQ(PeriodBar::textColor(1, ctx).rgba(), primary.rgba());
        const QColor half = PeriodBar::textColor(0.5, ctx);
        // One step of an 8-bit channel is about 0.004, so 0.002 leaves room for rounding by half a
        // step and no more.
        EXPECT_NEAR(half.redF(), (secondary.redF() + primary.redF()) / 2, 0.002);
        EXPECT_NEAR(half.alphaF(), (secondary.alphaF() + primary.alphaF()) / 2, 0.002);
    }
    struct Case {
        qreal look;
        QFont::Weight weight;
    };
    // A weight cannot blend here, so it switches once. The pair 0.49 and 0.5 fixes the switch:
    // exactly half-way already counts as selected.
    for (const Case &c : { Case { 0, QFont::Medium }, Case { 0.49, QFont::Medium },
             Case { 0.5, QFont::DemiBold }, Case { 1, QFont::DemiBold } })
        EXPECT_EQ(PeriodBar::textFont(c.look).weight(), c.weight) << c.look;
}

TEST(RollingFigure, OnlyChangedPlacesRollWhenTheLengthStays)
{
    struct Case {
        QString from;
        QString to;
        QList<bool> rolls;
    };
    const bool T = true;
    const bool F = false;
    // Places are compared by index, which makes sense only while both texts are equally long. From
    // "$980" to "$1,020" even the shared "$" rolls, because the figure's places have shifted. The
    // list is always as long as the new text, hence empty for an empty one.
    for (const Case &c : {
             Case { "$1,200.00", "$1,350.00", { F, F, F, T, T, F, F, F, F } },
             Case { "$980", "$1,020", { T, T, T, T, T, T } }, // a new length: every place rolls
             Case { "\u2014", "$5", { T, T } },
             Case { "+$12", "+$12", { F, F, F, F } },
             Case { "$5", "", {} },
         })
        EXPECT_EQ(rollingPlaces(c.from, c.to), c.rolls) << c.from << " to " << c.to;
}

// Pictures half-way: the chart from today's 24 hours to seven days, the
// tiles' figures and the picker from "Today" to "30D".
ChartModel hours()
{
    ChartModel m;
    m.series = QList<qint64>(24, 0);
    // Hours 0 to 10 cycle through 200, 350, 500 and 650, so their bars differ in height and the
    // peak below is really reached.
    for (int i = 0; i <= 10; ++i)
        m.series[i] = 200 + 150 * (i % 4);
    m.peak = 650;
    m.future = QList<bool>(24, false);
    for (int i = 11; i < 24; ++i)
        m.future[i] = true;
    // The time is 10:20 as a fraction of the day, about 0.43. It lies inside hour 10, which is why
    // the hours ahead start at 11.
    m.now = (10 + 1.0 / 3) / 24;
    m.churn = true;
    m.losses = QList<qint64>(24, 0);
    m.losses[3] = -900;
    m.labels = { QStringLiteral("12 AM"), QStringLiteral("12 PM"), QStringLiteral("11 PM") };
    return m;
}

ChartModel days()
{
    ChartModel m;
    // The fifth day equals the peak, so its bar ends at the strip's full height. The render test
    // below measures that bar.
    m.series = { 3200, 5100, 900, 4400, 6100, 2500, 1200 };
    m.peak = 6100;
    m.future = QList<bool>(7, false);
    // The marker lies within the seventh day, about 0.92 of the width, so no bucket is still
    // ahead.
    m.now = 6.43 / 7;
    m.churn = true;
    m.losses = { 0, -2000, 0, 0, -500, 0, 0 };
    m.labels = { QStringLiteral("Jun 9"), QStringLiteral("Jun 12"), QStringLiteral("Today") };
    return m;
}

TEST(OverviewMotionRenders, TheChartHalfWayToAnotherPeriod)
{
    for (ChartStyle style : { ChartStyle::bars, ChartStyle::wave }) {
        ChartModel from = hours();
        ChartModel to = days();
        // Both ends share a style, so the pictures show a change of period only.
        from.style = to.style = style;
        const qreal width = 368;
        // Every row paints the new chart, so its layout alone sets the row height. The 8 points
        // are the gap between rows and are taken off again when painting.
        const qreal height = ChartBlockLayout::of(to, width).height + 8;
        const QList<qreal> steps { 0, 0.5, 1 };
        for (Scheme scheme : { Scheme::light, Scheme::dark }) {
            const QImage image = render(
                QStringLiteral("overview-chart-morph-") + (style == ChartStyle::wave ? "wave" : "bars"),
                QSizeF(width + 32, steps.size() * height + 16), scheme, [&](QPainter &p) {
                    for (qsizetype i = 0; i < steps.size(); ++i) {
                        // Each row gets a fresh morph because the progress belongs to the morph.
                        // The three rows show the start, the middle and the end.
                        ChartMorph morph = ChartMorph::from(from, width);
                        morph.setProgress(steps[i]);
                        paintChart(p, to, QRectF(16, 8 + i * height, width, height - 8), context(scheme),
                            std::nullopt, {}, &morph);
                    }
                });
            // The wave's pictures are only to be looked at. The measurements below rely on upright
            // bars.
            if (style != ChartStyle::bars)
                continue;
            // The fifth day's bar (the tallest) half-way stands between the
            // hours' height there and its own.
            const QRectF main = ChartBlockLayout::of(to, width).main;
            const StripGeometry g = StripGeometry::of(7, main.size());
            const qreal x = 16 + g.center(4);
            // Climbs from the strip's lower edge in half points until the pixel above looks like
            // the bare panel, and returns the height covered. The limit of 70 lies just above the
            // strip's 64, so the climb ends even if no panel colour turns up.
            const auto topOf = [&](int row) {
                const qreal bottom = 8 + row * height + main.bottom();
                qreal y = bottom - 1;
                // The shading of time ahead is fainter than this.
                while (
                    y > bottom - 70 && !near(probe(image, { x, y - 0.5 }), Palette::panel().at(scheme), 20))
                    y -= 0.5;
                return bottom - y;
            };
            const qreal start = topOf(0);
            const qreal half = topOf(1);
            const qreal end = topOf(2);
            EXPECT_NEAR(end, 64, 1.5) << schemeName(scheme).toStdString();
            // The fifth day's centre is at 4.5 / 7 = 0.64 of the width, which is hour 15 of the
            // old chart and so still ahead at 10:20.
            EXPECT_LT(start, 20) << "the hours had not begun there";
            // The ends are measured from the same picture, so the middle is checked against what
            // was really painted and not against computed heights.
            EXPECT_NEAR(half, (start + end) / 2, 2);
        }
    }
}

TEST(OverviewMotionRenders, TheTilesAndThePickerHalfWay)
{
    StatTile tile;
    tile.title = QStringLiteral("After fees");
    tile.value = QStringLiteral("$1,350");
    tile.details = { QStringLiteral("$42 in fees") };
    const qreal tileW = 118;
    const qreal tileH = tile.height();
    const QFont font = StatTile::valueFont(tile.layout(tileW).valueFontSize);
    // The old figure is measured in the font the tile picks for its value at this width, so that
    // old and new digits line up. From "$1,200" to "$1,350" only places 3 and 4 differ.
    const FigureRoll roll { QStringLiteral("$1,200"), tabularAdvances(font, QStringLiteral("$1,200")), 0.5 };

    PeriodBar bar;
    bar.period = Period::last30;
    const qreal barW = 368;
    const QList<QRectF> boxes = PeriodBar::layout(barW);
    // The thumb's box and the texts' looks are worked out at the same 0.5, as both belong to one
    // movement.
    const QRectF thumb = Spring::interpolate(boxes[0], boxes[3], 0.5);
    const QList<qreal> looks = PeriodBar::emphasis({ 1, 0, 0, 0, 0 }, 3, 0.5);

    for (Scheme scheme : { Scheme::light, Scheme::dark }) {
        const PaintContext ctx = context(scheme);
        const QImage image = render(QStringLiteral("overview-tiles-picker-halfway"),
            QSizeF(barW + 32, 3 * tileH + PeriodBar::height() + 48), scheme, [&](QPainter &p) {
                // The first tile shows the roll at its start and the second half-way. The third
                // gets no roll at all and shows the figure at rest.
                for (int i = 0; i < 3; ++i) {
                    FigureRoll r = roll;
                    r.progress = i * 0.5;
                    tile.paint(p, QRectF(16, 8 + i * (tileH + 8), tileW, tileH), tile.layout(tileW), ctx, false,
                        false, {},
                        i < 2 ? &r : nullptr);
                }
                bar.paint(
                    p, QRectF(16, 3 * (tileH + 8) + 16, barW, PeriodBar::height()), ctx, {}, thumb, &looks);
            });
        // The thumb stands half-way between "Today" and "30D", over "Yesterday"
        // and "7D": between those two segments it is drawn, not the track.
        const qreal barTop = 3 * (tileH + 8) + 16;
        // The probe sits 2 points below the segments' upper edge to hit the thumb's fill and not a
        // text.
        const QPointF mid(16 + thumb.center().x(), barTop + boxes[0].top() + 2);
        EXPECT_TRUE(near(probe(image, mid), Palette::periodSelection().at(scheme), 12))
            << schemeName(scheme).toStdString() << " " << probe(image, mid);
        // It passes behind the texts it crosses.
        int ink = 0;
        const QRectF crossed = boxes[1].intersected(thumb).translated(16, barTop);
        for (qreal x = crossed.left(); x < crossed.right(); x += 0.5)
            for (qreal y = crossed.top(); y < crossed.bottom(); y += 0.5)
                ink += !near(probe(image, {x, y}), Palette::periodSelection().at(scheme), 60);
        EXPECT_GT(ink, 20) << "\"Yesterday\" under the thumb, " << schemeName(scheme).toStdString();
        // Half-way, the rolling digits are still half faded: no pixel of the
        // figure's changed places is as dark (or light) as the unchanged ones.
        const QRectF value = tile.layout(tileW).value.translated(16, 8 + tileH + 8);
        const QList<qreal> xs = tabularAdvances(font, tile.value);
        // Finds the strongest contrast in grey between a column of the figure and the tile's own
        // background, sampled at the right end of the value's box. Taking the absolute difference
        // lets one check serve dark ink on light and light ink on dark.
        const auto strongest = [&](qreal left, qreal right) {
            int best = 0;
            const QColor bg = probe(image, { value.right() - 4, value.center().y() });
            for (qreal x = left; x < right; x += 0.5)
                for (qreal y = value.top(); y < value.bottom(); y += 0.5) {
                    const QColor c = probe(image, { x, y });
                    best = std::max(best, std::abs(qGray(c.rgb()) - qGray(bg.rgb())));
                }
            return best;
        };
        // Entry k of the advances is the left edge of place k and entry k + 1 its right edge, so
        // these two calls look at places 1 and 3.
        const int kept = strongest(value.left() + xs[1], value.left() + xs[2]); // the "1" stays
        const int rolled = strongest(value.left() + xs[3], value.left() + xs[4]); // the "2" becomes "3"
        EXPECT_LT(rolled, kept * 0.85) << schemeName(scheme).toStdString();
    }
}

} // namespace
} // namespace zephlow::test
