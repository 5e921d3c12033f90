// The movement screen's parts as tables: the rows by kind, the diverging
// bars' geometry, the headline with and without a hovered bucket, and the
// stories the screen lists.
#include "../store/store_fixture.h"
#include "core/calendar.h"
#include "screens/common/chart_axis.h"
#include "screens/mrr/diverging_bars.h"
#include "screens/mrr/movement_hero.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/movement_table.h"
#include "support/qt_print.h"
#include "../ui/render_support.h"

#include <QApplication>
#include <QMouseEvent>

#include <limits>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

const QString kCurrency = QStringLiteral("usd");
// A fixed moment instead of the clock, so the windows and buckets built from it don't shift
// between runs.
const QDateTime kMovementNow = QDateTime::fromSecsSinceEpoch(test::kStoreNow, Qt::UTC);

// Takes amounts in minor units, the loss as a negative number: movement(5000, -2000) is $50 new
// and $20 churned. Each amount other than 0 counts as one change; expansion and contraction stay
// empty.
MRRMovement movement(qint64 gained, qint64 lost)
{
    MRRMovement m;
    m.new_ = gained;
    m.newCount = gained ? 1 : 0;
    m.churn = lost;
    m.churnCount = lost ? 1 : 0;
    return m;
}

TEST(MovementTable, EveryRowShowsAlsoWithoutChanges)
{
    const MovementTableModel m = MovementTableModel::make({}, kCurrency);
    for (const MovementTableModel::Row &row : m.rows) {
        EXPECT_EQ(row.amount, "$0.00") << row.title.toStdString();
        EXPECT_EQ(row.tone, AmountTone::none);
        // A row without changes has no count at all, rather than a count of 0.
        EXPECT_FALSE(row.count);
    }
    EXPECT_EQ(m.rows[0].title, "New");
    EXPECT_EQ(m.rows[3].kind, FactKind::canceled);
    EXPECT_EQ(m.net.label(), "$0/mo");
    // A net of exactly 0 takes the positive look, but its label carries no plus sign.
    EXPECT_TRUE(m.net.positive);
}

TEST(MovementTable, AmountsAreSignedAndColouredByTheirSign)
{
    MRRMovement mv;
    mv.new_ = 4900;
    mv.newCount = 1;
    // The amount and the count are independent: this row must show $0.00 without a colour and
    // still say that two changes happened.
    mv.expansion = 0;
    mv.expansionCount = 2; // changes that cancel out
    mv.contraction = -1000;
    mv.contractionCount = 1;
    mv.churn = -9900;
    mv.churnCount = 3;
    const MovementTableModel m = MovementTableModel::make(mv, kCurrency);
    EXPECT_EQ(m.rows[0].amount, "+$49.00");
    EXPECT_EQ(m.rows[0].tone, AmountTone::gain);
    EXPECT_EQ(m.rows[1].amount, "$0.00");
    EXPECT_EQ(m.rows[1].count, "2");
    EXPECT_EQ(m.rows[1].tone, AmountTone::none);
    EXPECT_EQ(m.rows[2].amount, "\u2212$10.00");
    EXPECT_EQ(m.rows[3].count, "3");
    EXPECT_EQ(m.rows[3].tone, AmountTone::loss);
    // A net from 10 major units on is whole in the chip; the rows keep cents.
    EXPECT_EQ(m.net.label(), "\u2212$60/mo");
    EXPECT_FALSE(m.net.positive);
    // 950 minor units are below the limit of ten dollars, so the chip keeps its cents.
    EXPECT_EQ(MovementTableModel::make(movement(950, 0), kCurrency).net.label(), "+$9.50/mo");
}

// One row of the geometry table. The amounts go in as minor units; the members from scale on are
// what the chart must work out for a height of 84.
struct BarsCase {
    const char *name;
    QList<qint64> gains;
    QList<qint64> losses;
    qreal width;
    // The amount that fills the whole room: the largest gain or the deepest loss, whichever is
    // greater. It is never under 1, so a chart of zeros doesn't divide by 0.
    double scale;
    // A share of the slot, which is the width divided by the number of buckets: two buckets in 300
    // points have slots of 150, and 0.62 of that is 93. Without buckets the whole width serves as
    // one slot, giving 186.
    qreal barWidth;
    // At most 4 up to 12 buckets and 2.5 above, but never more than half the bar: a bar 6.2 wide
    // gets 3.1.
    qreal radius;
    // Bar lengths per bucket, 0 for none: gain then loss.
    QList<std::pair<qreal, qreal>> lengths;
};

