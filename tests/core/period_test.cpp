/*
 * Pins how a period turns a moment into date ranges: the current range, the earlier range it is
 * compared with, and the hour, day, month or year buckets. The usual path is a table of cases, a
 * TimeZoneScope for the zone, PeriodWindow::all for the moment with Calendar::current(), then
 * windowOf to pick a window and expectConsecutive to check its buckets. The scope comes before the
 * calendar is taken, since the expected bounds are local times of that zone. The cases include
 * days of 23 or 25 hours, half-hour shifts and days without a midnight.
 */
#include "core/period.h"
#include "support/calendar_support.h"

#include <gtest/gtest.h>

using namespace zephlow;
using zephlow::test::instant;
using zephlow::test::range;
using zephlow::test::TimeZoneScope;
using B = Period::Bucket;

namespace {

// Uses the period's value as an index, so it relies on PeriodWindow::all listing its windows in
// the order of Period::allCases(), as OnlyAllTimeLacksAPreviousRange checks. The result refers
// into the list passed in, so the caller has to keep that list in a variable for as long as it
// uses the window.
const PeriodWindow &windowOf(const QList<PeriodWindow> &windows, Period period)
{
    return windows.at(static_cast<int>(period));
}

// Buckets follow one another without gaps or overlaps.
void expectConsecutive(const PeriodWindow &window)
{
    SCOPED_TRACE(window.period.rawValue().toStdString());
    // An empty list passes, which the all-time cases that start in a later month rely on.
    for (qsizetype i = 0; i < window.buckets.size(); ++i) {
        EXPECT_LT(window.buckets[i].start, window.buckets[i].end) << "bucket " << i;
        if (i > 0) {
            EXPECT_EQ(window.buckets[i - 1].end, window.buckets[i].start) << "bucket " << i;
        }
    }
}

} // namespace

TEST(Period, CasesAndTexts)
{
    struct Case {
        Period period;
        const char *raw;
        const char *title;
        const char *longTitle;
        const char *comparison;
    };
    const Case cases[] = {
        { Period::today, "today", "Today", "Today", "vs same time yesterday" },
        { Period::yesterday, "yesterday", "Yesterday", "Yesterday", "vs the day before" },
        { Period::last7, "last7", "7D", "Last 7 days", "vs previous 7 days" },
        { Period::last30, "last30", "30D", "Last 30 days", "vs previous 30 days" },
        { Period::thisMonth, "thisMonth", "Month", "This month", "vs same point last month" },
        { Period::thisYear, "thisYear", "Year", "This year", "vs same point last year" },
        { Period::last12m, "last12m", "12M", "Last 12 months", "vs previous 12 months" },
        { Period::allTime, "allTime", "All time", "All time", "" },
    };
    const auto all = Period::allCases();
    // Stops here on a length mismatch, as the loop uses an index of one list on the other.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(all[i], c.period) << "declaration order at " << i;
        EXPECT_EQ(c.period.rawValue(), QLatin1String(c.raw));
        EXPECT_EQ(c.period.id(), QLatin1String(c.raw));
        EXPECT_EQ(c.period.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.period.longTitle(), QString::fromUtf8(c.longTitle));
        EXPECT_EQ(c.period.comparisonLabel(), QString::fromUtf8(c.comparison));
        EXPECT_EQ(Period::fromRaw(QString::fromLatin1(c.raw)), c.period);
    }
}

TEST(Period, FromRawValueIsExact)
{
    // A title such as "7D" or "All time" is not a raw value, and neither case nor surrounding
    // spaces are forgiven.
    for (const char *text : { "", "Today", "TODAY", "today ", " today", "last_7", "7D", "All time", "all" })
        EXPECT_EQ(Period::fromRaw(QString::fromLatin1(text)), std::nullopt) << '"' << text << '"';
}

