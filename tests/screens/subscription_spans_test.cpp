// The spans chart's geometry: lanes, label column, today line, scheduled
// ends and the axis.
#include "screens/activity/subscription_spans.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"
#include "core/amounts_in_text.h"
#include "core/money.h"
#include "screens/activity/subscription_status.h"
#include "support/seen_text.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::context;
using test::render;
using test::seen;
using test::symbolsOf;

constexpr qint64 kSpansNow = test::kStoreNow;
constexpr qint64 kDay = 86400;
// The bars area is the width less the label column and its spacing.
constexpr qreal kWidth = 300;
constexpr qreal kArea = kWidth - 76 - 8;

SubSnapshot running(const QString &id, std::optional<qint64> created, double mrr = 4900)
{
    SubSnapshot s;
    s.id = id;
    s.status = QStringLiteral("active");
    s.currency = QStringLiteral("usd");
    s.created = created;
    s.mrr = mrr;
    return s;
}

SpansLayout layout(const QList<SubSnapshot> &subs)
{
    QStringList labels;
    for (const SubSnapshot &s : subs)
        labels << SubscriptionSpans::label(s, RateBook(), QStringLiteral("usd"), kSpansNow);
    return SubscriptionSpans::layout(subs, labels, kSpansNow, kWidth);
}

TEST(SubscriptionSpansTest, TwoRunningSubscriptionsFadeToTheRightEdge)
{
    const SpansLayout l = layout({running("a", kSpansNow - 10 * kDay), running("b", kSpansNow - 40 * kDay)});
    EXPECT_DOUBLE_EQ(l.start, kSpansNow - 40.0 * kDay);
    EXPECT_NEAR(l.axisEnd, kSpansNow + 4.8 * kDay, 1e-6);
    EXPECT_NEAR(l.todayX, 40 / 44.8 * kArea, 1e-9);
    // Lanes start below the room the today line takes above them.
    EXPECT_EQ(l.area, QRectF(84, 4, kArea, 40));
    EXPECT_EQ(l.labels, QRectF(0, 4, 76, 40));
    EXPECT_EQ(l.axis, QRectF(84, 49, kArea, 12));
    ASSERT_EQ(l.bars.size(), 2);
    for (const SpansBar &bar : l.bars) {
        EXPECT_TRUE(bar.open) << bar.id.toStdString();
        EXPECT_DOUBLE_EQ(bar.rect.right(), kArea);
    }
    EXPECT_DOUBLE_EQ(l.bars[0].rect.left(), 30 / 44.8 * kArea);
    EXPECT_DOUBLE_EQ(l.bars[0].rect.top(), 0);
    EXPECT_DOUBLE_EQ(l.bars[1].rect.left(), 0);
    EXPECT_DOUBLE_EQ(l.bars[1].rect.top(), 24);
    EXPECT_EQ(l.bars[0].label, "$49/mo");
    EXPECT_TRUE(l.marks.isEmpty());
}

TEST(SubscriptionSpansTest, AShortSpanIsPaddedByAShareOfAWeek)
{
    const SpansLayout l = layout({running("a", kSpansNow - kDay), running("b", kSpansNow - 3600)});
    EXPECT_NEAR(l.todayX / kArea, 1 / 1.84, 1e-9);
    // A span of seconds still shows a bar.
    SubSnapshot brief = running("b", kSpansNow - 5);
    brief.status = QStringLiteral("canceled");
    brief.endedAt = kSpansNow - 2;
    const SpansLayout fresh = layout({running("a", kSpansNow - kDay), brief});
    EXPECT_DOUBLE_EQ(fresh.bars[1].rect.width(), 6);
}

