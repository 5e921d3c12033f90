// The cards' small pure rules: axis ticks, easing, the counting figure, the
// growth text, bar widths, and the texts of titles, comparisons and dates.
#include "core/date_format.h"
#include "core/money.h"
#include "core/user_formats.h"
#include "share/card_badges.h"
#include "share/card_export.h"
#include "share/card_palette.h"
#include "share/movement_views.h"
#include "share/mrr_chart.h"
#include "share/share_bookkeeping.h"
#include "share/share_canvas.h"
#include "share/share_card.h"
#include "share_fixtures.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::march;
using test::marchSoFar;

TEST(MRRChartTicks, RoundNumbersAroundTheValues)
{
    // Each case gives three ticks on a round step, with the lowest at or below the smallest value.
    // For 190 and 260 a step of 50 from 150 would end at 250, short of 260, so the step grows to
    // 100 and gives 100, 200, 300. A single value still gets three different ticks. Below zero the
    // lowest tick rounds down and not toward zero, or -4210 would lie under a lowest tick of 0.
    const struct {
        const char *name;
        QList<qint64> values;
        QList<qint64> ticks;
    } cases[] = {
        {"no data", {}, {0, 100, 200}},
        {"120k to 150k", {120000, 135000, 150000}, {120000, 140000, 160000}},
        {"any order", {150000, 120000, 131000}, {120000, 140000, 160000}},
        {"a single 5000", {5000}, {5000, 5050, 5100}},
        {"a single 50 under the floor of 100", {50}, {50, 51, 52}},
        {"a single 900", {900}, {900, 910, 920}},
        {"190 and 260 take a larger step", {190, 260}, {100, 200, 300}},
        {"120 and 180", {120, 180}, {100, 150, 200}},
        {"500 and 520", {500, 520}, {500, 520, 540}},
        {"a step of 2.5 truncates", {10, 14}, {10, 12, 15}},
        {"199 and 301 take a larger step", {199, 301}, {0, 200, 400}},
        {"a fall below zero", {-4210, 12000}, {-20000, 0, 20000}},
        {"all zero", {0, 0}, {0, 1, 2}},
        {"a 10-digit MRR", {9876543210}, {9800000000, 9900000000, 10000000000}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MRRChart::ticks(c.values), c.ticks) << c.name;
}

TEST(MRRChartTicks, HoldEveryValue)
{
    // Ranges of every width at every offset: the lowest tick is never above
    // the smallest value, nor the highest below the largest.
    for (qint64 lo = -2500; lo <= 250000; lo += 997) {
        // The width runs 0, 7, 17, 32, 55 and so on, growing by half each time. The added 7 moves
        // it off zero; without it the loop would never end. The offset's step of 997 shares no
        // factor with steps such as 100, so the ranges meet the round numbers at changing places.
        for (qint64 width = 0; width <= 300000; width = width * 3 / 2 + 7) {
            const QList<qint64> ticks = MRRChart::ticks({lo, lo + width});
            // A fatal check, because the lines below read the first, second and last tick.
            ASSERT_EQ(ticks.size(), 3);
            EXPECT_LE(ticks.first(), lo) << lo << " to " << lo + width;
            EXPECT_GE(ticks.last(), lo + width) << lo << " to " << lo + width;
            // Strictly rising ticks mean that the step is never zero, even for a range of width 0.
            EXPECT_LT(ticks.first(), ticks[1]);
            EXPECT_LT(ticks[1], ticks.last());
        }
    }
}

TEST(ChartScale, MapsDaysAndAmounts)
{
    // The fields are the lowest and highest amount, then the width and height. Amounts are
    // measured up from the bottom edge while y grows downward, so 150 lies half way: 200 - 50 /
    // 100 * 200 = 100.
    const ChartScale scale {100, 200, 300, 200};
    EXPECT_DOUBLE_EQ(scale.y(100), 200);
    EXPECT_DOUBLE_EQ(scale.y(150), 100);
    EXPECT_DOUBLE_EQ(scale.y(200), 0);
    EXPECT_DOUBLE_EQ(scale.y(250), -100); // no clipping above the top
    EXPECT_DOUBLE_EQ(scale.x(1, 31), 0);
    // Day 1 sits on the left edge and the last day on the right, so 31 days make 30 gaps: 15 / 30
    // * 300 = 150.
    EXPECT_DOUBLE_EQ(scale.x(16, 31), 150);
    EXPECT_DOUBLE_EQ(scale.x(31, 31), 300);
    // A month of one day has no gap to divide by, and its day must still land on 0.
    EXPECT_DOUBLE_EQ(scale.x(1, 1), 0);
    // A flat range still divides by at least one.
    EXPECT_DOUBLE_EQ((ChartScale {5, 5, 10, 40}).y(5), 40);
}

TEST(MRRChartLine, LevelRunsThenJumps)
{
    // Over 4 days a width of 30 gives 10 per day, and the amounts 100, 150 and 120 lie at y 100,
    // 50 and 80. Each change of value adds two corners at its own day: the line stays level at 100
    // up to x = 20, then jumps straight to 50. It never slopes between two days.
    const ChartScale scale {100, 200, 30, 100};
    const QPolygonF corners = MRRChart::line({{1, 100}, {3, 150}, {4, 120}}, 4, scale);
    const QPolygonF expected {{0, 100}, {20, 100}, {20, 50}, {30, 50}, {30, 80}};
    EXPECT_EQ(corners, expected);
    EXPECT_TRUE(MRRChart::line({}, 4, scale).isEmpty());
    // A single value yields one point at its own day, with no level run on to day 4.
    EXPECT_EQ(MRRChart::line({{2, 200}}, 4, scale), QPolygonF({QPointF(10, 0)}));
}

TEST(CardEasing, InOutCubic)
{
    // The first half follows 4p³, so 0.25 gives 4 * 0.015625 = 0.0625. The second half mirrors it:
    // 0.75 gives 1 - 0.0625 = 0.9375.
    const struct {
        qreal p, e;
    } cases[] = {{0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}};
    for (const auto &c : cases)
        EXPECT_NEAR(cardEasing(c.p), c.e, 1e-12) << c.p;
}

TEST(ShareCardFigure, CountsOnTheEasing)
{
    // The eased progress scales the change, which is then added to the start. At 0.25 the easing
    // is 0.0625, so 30000 becomes 1875 and the figure 121875. Counting down, -55000 becomes
    // -3437.5; the change is cut to -3437, which gives 146563, where rounding the sum down would
    // give 146562. Progress past 1 stays on the end.
    const struct {
        const char *name;
        std::optional<qint64> start;
        qint64 end;
        qreal progress;
        qint64 value;
    } cases[] = {
        {"starts at the start", 120000, 150000, 0, 120000},
        {"a quarter eased", 120000, 150000, 0.25, 121875},
        {"half way", 120000, 150000, 0.5, 135000},
        {"lands on the end", 120000, 150000, 1, 150000},
        {"past the end", 120000, 150000, 1.5, 150000},
        {"counts down, truncating toward zero", 150000, 95000, 0.25, 146563},
        {"from zero", 0, 5000, 0.5, 2500},
        {"no start shows the end", std::nullopt, 150000, 0, 150000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShareCard::animatedValue(c.start, c.end, c.progress), c.value) << c.name;
}

// Cards of absurd months: the ticks, the counting figure and the growth
// stay on the side of their values, never wrapping past 64 bits.
TEST(ShareCardFigure, AbsurdAmountsKeepTheirSign)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    // The range from -kMax to kMax is almost twice what a signed 64-bit number holds, so a plain
    // subtraction of the ends would overflow.
    for (const QList<qint64> &values :
        {QList<qint64>{kMax}, QList<qint64>{kE18, kMax}, QList<qint64>{-kMax, kMax}, QList<qint64>{-kMax}}) {
        const QList<qint64> ticks = MRRChart::ticks(values);
        ASSERT_EQ(ticks.size(), 3);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        EXPECT_LE(ticks.first(), *lo);
        // Equal ticks are accepted here, unlike in HoldEveryValue, because next to the 64-bit
        // limits there may be no room for another round number.
        EXPECT_LE(ticks.first(), ticks[1]);
        EXPECT_LE(ticks[1], ticks.last());
        // A tick that wrapped past the top would come out negative, which this catches for values
        // that are all positive.
        if (*lo >= 0) {
            EXPECT_GE(ticks.first(), 0);
        }
    }
    // Half way across the whole range: zero, to a double's precision there.
    EXPECT_LE(std::abs(ShareCard::animatedValue(-kMax, kMax, 0.5)), 2048);
    // -kMax has no exact double, so the start must come back as the integer it was and not through
    // floating point.
    EXPECT_EQ(ShareCard::animatedValue(-kMax, kMax, 0), -kMax);
    EXPECT_GT(ShareCard::animatedValue(kE18, kMax, 0.25), kE18);
    // At 0.75 the easing is 0.9375, so the figure has covered most of the way down and stands near
    // -0.875 * kMax.
    EXPECT_LT(ShareCard::animatedValue(kMax, -kMax, 0.75), 0);
    ShareData d;
    d.start = kE18;
    d.end = -kMax;
    ASSERT_TRUE(ShareCard::growth(d));
    // The true growth is about (-9.22 - 1) / 1 = -10.2. A difference taken in 64 bits would wrap
    // to a positive number and turn the fall into a rise.
    EXPECT_LT(*ShareCard::growth(d), -9);
    d.end = kMax;
    EXPECT_GT(*ShareCard::growth(d), 8);
}

TEST(GrowthPillText, SignAndOneFractionDigit)
{
    // Growth is a fraction, so 0.125 reads as 12.5%. The sign comes from the value before
    // rounding: -0.0004 is -0.04%, which rounds to 0.0 but keeps its minus, while an exact zero
    // gets a plus. The minus is U+2212, not a hyphen.
    const struct {
        double growth;
        const char *text;
    } cases[] = {
        {0.125, "+12.5%"},
        {0.083, "+8.3%"},
        {0, "+0.0%"},
        {-0.034, "\u22123.4%"},
        {-0.0004, "\u22120.0%"},
        {2.5, "+250.0%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrowthPill::text(c.growth), QString::fromUtf8(c.text)) << c.growth;
}

TEST(ShareCardGrowth, OnlyWithAStartAboveZero)
{
    ShareData d = march();
    // March goes from 120000 to 150000, and 30000 / 120000 = 0.25.
    EXPECT_DOUBLE_EQ(*ShareCard::growth(d), 0.25);
    d.start = 0;
    EXPECT_EQ(ShareCard::growth(d), std::nullopt);
    // Dividing by a negative start would flip the sign, so a rise from -10 would read as a loss.
    // Zero cannot be divided by at all.
    d.start = -10;
    EXPECT_EQ(ShareCard::growth(d), std::nullopt);
    d.start.reset();
    EXPECT_EQ(ShareCard::growth(d), std::nullopt);
}

TEST(MovementBars, WidthsFollowShareAndProgress)
{
    // The width is track * share * progress, held to at least 6 for a share above zero: 300 *
    // 0.001 = 0.3 becomes 6. A share of zero is decided before that minimum, so it gets no stub.
    const struct {
        const char *name;
        qreal share, progress, width;
    } cases[] = {
        {"the largest fills the track", 1, 1, 300},
        {"half the largest", 0.5, 1, 150},
        {"half way through the animation", 1, 0.5, 150},
        {"a stub at the start", 1, 0, 6},
        {"a tiny amount keeps a stub", 0.001, 1, 6},
        {"zero draws nothing", 0, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MovementList::barWidth(300, c.share, c.progress), c.width) << c.name;
}

TEST(MovementRows, KindsInOrderContractionOnlyWhenThere)
{
    MRRMovement m;
    m.new_ = 500;
    m.expansion = 200;
    m.churn = -300;
    QList<MovementRow> rows = Movement::rows(m);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (MovementRow {QStringLiteral("New"), 500, Stripe::green()}));
    EXPECT_EQ(rows[1], (MovementRow {QStringLiteral("Expansion"), 200, Stripe::purple()}));
    EXPECT_EQ(rows[2], (MovementRow {QStringLiteral("Churn"), -300, Stripe::red()}));
    // The scale is the largest amount without its sign, here the 500 of New.
    EXPECT_EQ(Movement::barScale(rows), 500);

    m.contraction = -900;
    rows = Movement::rows(m);
    ASSERT_EQ(rows.size(), 4);
    // Contraction goes in before Churn, which moves to index 3, so a row's index does not tell its
    // kind.
    EXPECT_EQ(rows[2], (MovementRow {QStringLiteral("Contraction"), -900, CardColors::contraction()}));
    EXPECT_EQ(Movement::barScale(rows), 900); // a loss can be the largest

    rows = Movement::rows({});
    // New, Expansion and Churn keep their rows at zero; Contraction is the one left out.
    EXPECT_EQ(rows.size(), 3);
    // With nothing but zeros the scale is 1, so an amount can still be divided by it.
    EXPECT_EQ(Movement::barScale(rows), 1);
}

TEST(ShareCanvasTitle, PerDesignSizeAndRunningMonth)
{
    const ShareData done = march();
    const ShareData running = marchSoFar();
    ShareData noStart = march();
    noStart.start.reset();
    ShareData falling = test::fallingMonth();
    ShareData flat = march();
    flat.end = *flat.start;
    // The table holds references, so the months above are named variables that outlive it.
    // Portrait breaks the line after the month in every design. The breakdown names the change
    // even for a running month, counts no change as up $0, and falls back to "MRR update" when
    // there is no start to compare with.
    const struct {
        ShareDesign design;
        ShareSize size;
        const ShareData &data;
        const char *title;
    } cases[] = {
        {ShareDesign::chart, ShareSize::landscape, done, "March 2026 MRR update"},
        {ShareDesign::chart, ShareSize::landscape, running, "March 2026 MRR so far"},
        {ShareDesign::dark, ShareSize::square, running, "March 2026 MRR so far"},
        {ShareDesign::dark, ShareSize::fiveFour, done, "March 2026 MRR update"},
        {ShareDesign::chart, ShareSize::portrait, done, "March 2026\nMRR update"},
        {ShareDesign::dark, ShareSize::portrait, running, "March 2026\nMRR so far"},
        {ShareDesign::breakdown, ShareSize::landscape, done, "March 2026: MRR up $300"},
        {ShareDesign::breakdown, ShareSize::landscape, running, "March 2026: MRR up $170"},
        {ShareDesign::breakdown, ShareSize::square, falling, "March 2026: MRR down $250"},
        {ShareDesign::breakdown, ShareSize::fiveFour, flat, "March 2026: MRR up $0"},
        {ShareDesign::breakdown, ShareSize::landscape, noStart, "March 2026: MRR update"},
        {ShareDesign::breakdown, ShareSize::portrait, noStart, "March 2026\nMRR update"},
        {ShareDesign::breakdown, ShareSize::portrait, done, "March 2026\nMRR up $300"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShareCanvas::title(c.design, c.size, c.data), QString::fromUtf8(c.title))
            << ShareDesigns::rawValue(c.design).toStdString() << " "
            << ShareSizes::rawValue(c.size).toStdString();
    }
}

TEST(ShareCanvasTitle, ChangeIsShortAndUnsigned)
{
    ShareData d = march();
    d.start = 1000000;
    d.end = 1120000;
    // The difference is 120000 cents, or $1,200, shortened to $1.2k. The direction is in the word,
    // so the amount carries no sign.
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR up $1.2k"));
    d.end = 880000;
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR down $1.2k"));
    // Yen have no minor unit, so 2500000 is the amount itself and is not divided by 100.
    d.currency = QStringLiteral("jpy");
    d.start = 0;
    d.end = 2500000;
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR up \u00a52.5M"));
    // Ends further apart than 64 bits hold keep the change's direction.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    d.currency = QStringLiteral("usd");
    d.start = -kMax;
    d.end = kMax;
    // The true difference is about twice kMax, so the change stops at kMax: 9223372036854775807
    // cents are about 92,233,720,368.55 million dollars, shown rounded to 369M at the end.
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR up $92,233,720,369M"));
    d.start = kMax;
    d.end = -kMax;
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR down $92,233,720,369M"));
    // The distance from the smallest 64-bit number to 0 is one more than kMax, so it too must stop
    // at the limit and not wrap.
    d.start = std::numeric_limits<qint64>::min();
    d.end = 0;
    EXPECT_EQ(ShareCanvas::headlineChange(d), QStringLiteral("MRR up $92,233,720,369M"));
}

TEST(ShareCardTexts, ComparisonPeriodAndEndLabel)
{
    const ShareData done = march();
    const ShareData running = marchSoFar();
    ShareData noStart = march();
    noStart.start.reset();
    noStart.points.removeFirst(); // the first value is on the 2nd
    ShareData empty = noStart;
    empty.points.clear();
    ShareData february = march();
    // Start, end and day count describe one month and have to change together. The end is the
    // first moment of the next month, yet the labels below must name February 28.
    february.monthStart = test::utc(2026, 2, 1);
    february.monthEnd = test::utc(2026, 3, 1);
    february.daysInMonth = 28;

    EXPECT_EQ(ShareCard::previousLine(done), QStringLiteral("$1,200.00 previous period"));
    // Without a start the line falls back to the first recorded value and names its day. With no
    // values either it is empty.
    EXPECT_EQ(ShareCard::previousLine(noStart), QStringLiteral("$1,210.00 on Mar 2"));
    EXPECT_EQ(ShareCard::previousLine(empty), QString());

    EXPECT_EQ(Movement::periodLabel(done), QStringLiteral("Mar 1 to Mar 31"));
    EXPECT_EQ(Movement::periodLabel(running), QStringLiteral("Mar 1 to Mar 18"));
    EXPECT_EQ(Movement::periodLabel(february), QStringLiteral("Feb 1 to Feb 28"));

    EXPECT_EQ(MRRChart::endLabel(done), QStringLiteral("Mar 31"));
    EXPECT_EQ(MRRChart::endLabel(running), QStringLiteral("Today"));
    EXPECT_EQ(MRRChart::endLabel(february), QStringLiteral("Feb 28"));
}

TEST(CardLines, WrapsAtWordsInsteadOfCutting)
{
    const QFont font = cardFont(17);
    const QString text = QStringLiteral("$98,765,432,100.00 previous period");
    const qreal width = textWidth(font, text);
    // The spare unit keeps rounding from wrapping a text that just fits.
    const CardLines one = CardLines::wrapped(text, font, Qt::black, width + 1);
    ASSERT_EQ(one.lines.size(), 1);
    EXPECT_EQ(one.text(), text);

    // At 70% of the width the whole text no longer fits, but each part does. The space at the
    // break belongs to neither line.
    const CardLines two = CardLines::wrapped(text, font, Qt::black, width * 0.7);
    ASSERT_EQ(two.lines.size(), 2);
    EXPECT_EQ(two.lines[0].text, QStringLiteral("$98,765,432,100.00"));
    EXPECT_EQ(two.lines[1].text, QStringLiteral("previous period"));
    EXPECT_NEAR(two.lines[1].rect.top() - two.lines[0].rect.top(), QFontMetricsF(font).lineSpacing(), 1e-9);
    // The block's rectangle spans from the top of the first line to the bottom of the last, so
    // callers can stack blocks by their height.
    EXPECT_NEAR(two.rect.height(), two.lines[1].rect.bottom() - two.lines[0].rect.top(), 1e-9);

    // Moved as one; an empty text keeps one line's height.
    CardLines moved = two;
    moved.moveTo(QPointF(10, 20));
    // Moving to (10, 20) equals a shift by (10, 20) because a wrapped block starts out at the
    // origin. Each line has to shift with it.
    EXPECT_EQ(moved.lines[1].rect, two.lines[1].rect.translated(10, 20));
    const CardLines empty = CardLines::wrapped(QString(), font, Qt::black, 100);
    EXPECT_EQ(empty.rect.width(), 0);
    EXPECT_GT(empty.rect.height(), 0);
}

TEST(CardText, ShrinksUntilItFitsBeforeCutting)
{
    const QFont font = cardFont(22 * 1.38, QFont::DemiBold);
    const QString text = QStringLiteral("+$1,515");
    const qreal full = textWidth(font, text, true);
    // Every room from the full width down to where the floor no longer fits.
    for (qreal room = full; room > full * 0.55; room -= full * 0.01) {
        // The last argument is the smallest scale allowed: 0.6 of 30.36 points is about 18.2.
        const CardText t = CardText::shrunk(text, font, Qt::black, true, room, 0.6);
        EXPECT_LE(t.rect.width(), room + 0.01) << room;
        // The text at the floor size is measured, since glyph widths need not shrink exactly with
        // the font size. Whenever it fits there, nothing may be cut.
        if (textWidth(cardFont(22 * 1.38 * 0.6, QFont::DemiBold), text, true) <= room) {
            EXPECT_EQ(t.text, text) << room;
            EXPECT_GE(t.font.pointSizeF(), font.pointSizeF() * 0.6 - 1e-9);
        }
    }
    // Below the floor it is cut at the floor's size.
    const CardText cut = CardText::shrunk(text, font, Qt::black, true, full * 0.3, 0.6);
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)));
    EXPECT_NEAR(cut.font.pointSizeF(), font.pointSizeF() * 0.6, 1e-9);
}