TEST(DateRange, IsHalfOpen)
{
    const DateRange r = range("2024-05-01T10:00Z", "2024-05-01T11:00Z");
    struct Case {
        const char *t;
        bool inside;
    };
    // The start belongs to the range and the end does not, so two ranges that share a bound cannot
    // both hold that moment. At 10:59:59.999 a moment is still inside; one millisecond later it is
    // out.
    const Case cases[] = {
        { "2024-05-01T09:59:59.999Z", false },
        { "2024-05-01T10:00Z", true },
        { "2024-05-01T10:59:59.999Z", true },
        { "2024-05-01T11:00Z", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(r.contains(instant(c.t)), c.inside) << c.t;
    // Nothing keeps start before end; such a range holds nothing.
    EXPECT_FALSE(range("2024-05-01T11:00Z", "2024-05-01T10:00Z").contains(instant("2024-05-01T10:30Z")));
}

// One moment in New York, three weeks after the clocks went forward.
TEST(PeriodWindow, EveryWindowOfOneMoment)
{
    TimeZoneScope zone("America/New_York");
    const QDateTime now = instant("2024-03-31T10:00:00.500-04:00");
    const QList<PeriodWindow> windows = PeriodWindow::all(now, Calendar::current());

    // The buckets cover whole units, so the last one may end after the current range does: at ten
    // in the morning, today has 24 hour buckets up to midnight and this year has 12 months up to
    // January. The count includes the unit in progress: seven days through 31 March start on 25
    // March, six days back, and the seven before them start on 18 March.
    struct Case {
        Period period;
        DateRange current;
        std::optional<DateRange> previous;
        B unit;
        qsizetype count;
        DateRange first;
        DateRange last;
    };
    // One second past now with its half second kept, so that the half-open current range still
    // holds now itself.
    const char *end = "2024-03-31T10:00:01.500-04:00";
    const Case cases[] = {
        { Period::today, range("2024-03-31T00:00-04:00", end),
            range("2024-03-30T00:00-04:00", "2024-03-30T10:00:01.500-04:00"), B::hour, 24,
            range("2024-03-31T00:00-04:00", "2024-03-31T01:00-04:00"),
            range("2024-03-31T23:00-04:00", "2024-04-01T00:00-04:00") },
        { Period::yesterday, range("2024-03-30T00:00-04:00", "2024-03-31T00:00-04:00"),
            range("2024-03-29T00:00-04:00", "2024-03-30T00:00-04:00"), B::hour, 24,
            range("2024-03-30T00:00-04:00", "2024-03-30T01:00-04:00"),
            range("2024-03-30T23:00-04:00", "2024-03-31T00:00-04:00") },
        { Period::last7, range("2024-03-25T00:00-04:00", end),
            range("2024-03-18T00:00-04:00", "2024-03-25T00:00-04:00"), B::day, 7,
            range("2024-03-25T00:00-04:00", "2024-03-26T00:00-04:00"),
            range("2024-03-31T00:00-04:00", "2024-04-01T00:00-04:00") },
        { Period::last30, range("2024-03-02T00:00-05:00", end),
            range("2024-02-01T00:00-05:00", "2024-03-02T00:00-05:00"), B::day, 30,
            range("2024-03-02T00:00-05:00", "2024-03-03T00:00-05:00"),
            range("2024-03-31T00:00-04:00", "2024-04-01T00:00-04:00") },
        // Compared with February up to the same day and time, clamped to its last day.
        { Period::thisMonth, range("2024-03-01T00:00-05:00", end),
            range("2024-02-01T00:00-05:00", "2024-02-29T10:00:01.500-05:00"), B::day, 31,
            range("2024-03-01T00:00-05:00", "2024-03-02T00:00-05:00"),
            range("2024-03-31T00:00-04:00", "2024-04-01T00:00-04:00") },
        { Period::thisYear, range("2024-01-01T00:00-05:00", end),
            range("2023-01-01T00:00-05:00", "2023-03-31T10:00:01.500-04:00"), B::month, 12,
            range("2024-01-01T00:00-05:00", "2024-02-01T00:00-05:00"),
            range("2024-12-01T00:00-05:00", "2025-01-01T00:00-05:00") },
        { Period::last12m, range("2023-04-01T00:00-04:00", end),
            range("2022-04-01T00:00-04:00", "2023-04-01T00:00-04:00"), B::month, 12,
            range("2023-04-01T00:00-04:00", "2023-05-01T00:00-04:00"),
            range("2024-03-01T00:00-05:00", "2024-04-01T00:00-04:00") },
        { Period::allTime, range("2022-04-01T00:00-04:00", end), std::nullopt, B::month, 24,
            range("2022-04-01T00:00-04:00", "2022-05-01T00:00-04:00"),
            range("2024-03-01T00:00-05:00", "2024-04-01T00:00-04:00") },
    };
    ASSERT_EQ(windows.size(), std::size(cases));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const PeriodWindow &w = windows[i];
        const Case &c = cases[i];
        SCOPED_TRACE(c.period.rawValue().toStdString());
        EXPECT_EQ(w.period, c.period);
        EXPECT_EQ(w.current, c.current);
        EXPECT_EQ(w.previous, c.previous);
        EXPECT_EQ(w.bucket, c.unit);
        ASSERT_EQ(w.buckets.size(), c.count);
        EXPECT_EQ(w.buckets.first(), c.first);
        EXPECT_EQ(w.buckets.last(), c.last);
        expectConsecutive(w);
    }
    // The day the clocks went forward is a 23-hour bucket of the month.
    EXPECT_EQ(windowOf(windows, Period::thisMonth).buckets[9],
        range("2024-03-10T00:00-05:00", "2024-03-11T00:00-04:00"));
}

// An hour bucket is 3600 seconds of elapsed time counted from the day's first moment, so the
// number of buckets comes from the day's real length. Berlin's 31 March 2024 runs from 23:00 to
// 22:00 UTC, 23 hours; its 27 October runs from 22:00 to 23:00 UTC, 25 hours.
TEST(PeriodWindow, HourBucketsFollowTheLengthOfTheDay)
{
    struct Case {
        const char *zone;
        const char *now;
        Period period;
        qsizetype count;
        const char *first;
        // The end of the last bucket, not of the current range, which for today stops a second
        // after now.
        const char *lastEnd;
    };
    const Case cases[] = {
        { "UTC", "2024-06-15T12:00Z", Period::today, 24, "2024-06-15T00:00Z", "2024-06-16T00:00Z" },
        { "America/New_York", "2024-03-10T12:00-04:00", Period::today, 23, "2024-03-10T00:00-05:00",
            "2024-03-11T00:00-04:00" },
        { "America/New_York", "2024-03-11T12:00-04:00", Period::yesterday, 23, "2024-03-10T00:00-05:00",
            "2024-03-11T00:00-04:00" },
        { "America/New_York", "2024-11-03T12:00-05:00", Period::today, 25, "2024-11-03T00:00-04:00",
            "2024-11-04T00:00-05:00" },
        { "America/New_York", "2024-11-04T09:00-05:00", Period::yesterday, 25, "2024-11-03T00:00-04:00",
            "2024-11-04T00:00-05:00" },
        // Berlin changes its clocks at 02:00 and 03:00 local time, on the last
        // Sundays of March and October.
        { "Europe/Berlin", "2024-03-31T12:00+02:00", Period::today, 23, "2024-03-31T00:00+01:00",
            "2024-04-01T00:00+02:00" },
        { "Europe/Berlin", "2024-04-01T09:00+02:00", Period::yesterday, 23, "2024-03-31T00:00+01:00",
            "2024-04-01T00:00+02:00" },
        { "Europe/Berlin", "2024-10-27T12:00+01:00", Period::today, 25, "2024-10-27T00:00+02:00",
            "2024-10-28T00:00+01:00" },
        { "Europe/Berlin", "2024-10-28T09:00+01:00", Period::yesterday, 25, "2024-10-27T00:00+02:00",
            "2024-10-28T00:00+01:00" },
        // Half-hour shifts: 23.5 hours round to 24, 24.5 to 25; the last bucket
        // ends half an hour past the next midnight.
        { "Australia/Lord_Howe", "2023-10-01T12:00+11:00", Period::today, 24, "2023-10-01T00:00+10:30",
            "2023-10-02T00:30+11:00" },
        { "Australia/Lord_Howe", "2023-04-02T12:00+10:30", Period::today, 25, "2023-04-02T00:00+11:00",
            "2023-04-03T00:30+10:30" },
        // A day that began at 01:00.
        { "America/Sao_Paulo", "2018-11-04T12:00-02:00", Period::today, 23, "2018-11-04T01:00-02:00",
            "2018-11-05T00:00-02:00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        TimeZoneScope zone(c.zone);
        const auto windows = PeriodWindow::all(instant(c.now), Calendar::current());
        const PeriodWindow &w = windowOf(windows, c.period);
        EXPECT_EQ(w.bucket, B::hour);
        ASSERT_EQ(w.buckets.size(), c.count);
        EXPECT_EQ(w.buckets.first().start, instant(c.first));
        EXPECT_EQ(w.buckets.last().end, instant(c.lastEnd));
        // secsTo counts elapsed seconds, so the hour next to a clock change must also last 3600.
        for (const DateRange &hour : w.buckets)
            EXPECT_EQ(hour.start.secsTo(hour.end), 3600);
        expectConsecutive(w);
    }
}

// Sao Paulo skipped midnight on 4 November 2018: that day began at 01:00,
// and the days around it still begin at midnight.
TEST(PeriodWindow, DayWithoutMidnight)
{
    TimeZoneScope zone("America/Sao_Paulo");
    const Calendar calendar = Calendar::current();

    const auto on4th = PeriodWindow::all(instant("2018-11-04T12:00-02:00"), calendar);
    const PeriodWindow &today = windowOf(on4th, Period::today);
    EXPECT_EQ(today.current, range("2018-11-04T01:00-02:00", "2018-11-04T12:00:01-02:00"));
    // The comparison keeps the clock time and not the elapsed time: today has run 11 hours and a
    // second since 01:00, while the previous range runs 12 hours and a second from midnight to the
    // same 12:00:01.
    EXPECT_EQ(today.previous, range("2018-11-03T00:00-03:00", "2018-11-03T12:00:01-03:00"));
    const PeriodWindow &yesterday = windowOf(on4th, Period::yesterday);
    EXPECT_EQ(yesterday.current, range("2018-11-03T00:00-03:00", "2018-11-04T01:00-02:00"));
    EXPECT_EQ(yesterday.previous, range("2018-11-02T00:00-03:00", "2018-11-03T00:00-03:00"));
    // From 03:00 UTC on the 3rd to 03:00 UTC on the 4th is 24 hours, so the skipped hour costs the
    // 4th a bucket and not the 3rd.
    EXPECT_EQ(yesterday.buckets.size(), 24);
    EXPECT_EQ(yesterday.buckets.first().start, instant("2018-11-03T00:00-03:00"));
    const PeriodWindow &week = windowOf(on4th, Period::last7);
    EXPECT_EQ(week.buckets[5], range("2018-11-03T00:00-03:00", "2018-11-04T01:00-02:00"));
    EXPECT_EQ(week.buckets[6], range("2018-11-04T01:00-02:00", "2018-11-05T00:00-02:00"));

    const auto on5th = PeriodWindow::all(instant("2018-11-05T12:00-02:00"), calendar);
    EXPECT_EQ(windowOf(on5th, Period::yesterday).current,
        range("2018-11-04T01:00-02:00", "2018-11-05T00:00-02:00"));
    EXPECT_EQ(windowOf(on5th, Period::yesterday).buckets.size(), 23);

    // The short day opens the week; the days after it start at midnight again.
    const auto on10th = PeriodWindow::all(instant("2018-11-10T12:00-02:00"), calendar);
    // The week now starts on the day that began at 01:00. Stepping back seven days from that
    // start, or on by one, must come out at 00:00 and not carry the 01:00 along.
    const PeriodWindow &later = windowOf(on10th, Period::last7);
    EXPECT_EQ(later.current.start, instant("2018-11-04T01:00-02:00"));
    EXPECT_EQ(later.previous, range("2018-10-28T00:00-03:00", "2018-11-04T01:00-02:00"));
    EXPECT_EQ(later.buckets[0], range("2018-11-04T01:00-02:00", "2018-11-05T00:00-02:00"));
    EXPECT_EQ(later.buckets[1], range("2018-11-05T00:00-02:00", "2018-11-06T00:00-02:00"));
    for (const auto &w : { on4th, on5th, on10th }) {
        for (const PeriodWindow &window : w)
            expectConsecutive(window);
    }
}

// Asuncion skipped midnight on 1 October 2017: that month began at 01:00, and
// its days and the months after it still begin at midnight.
TEST(PeriodWindow, MonthWithoutMidnight)
{
    TimeZoneScope zone("America/Asuncion");
    const Calendar calendar = Calendar::current();

    const auto windows = PeriodWindow::all(instant("2017-10-15T12:00-03:00"), calendar);
    const PeriodWindow &month = windowOf(windows, Period::thisMonth);
    EXPECT_EQ(month.current.start, instant("2017-10-01T01:00-03:00"));
    // September has its usual midnight, so the previous range starts at 00:00 although this month
    // starts at 01:00.
    EXPECT_EQ(month.previous, range("2017-09-01T00:00-04:00", "2017-09-15T12:00:01-04:00"));
    // October has 31 buckets though its first day lasts 23 hours: day buckets follow calendar
    // days, not steps of 24 hours.
    ASSERT_EQ(month.buckets.size(), 31);
    EXPECT_EQ(month.buckets[0], range("2017-10-01T01:00-03:00", "2017-10-02T00:00-03:00"));
    EXPECT_EQ(month.buckets[1].start, instant("2017-10-02T00:00-03:00"));
    EXPECT_EQ(month.buckets[30], range("2017-10-31T00:00-03:00", "2017-11-01T00:00-03:00"));
    // Twelve months through October 2017 start in November 2016, and the twelve before them in
    // November 2015. Both bounds are at 00:00, so the 01:00 start of the current month is not
    // carried back.
    EXPECT_EQ(windowOf(windows, Period::last12m).previous,
        range("2015-11-01T00:00-03:00", "2016-11-01T00:00-03:00"));
    expectConsecutive(month);

    // An all-time start in that month still counts every month through now.
    const auto later
        = PeriodWindow::all(instant("2018-03-10T12:00-03:00"), calendar, instant("2017-10-20T12:00-03:00"));
    const PeriodWindow &all = windowOf(later, Period::allTime);
    EXPECT_EQ(all.current.start, instant("2017-10-01T01:00-03:00"));
    EXPECT_EQ(all.bucket, B::month);
    // October, November, December, January, February and March. From 01:00 on 1 October to 00:00
    // on 1 March is an hour short of five whole months, so a count of the full months between
    // those two moments would lose one.
    ASSERT_EQ(all.buckets.size(), 6);
    EXPECT_EQ(all.buckets[1], range("2017-11-01T00:00-03:00", "2017-12-01T00:00-03:00"));
    // The offset changes within this month, from -03 to -04, so the bucket is an hour longer than
    // 31 days.
    EXPECT_EQ(all.buckets.last(), range("2018-03-01T00:00-03:00", "2018-04-01T00:00-04:00"));
    expectConsecutive(all);
}

// Khandyga skipped midnight on 1 January 2004 when it moved from +09 to +10.
TEST(PeriodWindow, YearWithoutMidnight)
{
    TimeZoneScope zone("Asia/Khandyga");
    const auto windows = PeriodWindow::all(
        instant("2024-03-15T12:00+09:00"), Calendar::current(), instant("2004-01-20T12:00+10:00"));
    const PeriodWindow &all = windowOf(windows, Period::allTime);
    // The start given is 20 January, and the range begins at the first moment of that month, which
    // here is also the first moment of the year: 01:00 on the 1st.
    EXPECT_EQ(all.current.start, instant("2004-01-01T01:00+10:00"));
    EXPECT_EQ(all.bucket, B::year);
    // 2004 through 2024, both included. As with months, the hour missing from the first bucket
    // must not cost a year.
    ASSERT_EQ(all.buckets.size(), 21);
    EXPECT_EQ(all.buckets.first(), range("2004-01-01T01:00+10:00", "2005-01-01T00:00+10:00"));
    // The offset is +09 again by 2024, so a bound has to take the offset in force on its own date.
    EXPECT_EQ(all.buckets.last(), range("2024-01-01T00:00+09:00", "2025-01-01T00:00+09:00"));
    expectConsecutive(all);
}

// Across Berlin's clock changes every comparison keeps the local time of day,
// and a day bucket is as long as the day was: 23 hours in March, 25 in October.
TEST(PeriodWindow, AcrossBothClockChanges)
{
    TimeZoneScope zone("Europe/Berlin");
    struct Case {
        const char *now;
        Period period;
        DateRange current;
        // A plain range is enough, as no case here uses all time. Compared with the window's
        // optional, it also fails when the window has no previous range.
        DateRange previous;
        // The position of the bucket to compare, counted from the window's start. On 31 March 2024
        // hour bucket 2 starts at 03:00, because 02:00 was skipped; on 27 October bucket 3 is the
        // second hour from 02:00, at +01:00. In last30 from 12 March, bucket 19 is 31 March.
        qsizetype index;
        DateRange bucket;
    };
    const Case cases[] = {
        { "2024-03-31T12:00+02:00", Period::today,
            range("2024-03-31T00:00+01:00", "2024-03-31T12:00:01+02:00"),
            range("2024-03-30T00:00+01:00", "2024-03-30T12:00:01+01:00"), 2,
            range("2024-03-31T03:00+02:00", "2024-03-31T04:00+02:00") },
        { "2024-04-01T12:00+02:00", Period::today,
            range("2024-04-01T00:00+02:00", "2024-04-01T12:00:01+02:00"),
            range("2024-03-31T00:00+01:00", "2024-03-31T12:00:01+02:00"), 0,
            range("2024-04-01T00:00+02:00", "2024-04-01T01:00+02:00") },
        { "2024-04-01T12:00+02:00", Period::last7,
            range("2024-03-26T00:00+01:00", "2024-04-01T12:00:01+02:00"),
            range("2024-03-19T00:00+01:00", "2024-03-26T00:00+01:00"), 5,
            range("2024-03-31T00:00+01:00", "2024-04-01T00:00+02:00") },
        { "2024-04-10T12:00+02:00", Period::last30,
            range("2024-03-12T00:00+01:00", "2024-04-10T12:00:01+02:00"),
            range("2024-02-11T00:00+01:00", "2024-03-12T00:00+01:00"), 19,
            range("2024-03-31T00:00+01:00", "2024-04-01T00:00+02:00") },
        { "2024-04-15T12:00+02:00", Period::thisMonth,
            range("2024-04-01T00:00+02:00", "2024-04-15T12:00:01+02:00"),
            range("2024-03-01T00:00+01:00", "2024-03-15T12:00:01+01:00"), 0,
            range("2024-04-01T00:00+02:00", "2024-04-02T00:00+02:00") },
        // The hour from 02:00 comes twice; the buckets take both in turn.
        { "2024-10-27T12:00+01:00", Period::today,
            range("2024-10-27T00:00+02:00", "2024-10-27T12:00:01+01:00"),
            range("2024-10-26T00:00+02:00", "2024-10-26T12:00:01+02:00"), 3,
            range("2024-10-27T02:00+01:00", "2024-10-27T03:00+01:00") },
        { "2024-10-28T12:00+01:00", Period::today,
            range("2024-10-28T00:00+01:00", "2024-10-28T12:00:01+01:00"),
            range("2024-10-27T00:00+02:00", "2024-10-27T12:00:01+01:00"), 0,
            range("2024-10-28T00:00+01:00", "2024-10-28T01:00+01:00") },
        { "2024-10-28T12:00+01:00", Period::last7,
            range("2024-10-22T00:00+02:00", "2024-10-28T12:00:01+01:00"),
            range("2024-10-15T00:00+02:00", "2024-10-22T00:00+02:00"), 5,
            range("2024-10-27T00:00+02:00", "2024-10-28T00:00+01:00") },
        { "2024-11-15T12:00+01:00", Period::thisMonth,
            range("2024-11-01T00:00+01:00", "2024-11-15T12:00:01+01:00"),
            range("2024-10-01T00:00+02:00", "2024-10-15T12:00:01+02:00"), 0,
            range("2024-11-01T00:00+01:00", "2024-11-02T00:00+01:00") },
        { "2024-10-27T12:00+01:00", Period::thisYear,
            range("2024-01-01T00:00+01:00", "2024-10-27T12:00:01+01:00"),
            range("2023-01-01T00:00+01:00", "2023-10-27T12:00:01+02:00"), 9,
            range("2024-10-01T00:00+02:00", "2024-11-01T00:00+01:00") },
        { "2024-11-15T12:00+01:00", Period::last12m,
            range("2023-12-01T00:00+01:00", "2024-11-15T12:00:01+01:00"),
            range("2022-12-01T00:00+01:00", "2023-12-01T00:00+01:00"), 3,
            range("2024-03-01T00:00+01:00", "2024-04-01T00:00+02:00") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.now) + " " + c.period.rawValue().toStdString());
        const auto windows = PeriodWindow::all(instant(c.now), Calendar::current());
        const PeriodWindow &w = windowOf(windows, c.period);
        EXPECT_EQ(w.current, c.current);
        EXPECT_EQ(w.previous, c.previous);
        ASSERT_LT(c.index, w.buckets.size());
        EXPECT_EQ(w.buckets[c.index], c.bucket);
        expectConsecutive(w);
    }
}

// The previous range runs from the start of last month to the day and time of the current end,
// with two limits. A day that last month lacks becomes its last day: 31 March 2023 at 10:00:01
// gives 28 February at 10:00:01. The range also stops where this month starts: at 23:59:59.500 the
// extra second leads half a second into April, yet the expected end is 1 March at 00:00 exactly.
TEST(PeriodWindow, ThisMonthComparesWithLastMonthUpToTheSamePoint)
{
    struct Case {
        const char *zone;
        const char *now;
        DateRange previous;
        // The days of the current month, a bucket for each, those still to come included.
        qsizetype days;
    };
    // The day is matched by its number, not by its distance from the month's end: 30 April
    // compares up to 30 March, though March has a 31st.
    const Case cases[] = {
        { "UTC", "2023-03-15T08:00Z", range("2023-02-01T00:00Z", "2023-02-15T08:00:01Z"), 31 },
        { "UTC", "2023-03-31T10:00Z", range("2023-02-01T00:00Z", "2023-02-28T10:00:01Z"), 31 },
        { "UTC", "2024-03-31T10:00Z", range("2024-02-01T00:00Z", "2024-02-29T10:00:01Z"), 31 },
        // In the last second of the month the whole of last month is taken.
        { "UTC", "2023-03-31T23:59:59Z", range("2023-02-01T00:00Z", "2023-03-01T00:00Z"), 31 },
        { "UTC", "2023-03-31T23:59:59.500Z", range("2023-02-01T00:00Z", "2023-03-01T00:00Z"), 31 },
        { "UTC", "2024-05-31T23:59:59Z", range("2024-04-01T00:00Z", "2024-05-01T00:00Z"), 31 },
        { "UTC", "2023-02-10T00:00Z", range("2023-01-01T00:00Z", "2023-01-10T00:00:01Z"), 28 },
        { "UTC", "2024-02-29T12:00Z", range("2024-01-01T00:00Z", "2024-01-29T12:00:01Z"), 29 },
        { "UTC", "2024-04-30T12:00Z", range("2024-03-01T00:00Z", "2024-03-30T12:00:01Z"), 30 },
        { "UTC", "2024-01-01T00:00Z", range("2023-12-01T00:00Z", "2023-12-01T00:00:01Z"), 31 },
        // The same local time in February, an hour earlier by the clock of
        // summer time; in 2024 31 March is the day the clocks change.
        { "Europe/Berlin", "2024-03-31T10:00+02:00",
            range("2024-02-01T00:00+01:00", "2024-02-29T10:00:01+01:00"), 31 },
        { "Europe/Berlin", "2023-03-31T10:00+02:00",
            range("2023-02-01T00:00+01:00", "2023-02-28T10:00:01+01:00"), 31 },
        { "Europe/Berlin", "2024-03-31T23:59:59+02:00",
            range("2024-02-01T00:00+01:00", "2024-03-01T00:00+01:00"), 31 },
        { "Europe/Berlin", "2024-10-31T10:00+01:00",
            range("2024-09-01T00:00+02:00", "2024-09-30T10:00:01+02:00"), 31 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZoneScope zone(c.zone);
        const auto windows = PeriodWindow::all(instant(c.now), Calendar::current());
        const PeriodWindow &w = windowOf(windows, Period::thisMonth);
        EXPECT_EQ(w.previous, c.previous) << c.now;
        EXPECT_EQ(w.buckets.size(), c.days) << c.now;
        // The buckets run to the start of next month, even where now is the first moment of this
        // one.
        EXPECT_EQ(w.buckets.last().end, Calendar::current().adding(Calendar::Unit::month, 1, w.current.start))
            << c.now;
    }
}

// Last year's range ends at the same date and time, clamped where the date is missing: 29 February
// 2024 gives 28 February 2023. In the last second of December the current end is already 1
// January, and the previous range covers the whole of the year before.
TEST(PeriodWindow, ThisYearComparesWithTheSameStretchLastYear)
{
    struct Case {
        const char *now;
        DateRange current;
        DateRange previous;
    };
    const Case cases[] = {
        { "2024-02-29T10:00Z", range("2024-01-01T00:00Z", "2024-02-29T10:00:01Z"),
            range("2023-01-01T00:00Z", "2023-02-28T10:00:01Z") },
        { "2023-12-31T23:59:59Z", range("2023-01-01T00:00Z", "2024-01-01T00:00Z"),
            range("2022-01-01T00:00Z", "2023-01-01T00:00Z") },
        { "2024-01-01T00:00Z", range("2024-01-01T00:00Z", "2024-01-01T00:00:01Z"),
            range("2023-01-01T00:00Z", "2023-01-01T00:00:01Z") },
    };
    for (const auto &c : cases) {
        // The table's bounds are UTC midnights and no zone is set in this test, so
        // Calendar::current() has to be in UTC here.
        const auto windows = PeriodWindow::all(instant(c.now), Calendar::current());
        const PeriodWindow &w = windowOf(windows, Period::thisYear);
        EXPECT_EQ(w.current, c.current) << c.now;
        EXPECT_EQ(w.previous, c.previous) << c.now;
        // Twelve even on 1 January, when the current range is one second long.
        ASSERT_EQ(w.buckets.size(), 12) << c.now;
        EXPECT_EQ(w.buckets.first().start, c.current.start) << c.now;
        expectConsecutive(w);
    }
}

// A given start is moved back to the first of its month, and the distance from there to the
// current month picks the unit. From April 2021 to March 2024 is 35 months, which gives 36 month
// buckets; from March 2021 it is 36, which switches to years: 2021, 2022, 2023 and 2024, four
// buckets.
TEST(PeriodWindow, AllTimeBuckets)
{
    const QDateTime now = instant("2024-03-15T12:00Z");
    struct Case {
        const char *name;
        // Null means that no start is passed, and the range then falls back to 23 months before
        // the current month.
        const char *allTimeStart;
        // The start of the current range. With year buckets it can lie after firstStart: the range
        // from March 2021 has a first bucket that opens in January 2021.
        const char *start;
        B unit;
        qsizetype count;
        const char *firstStart;
        const char *lastEnd;
    };
    const Case cases[] = {
        { "none: 23 months back", nullptr, "2022-04-01T00:00Z", B::month, 24, "2022-04-01T00:00Z",
            "2024-04-01T00:00Z" },
        { "this month", "2024-03-15T08:00Z", "2024-03-01T00:00Z", B::month, 1, "2024-03-01T00:00Z",
            "2024-04-01T00:00Z" },
        { "start of this month", "2024-03-01T00:00Z", "2024-03-01T00:00Z", B::month, 1, "2024-03-01T00:00Z",
            "2024-04-01T00:00Z" },
        { "35 months back", "2021-04-30T23:59:59Z", "2021-04-01T00:00Z", B::month, 36, "2021-04-01T00:00Z",
            "2024-04-01T00:00Z" },
        { "36 months back: years", "2021-03-10T00:00Z", "2021-03-01T00:00Z", B::year, 4, "2021-01-01T00:00Z",
            "2025-01-01T00:00Z" },
        { "mid-year", "2019-07-04T18:30Z", "2019-07-01T00:00Z", B::year, 6, "2019-01-01T00:00Z",
            "2025-01-01T00:00Z" },
        { "distant past", "0001-01-01T00:00Z", "0001-01-01T00:00Z", B::year, 2024, "0001-01-01T00:00Z",
            "2025-01-01T00:00Z" },
        // A start after this month has no buckets.
        { "next month", "2024-04-01T00:00Z", "2024-04-01T00:00Z", B::month, 0, nullptr, nullptr },
        { "months ahead", "2024-06-10T00:00Z", "2024-06-01T00:00Z", B::month, 0, nullptr, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDateTime> allTimeStart
            = c.allTimeStart ? std::optional(instant(c.allTimeStart)) : std::nullopt;
        const auto windows = PeriodWindow::all(now, Calendar::current(), allTimeStart);
        const PeriodWindow &w = windowOf(windows, Period::allTime);
        // A start in a later month gives a range that starts after its end, such as 1 April to 15
        // March. It is kept as it is, and such a range contains no moment.
        EXPECT_EQ(w.current, DateRange(instant(c.start), instant("2024-03-15T12:00:01Z")));
        EXPECT_EQ(w.previous, std::nullopt);
        EXPECT_EQ(w.bucket, c.unit);
        ASSERT_EQ(w.buckets.size(), c.count);
        // An empty list has no first or last bucket, and the expected bounds of those cases are
        // null.
        if (c.count > 0) {
            EXPECT_EQ(w.buckets.first().start, instant(c.firstStart));
            EXPECT_EQ(w.buckets.last().end, instant(c.lastEnd));
        }
        expectConsecutive(w);
    }
}

// Yesterday is the exception in the check of the current end: that day is over, so its range stops
// at today's midnight instead of following now.
TEST(PeriodWindow, OnlyAllTimeLacksAPreviousRange)
{
    const auto windows = PeriodWindow::all(instant("2024-07-04T16:20Z"), Calendar::current());
    ASSERT_EQ(windows.size(), 8);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].period, Period::allCases()[i]);
        EXPECT_EQ(windows[i].previous.has_value(), windows[i].period != Period::allTime);
        // Every current range ends one second after now.
        EXPECT_EQ(windows[i].current.end,
            windows[i].period == Period::yesterday ? instant("2024-07-04T00:00Z")
                                                   : instant("2024-07-04T16:20:01Z"));
    }
}