TEST(DivergingBars, Geometry)
{
    // A chart 84 points tall: mid 42, room 40.
    const BarsCase cases[] = {
        { "no buckets", {}, {}, 300, 1, 186, 4, {} },
        { "all zero: scale 1, no bars", { 0, 0 }, { 0, 0 }, 300, 1, 93, 4, { { 0, 0 }, { 0, 0 } } },
        { "a peak of one minor unit fills the room", { 1, 0 }, { 0, 0 }, 300, 1, 93, 4,
            { { 40, 0 }, { 0, 0 } } },
        { "a tiny gain still shows 2 points", { 10000, 1 }, { 0, 0 }, 300, 10000, 93, 4,
            { { 40, 0 }, { 2, 0 } } },
        { "a larger loss sets the scale", { 500, 0 }, { -1000, -250 }, 300, 1000, 93, 4,
            { { 20, 40 }, { 0, 10 } } },
        { "positive losses draw nothing", { 500, 0 }, { 300, 0 }, 300, 500, 93, 4, { { 40, 0 }, { 0, 0 } } },
        { "a missing loss counts as 0", { 500, 100 }, { -500 }, 300, 500, 93, 4, { { 40, 40 }, { 8, 0 } } },
        { "12 buckets: 0.62 of the slot", QList<qint64>(12, 1), QList<qint64>(12, 0), 120, 1, 6.2, 3.1, {} },
        { "13 buckets: 0.56 and at most 2.5", QList<qint64>(13, 1), QList<qint64>(13, 0), 1300, 1, 56, 2.5,
            {} },
        { "narrow: never under 2 points, fully rounded", { 1, 1, 1 }, { 0, 0, 0 }, 3, 1, 2, 1, {} },
    };
    for (const BarsCase &c : cases) {
        const DivergingBars chart { c.gains, c.losses, std::nullopt };
        const QSizeF size(c.width, 84);
        const DivergingBars::Geometry g = chart.geometry(size);
        EXPECT_DOUBLE_EQ(g.scale, c.scale) << c.name;
        EXPECT_NEAR(g.barWidth, c.barWidth, 1e-9) << c.name;
        EXPECT_NEAR(g.radius, c.radius, 1e-9) << c.name;
        // Both depend on the height alone: half of 84, and 2 points less than that for the bars.
        EXPECT_DOUBLE_EQ(g.mid, 42);
        EXPECT_DOUBLE_EQ(g.room, 40);
        const QList<DivergingBars::Column> cols = chart.columns(size);
        // A failed size check must end the test here, since the loop below indexes the columns.
        ASSERT_EQ(cols.size(), c.gains.size()) << c.name;
        // Runs over the expected lengths, not the columns, so rows with an empty list check only
        // the geometry.
        for (qsizetype i = 0; i < c.lengths.size(); ++i) {
            // A missing bar is read as length 0, so the table needs no separate mark for it.
            EXPECT_DOUBLE_EQ(cols[i].gain ? cols[i].gain->height() : 0, c.lengths[i].first)
                << c.name << " " << i;
            EXPECT_DOUBLE_EQ(cols[i].loss ? cols[i].loss->height() : 0, c.lengths[i].second)
                << c.name << " " << i;
            // Gains stand on the baseline, losses hang from it.
            if (cols[i].gain) {
                // y grows downwards, so a gain's bottom edge is the one on the baseline, at 42 for
                // this height.
                EXPECT_DOUBLE_EQ(cols[i].gain->bottom(), 42);
            }
            if (cols[i].loss) {
                EXPECT_DOUBLE_EQ(cols[i].loss->top(), 42);
            }
        }
    }
}

TEST(DivergingBars, PointerPicksABucket)
{
    const DivergingBars chart { QList<qint64>(5, 0), QList<qint64>(5, 0), std::nullopt };
    EXPECT_EQ(chart.bucketAt(0, 100), 0);
    // Slots are 20 points wide here: 59.9 / 20 is 2.995, cut to bucket 2.
    EXPECT_EQ(chart.bucketAt(59.9, 100), 2);
    // The trailing edge gives 5, clamped to the last bucket.
    EXPECT_EQ(chart.bucketAt(100, 100), 4);
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ((DivergingBars { {}, {}, 0.5 }.bucketAt(50, 100)), std::nullopt) << "no buckets, no area";
}

