// The overview's texts worked out from the store's fields: headline and
// comparison, stat tiles, day groups, picker, away card and error lines.
#include "screens/common/period_bar.h"
#include "screens/overview/away_card.h"
#include "screens/overview/overview_model.h"
#include "support/calendar_support.h"
#include "support/qt_print.h"
#include "ui/fmt.h"

#include <QFontMetricsF>

#include <limits>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1749982800, Qt::UTC); // 2025-06-15 10:20 UTC

PeriodSummary summaryOf(Period period, qint64 gross = 15000, std::optional<qint64> previous = 10000)
{
    PeriodSummary s(PeriodWindow::all(kNow, Calendar::current()).at(int(period)));
    const qsizetype n = s.window().buckets.size();
    s.series = QList<qint64>(n, 0);
    s.counts = QList<qint64>(n, 0);
    s.mrrLosses = QList<qint64>(n, 0);
    s.totals.gross = gross;
    s.totals.net = gross - 500;
    s.totals.payments = 3;
    s.previousGross = previous;
    return s;
}

HeroInputs inputs(std::optional<PeriodSummary> summary)
{
    HeroInputs in;
    in.period = summary ? summary->period() : Period(Period::today);
    in.summary = std::move(summary);
    return in;
}

TEST(Hero, CaptionsAndComparisonPerPeriod)
{
    const QStringList labels = {"vs same time yesterday", "vs the day before", "vs previous 7 days",
                                "vs previous 30 days",    "vs same point last month", "vs same point last year",
                                "vs previous 12 months"};
    for (Period p : Period::allCases()) {
        if (p == Period::allTime)
            continue;
        const HeroModel m = Overview::hero(inputs(summaryOf(p)), std::nullopt, false);
        EXPECT_EQ(m.label, QStringLiteral("Gross volume"));
        EXPECT_EQ(m.figure, QStringLiteral("$150.00"));
        EXPECT_EQ(m.payments, QStringLiteral("3 payments"));
        EXPECT_EQ(m.comparison, HeroModel::Comparison::trend) << p.rawValue().toStdString();
        EXPECT_DOUBLE_EQ(*m.change, 0.5);
        EXPECT_EQ(m.comparisonText, labels[int(p)]);
        EXPECT_TRUE(m.comparisonVisible);
    }
    HeroInputs all = inputs(summaryOf(Period::allTime, 15000, std::nullopt));
    all.complete = true;
    all.coverage = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const HeroModel m = Overview::hero(all, std::nullopt, false);
    EXPECT_EQ(m.comparison, HeroModel::Comparison::caption);
    EXPECT_EQ(m.comparisonText, QStringLiteral("Since ") +
                                    Fmt::shortMonthYear(all.summary->window().current.start.toSecsSinceEpoch()) +
                                    QStringLiteral(" \u00b7 $145 net"));
}

TEST(Hero, ComparisonFallbacks)
{
    struct Case {
        const char *name;
        Period period;
        std::optional<qint64> previous;
        bool backfilling;
        std::optional<qint64> coverageDaysAgo;
        bool complete;
        HeroModel::Comparison comparison;
        QString text;
        std::optional<double> change;
    };
    const QString loading = QStringLiteral("Loading older history from Stripe\u2026");
    const QList<Case> cases = {
        {"falling", Period::last7, 30000, false, {}, false, HeroModel::Comparison::trend, "vs previous 7 days", -0.5},
        {"nothing before", Period::last7, 0, false, {}, false, HeroModel::Comparison::none,
         "Nothing sold in the previous period", {}},
        {"loading", Period::last7, {}, true, {}, false, HeroModel::Comparison::none,
         "Comparison loads with older history", {}},
        {"nothing yet", Period::last7, {}, false, {}, false, HeroModel::Comparison::none,
         "Nothing to compare with yet", {}},
        {"history starts inside", Period::last30, 10000, true, 10, false, HeroModel::Comparison::loading, loading, {}},
        {"history starts before", Period::last7, 10000, true, 10, false, HeroModel::Comparison::trend,
         "vs previous 7 days", 0.5},
        {"all time incomplete", Period::allTime, {}, true, 100, false, HeroModel::Comparison::loading, loading, {}},
    };
    for (const Case &c : cases) {
        HeroInputs in = inputs(summaryOf(c.period, 15000, c.previous));
        in.backfilling = c.backfilling;
        in.complete = c.complete;
        if (c.coverageDaysAgo)
            in.coverage = kNow.addDays(-*c.coverageDaysAgo);
        const HeroModel m = Overview::hero(in, std::nullopt, false);
        EXPECT_EQ(m.comparison, c.comparison) << c.name;
        EXPECT_EQ(m.comparisonText, c.text) << c.name;
        EXPECT_EQ(m.change, c.change) << c.name;
    }
}