// Month arithmetic is Gregorian, so every month text is too, in the
// user's language: the card's title, the reminder and the export's name.
TEST(ShareMonthTexts, GregorianWhateverTheLocalesCalendar)
{
    // ICU's usual calendar for fa_IR is the Persian one and for ar_SA an Islamic one, which would
    // give another month name and year. The titles expect December 2025 in the locale's own
    // language and digits.
    const struct {
        const char *locale;
        const char *title;
        const char *reminder;
        const char *fileBase;
    } cases[] = {
        // Right-to-left names are isolated in the English lines, not in
        // the file's name.
        {"fa_IR", "\u2068دسامبر ۲۰۲۵\u2069 MRR so far",
            "\u2068دسامبر\u2069's almost done. Your \u2068دسامبر\u2069 MRR card is ready to share.",
            "Zephlow MRR دسامبر ۲۰۲۵ Chart 16x9"},
        {"ar_SA", "\u2068ديسمبر ٢٠٢٥\u2069 MRR so far",
            "\u2068ديسمبر\u2069's almost done. Your \u2068ديسمبر\u2069 MRR card is ready to share.",
            "Zephlow MRR ديسمبر ٢٠٢٥ Chart 16x9"},
        {"en_US", "December 2025 MRR so far",
            "December's almost done. Your December MRR card is ready to share.",
            "Zephlow MRR December 2025 Chart 16x9"},
    };
    ShareData december = marchSoFar();
    december.monthStart = test::utc(2025, 12, 1);
    for (const auto &c : cases) {
        // The locale is shared by all date texts, so it has to be set before the title, the
        // reminder and the file name are made.
        DateTexts::setLocale(icu::Locale(c.locale));
        const QString title = ShareCanvas::title(ShareDesign::chart, ShareSize::landscape, december);
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.locale;
        // 18:00 UTC on the last day of the month, a time at which a reminder is due; the check
        // below stops the test before an absent one is read.
        const auto moment = ShareBookkeeping::moment(test::utc(2025, 12, 31) + 18 * 3600);
        ASSERT_TRUE(moment);
        // Opened left to right for the notification server.
        EXPECT_EQ(moment->body.text(), u'\u200e' + QString::fromUtf8(c.reminder)) << c.locale;
        EXPECT_EQ(CardExport::fileBase(december.monthStart, ShareDesign::chart, ShareSize::landscape),
            QString::fromUtf8(c.fileBase))
            << c.locale;
    }
    // Puts the user's own time locale back, or later tests in this process would make their dates
    // in the last locale of the table.
    DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
}

