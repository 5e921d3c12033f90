// The chart's pure parts: where now falls, the axis texts, the strips'
// geometry and hover rule, and the smooth curve of the wave.
#include "core/date_format.h"
#include "core/user_formats.h"
#include "screens/common/chart_axis.h"
#include "screens/common/strip_geometry.h"
#include "screens/overview/bar_strip.h"
#include "screens/overview/overview_model.h"
#include "screens/overview/wave_strip.h"
#include "support/calendar_support.h"
#include "support/locale_variables.h"
#include "support/qt_print.h"
#include "ui/fmt.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// The period doubles as the index, so this relies on PeriodWindow::all listing its windows in the
// order of the enum. Reordering one without the other would hand the tests a different period.
PeriodWindow windowOf(Period period, const QDateTime &now)
{
    return PeriodWindow::all(now, Calendar::current()).at(int(period));
}

qint64 secs(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

TEST(ChartAxis, TodayAtTwentyPastTen)
{
    // The expected bucket indexes assume a calendar whose day begins at 00:00 UTC. In another zone
    // 10:20Z would fall in a bucket other than the eleventh.
    const QDateTime now = instant("2025-06-15T10:20:00Z");
    const PeriodWindow w = windowOf(Period::today, now);
    ASSERT_EQ(w.buckets.size(), 24);
    // Now lies in bucket 10, a third of the way through its hour, so the position is 10.333 / 24,
    // about 0.43 of the width.
    EXPECT_DOUBLE_EQ(*ChartAxis::nowPosition(w, now), (10 + 1.0 / 3) / 24);
    const QList<bool> future = ChartAxis::futureFlags(w, now);
    // Bucket 10 has begun but not ended, and a begun bucket does not count as future. That leaves
    // buckets 11 to 23, which are the 13 flags counted below.
    EXPECT_FALSE(future[10]);
    EXPECT_TRUE(future[11]) << "buckets from 11:00 on have not begun";
    EXPECT_EQ(std::count(future.begin(), future.end(), true), 13);
    // Three texts are taken from the first bucket, the one at size / 2 and the last, here 0, 12
    // and 23. The last label is the start of the final hour, not midnight.
    EXPECT_EQ(ChartAxis::axisLabels(w, now),
              QStringList({Fmt::hour(secs(w.buckets[0].start)), Fmt::hour(secs(w.buckets[12].start)),
                           Fmt::hour(secs(w.buckets[23].start))}));
    EXPECT_EQ(ChartAxis::bucketLabel(w, 10),
              Fmt::hour(secs(w.buckets[10].start)) + QStringLiteral(" \u2013 ") + Fmt::hour(secs(w.buckets[10].end)));
    // An index outside the window on either side yields an empty text, so a caller may pass one
    // without checking it first.
    EXPECT_EQ(ChartAxis::bucketLabel(w, -1), QString());
    EXPECT_EQ(ChartAxis::bucketLabel(w, 24), QString());
}

// The desktop's region for dates, not the language, decides the clock.
TEST(ChartAxis, HoursFollowTheDateFormat)
{
    const QDateTime now = instant("2025-06-15T10:20:00Z");
    const PeriodWindow w = windowOf(Period::today, now);
    struct Case {
        LocaleVariables::Values variables;
        QStringList labels;
    };
    // The entries are positional and set against each other. The second outranks the last: row one
    // would show a 12-hour clock and row three plain numbers if the last one won. The fifth has no
    // say over hours, since row two keeps the German texts of its last entry.
    const Case cases[] = {
        {{nullptr, "en_GB.UTF-8", nullptr, nullptr, nullptr, "en_US.UTF-8"}, {"00", "12", "23"}},
        {{nullptr, nullptr, nullptr, nullptr, "en_GB.UTF-8", "de_DE.UTF-8"}, {"00 Uhr", "12 Uhr", "23 Uhr"}},
        {{nullptr, "de_DE.UTF-8", nullptr, nullptr, nullptr, "en_GB.UTF-8"}, {"00 Uhr", "12 Uhr", "23 Uhr"}},
    };
    for (const Case &c : cases) {
        {
            // The variables live just for this block, and the labels are read after it. The check
            // therefore rests on the locale stored by DateTexts::setLocale, not on the environment
            // at the time of the call.
            const LocaleVariables variables(c.variables);
            DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
        }
        EXPECT_EQ(ChartAxis::axisLabels(w, now), c.labels);
    }
    // The DateTexts locale is shared by the whole process, so it is set back from the surrounding
    // environment before other tests run. The text expected next has a narrow no-break space
    // before AM, which an ordinary space would not match.
    DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
    EXPECT_EQ(ChartAxis::axisLabels(w, now)[0], QStringLiteral("12\u202fAM"));
}

TEST(ChartAxis, DaylightSavingDaysTakeTheMiddleFromTheirOwnCount)
{
    // The zone must be in force before windowOf runs, because the bucket count of the day comes
    // from the current calendar.
    const TimeZoneScope zone("America/New_York");
    struct Case {
        const char *now;
        qsizetype buckets;
        qsizetype middle;
    };
    // The middle is the integer half of the real count. 23 / 2 gives 11, which starts at 12:00
    // since the skipped hour moves later buckets up by one. 25 / 2 gives 12, which starts at 11:00
    // since one hour occurs twice. A fixed index of 12 would fail on the short day.
    for (const Case &c : {Case{"2024-03-10T15:00:00-04:00", 23, 11}, Case{"2024-11-03T15:00:00-05:00", 25, 12}}) {
        const QDateTime now = instant(c.now);
        const PeriodWindow w = windowOf(Period::today, now);
        ASSERT_EQ(w.buckets.size(), c.buckets) << c.now;
        const QStringList labels = ChartAxis::axisLabels(w, now);
        ASSERT_EQ(labels.size(), 3);
        EXPECT_EQ(labels[1], Fmt::hour(secs(w.buckets[c.middle].start))) << c.now;
        const std::optional<double> at = ChartAxis::nowPosition(w, now);
        ASSERT_TRUE(at);
        // By 15:00 on the short day 14 of 23 hours have passed, about 0.61. On the long day it is
        // 16 of 25, or 0.64.
        EXPECT_GT(*at, 0.5);
        EXPECT_LT(*at, 1.0);
    }
}

TEST(ChartAxis, LabelsByBucketKind)
{
    const QDateTime now = instant("2025-06-15T10:20:00Z");
    {
        const PeriodWindow w = windowOf(Period::last7, now);
        ASSERT_EQ(w.buckets.size(), 7);
        // Seven days put the middle at 7 / 2 = 3. The last bucket holds now, so it reads Today
        // instead of a date.
        EXPECT_EQ(ChartAxis::axisLabels(w, now),
                  QStringList({Fmt::day(secs(w.buckets[0].start)), Fmt::day(secs(w.buckets[3].start)),
                               QStringLiteral("Today")}));
        EXPECT_EQ(ChartAxis::bucketLabel(w, 0), Fmt::weekday(secs(w.buckets[0].start)));
    }
    {
        const PeriodWindow w = windowOf(Period::yesterday, now);
        EXPECT_FALSE(ChartAxis::nowPosition(w, now)) << "a past period holds no now";
        const QList<bool> future = ChartAxis::futureFlags(w, now);
        EXPECT_EQ(std::count(future.begin(), future.end(), true), 0);
    }
    {
        const PeriodWindow w = windowOf(Period::thisYear, now);
        // The window covers the whole calendar year although now is in June, so the middle index
        // 12 / 2 = 6 is July and the last label is December.
        ASSERT_EQ(w.buckets.size(), 12);
        EXPECT_EQ(ChartAxis::axisLabels(w, now),
                  QStringList({QStringLiteral("Jan"), QStringLiteral("Jul"), QStringLiteral("Dec")}));
        EXPECT_EQ(ChartAxis::bucketLabel(w, 5), QStringLiteral("June 2025"));
    }
    {
        const PeriodWindow w = windowOf(Period::last12m, now);
        const QStringList labels = ChartAxis::axisLabels(w, now);
        ASSERT_EQ(labels.size(), 3);
        // The window spans two years, so the outer labels carry theirs while the middle one stays
        // a bare month.
        EXPECT_EQ(labels[0], Fmt::shortMonthYear(secs(w.buckets.first().start)));
        EXPECT_EQ(labels[1], Fmt::month(secs(w.buckets[w.buckets.size() / 2].start)));
        EXPECT_EQ(labels[2], Fmt::shortMonthYear(secs(w.buckets.last().start)));
        EXPECT_TRUE(labels[0].contains(QStringLiteral("2024")) && labels[2].contains(QStringLiteral("2025")));
    }
    {
        PeriodWindow w;
        // Only the bucket kind and the ranges are filled in, which is enough for the labels. Two
        // buckets give two texts rather than three, and both show the year because the window
        // crosses from 2024 into 2025.
        w.bucket = Period::Bucket::month;
        w.buckets = {range("2024-12-01T00:00:00Z", "2025-01-01T00:00:00Z"),
                     range("2025-01-01T00:00:00Z", "2025-02-01T00:00:00Z")};
        EXPECT_EQ(ChartAxis::axisLabels(w, now), QStringList({QStringLiteral("Dec 2024"), QStringLiteral("Jan 2025")}));
    }
    EXPECT_EQ(ChartAxis::axisLabels(PeriodWindow{}, now), QStringList());
}

TEST(AxisLabelRow, EdgesForSeveralTextsAndTheMiddleForOne)
{
    // The metrics must use the row's own font, or the width guard further down would measure
    // something other than what layout places.
    const QFontMetricsF fm(AxisLabelRow::font());
    const qreal width = 300;
    const QString a = QStringLiteral("Jan"), b = QStringLiteral("Jul"), c = QStringLiteral("Dec");
    // A one-month window has a single label: centred, not at the left edge.
    const QList<QRectF> one = AxisLabelRow{{a}}.layout(width);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].center().x(), width / 2);
    const QList<QRectF> two = AxisLabelRow{{a, c}}.layout(width);
    ASSERT_EQ(two.size(), 2);
    EXPECT_DOUBLE_EQ(two[0].left(), 0);
    // The right edge is a sum of a position and a text width, so it is compared with a tolerance,
    // unlike the left edge, which is exactly 0.
    EXPECT_NEAR(two[1].right(), width, 1e-9);
    const QList<QRectF> three = AxisLabelRow{{a, b, c}}.layout(width);
    ASSERT_EQ(three.size(), 3);
    EXPECT_DOUBLE_EQ(three[0].left(), 0);
    EXPECT_NEAR(three[2].right(), width, 1e-9);
    // The middle text is placed so that the gaps on its two sides are equal. With outer texts of
    // unequal width that is not the same as centring it in the row.
    EXPECT_NEAR(three[1].left() - three[0].right(), three[2].left() - three[1].right(), 1e-9);
    // Wider than the row: still from the left edge.
    const QString wide(80, QLatin1Char('W'));
    // Guards the case itself: if the text fitted the row, the check below would no longer test
    // overflow. Plain centring would give such a text a negative left edge and cut off its
    // beginning.
    ASSERT_GT(fm.horizontalAdvance(wide), width);
    EXPECT_DOUBLE_EQ(AxisLabelRow{{wide}}.layout(width)[0].left(), 0);
}

