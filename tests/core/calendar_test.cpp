/*
 * Checks the calendar arithmetic against tables of instants, most of them picked where a naive
 * calculation goes wrong: leap days, month ends, and days that a clock change makes shorter or
 * longer. A typical case sets a time zone through TimeZoneScope, makes a Calendar with
 * Calendar::current(), and compares its answers with expected instants parsed from text. The order
 * matters, because a calendar takes its zone when it is made. The last tests cover what holds
 * outside the tables: results in UTC, a calendar that outlives its zone scope, and invalid input.
 */
#include "core/calendar.h"
#include "support/calendar_support.h"

#include <gtest/gtest.h>

using namespace zephlow;
using zephlow::test::instant;
using zephlow::test::TimeZoneScope;
using Unit = Calendar::Unit;

// One input instant yields three starts, and each has to carry the offset in force at that start
// rather than the input's. For São Paulo on 4 November 2018 the day starts at -02:00, the month at
// -03:00 and the year at -02:00 again.
TEST(Calendar, StartsOfDayMonthAndYear)
{
    struct Case {
        const char *zone;
        const char *t;
        // The expected starts are written with their local offset, so a row shows the wall clock
        // time and still names one exact instant.
        const char *day;
        const char *month;
        const char *year;
    };
    const Case cases[] = {
        { "UTC", "2024-02-29T23:59:59.999Z", "2024-02-29T00:00Z", "2024-02-01T00:00Z", "2024-01-01T00:00Z" },
        // The local date decides, not the UTC one.
        { "America/New_York", "2024-03-01T02:00Z", "2024-02-29T00:00-05:00", "2024-02-01T00:00-05:00",
            "2024-01-01T00:00-05:00" },
        { "Asia/Tokyo", "2023-12-31T15:00Z", "2024-01-01T00:00+09:00", "2024-01-01T00:00+09:00",
            "2024-01-01T00:00+09:00" },
        // Midnight was skipped: the day began at 01:00.
        { "America/Sao_Paulo", "2018-11-04T12:00-02:00", "2018-11-04T01:00-02:00", "2018-11-01T00:00-03:00",
            "2018-01-01T00:00-02:00" },
        { "America/Sao_Paulo", "2018-11-04T01:00-02:00", "2018-11-04T01:00-02:00", "2018-11-01T00:00-03:00",
            "2018-01-01T00:00-02:00" },
        // The same on the first of a month: the month began at 01:00 too.
        { "America/Asuncion", "2017-10-15T12:00-03:00", "2017-10-15T00:00-03:00", "2017-10-01T01:00-03:00",
            "2017-01-01T00:00-03:00" },
        // Midnight came twice: the day began at the first one.
        { "America/Havana", "2022-11-06T12:00-05:00", "2022-11-06T00:00-04:00", "2022-11-01T00:00-04:00",
            "2022-01-01T00:00-05:00" },
        { "America/Havana", "2022-03-13T12:00-04:00", "2022-03-13T01:00-04:00", "2022-03-01T00:00-05:00",
            "2022-01-01T00:00-05:00" },
    };
    for (const auto &c : cases) {
        // Three checks share a row, so the trace names the zone and input for whichever of them
        // fails.
        SCOPED_TRACE(std::string(c.zone) + " " + c.t);
        // Has to stand before Calendar::current(), which picks up the zone in force at that
        // moment.
        TimeZoneScope zone(c.zone);
        const Calendar calendar = Calendar::current();
        EXPECT_EQ(calendar.startOfDay(instant(c.t)), instant(c.day));
        EXPECT_EQ(calendar.startOfMonth(instant(c.t)), instant(c.month));
        EXPECT_EQ(calendar.startOfYear(instant(c.t)), instant(c.year));
    }
}

TEST(Calendar, ResultsAreUtcAndKeepMilliseconds)
{
    TimeZoneScope zone("Europe/Berlin");
    const Calendar calendar = Calendar::current();
    const QDateTime t = calendar.adding(Unit::month, 1, instant("2024-01-31T10:00:00.250+01:00"));
    // QDateTime compares instants whatever their time spec, so this passes for a result in any
    // zone; the spec needs the checks of its own below.
    EXPECT_EQ(t, instant("2024-02-29T10:00:00.250+01:00"));
    EXPECT_EQ(t.timeSpec(), Qt::UTC);
    EXPECT_EQ(calendar.startOfDay(t).timeSpec(), Qt::UTC);
}