TEST(DivergingBarsView, TheNowLineAndShadingReachPastTheChart)
{
    DivergingBarsView view;
    view.resize(300, view.height());
    // The last value places the now line as a share of the width: 0.5 of 300 is x = 150, where the
    // probes below look for it.
    view.setChart({ QList<qint64>(10, 100), QList<qint64>(10, -50), 0.5 });
    // The chart is smaller than the view. The strips above and below belong to the now line and
    // the shading, which reach past the bars.
    const QRectF chart = view.chartRect();
    ASSERT_DOUBLE_EQ(chart.height(), 84);
    ASSERT_GE(chart.top(), 4) << "room above the chart";
    ASSERT_GE(view.height() - chart.bottom(), 4) << "and below it";
    for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
        const QImage image = test::renderWidget(QStringLiteral("diverging-bars"), view, scheme);
        const QColor panel = Palette::panel().at(scheme);
        // The now line, 2 points above and below the chart.
        EXPECT_FALSE(test::near(test::probe(image, { 150, chart.top() - 2 }), panel, 8));
        EXPECT_FALSE(test::near(test::probe(image, { 150, chart.bottom() + 2 }), panel, 8));
        // The shading, 2 points above the chart, away from its rounded corner;
        // nothing before now.
        EXPECT_FALSE(test::near(test::probe(image, { 230, chart.top() - 2 }), panel, 0));
        EXPECT_TRUE(test::near(test::probe(image, { 70, chart.top() - 2 }), panel, 0));
    }
    // The pointer over the marks' room is off the chart.
    QList<std::optional<qsizetype>> pointed;
    QObject::connect(&view, &DivergingBarsView::pointed, [&](std::optional<qsizetype> b) { pointed << b; });
    // Ten buckets share 300 points, so x = 15 is the middle of the first one.
    QMouseEvent into(QEvent::MouseMove, QPointF(15, chart.center().y()), QPointF(), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&view, &into);
    // The view reports where the pointer is, while its hovered bucket is set from outside. The
    // test does that by hand, so that leaving the chart has a hover to end.
    view.setHovered(0);
    QMouseEvent above(QEvent::MouseMove, QPointF(15, 1), QPointF(), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&view, &above);
    // Exactly two reports in this order: bucket 0, then none.
    EXPECT_EQ(pointed, (QList<std::optional<qsizetype>> { 0, std::nullopt }));
}

class MovementHeroTest : public ::testing::Test {
protected:
    // Today's window: 24 hourly buckets. Each bucket's net is its gain and
    // loss added, where both lists reach, unless given.
    PeriodSummary today(QList<qint64> gains, QList<qint64> losses, std::optional<QList<qint64>> net = {})
    {
        PeriodSummary s(PeriodWindow::all(kMovementNow, Calendar::current()).at(0));
        // Working out the net stops at the shorter list, so a test may pass lists of different
        // lengths. The sum saturates, so huge amounts stay at the limit instead of overflowing.
        if (!net) {
            net.emplace();
            for (qsizetype k = 0; k < std::min(gains.size(), losses.size()); ++k)
                net->append(Saturated::sum(gains[k], losses[k]));
        }
        // The lists may only be moved away after the loop above has read them.
        s.mrrGains = std::move(gains);
        s.mrrLosses = std::move(losses);
        s.mrrNet = std::move(*net);
        return s;
    }
};

TEST_F(MovementHeroTest, ThePeriodsFigures)
{
    // The buckets are all 0 on purpose: the figures below can then only come from the movement
    // passed in.
    const PeriodSummary s = today(QList<qint64>(24, 0), QList<qint64>(24, 0));
    const MovementHeroModel m
        = MovementHeroModel::make(s, movement(5000, -2000), std::nullopt, Period::today, kCurrency, 123456);
    EXPECT_EQ(m.label, "Today");
    // 5000 - 2000 is 3000 minor units. The headline amount keeps its cents, while the two parts
    // under it are shown as whole dollars at this size.
    EXPECT_EQ(m.amount, "+$30.00");
    EXPECT_EQ(m.tone, AmountTone::gain);
    EXPECT_EQ(m.gained, "+$50 gained");
    EXPECT_EQ(m.gainedTone, AmountTone::gain);
    EXPECT_EQ(m.lost, "\u2212$20 lost");
    EXPECT_EQ(m.lostTone, AmountTone::loss);
    // 123456 minor units are $1,234.56, rounded to whole dollars.
    EXPECT_EQ(m.mrr, "MRR $1,235");

    const MovementHeroModel quiet
        = MovementHeroModel::make(s, {}, std::nullopt, Period::today, kCurrency, std::nullopt);
    // Nothing at all reads $0 here, without the cents that the table's rows show for the same
    // amount.
    EXPECT_EQ(quiet.amount, "$0");
    EXPECT_EQ(quiet.tone, AmountTone::none);
    EXPECT_EQ(quiet.gained, "$0 gained");
    EXPECT_EQ(quiet.lost, "$0 lost");
    EXPECT_EQ(quiet.gainedTone, AmountTone::none);
    EXPECT_FALSE(quiet.mrr) << "without MRR the line ends after the loss";
}