TEST(SubscriptionSpansTest, EndedAndScheduledBars)
{
    SubSnapshot ended = running("ended", kSpansNow - 90 * kDay, 0);
    ended.status = QStringLiteral("canceled");
    ended.endedAt = kSpansNow - 30 * kDay;
    SubSnapshot cancelling = running("cancelling", kSpansNow - 20 * kDay);
    cancelling.cancelAt = kSpansNow + 60 * kDay;
    SubSnapshot free = running("free", kSpansNow - 10 * kDay, 0);
    SubSnapshot bare = running("bare", std::nullopt, 0);
    bare.status = QStringLiteral("canceled");

    const SpansLayout l = layout({ended, cancelling, free, bare});
    // From the oldest start to 12 % past the scheduled end.
    EXPECT_DOUBLE_EQ(l.start, kSpansNow - 90.0 * kDay);
    EXPECT_NEAR(l.axisEnd, kSpansNow + 60.0 * kDay + 0.12 * 150 * kDay, 1e-6);
    const auto x = [&](qint64 t) { return (t - l.start) / (l.axisEnd - l.start) * kArea; };

    ASSERT_EQ(l.bars.size(), 4);
    EXPECT_FALSE(l.bars[0].open);
    EXPECT_DOUBLE_EQ(l.bars[0].opacity, 0.2);
    EXPECT_EQ(l.bars[0].tint, Palette::secondary());
    EXPECT_EQ(l.bars[0].label, "Ended");
    EXPECT_NEAR(l.bars[0].rect.right(), x(kSpansNow - 30 * kDay), 1e-9);

    EXPECT_FALSE(l.bars[1].open);
    EXPECT_DOUBLE_EQ(l.bars[1].opacity, 0.5);
    EXPECT_EQ(l.bars[1].tint, Palette::orange());
    EXPECT_NEAR(l.bars[1].rect.right(), x(kSpansNow + 60 * kDay), 1e-9);

    EXPECT_EQ(l.bars[2].label, "Free");
    EXPECT_TRUE(l.bars[2].open);
    // Ended with no date at all: grey, yet open-ended from the left edge.
    EXPECT_EQ(l.bars[3].label, "Ended");
    EXPECT_TRUE(l.bars[3].open);
    EXPECT_DOUBLE_EQ(l.bars[3].rect.left(), 0);

    // One mark, centred under the scheduled end.
    ASSERT_EQ(l.marks.size(), 1);
    EXPECT_EQ(l.marks[0].text, "Aug 14");
    EXPECT_NEAR(l.marks[0].x, std::min(kArea - 50, x(kSpansNow + 60 * kDay) - 25), 1e-9);
    EXPECT_EQ(l.startLabel, "Mar 17");
    EXPECT_NEAR(l.todayLabelX, l.todayX - 25, 1e-9);
}

TEST(SubscriptionSpansTest, MarksNearTodayOrTheLeftEdgeAreLeftOut)
{
    struct Case {
        qint64 cancelIn;
        bool marked;
    };
    // With subscriptions from 100 days ago the axis spans well over 100 days,
    // so a day is under 2 points wide.
    const Case cases[] = {{2 * kDay, false}, {60 * kDay, true}};
    for (const Case &c : cases) {
        SubSnapshot s = running("s", kSpansNow - 100 * kDay);
        s.cancelAt = kSpansNow + c.cancelIn;
        const SpansLayout l = layout({s, running("t", kSpansNow - 50 * kDay)});
        EXPECT_EQ(!l.marks.isEmpty(), c.marked) << c.cancelIn;
    }
}

TEST(SubscriptionSpansTest, SixLanesAndTheTodayLine)
{
    QList<SubSnapshot> subs;
    for (int i = 0; i < 6; ++i)
        subs << running(QString::number(i), kSpansNow - (i + 1) * 10 * kDay);
    const SpansLayout l = layout(subs);
    EXPECT_DOUBLE_EQ(l.area.height(), 136);
    EXPECT_DOUBLE_EQ(l.bars.last().rect.top(), 5 * 24);
    // The today line, 144 high, reaches 4 above the first lane and 4 below
    // the last, all inside the chart's own box.
    const SpansStyle st;
    EXPECT_DOUBLE_EQ(l.area.height() + 2 * st.todayOverhang, 144);
    EXPECT_GE(l.area.top() - st.todayOverhang, 0);
    EXPECT_DOUBLE_EQ(l.labels.top(), l.area.top());
    EXPECT_DOUBLE_EQ(l.axis.top(), l.area.bottom() + 5);
    EXPECT_DOUBLE_EQ(l.size.height(), st.todayOverhang + 136 + 5 + 12);
}

TEST(SubscriptionSpansTest, NoStartTimeMeansThirtyDaysBack)
{
    const SpansLayout l = layout({running("a", std::nullopt), running("b", std::nullopt)});
    EXPECT_DOUBLE_EQ(l.start, kSpansNow - 2592000.0);
    EXPECT_DOUBLE_EQ(l.bars[0].rect.left(), 0);
}