TEST(ProductBadgeInitial, FirstCharacterInCapitals)
{
    // The first character is what a reader sees as one, not one UTF-16 unit: the thumb with its
    // skin tone takes four units, and cutting after the first would leave half a surrogate pair.
    // Capitals may be longer than the letter, as with SS. Characters without case stay as they
    // are, and an empty name gives Z.
    const struct {
        const char *name;
        const char *initial;
    } cases[] = {
        {"", "Z"},
        {"acme", "A"},
        {"Zephyr", "Z"},
        {"\u00dfeta", "SS"}, // sharp s has a two-letter capital
        {"42 labs", "4"},
        {"\U0001F680 rockets", "\U0001F680"},
        {"\U0001F44D\U0001F3FD thumbs", "\U0001F44D\U0001F3FD"}, // with its skin tone
        {"e\u0301clair", "E\u0301"}, // with its accent
        {"\u05e9\u05dc\u05d5\u05dd", "\u05e9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProductBadge::initial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
}

TEST(CardPalette, TextColours)
{
    // True picks the light text and false the dark one.
    EXPECT_EQ(Stripe::text(true), QColor(245, 247, 251));
    EXPECT_EQ(Stripe::text(false), QColor(26, 31, 54));
    EXPECT_EQ(Stripe::muted(true), QColor(154, 164, 191));
    EXPECT_EQ(Stripe::muted(false), QColor(105, 115, 134));
    // The movement rows are compared through these same functions, so a changed colour would still
    // pass there and is caught here by its value.
    EXPECT_EQ(Stripe::purple(), QColor(0x63, 0x5b, 0xff));
    EXPECT_EQ(Stripe::green(), QColor(0x1e, 0xa6, 0x72));
    EXPECT_EQ(Stripe::red(), QColor(0xdf, 0x1b, 0x41));
}

} // namespace
} // namespace zephlow