TEST_F(MovementHeroTest, AHoveredBucketShowsItsOwnFigures)
{
    QList<qint64> gains(24, 0);
    QList<qint64> losses(24, 0);
    gains[9] = 4900;
    losses[9] = -1000;
    const PeriodSummary s = today(gains, losses);
    const MovementHeroModel m
        = MovementHeroModel::make(s, movement(5000, -2000), 9, Period::today, kCurrency, 123456);
    EXPECT_EQ(m.label, ChartAxis::bucketLabel(s.window(), 9));
    EXPECT_NE(m.label, "Today");
    // 4900 - 1000 from bucket 9. The period's own movement would give +$30.00, so the bucket has
    // replaced it.
    EXPECT_EQ(m.amount, "+$39.00");
    EXPECT_EQ(m.gained, "+$49 gained");
    EXPECT_EQ(m.lost, "\u2212$10 lost");
    // An MRR was passed in, but the line belongs to the period and goes away during a hover.
    EXPECT_FALSE(m.mrr);
}

TEST_F(MovementHeroTest, AHoverOutsideEitherListIsHandledSafely)
{
    // One hover position against lists of given lengths. The member hover says whether the
    // position is accepted; if not, the expected loss is the period's $20 and not the bucket's
    // $1.00.
    struct Case {
        const char *name;
        qsizetype gains;
        qsizetype losses;
        std::optional<qsizetype> hovered;
        bool hover;
        QString lost;
    };
    // The gains decide what counts as a bucket. Position 23 is valid for 24 gains even when the
    // losses end at 20, and the missing loss reads as 0; position 24 is one past the end and falls
    // back to the period.
    const Case cases[] = {
        { "within both", 24, 24, 23, true, "\u2212$1.00 lost" },
        { "past the end of the losses only: nothing lost", 24, 20, 23, true, "$0 lost" },
        { "past the end of the gains", 24, 24, 24, false, "\u2212$20 lost" },
        { "negative", 24, 24, -1, false, "\u2212$20 lost" },
        { "no buckets", 0, 0, 0, false, "\u2212$20 lost" },
    };
    for (const Case &c : cases) {
        const PeriodSummary s = today(QList<qint64>(c.gains, 100), QList<qint64>(c.losses, -100));
        EXPECT_EQ(MovementHeroModel::hoverIndex(s, c.hovered).has_value(), c.hover) << c.name;
        const MovementHeroModel m
            = MovementHeroModel::make(s, movement(5000, -2000), c.hovered, Period::today, kCurrency, std::nullopt);
        EXPECT_EQ(m.lost, c.lost) << c.name;
    }
}