TEST(StripMarks, ShadingIsCutNearTheRightEdgeButTheMarkerStays)
{
    const QSizeF size(360, 64);
    struct Case {
        std::optional<double> now;
        bool shaded;
        std::optional<qreal> marker;
    };
    // Shading ends at a position of 0.985, so 0.984 still has it and 0.985 does not. The marker is
    // instead held 1 pixel inside the strip: 0.0 gives 1 and 1.0 gives 359. Without a now there is
    // neither.
    for (const Case &c : {Case{std::nullopt, false, std::nullopt}, Case{0.0, true, 1.0}, Case{0.5, true, 180.0},
                          Case{0.984, true, 0.984 * 360}, Case{0.985, false, 0.985 * 360}, Case{0.99, false, 0.99 * 360},
                          Case{1.0, false, 359.0}}) {
        const std::optional<QRectF> shade = StripMarks::shading(c.now, size, true);
        EXPECT_EQ(shade.has_value(), c.shaded) << c.now.value_or(-1);
        if (shade) {
            EXPECT_DOUBLE_EQ(shade->left(), 360 * *c.now);
            EXPECT_DOUBLE_EQ(shade->right(), 360);
            EXPECT_DOUBLE_EQ(shade->top(), -3) << "rounded strips overhang";
            // The overhang of 3 applies above and below, so a 64 high strip gets 64 + 2 * 3 = 70.
            EXPECT_DOUBLE_EQ(shade->height(), 70);
        }
        const std::optional<qreal> x = StripMarks::markerX(c.now, 360);
        // An assertion that stops the test, because the next step reads both optionals.
        ASSERT_EQ(x.has_value(), c.marker.has_value());
        if (x) {
            EXPECT_NEAR(*x, *c.marker, 1e-9);
        }
    }
    EXPECT_EQ(StripMarks::shading(0.5, size, false), QRectF(180, 0, 180, 64)) << "the churn strip's is square";
}

