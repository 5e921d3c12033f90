// Cutting stories into days, naming the days and the empty list's words.
#include "screens/activity/activity_groups.h"

#include "../store/store_fixture.h"
#include "support/calendar_support.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::instant;

// The story has a single signup fact, so that fact's time is also the story's end. The ids derive
// from the one given: "a" makes cus_a and evt_a.
Story endingAt(const QString &id, qint64 end)
{
    return Story{id, QStringLiteral("acct"), QStringLiteral("cus_") + id,
                 {test::fact(QStringLiteral("evt_") + id, FactKind::signup, end)}};
}

// The texts passed in carry their own offset or Z, so the instant they name doesn't depend on the
// time zone the test runs in.
qint64 at(const char *iso)
{
    return instant(iso).toSecsSinceEpoch();
}

TEST(ActivityGroupsTest, DaysFollowTheLocalCalendarAcrossMidnightAndAClockChange)
{
    // Clocks in New York went forward at 02:00 on 9 March 2025: that day
    // lasts 23 hours.
    const test::TimeZoneScope zone("America/New_York");
    const QList<Story> stories{
        endingAt("a", at("2025-03-10T00:00:00-04:00")), // exactly at midnight: the day it starts
        endingAt("b", at("2025-03-09T23:59:59-04:00")),
        endingAt("c", at("2025-03-09T00:00:00-05:00")),
        endingAt("d", at("2025-03-08T23:59:59-05:00")),
    };
    const QList<ActivityDay> groups = ActivityGroups::group(stories);
    // The lines below index three groups, so another size has to stop the test. The numbers in a
    // group are positions in the list passed in, not ids.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0], (ActivityDay{at("2025-03-10T00:00:00-04:00"), {0}}));
    // The day is known by its first second, which still had the winter offset -05:00, although
    // story b ended under -04:00. The two stories lie 82799 seconds apart, one second less than
    // this day's 23 hours.
    EXPECT_EQ(groups[1], (ActivityDay{at("2025-03-09T00:00:00-05:00"), {1, 2}}));
    EXPECT_EQ(groups[2], (ActivityDay{at("2025-03-08T00:00:00-05:00"), {3}}));

    // The day after the change: yesterday was 23 hours long. (Weekday
    // titles are left to the test below: the kit's date formats keep the
    // zone they were first made in.)
    const qint64 morning = at("2025-03-10T08:00:00-04:00");
    EXPECT_EQ(ActivityGroups::title(groups[0].day, morning), "Today");
    EXPECT_EQ(ActivityGroups::title(groups[1].day, morning), "Yesterday");
    // Taking 24 hours from this midnight would land at 23:00 on 8 March and miss the 9th, so
    // yesterday has to be found by the calendar.
    EXPECT_EQ(ActivityGroups::title(groups[1].day, at("2025-03-10T00:00:00-04:00")), "Yesterday");
    EXPECT_EQ(ActivityGroups::title(groups[0].day, at("2025-03-10T23:59:59-04:00")), "Today");
}

TEST(ActivityGroupsTest, TitlesFollowTheClock)
{
    const qint64 day = at("2025-06-13T00:00:00Z");
    struct Case {
        const char *now;
        const char *title;
    };
    // The first and the last second of a day both count as that day; from two days back on, the
    // date takes over.
    const Case cases[] = {
        {"2025-06-13T00:00:00Z", "Today"},
        {"2025-06-13T23:59:59Z", "Today"},
        {"2025-06-14T00:00:00Z", "Yesterday"},
        {"2025-06-15T00:00:00Z", "Fri, Jun 13"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActivityGroups::title(day, at(c.now)), c.title) << c.now;
}

TEST(ActivityGroupsTest, OnlyTheLastGroupIsComparedAndAtMostThreeHundredStoriesAreKept)
{
    const qint64 day = 86400;
    const qint64 base = test::kStoreNow;
    // An out-of-order story starts a second group of an earlier day.
    const QList<Story> shuffled{endingAt("a", base), endingAt("b", base - day), endingAt("c", base)};
    // The third story is of the first one's day but doesn't join it, because the group before it
    // is another day. Stories have to come in sorted by time, or a day gets several titles.
    EXPECT_EQ(ActivityGroups::group(shuffled).size(), 3);

    QList<Story> many;
    // One story an hour spreads 301 of them over more than twelve days, so the limit is shown to
    // count stories across groups, not within one.
    for (int i = 0; i < 301; ++i)
        many << endingAt(QString::number(i), base - i * 3600);
    const QList<ActivityDay> groups = ActivityGroups::group(many);
    qsizetype listed = 0;
    for (const ActivityDay &g : groups)
        listed += g.stories.size();
    EXPECT_EQ(listed, 300);
    // Position 299 is the last one kept, so the story that is dropped is the final one of the
    // list, here the oldest.
    EXPECT_EQ(groups.last().stories.last(), 299);
    EXPECT_TRUE(ActivityGroups::group({}).isEmpty());
}

TEST(ActivityGroupsTest, EmptyMessagePrecedence)
{
    const QDateTime synced = QDateTime::fromSecsSinceEpoch(test::kStoreNow, Qt::UTC);
    const QMap<QString, QString> failed{{QStringLiteral("acct"), QStringLiteral("Key missing")}};
    struct Case {
        std::optional<QDateTime> lastUpdated;
        QMap<QString, QString> errors;
        const char *message;
    };
    // An error decides the message whether or not anything was ever synced. Without one, a missing
    // sync time means loading, and a known one means there was nothing to show.
    const Case cases[] = {
        {std::nullopt, {}, "Loading activity from Stripe\u2026"},
        {std::nullopt, failed, "Couldn't load activity. Check the error on Overview."},
        {synced, {}, "No activity in the last 30 days."},
        {synced, failed, "Couldn't load activity. Check the error on Overview."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActivityGroups::emptyMessage(c.lastUpdated, c.errors), QString::fromUtf8(c.message));
}

TEST(ActivityGroupsTest, TimeTextIsNowUnderAMinute)
{
    const qint64 now = test::kStoreNow;
    struct Case {
        qint64 end;
        const char *text;
    };
    // The edge lies between 59 and 60 seconds. An end in the future has a negative age and counts
    // as under a minute too.
    const Case cases[] = {
        {now, "now"},
        {now - 59, "now"},
        {now + 300, "now"}, // an end in the future
        {now - 60, "1 min. ago"},
        {now - 7200, "2 hr. ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActivityGroups::timeText(c.end, now), QString::fromUtf8(c.text)) << c.end - now;
}

} // namespace
} // namespace zephlow