TEST(Calendar, DaysInMonth)
{
    // The zone is part of the case because the month is the local one: 02:00Z on 1 March is 21:00
    // on 29 February in New York, which gives 29 and not 31.
    struct Case {
        const char *zone;
        const char *t;
        int days;
    };
    // The February rows cover the whole leap year rule: 2024 divides by 4, 2100 by 100 but not by
    // 400, and 2000 by 400.
    const Case cases[] = {
        { "UTC", "2023-02-10T00:00Z", 28 },
        { "UTC", "2024-02-10T00:00Z", 29 },
        { "UTC", "2100-02-10T00:00Z", 28 },
        { "UTC", "2000-02-10T00:00Z", 29 },
        { "UTC", "2024-04-30T23:59:59.999Z", 30 },
        { "UTC", "2024-01-01T00:00Z", 31 },
        // Still 29 February in New York.
        { "America/New_York", "2024-03-01T02:00Z", 29 },
    };
    for (const auto &c : cases) {
        TimeZoneScope zone(c.zone);
        EXPECT_EQ(Calendar::current().daysInMonth(instant(c.t)), c.days) << c.zone << " " << c.t;
    }
}

TEST(Calendar, Adding)
{
    struct Case {
        const char *zone;
        Unit unit;
        // Signed: a negative count goes back in time.
        int value;
        const char *from;
        const char *to;
    };
    // Several rows tell one jump from repeated single steps. Two months from 31 January give 31
    // March, where stepping through 28 February would give 28 March. Two days from midnight on 3
    // November in São Paulo give midnight on the 5th, although the 4th has no midnight.
    const Case cases[] = {
        // Month ends clamp to the last day of the target month.
        { "UTC", Unit::month, 1, "2023-01-31T09:15Z", "2023-02-28T09:15Z" },
        { "UTC", Unit::month, 1, "2024-01-31T09:15Z", "2024-02-29T09:15Z" },
        { "UTC", Unit::month, 2, "2023-01-31T09:15Z", "2023-03-31T09:15Z" },
        { "UTC", Unit::month, -1, "2024-03-31T10:00Z", "2024-02-29T10:00Z" },
        { "UTC", Unit::month, -1, "2023-03-31T10:00Z", "2023-02-28T10:00Z" },
        { "UTC", Unit::month, -23, "2024-03-01T00:00Z", "2022-04-01T00:00Z" },
        { "UTC", Unit::month, 13, "2023-12-15T00:00Z", "2025-01-15T00:00Z" },
        { "UTC", Unit::year, 1, "2024-02-29T12:00Z", "2025-02-28T12:00Z" },
        { "UTC", Unit::year, 4, "2024-02-29T12:00Z", "2028-02-29T12:00Z" },
        { "UTC", Unit::year, -1, "2024-02-29T12:00Z", "2023-02-28T12:00Z" },
        { "UTC", Unit::day, -60, "2024-03-01T00:00Z", "2024-01-01T00:00Z" },
        // Days and months keep the local time of day across daylight-saving changes.
        { "America/New_York", Unit::day, 1, "2024-03-09T12:00-05:00", "2024-03-10T12:00-04:00" },
        { "America/New_York", Unit::day, 1, "2024-11-02T12:00-04:00", "2024-11-03T12:00-05:00" },
        { "America/New_York", Unit::day, -1, "2024-03-11T00:00-04:00", "2024-03-10T00:00-05:00" },
        { "America/New_York", Unit::month, 1, "2024-02-10T09:00-05:00", "2024-03-10T09:00-04:00" },
        { "America/New_York", Unit::year, -1, "2024-07-01T00:00-04:00", "2023-07-01T00:00-04:00" },
        // A local time that does not exist becomes the first instant after the gap.
        { "America/New_York", Unit::day, 1, "2024-03-09T02:30-05:00", "2024-03-10T03:00-04:00" },
        { "America/Sao_Paulo", Unit::day, 1, "2018-11-03T00:00-03:00", "2018-11-04T01:00-02:00" },
        { "America/Sao_Paulo", Unit::day, -1, "2018-11-05T00:00-02:00", "2018-11-04T01:00-02:00" },
        { "America/Sao_Paulo", Unit::day, 2, "2018-11-03T00:00-03:00", "2018-11-05T00:00-02:00" },
        // Hours are elapsed time.
        { "America/New_York", Unit::hour, 1, "2024-03-10T01:30-05:00", "2024-03-10T03:30-04:00" },
        { "America/New_York", Unit::hour, 2, "2024-11-03T00:00-04:00", "2024-11-03T01:00-05:00" },
        { "America/New_York", Unit::hour, -25, "2024-11-04T00:00-05:00", "2024-11-03T00:00-04:00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from + " + " + std::to_string(c.value));
        TimeZoneScope zone(c.zone);
        EXPECT_EQ(Calendar::current().adding(c.unit, c.value, instant(c.from)), instant(c.to));
    }
}

// Counts are signed and drop the unfinished part towards zero: from June 2024 back to January 2021
// is -41 months, and -41 / 12 gives -3 years, not -4.
TEST(Calendar, WholeMonthsAndYears)
{
    struct Case {
        const char *zone;
        const char *from;
        const char *to;
        int months;
        int years;
    };
    // The New York rows need local dates: 1 January to 1 April runs from 05:00Z to 04:00Z, an hour
    // short of three months when counted in UTC.
    const Case cases[] = {
        { "UTC", "2024-01-15T00:00Z", "2024-03-14T23:59:59.999Z", 1, 0 },
        { "UTC", "2024-01-15T00:00Z", "2024-03-15T00:00Z", 2, 0 },
        { "UTC", "2024-03-15T00:00Z", "2024-01-15T00:00Z", -2, 0 },
        { "UTC", "2024-03-01T00:00Z", "2024-03-01T00:00Z", 0, 0 },
        // Jan 31 plus one month is clamped to Feb 29, which does not pass Feb 29.
        { "UTC", "2024-01-31T00:00Z", "2024-02-29T00:00Z", 1, 0 },
        { "UTC", "2020-02-29T00:00Z", "2021-02-28T00:00Z", 12, 1 },
        { "UTC", "2020-01-01T00:00Z", "2022-12-31T00:00Z", 35, 2 },
        { "UTC", "2024-06-01T00:00Z", "2021-01-01T00:00Z", -41, -3 },
        { "UTC", "2001-01-01T00:00Z", "2024-01-01T00:00Z", 276, 23 },
        // Month starts on either side of a daylight-saving change are whole months apart.
        { "America/New_York", "2024-01-01T00:00-05:00", "2024-04-01T00:00-04:00", 3, 0 },
        { "America/New_York", "2023-11-01T00:00-04:00", "2024-11-01T00:00-04:00", 12, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from + " to " + c.to);
        TimeZoneScope zone(c.zone);
        const Calendar calendar = Calendar::current();
        EXPECT_EQ(calendar.wholeMonths(instant(c.from), instant(c.to)), c.months);
        EXPECT_EQ(calendar.wholeYears(instant(c.from), instant(c.to)), c.years);
    }
}

TEST(Calendar, KeepsTheZoneItWasMadeIn)
{
    // The lambda ends the zone scope before the calendar is used, so the check below can only pass
    // if the calendar holds the zone itself.
    const Calendar calendar = [] {
        TimeZoneScope zone("Asia/Tokyo");
        return Calendar::current();
    }();
    // 20:00Z is already 05:00 on 2 May in Tokyo, so the day starts at 15:00Z on 1 May; a UTC day
    // would start at 00:00Z.
    EXPECT_EQ(calendar.startOfDay(instant("2024-05-01T20:00Z")), instant("2024-05-02T00:00+09:00"));
}

TEST(Calendar, InvalidInstantsGiveThemselvesBack)
{
    // No zone is set here, since the results for invalid input don't depend on one.
    const Calendar calendar = Calendar::current();
    EXPECT_FALSE(calendar.startOfDay(QDateTime()).isValid());
    EXPECT_FALSE(calendar.adding(Unit::day, 1, QDateTime()).isValid());
    // Counts have no invalid value to return, so they give 0, which no real month has as its
    // length.
    EXPECT_EQ(calendar.daysInMonth(QDateTime()), 0);
    // The two counts between them put the invalid instant on either side, first as the start and
    // then as the end. Here 0 can also mean less than one whole unit, so a caller can't tell the
    // two apart by the result.
    EXPECT_EQ(calendar.wholeMonths(QDateTime(), instant("2024-05-01T00:00Z")), 0);
    EXPECT_EQ(calendar.wholeYears(instant("2024-05-01T00:00Z"), QDateTime()), 0);
}