TEST(StripGeometry, BarsForFewAndManyBuckets)
{
    struct Case {
        qsizetype n;
        qreal width;
        qreal slot;
        qreal barWidth;
        qreal radius;
    };
    // Up to 12 buckets the bar takes 0.7 of its slot, as in 30 * 0.7 = 21, and from 13 on 0.62. A
    // year of days has slots of about 0.99, and the minimum bar width of 2 then makes neighbours
    // overlap. Zero buckets are laid out as one, which avoids dividing by zero.
    for (const Case &c : {Case{12, 360, 30, 21, 4}, Case{13, 364, 28, 28 * 0.62, 2.5}, Case{31, 360, 360.0 / 31, 0.62 * 360 / 31, 2.5},
                          Case{365, 360, 360.0 / 365, 2, 1}, Case{0, 360, 360, 252, 4}}) {
        const StripGeometry g = StripGeometry::of(c.n, QSizeF(c.width, 64));
        EXPECT_DOUBLE_EQ(g.slot, c.slot) << c.n;
        EXPECT_DOUBLE_EQ(g.barWidth, c.barWidth) << c.n;
        BarStrip strip;
        strip.values = QList<qint64>(c.n, 0);
        EXPECT_DOUBLE_EQ(strip.radius(g), c.radius) << c.n;
    }
}

