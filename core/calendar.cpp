/*
 * Each question is answered on a fresh clone of one ICU calendar, which current() sets up with its
 * zone and its rules for skipped and repeated local times. at() makes the clone and sets it to the
 * instant asked about; the question then reads, moves or rebuilds its fields. A failed ICU status,
 * or a null from at(), ends in the question's fallback: the instant given, or 0.
 */
#include "core/calendar.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace zephlow {

namespace {

// Held in 64 bits so that its product with an int is too: 1000 hours are 3,600,000,000 ms, more
// than an int holds.
constexpr qint64 kMillisPerHour = 3600 * 1000;

QDateTime instant(UDate ms)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

UCalendarDateFields field(Calendar::Unit unit)
{
    switch (unit) {
    case Calendar::Unit::hour:
        return UCAL_HOUR_OF_DAY;
    case Calendar::Unit::day:
        return UCAL_DATE;
    case Calendar::Unit::month:
        return UCAL_MONTH;
    case Calendar::Unit::year:
        return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// The first instant of a local date: its midnight, or when midnight was
// skipped, the first wall time after the gap (the calendar's option).
QDateTime firstInstantOf(
    icu::Calendar &calendar, int32_t year, int32_t month, int32_t day, const QDateTime &fallback)
{
    UErrorCode status = U_ZERO_ERROR;
    // Drops the time of day left from the instant asked about; fields then left unset count as
    // zero, hence midnight.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    calendar.set(UCAL_MONTH, month);
    calendar.set(UCAL_DATE, day);
    const UDate ms = calendar.getTime(status);
    return U_SUCCESS(status) ? instant(ms) : fallback;
}

enum class Start { day, month, year };

// Reads the local date of t, then builds a new instant from as much of it as start keeps: for 17
// May 2024 and Start::month, year 2024, month 4 (ICU counts from 0) and day 1.
QDateTime startOf(std::unique_ptr<icu::Calendar> calendar, Start start, const QDateTime &t)
{
    if (!calendar)
        return t;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = calendar->get(UCAL_MONTH, status);
    const int32_t day = calendar->get(UCAL_DATE, status);
    // One check serves the three reads, as ICU calls do nothing once status holds a failure.
    if (U_FAILURE(status))
        return t;
    switch (start) {
    case Start::day:
        return firstInstantOf(*calendar, year, month, day, t);
    case Start::month:
        return firstInstantOf(*calendar, year, month, 1, t);
    case Start::year:
        return firstInstantOf(*calendar, year, UCAL_JANUARY, 1, t);
    }
    return t;
}

} // namespace

Calendar::Calendar(std::shared_ptr<const icu::Calendar> prototype)
    : m_prototype(std::move(prototype))
{
}

Calendar Calendar::current()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_shared<icu::GregorianCalendar>(
        icu::TimeZone::createDefault(), icu::Locale::getRoot(), status);
    // Proleptic, like QDate: no switch to the Julian calendar in 1582.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    if (U_FAILURE(status))
        throw std::runtime_error("cannot create a Gregorian calendar");
    calendar->setLenient(true);
    // ICU heeds this only while the calendar is lenient.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Where clocks going back repeat midnight, the day starts at the earlier one.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return Calendar(std::move(calendar));
}

std::unique_ptr<icu::Calendar> Calendar::at(const QDateTime &t) const
{
    if (!t.isValid())
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar(m_prototype->clone());
    if (!calendar)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(static_cast<UDate>(t.toMSecsSinceEpoch()), status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

QDateTime Calendar::startOfDay(const QDateTime &t) const
{
    return startOf(at(t), Start::day, t);
}

QDateTime Calendar::startOfMonth(const QDateTime &t) const
{
    return startOf(at(t), Start::month, t);
}

QDateTime Calendar::startOfYear(const QDateTime &t) const
{
    return startOf(at(t), Start::year, t);
}

int Calendar::daysInMonth(const QDateTime &t) const
{
    const auto calendar = at(t);
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // Asks about the month the clone stands in: 29 for February 2024, 28 for February 2023.
    const int32_t days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

QDateTime Calendar::adding(Unit unit, int value, const QDateTime &t) const
{
    // Elapsed time needs no calendar.
    if (unit == Unit::hour && t.isValid())
        return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch() + value * kMillisPerHour, Qt::UTC);
    const auto calendar = at(t);
    if (!calendar)
        return t;
    UErrorCode status = U_ZERO_ERROR;
    // The day is pinned at each call, so steps don't add up: 31 January 2023 plus two months is 31
    // March, but plus one month twice is 28 March.
    calendar->add(field(unit), value, status);
    const UDate ms = calendar->getTime(status);
    return U_SUCCESS(status) ? instant(ms) : t;
}

int Calendar::wholeMonths(const QDateTime &from, const QDateTime &to) const
{
    const auto calendar = at(from);
    if (!calendar || !to.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // 15 January to 14 March gives 1, as a second month would pass the end.
    const int32_t months
        = calendar->fieldDifference(static_cast<UDate>(to.toMSecsSinceEpoch()), UCAL_MONTH, status);
    return U_SUCCESS(status) ? months : 0;
}

int Calendar::wholeYears(const QDateTime &from, const QDateTime &to) const
{
    const auto calendar = at(from);
    if (!calendar || !to.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t years
        = calendar->fieldDifference(static_cast<UDate>(to.toMSecsSinceEpoch()), UCAL_YEAR, status);
    return U_SUCCESS(status) ? years : 0;
}

} // namespace zephlow
