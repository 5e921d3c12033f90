// A huge name (a price's nickname or a customer's name of 60,000
// characters) in the rows that show it: a story row, its compact form and a
// timeline row take from the name only what they can show, and show what
// they would with the name cut short well past it.
#include "screens_support.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "screens/activity/timeline_row.h"
#include "screens/common/story_row.h"
#include "support/seen_text.h"
#include "../ui/huge_names.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

namespace zephlow::test::huge_names {
namespace {

class HugeNameRowTest : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override { Money::setLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }
};

// Cut short of what is shown: "…" where the cut is, however it reads.
bool cutShort(const QString &line)
{
    return seen(line).contains(kEllipsis);
}

// The rows as the Activity tab and a story's timeline lay them out: of
// the same size and lines as with a name cut short, whatever the name's
// length.
TEST_P(HugeNameRowTest, RowsShowWhatTheyShowWithAShorterName)
{
    const QString name = nameOf(GetParam(), kHuge);
    const QString shorterName = nameOf(GetParam(), kLong);
    constexpr qreal kWidth = 360;
    for (const bool compact : { false, true }) {
        StoryRowModel m;
        m.kind = FactKind::signup;
        m.name = name;
        m.time = QStringLiteral("2m");
        m.compact = compact;
        m.summary = phraseWith(name);
        StoryRowModel shorter = m;
        shorter.name = shorterName;
        shorter.summary = phraseWith(shorterName);
        const StoryRowLayout l = layoutStoryRow(m, kWidth);
        const StoryRowLayout s = layoutStoryRow(shorter, kWidth);
        EXPECT_EQ(l.summaryLines, s.summaryLines);
        EXPECT_EQ(l.summaryLines.size(), compact ? 1 : 2);
        EXPECT_EQ(l.shownName, s.shownName);
        EXPECT_TRUE(cutShort(l.shownName));
        EXPECT_EQ(l.size, s.size);
        if (!compact)
            for (const Scheme scheme : { Scheme::light, Scheme::dark })
                render(QStringLiteral("huge-name-story-row-") + QLatin1String(GetParam().label), l.size,
                    scheme, [&](QPainter &p) {
                        paintStoryRow(p, QRectF(QPointF(), l.size), m, l, {}, context(scheme));
                    });
    }

    TimelineRowModel t;
    t.kind = FactKind::signup;
    t.title = FactKinds::title(FactKind::signup);
    t.time = QStringLiteral("10:42");
    t.detail = phraseWith(name);
    TimelineRowModel shorter = t;
    shorter.detail = phraseWith(shorterName);
    const TimelineRowLayout l = TimelineRow::layoutRow(t, kWidth);
    const TimelineRowLayout s = TimelineRow::layoutRow(shorter, kWidth);
    EXPECT_EQ(l.detailLines, s.detailLines);
    EXPECT_EQ(l.size, s.size);
    ASSERT_FALSE(l.detailLines.isEmpty());
    EXPECT_TRUE(cutShort(l.detailLines.last()));
    TimelineRow row(t);
    row.resize(int(kWidth), int(std::ceil(l.size.height())));
    for (const Scheme scheme : { Scheme::light, Scheme::dark })
        renderWidget(QStringLiteral("huge-name-timeline-") + QLatin1String(GetParam().label), row, scheme);
}

INSTANTIATE_TEST_SUITE_P(Names, HugeNameRowTest, ::testing::ValuesIn(kNames),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace zephlow::test::huge_names