TEST(PeriodWindow, HistoryStartAndQuickStart)
{
    struct Case {
        const char *zone;
        const char *now;
        // The first of the month 23 months before now. That is how far last12m looks back: 11
        // months to the start of its current range and 12 more to the start of the previous one.
        // January of last year is at most as far, 23 months back when now is in December.
        const char *historyStart;
        // The first moment of the day 60 days before now. From 15 March 2024, 15 days lead to 29
        // February, 29 more to 31 January and 16 more to 15 January. The previous range of last30
        // starts 59 days back, 29 plus 30, so it fits inside.
        const char *quickStart;
    };
    const Case cases[] = {
        { "UTC", "2024-03-15T12:00Z", "2022-04-01T00:00Z", "2024-01-15T00:00Z" },
        { "UTC", "2024-01-01T00:00Z", "2022-02-01T00:00Z", "2023-11-02T00:00Z" },
        { "UTC", "2023-12-31T23:59:59.999Z", "2022-01-01T00:00Z", "2023-11-01T00:00Z" },
        { "UTC", "2024-02-29T12:00Z", "2022-03-01T00:00Z", "2023-12-31T00:00Z" },
        { "America/New_York", "2024-05-01T12:00-04:00", "2022-06-01T00:00-04:00", "2024-03-02T00:00-05:00" },
        // Back across the change to summer time and to winter time.
        { "Europe/Berlin", "2024-05-15T12:00+02:00", "2022-06-01T00:00+02:00", "2024-03-16T00:00+01:00" },
        { "Europe/Berlin", "2024-12-10T12:00+01:00", "2023-01-01T00:00+01:00", "2024-10-11T00:00+02:00" },
        // Sixty days back lands on the day that began at 01:00.
        { "America/Sao_Paulo", "2019-01-03T12:00-02:00", "2017-02-01T00:00-02:00", "2018-11-04T01:00-02:00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        TimeZoneScope zone(c.zone);
        const Calendar calendar = Calendar::current();
        const QDateTime now = instant(c.now);
        EXPECT_EQ(PeriodWindow::historyStart(now, calendar), instant(c.historyStart));
        EXPECT_EQ(PeriodWindow::quickStart(now, calendar), instant(c.quickStart));
        // It is the earliest start any comparison needs.
        for (const PeriodWindow &w : PeriodWindow::all(now, calendar)) {
            if (w.previous) {
                // Equal is allowed, because the previous range of last12m starts at that very
                // moment.
                EXPECT_LE(PeriodWindow::historyStart(now, calendar), w.previous->start);
            }
        }
    }
}