TEST(Hero, HoveredBucket)
{
    PeriodSummary s = summaryOf(Period::today);
    s.series[9] = 4900;
    s.counts[9] = 1;
    s.mrrLosses[9] = -2000;
    s.series[8] = 100;
    HeroInputs in = inputs(s);

    const HeroModel nine = Overview::hero(in, 9, true);
    EXPECT_EQ(nine.label, Overview::hero(in, 9, false).label);
    EXPECT_FALSE(nine.label.isEmpty());
    EXPECT_EQ(nine.figure, QStringLiteral("$49.00"));
    EXPECT_EQ(nine.payments, QStringLiteral("1 payment"));
    EXPECT_EQ(nine.churn, QStringLiteral("\u2212$20 churn"));
    EXPECT_FALSE(nine.comparisonVisible);

    EXPECT_FALSE(Overview::hero(in, 9, false).churn) << "churn only with the strip on";
    EXPECT_FALSE(Overview::hero(in, 8, true).payments) << "a bucket without payments shows none";
    EXPECT_FALSE(Overview::hero(in, 8, true).churn);
    EXPECT_FALSE(Overview::hero(in, std::nullopt, true).churn);

    const HeroModel outside = Overview::hero(in, 40, true);
    EXPECT_EQ(outside.figure, QStringLiteral("$150.00")) << "out of range falls back to the total";
    EXPECT_EQ(outside.label, QString());
    EXPECT_EQ(outside.payments, QStringLiteral("3 payments"));

    const HeroModel none = Overview::hero(inputs(std::nullopt), std::nullopt, true);
    EXPECT_EQ(none.figure, QStringLiteral("$0.00"));
    EXPECT_EQ(none.label, QStringLiteral("Gross volume"));
    EXPECT_FALSE(none.payments);
    EXPECT_EQ(none.comparisonText, QString());
    EXPECT_EQ(Overview::hero(inputs(std::nullopt), 3, true).label, QString());
}

TEST(StatTiles, Choices)
{
    EXPECT_EQ(Overview::mrrTile(std::nullopt, 4, "usd").value, QStringLiteral("\u2014"));
    EXPECT_EQ(Overview::mrrTile(std::nullopt, 4, "usd").details, QStringList({"loading"}));
    const StatTile mrr = Overview::mrrTile(123456, 12, "usd");
    EXPECT_EQ(mrr.value, QStringLiteral("$1,235"));
    EXPECT_EQ(mrr.details, QStringList({"12 active"}));
    EXPECT_TRUE(mrr.chevron);

    struct Fees {
        qint64 refunds;
        qint64 fees;
        QString detail;
    };
    for (const Fees &c : {Fees{2500, 300, "$25 refunded"}, Fees{0, 300, "$3 in fees"}, Fees{0, 0, "no fees"}}) {
        Totals t;
        t.net = 10000;
        t.refunds = c.refunds;
        t.fees = c.fees;
        const StatTile tile = Overview::afterFeesTile(t, "usd");
        EXPECT_EQ(tile.value, QStringLiteral("$100"));
        EXPECT_EQ(tile.details, QStringList({c.detail}));
        EXPECT_FALSE(tile.chevron);
    }

    const StatTile none = Overview::netNewTile(nullptr, "usd");
    EXPECT_EQ(none.value, QStringLiteral("\u2014"));
    EXPECT_EQ(none.details, QStringList({" "}));
    PeriodSummary s = summaryOf(Period::last30);
    EXPECT_EQ(Overview::netNewTile(&s, "usd").details, QStringList({"30 days of events"}));
    s.movement = MRRMovement{};
    const StatTile flat = Overview::netNewTile(&s, "usd");
    EXPECT_EQ(flat.value, QStringLiteral("$0"));
    EXPECT_FALSE(flat.valueColor);
    EXPECT_EQ(flat.details, QStringList({"no changes"}));
    s.movement->new_ = 9900;
    s.movement->newCount = 1;
    s.movement->churn = -4900;
    s.movement->churnCount = 1;
    const StatTile up = Overview::netNewTile(&s, "usd");
    EXPECT_EQ(up.value, QStringLiteral("+$50"));
    EXPECT_EQ(up.valueColor, Palette::green());
    s.movement->churn = -19900;
    EXPECT_EQ(Overview::netNewTile(&s, "usd").value, QStringLiteral("\u2212$100"));
    EXPECT_EQ(Overview::netNewTile(&s, "usd").valueColor, Palette::red());
}