TEST(StripGeometry, BarHeightsAgainstThePeak)
{
    // The third field is the peak, so 50 of 100 fills half of the 64 pixels. Zero, negative and
    // tiny values share the 3 pixel stub; the value 1 would otherwise be 0.64 high.
    BarStrip strip{{0, -5, 50, 100, 1}, {}, 100, std::nullopt};
    const QList<QRectF> bars = strip.bars(StripGeometry::of(5, QSizeF(100, 64)));
    ASSERT_EQ(bars.size(), 5);
    EXPECT_DOUBLE_EQ(bars[0].height(), 3) << "an empty bucket is a stub";
    EXPECT_DOUBLE_EQ(bars[1].height(), 3);
    EXPECT_DOUBLE_EQ(bars[2].height(), 32);
    EXPECT_DOUBLE_EQ(bars[3].height(), 64);
    EXPECT_DOUBLE_EQ(bars[4].height(), 3) << "a tiny value is raised to the stub";
    EXPECT_DOUBLE_EQ(bars[3].bottom(), 64);
    // Slots are 100 / 5 = 20 wide and a bar is centred in its slot, so bucket 2 is centred at 2 *
    // 20 + 10 = 50.
    EXPECT_DOUBLE_EQ(bars[2].center().x(), 50);
}

TEST(StripGeometry, HoverIsTruncatedAndClamped)
{
    const StripGeometry g = StripGeometry::of(24, QSizeF(360, 64));
    struct Case {
        qreal x;
        qsizetype bucket;
    };
    // The slot is 15 wide, so 14.9 truncates to 0 and 29, about 1.93 slots, to 1. The right edge
    // gives 360 / 15 = 24, one past the end, and is clamped to 23.
    for (const Case &c : {Case{-4, 0}, Case{0, 0}, Case{14.9, 0}, Case{15, 1}, Case{29, 1} /* the gap */,
                          Case{359.9, 23}, Case{360, 23}, Case{500, 23}})
        EXPECT_EQ(g.bucketAt(c.x), c.bucket) << c.x;
    // Index 0 comes back even when there are no buckets, so the result alone does not prove that a
    // bucket exists.
    EXPECT_EQ(StripGeometry::of(0, QSizeF(360, 64)).bucketAt(200), 0);
}