TEST(SubscriptionSpansTest, TheAxisStartsAtTheEarlierOfStartAndEnd)
{
    // A subscription made in the future (a clock set wrong) once turned the
    // axis around: bars and today line ran off to the left.
    const SpansLayout l = layout({running("a", kSpansNow + 20 * kDay), running("b", kSpansNow + 30 * kDay)});
    EXPECT_DOUBLE_EQ(l.start, double(kSpansNow));
    EXPECT_GT(l.axisEnd, l.start);
    EXPECT_DOUBLE_EQ(l.todayX, 0);
    for (const SpansBar &bar : l.bars) {
        EXPECT_GE(bar.rect.left(), 0);
        EXPECT_GE(bar.rect.width(), 6);
    }
}

TEST(SubscriptionSpansTest, LabelsAreAlwaysCompactAndSurviveValuesWithoutAPrice)
{
    const RateBook none;
    const QString usd = QStringLiteral("usd");
    EXPECT_EQ(SubscriptionSpans::label(running("a", kSpansNow, 4950), none, usd, kSpansNow), "$50/mo");
    SubSnapshot broken = running("b", kSpansNow, std::numeric_limits<double>::infinity());
    EXPECT_EQ(SubscriptionSpans::label(broken, none, usd, kSpansNow), "");
    broken.status = QStringLiteral("canceled");
    EXPECT_EQ(SubscriptionSpans::label(broken, none, usd, kSpansNow), "Ended");
}

// A price label too wide for its column shrinks, then takes its short form,
// and only then loses digits, never its currency, suffix or "/mo"; drawn as
// measured, it never reaches into the bars. In the locales that write
// amounts widest, up to a trillion a month and beyond.
TEST(SubscriptionSpansTest, APriceTakesItsShortFormBeforeAnyCut)
{
    struct Amount {
        const char *name;
        double mrr; // minor units
    };
    const Amount amounts[] = {
        {"e3", 99'00},
        {"e6", 1'975'308'00},
        {"e9", 1'975'308'642'00},
        {"e12", 1'975'308'642'123'00},
        {"e16", 92'233'720'368'547'00},
    };
    const SpansStyle st;
    const auto fontAt = [](qreal size) { return Fonts::rounded(size, QFont::DemiBold); };
    for (const char *locale : {"ar_Arab_EG", "fa_Arab_IR", "he_Hebr_IL", "de_Latn_DE", "hi_Deva_IN", "en_Latn_US"}) {
        Money::setLocale(icu::Locale(locale));
        QList<SubSnapshot> subs;
        for (const Amount &a : amounts)
            subs << running(QString::fromLatin1(a.name), kSpansNow - 10 * kDay, a.mrr);
        const SpansLayout l = layout(subs);
        ASSERT_EQ(l.bars.size(), std::size(amounts));
        for (qsizetype i = 0; i < l.bars.size(); ++i) {
            const SpansBar &bar = l.bars[i];
            const std::string at
                = std::string(locale) + " " + amounts[i].name + ": " + seen(bar.shownLabel).toStdString();
            const QString shortForm = FigureText::of(bar.label).shortened().text;
            EXPECT_LE(TabularText::width(fontAt(bar.labelSize), bar.shownLabel), st.labelWidth + 1e-6) << at;
            EXPECT_LE(bar.labelWidth, st.labelWidth) << at;
            EXPECT_TRUE(bar.shownLabel.endsWith(QStringLiteral("/mo"))) << at;
            if (bar.shownLabel == bar.label) {
                EXPECT_GE(bar.labelSize, st.labelSize * st.labelMinScale - 1e-9) << at;
                continue;
            }
            const qreal least = st.labelSize * st.labelShortMinScale;
            EXPECT_GE(bar.labelSize, least - 1e-9) << at;
            if (TabularText::width(fontAt(least), shortForm) <= st.labelWidth) {
                EXPECT_EQ(bar.shownLabel, shortForm) << at;
                continue;
            }
            // Cut only at the smallest size, keeping currency and suffix.
            EXPECT_NEAR(bar.labelSize, least, 1e-9) << at;
            EXPECT_TRUE(seen(bar.shownLabel).contains(QChar(0x2026))) << at;
            EXPECT_TRUE(seen(bar.shownLabel).contains(u'M')) << at;
            EXPECT_EQ(symbolsOf(seen(bar.shownLabel)), symbolsOf(seen(shortForm))) << at;
        }
        const QString name = QStringLiteral("spans-labels-") + QLatin1String(locale);
        render(name, l.size, Scheme::light,
               [&](QPainter &p) { SubscriptionSpans::paint(p, l, context(Scheme::light)); });
    }
    Money::setLocale(Money::userLocale());
}

} // namespace
} // namespace zephlow