TEST(StatTiles, MovementDetailAlternatives)
{
    MRRMovement m;
    m.newCount = 2;
    m.churnCount = 1;
    m.expansionCount = 3;
    m.contractionCount = 1;
    EXPECT_EQ(Overview::movementDetails(m, true),
              QStringList({"2 new \u00b7 1 churned \u00b7 4 changed", "2 new \u00b7 1 churned", "2 new"}));
    m.newCount = 0;
    m.churnCount = 2;
    m.expansionCount = 1;
    EXPECT_EQ(Overview::movementDetails(m, true), QStringList({"2 churned \u00b7 2 changed", "2 churned"}));
}

TEST(StatTiles, DetailLineTakesTheLongestThatFits)
{
    StatTile tile;
    tile.title = QStringLiteral("Net new MRR");
    tile.value = QStringLiteral("+$50");
    tile.details = {"2 new \u00b7 1 churned \u00b7 4 changed", "2 new \u00b7 1 churned", "2 new"};
    EXPECT_EQ(tile.layout(300).detailText, tile.details[0]);
    const qreal middle = QFontMetricsF(tile.detailFont()).horizontalAdvance(tile.details[1]);
    EXPECT_EQ(tile.layout(middle + 2 * StatTile::Style{}.paddingX + 1).detailText, tile.details[1]);
    EXPECT_EQ(tile.layout(20).detailText, tile.details[2]) << "none fits: the shortest, cut";
    EXPECT_GT(tile.layout(20).valueFontSize, 16 * 0.6 - 1e-9);
    EXPECT_LT(tile.layout(20).valueFontSize, 16);
}

Story storyAt(const QString &id, qint64 when)
{
    Fact fact;
    fact.id = id + QStringLiteral("#0");
    fact.eventId = id;
    fact.kind = FactKind::signup;
    fact.date = when;
    fact.customerId = id;
    fact.currency = QStringLiteral("usd");
    return Story{QStringLiteral("acct:") + id, QStringLiteral("acct"), id, {fact}};
}