TEST(ChurnStrip, OwnScaleWithAFloorOfOne)
{
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_DOUBLE_EQ((ChurnStrip{{0, 0}, {}, {}}.scale()), 1);
    EXPECT_DOUBLE_EQ((ChurnStrip{{}, {}, {}}.scale()), 1);
    // Losses are stored as negative numbers and the scale is the largest magnitude among them. The
    // 12 therefore does not count, and -500 sets the scale to 500.
    const ChurnStrip strip{{0, -500, -3, 12}, {}, {}};
    EXPECT_DOUBLE_EQ(strip.scale(), 500);
    const QList<QRectF> bars = strip.bars(StripGeometry::of(4, QSizeF(80, 20)));
    EXPECT_DOUBLE_EQ(bars[0].height(), 0);
    EXPECT_DOUBLE_EQ(bars[1].height(), 20);
    // 3 of 500 on a height of 20 would be 0.12 pixels. Unlike in the bar strip, a zero here gets
    // no stub at all, so a visible bar always means a loss.
    EXPECT_DOUBLE_EQ(bars[2].height(), 2) << "raised to the minimum";
    EXPECT_DOUBLE_EQ(bars[3].height(), 0) << "a positive entry is no loss";
    EXPECT_DOUBLE_EQ(bars[1].top(), 0);
}

TEST(BarColor, HoverFadesOtherPositiveBarsOnly)
{
    struct Case {
        qsizetype index;
        qint64 value;
        bool future;
        std::optional<qsizetype> hovered;
        BarFill fill;
    };
    const auto green = BarFill::Kind::green;
    const auto empty = BarFill::Kind::empty;
    // The future flag matters only for empty buckets, whose opacity drops from 0.16 to 0.06. A
    // positive value keeps its full colour even in a future bucket, and hovering fades it to 0.35
    // only when another index is hovered.
    for (const Case &c : {Case{0, 10, false, std::nullopt, {green, 1}}, Case{0, 10, true, std::nullopt, {green, 1}},
                          Case{0, 0, false, std::nullopt, {empty, 0.16}}, Case{0, 0, true, std::nullopt, {empty, 0.06}},
                          Case{1, 10, false, 1, {green, 1}}, Case{1, 10, false, 2, {green, 0.35}},
                          Case{2, 0, false, 2, {empty, 0.16}}, Case{3, 0, false, 2, {empty, 0.16}}})
        EXPECT_EQ(Overview::barColor(c.index, c.value, c.future, c.hovered), c.fill) << c.index << " " << c.value;
}

// The curve's cubic segments, sampled.
QList<QPointF> sampled(const QPainterPath &path, int perSegment = 40)
{
    QList<QPointF> points;
    // Expects one moveTo followed by cubics of three elements each, so a segment starts at the
    // element just before its first control point. Empty and single-point paths have no segment
    // and give an empty list.
    for (int e = 1; e + 2 < path.elementCount() + 1; e += 3) {
        const QPointF p0 = path.elementAt(e - 1);
        const QPointF c1 = path.elementAt(e);
        const QPointF c2 = path.elementAt(e + 1);
        const QPointF p1 = path.elementAt(e + 2);
        // Both ends are included, so a segment yields perSegment + 1 points and each inner joint
        // appears twice.
        for (int i = 0; i <= perSegment; ++i) {
            const double t = double(i) / perSegment;
            const double u = 1 - t;
            points << u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
        }
    }
    return points;
}

TEST(WaveCurve, SmallInputs)
{
    EXPECT_EQ(WaveStrip::curve({}).elementCount(), 0);
    const QPainterPath one = WaveStrip::curve({QPointF(3, 4)});
    ASSERT_EQ(one.elementCount(), 1);
    EXPECT_TRUE(one.elementAt(0).isMoveTo());
    const QPainterPath two = WaveStrip::curve({QPointF(0, 0), QPointF(3, 6)});
    // One moveTo and three elements for the single cubic. The control points sit at a third and
    // two thirds of the x step.
    ASSERT_EQ(two.elementCount(), 4);
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(1, 2)) << "control points on the straight line";
    EXPECT_EQ(QPointF(two.elementAt(2)), QPointF(2, 4));
    const QPainterPath same = WaveStrip::curve({QPointF(0, 5), QPointF(5, 5), QPointF(5, 9)});
    // The second and third points share x = 5, so their slope has a zero step below the line. The
    // segment is still emitted: 1 + 2 * 3 = 7 elements.
    EXPECT_EQ(same.elementCount(), 7) << "equal x divides by the floor, not by zero";
    for (int i = 0; i < same.elementCount(); ++i)
        EXPECT_TRUE(std::isfinite(same.elementAt(i).x) && std::isfinite(same.elementAt(i).y));
}