TEST_F(MovementHeroTest, AbsurdPartsSaturateInsteadOfTurningTheirSign)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<qint64> gains(24, 0);
    QList<qint64> losses(24, 0);
    gains[3] = kMax;
    // A loss with the wrong sign, so that adding it to the gain goes past the largest value. A
    // wrapped sum would come out negative.
    losses[3] = kMax;
    const PeriodSummary s = today(gains, losses);
    // Both positive parts and both negative parts are at the limit, so each of the two totals has
    // to saturate as well.
    MRRMovement absurd;
    absurd.new_ = kMax;
    absurd.expansion = kMax;
    absurd.churn = -kMax;
    absurd.contraction = -kMax;
    const MovementHeroModel period
        = MovementHeroModel::make(s, absurd, std::nullopt, Period::today, kCurrency, std::nullopt);
    EXPECT_EQ(period.gainedTone, AmountTone::gain);
    EXPECT_EQ(period.lostTone, AmountTone::loss);
    EXPECT_TRUE(period.gained.startsWith('+')) << period.gained.toStdString();
    EXPECT_TRUE(period.lost.startsWith(QChar(0x2212))) << period.lost.toStdString();

    const MovementHeroModel hovered = MovementHeroModel::make(s, absurd, 3, Period::today, kCurrency, std::nullopt);
    EXPECT_EQ(hovered.tone, AmountTone::gain) << "a sum past the limit stays positive";
    EXPECT_TRUE(hovered.amount.startsWith('+')) << hovered.amount.toStdString();

    // A bucket whose gain and loss were both cut reads its whole: 3 cents
    // lost, not nothing.
    gains[3] = kMax;
    // Gain and loss at opposite limits add up to 0, although the true net may differ. That is why
    // the net is handed over as a list of its own below.
    losses[3] = -kMax;
    QList<qint64> net(24, 0);
    net[3] = -3;
    const MovementHeroModel cut
        = MovementHeroModel::make(today(gains, losses, net), absurd, 3, Period::today, kCurrency, std::nullopt);
    // The -3 comes from the given net; adding the two parts would have shown $0.
    EXPECT_EQ(cut.amount, "\u2212$0.03");
    EXPECT_EQ(cut.tone, AmountTone::loss);
    EXPECT_TRUE(cut.gained.startsWith('+')) << cut.gained.toStdString();
    EXPECT_TRUE(cut.lost.startsWith(QChar(0x2212))) << cut.lost.toStdString();
}

// Each pair is a date in seconds and the change in MRR it brought. The fact's id joins the story's
// id and the date, so dates must differ within a story for its facts to stay apart.
Story storyWith(const QString &id, QList<std::pair<qint64, qint64>> facts)
{
    Story story;
    story.id = id;
    for (const auto &[date, delta] : facts)
        story.facts << test::fact(id + QString::number(date), FactKind::upgrade, date, id, delta);
    return story;
}

TEST(MovementTexts, StoriesWithAnMRRChangeInsideTheRange)
{
    // The range holds its start but not its end: 1000 is inside and 2000 is not.
    const DateRange range { QDateTime::fromSecsSinceEpoch(1000, Qt::UTC),
        QDateTime::fromSecsSinceEpoch(2000, Qt::UTC) };
    const QList<Story> stories {
        storyWith("before", { { 999, 500 }, { 1500, 0 } }), // the change lies before the range
        storyWith("inside", { { 900, 0 }, { 1000, -500 } }), // the start is inside
        storyWith("end", { { 2000, 500 } }), // the end is not
        storyWith("last", { { 1999, 1 }, { 2500, 9 } }),
    };
    QStringList ids;
    for (const Story &s : MovementTexts::changed(stories, range))
        ids << s.id;
    // One fact must meet both conditions, a date in the range and a change other than 0. The story
    // named before has each of them, but in different facts.
    EXPECT_EQ(ids, QStringList({ "inside", "last" }));
    // The fact at 900 comes along although it lies before the range.
    EXPECT_EQ(MovementTexts::changed(stories, range).at(0).facts.size(), 2) << "a story is taken whole";

    QList<Story> many;
    for (int i = 0; i < 45; ++i)
        many << storyWith(QStringLiteral("s%1").arg(i), { { 1500, 100 } });
    const QList<Story> capped = MovementTexts::changed(many, range);
    // 45 stories qualify and 40 are kept, the first ones in the order given.
    ASSERT_EQ(capped.size(), 40);
    EXPECT_EQ(capped.first().id, "s0");
    EXPECT_EQ(capped.last().id, "s39");
}

TEST(MovementTexts, NoteAndUnavailableCard)
{
    EXPECT_EQ(MovementTexts::note(true),
        "Cancellations count as churn when they're scheduled, like MRR. Change it on the MRR tab.");
    EXPECT_EQ(MovementTexts::note(false),
        "Cancellations count as churn when the subscription ends, like MRR. Change it on the MRR tab.");
    // The first argument decides the kind of text. With false the title says that data is still
    // loading, whichever period is chosen; with true the period itself is named as not available.
    EXPECT_EQ(MovementTexts::unavailableTitle(false, Period::today), "Loading from Stripe\u2026");
    EXPECT_EQ(MovementTexts::unavailableTitle(true, Period::last12m), "Not available for last 12 months");
}

} // namespace
} // namespace zephlow