TEST(LatestActivity, DayGroups)
{
    const qint64 now = kNow.toSecsSinceEpoch();
    const qint64 today = now - 600;
    const qint64 yesterday = now - 86400;
    const qint64 older = now - 3 * 86400;
    struct Case {
        const char *name;
        QList<qint64> ends;
        QStringList titles;
        QList<qsizetype> sizes;
    };
    const QList<Case> cases = {
        {"empty", {}, {}, {}},
        {"today only", {today}, {"Today", "Yesterday"}, {1, 0}},
        {"yesterday only", {yesterday}, {"Today", "Yesterday"}, {0, 1}},
        {"both, older dropped", {today, yesterday, older}, {"Today", "Yesterday"}, {1, 1}},
        {"only older", {older, older - 10, older - 20, older - 30}, {"Earlier"}, {3}},
        {"midnight is today", {now - 10 * 3600 - 20 * 60}, {"Today", "Yesterday"}, {1, 0}},
        {"a second before midnight", {now - 10 * 3600 - 20 * 60 - 1}, {"Today", "Yesterday"}, {0, 1}},
    };
    for (const Case &c : cases) {
        QList<Story> stories;
        for (qsizetype i = 0; i < c.ends.size(); ++i)
            stories << storyAt(QString::number(i), c.ends[i]);
        const QList<DayGroup> groups = Overview::days(stories, kNow);
        QStringList titles;
        QList<qsizetype> sizes;
        for (const DayGroup &g : groups) {
            titles << g.title;
            sizes << g.stories.size();
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(LatestActivity, MoreRowAndRowsShown)
{
    QList<Story> stories;
    for (int i = 0; i < 15; ++i)
        stories << storyAt(QString::number(i), kNow.toSecsSinceEpoch() - 60 * i);
    const QList<DayGroup> groups = Overview::days(stories, kNow);
    EXPECT_EQ(Overview::moreText(groups[0]), QStringLiteral("3 more today"));
    EXPECT_EQ(Overview::moreText(groups[1]), std::nullopt);
    EXPECT_EQ(Overview::rowsShown(groups), 12);
    const QList<DayGroup> twelve = Overview::days(stories.mid(0, 12), kNow);
    EXPECT_EQ(Overview::moreText(twelve[0]), std::nullopt);
    EXPECT_EQ(Overview::rowsShown(twelve), 12);
}

TEST(LatestActivity, DayHeaders)
{
    MRRMovement m;
    m.new_ = 4900;
    m.expansion = 1000;
    EXPECT_EQ(Overview::dayHeader("Today", m, "usd"), (DayHeader{"Today", "+$59 new MRR", std::nullopt}));
    m.churn = -2000;
    m.contraction = -500;
    EXPECT_EQ(Overview::dayHeader("Today", m, "usd"), (DayHeader{"Today", "+$59 new MRR", "\u2212$25 churn"}));
    m.new_ = 0;
    m.expansion = 0;
    EXPECT_EQ(Overview::dayHeader("Yesterday", m, "usd"), (DayHeader{"Yesterday", std::nullopt, "\u2212$25 churn"}));
    EXPECT_EQ(Overview::dayHeader("Earlier", std::nullopt, "usd"), (DayHeader{"Earlier", std::nullopt, std::nullopt}));

    // Absurd parts saturate rather than wrap into the other sign.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    m.new_ = kMax;
    m.expansion = kMax;
    m.churn = -kMax;
    m.contraction = -kMax;
    const DayHeader absurd = Overview::dayHeader("Today", m, "usd");
    ASSERT_TRUE(absurd.gained && absurd.lost);
    EXPECT_TRUE(absurd.gained->startsWith('+')) << absurd.gained->toStdString();
    EXPECT_TRUE(absurd.lost->startsWith(QChar(0x2212))) << absurd.lost->toStdString();
}

TEST(PeriodBar, TitlesAndMenu)
{
    struct Case {
        Period period;
        QStringList titles;
        int selected;
    };
    for (const Case &c : {Case{Period::today, {"Today", "Yesterday", "7D", "30D", "More"}, 0},
                          Case{Period::last30, {"Today", "Yesterday", "7D", "30D", "More"}, 3},
                          Case{Period::thisMonth, {"Today", "Yesterday", "7D", "30D", "Month"}, 4},
                          Case{Period::allTime, {"Today", "Yesterday", "7D", "30D", "All time"}, 4}}) {
        const QList<PeriodBar::Segment> segs = PeriodBar{c.period}.segments();
        QStringList titles;
        for (int i = 0; i < segs.size(); ++i) {
            titles << segs[i].title;
            EXPECT_EQ(segs[i].selected, i == c.selected) << i;
            EXPECT_EQ(segs[i].chevron, i == 4);
        }
        EXPECT_EQ(titles, c.titles);
        QStringList items;
        int checked = 0;
        for (const PeriodBar::MenuItem &item : PeriodBar{c.period}.menuItems()) {
            items << item.title;
            checked += item.checked;
            EXPECT_EQ(item.checked, item.period == c.period);
        }
        EXPECT_EQ(items, QStringList({"This month", "This year", "Last 12 months", "All time"}));
        EXPECT_EQ(checked, c.selected == 4 ? 1 : 0);
    }
}

TEST(PeriodBar, SegmentsShareTheWidth)
{
    const QList<QRectF> boxes = PeriodBar::layout(368);
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_DOUBLE_EQ(boxes[0].left(), 3);
    EXPECT_DOUBLE_EQ(boxes[4].right(), 365);
    EXPECT_DOUBLE_EQ(boxes[1].left() - boxes[0].right(), 2);
    EXPECT_DOUBLE_EQ(boxes[0].height(), 26);
    EXPECT_EQ(PeriodBar::segmentAt(boxes[2].center(), 368), 2);
    EXPECT_EQ(PeriodBar::segmentAt(QPointF(364, 16), 368), 4);
    EXPECT_EQ(PeriodBar::segmentAt(QPointF(184, 40), 368), -1);
}

TEST(AwayCard, SinceTexts)
{
    const QDateTime midnight = instant("2025-06-15T00:00:00Z");
    const QDateTime lateYesterday = instant("2025-06-14T23:59:00Z");
    EXPECT_EQ(AwayCard::sinceText(midnight, kNow), QStringLiteral("since ") + Fmt::time(midnight.toSecsSinceEpoch()));
    EXPECT_EQ(AwayCard::sinceText(lateYesterday, kNow),
              QStringLiteral("since ") + Fmt::full(lateYesterday.toSecsSinceEpoch()));
    EXPECT_NE(Fmt::time(midnight.toSecsSinceEpoch()), Fmt::full(midnight.toSecsSinceEpoch()));
}

TEST(AwayCard, TilesAndFooter)
{
    AwaySummary s;
    s.since = kNow.addSecs(-3600);
    s.currency = QStringLiteral("usd");
    s.counts = {{AwaySummary::Group::signups, 2}, {AwaySummary::Group::trials, 1}, {AwaySummary::Group::refunds, 3}};
    AwayCard card = AwayCard::of(s, kNow);
    ASSERT_EQ(card.tiles.size(), 3);
    EXPECT_EQ(card.tiles[0], (AwayCard::Tile{FactKind::signup, Palette::greenHue().text, "2", "new"}));
    EXPECT_EQ(card.tiles[1], (AwayCard::Tile{FactKind::trial, Palette::blueHue().text, "1", "trial"}));
    EXPECT_EQ(card.tiles[2], (AwayCard::Tile{FactKind::refund, Palette::indigoHue().text, "3", "refunds"}));
    EXPECT_FALSE(card.hasFooter()) << "no payments and no MRR change";
    const AwayCard::Layout l = card.layout(368);
    EXPECT_EQ(l.tiles.size(), 3);
    EXPECT_EQ(l.tiles[2].left(), l.tiles[0].left()) << "the odd tile starts a new row";
    EXPECT_EQ(l.footer, QRectF());

    struct Case {
        qint64 payments;
        qint64 mrr;
        QList<AwayCard::Figure> figures;
    };
    const auto print = [](const QList<AwayCard::Figure> &figures) {
        QStringList texts;
        for (const AwayCard::Figure &f : figures)
            texts << f.title + QLatin1Char('=') + f.value;
        return texts.join(QStringLiteral(", ")).toStdString();
    };
    for (const Case &c : {Case{0, 0, {}}, Case{-5, 0, {}},
                          Case{12900, 0, {{"Payments", "$129", Palette::primary()}}},
                          Case{0, 4900, {{"MRR", "+$49/mo", Palette::green()}}},
                          Case{100, -950, {{"Payments", "$1", Palette::primary()}, {"MRR", "\u2212$9.50/mo", Palette::red(), "\u2212$10/mo"}}},
                          Case{0, -1260, {{"MRR", "\u2212$13/mo", Palette::red()}}}}) {
        s.payments = c.payments;
        s.mrrDelta = c.mrr;
        EXPECT_EQ(AwayCard::of(s, kNow).figures, c.figures) << print(AwayCard::of(s, kNow).figures);
    }
    s.counts.clear();
    s.payments = 100;
    const AwayCard bare = AwayCard::of(s, kNow);
    const AwayCard::Layout bl = bare.layout(368);
    EXPECT_TRUE(bl.tiles.isEmpty());
    EXPECT_DOUBLE_EQ(bl.footer.top(), bl.header.bottom() + 9) << "the footer follows the header";
}

TEST(ErrorLines, SelectionAndNames)
{
    AccountConfig a;
    a.id = "a";
    a.name = "Zeta";
    AccountConfig b;
    b.id = "b";
    b.name = "Alpha";
    AccountConfig c;
    c.id = "c";
    c.name = "alpha";
    struct Case {
        const char *name;
        QMap<QString, QString> errors;
        std::optional<QString> selection;
        QList<AccountConfig> accounts;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"none", {}, {}, {a, b}, {}},
        {"one account", {{"a", "Bad key"}}, {}, {a}, {"Bad key"}},
        {"two, sorted by whole line", {{"a", "Bad key"}, {"b", "Offline"}}, {}, {a, b}, {"Alpha: Offline", "Zeta: Bad key"}},
        {"chosen account only", {{"a", "Bad key"}, {"b", "Offline"}}, "a", {a, b}, {"Zeta: Bad key"}},
        {"chosen account without error", {{"b", "Offline"}}, "a", {a, b}, {}},
        {"unknown id", {{"x", "Gone"}}, {}, {a, b}, {"Stripe: Gone"}},
        {"code point order, not the locale's", {{"a", "x"}, {"c", "y"}}, {}, {a, c}, {"Zeta: x", "alpha: y"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Overview::errorLines(c.errors, c.selection, c.accounts), c.lines) << c.name;
}

} // namespace
} // namespace zephlow::test