TEST(WaveCurve, MonotoneTangents)
{
    // A steepening run: the first pair of tangents is pulled back onto the circle of radius 3.
    const QPainterPath steep = WaveStrip::curve({QPointF(0, 0), QPointF(1, 1), QPointF(2, 10)});
    ASSERT_EQ(steep.elementCount(), 7);
    // Control points lie a third of the x step from their end, so dividing their y offset by h
    // recovers the tangent.
    const double h = 1.0 / 3;
    // The slopes are 1 and 9, and the raw tangents 1, 5 and 9, the middle one being their average.
    // Relative to the first slope the pair is 1 and 5, and 1 + 25 exceeds 9, so both are scaled by
    // 3 / sqrt(26), to about 0.59 and 2.94.
    EXPECT_NEAR(steep.elementAt(1).y / h, 3 / std::sqrt(26.0), 1e-9);
    EXPECT_NEAR((1 - steep.elementAt(2).y) / h, 15 / std::sqrt(26.0), 1e-9);
    EXPECT_NEAR((steep.elementAt(4).y - 1) / h, 15 / std::sqrt(26.0), 1e-9);
    // The second segment starts from the reduced 2.94. Against its slope of 9 the pair is about
    // 0.33 and 1, inside the circle, so the final tangent stays at 9.
    EXPECT_NEAR((10 - steep.elementAt(5).y) / h, 9, 1e-9);

    // A peak: horizontal at the top.
    const QPainterPath peak = WaveStrip::curve({QPointF(0, 10), QPointF(1, 0), QPointF(2, 8)});
    // The slopes -10 and 8 differ in sign, which sets the tangent there to 0. Elements 2 and 4 are
    // the controls on either side of the middle point, and both keep its y.
    EXPECT_DOUBLE_EQ(peak.elementAt(2).y, 0);
    EXPECT_DOUBLE_EQ(peak.elementAt(4).y, 0);

    // A jump between flat stretches: every tangent 0.
    const QPainterPath step = WaveStrip::curve({QPointF(0, 0), QPointF(1, 0), QPointF(2, 100), QPointF(3, 100)});
    // Elements 3, 6 and 9 are the points themselves and are left out. An averaged tangent of 50 at
    // the second point would make the curve dip below 0 before the jump.
    for (int e : {1, 2, 4})
        EXPECT_DOUBLE_EQ(step.elementAt(e).y, 0) << e;
    for (int e : {5, 7, 8})
        EXPECT_DOUBLE_EQ(step.elementAt(e).y, 100) << e;
}

TEST(WaveCurve, StaysInsideEachSegmentsValues)
{
    // The rows cover steepening, constant, stepped, zigzag and doubling values, where an ordinary
    // smooth spline could swing past its points and show amounts that no bucket has.
    const QList<QList<double>> series = {{0, 1, 10},       {5, 5, 5, 5},       {0, 0, 100, 100},
                                         {3, 9, 2, 8, 8, 1}, {60, 10, 0, 90, 40}, {1, 2, 4, 8, 16, 32}};
    for (const QList<double> &ys : series) {
        QList<QPointF> points;
        for (qsizetype i = 0; i < ys.size(); ++i)
            points << QPointF(double(i) * 15 + 7.5, ys[i]);
        const QList<QPointF> curve = sampled(WaveStrip::curve(points));
        // Must stay one more than the default perSegment of sampled, since it is also the stride
        // that finds segment k in the flat list.
        const int per = 41;
        ASSERT_EQ(curve.size(), per * (ys.size() - 1));
        for (qsizetype k = 0; k + 1 < ys.size(); ++k) {
            const double lo = std::min(ys[k], ys[k + 1]);
            const double hi = std::max(ys[k], ys[k + 1]);
            for (int i = 0; i < per; ++i) {
                const double y = curve[k * per + i].y();
                // The tolerance only absorbs rounding in the sampled polynomial.
                EXPECT_GE(y, lo - 1e-9) << "segment " << k;
                EXPECT_LE(y, hi + 1e-9) << "segment " << k;
            }
        }
    }
}

TEST(WaveStrip, PointsOfBegunBucketsOnly)
{
    const StripGeometry g = StripGeometry::of(4, QSizeF(80, 64));
    EXPECT_TRUE((WaveStrip{{5, 6, 7, 8}, {true, true, true, true}, 8, {}}.points(g).isEmpty()));
    // Only the first bucket has begun, so one point remains, at the middle of its 20 wide slot.
    const QList<WaveStrip::Point> one = WaveStrip{{5, 6, 7, 8}, {false, true, true, true}, 10, {}}.points(g);
    ASSERT_EQ(one.size(), 1);
    // Values map onto y from 62 for zero up to 4 for the peak, a span of 58. Here 5 of 10 gives 62
    // - 29 = 33.
    EXPECT_EQ(one[0].at, QPointF(10, 62 - 0.5 * 58));
    const QList<WaveStrip::Point> pts = WaveStrip{{-3, 0, 8}, {false}, 8, {}}.points(g);
    ASSERT_EQ(pts.size(), 3) << "a short future list counts the rest as begun";
    EXPECT_DOUBLE_EQ(pts[0].at.y(), 62) << "negative values sit on 0";
    EXPECT_DOUBLE_EQ(pts[2].at.y(), 4) << "the peak sits 4 below the top";
}

TEST(Strips, APeakOfZeroScalesToOne)
{
    const StripGeometry g = StripGeometry::of(3, QSizeF(60, 64));
    // A peak below 1 is raised to 1. Taken as it is, 0 would divide by zero, and 0.5 would make
    // the value 1 a bar 128 pixels high in a 64 pixel strip and put the wave point at -54.
    for (double peak : {0.0, -5.0, 0.5}) {
        for (const QRectF &bar : BarStrip{{0, 0, 1}, {}, peak, {}}.bars(g)) {
            EXPECT_TRUE(std::isfinite(bar.top()) && bar.top() >= 0) << peak;
            EXPECT_LE(bar.height(), 64) << peak;
        }
        for (const WaveStrip::Point &pt : WaveStrip{{0, 0, 1}, {}, peak, {}}.points(g))
            EXPECT_TRUE(std::isfinite(pt.at.y()) && pt.at.y() >= 4 && pt.at.y() <= 62) << peak;
    }
}

TEST(ChartModel, AllZeroAndMissingSummariesScaleToOne)
{
    const QDateTime now = instant("2025-06-15T10:20:00Z");
    // A null summary stands for missing data: 24 zero buckets keep the chart's shape, while
    // labels, now and future flags stay empty even though a time is passed in.
    const ChartModel placeholder = Overview::chart(nullptr, now, ChartStyle::bars, true);
    EXPECT_EQ(placeholder.series, QList<qint64>(24, 0));
    EXPECT_EQ(placeholder.losses, QList<qint64>(24, 0));
    EXPECT_DOUBLE_EQ(placeholder.peak, 1);
    EXPECT_TRUE(placeholder.labels.isEmpty());
    EXPECT_FALSE(placeholder.now);
    EXPECT_TRUE(placeholder.future.isEmpty());

    PeriodSummary summary(windowOf(Period::today, now));
    // The lists are filled by hand to match the 24 hourly buckets of the window. A real summary of
    // zeros then gets the same peak of 1 as the placeholder, but keeps its axis texts and its now.
    summary.series = QList<qint64>(24, 0);
    summary.mrrLosses = QList<qint64>(24, 0);
    const ChartModel zero = Overview::chart(&summary, now, ChartStyle::wave, false);
    EXPECT_DOUBLE_EQ(zero.peak, 1);
    EXPECT_EQ(zero.labels.size(), 3);
    EXPECT_TRUE(zero.now);
}

} // namespace
} // namespace zephlow::test
