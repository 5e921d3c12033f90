// Calendar questions asked of the user's Gregorian calendar in the system time
// zone: starts of days, months and years, calendar addition and differences.
//
// Instants are QDateTime values; results are always in UTC and keep
// milliseconds. A Calendar is immutable: copies are cheap and may be used on
// any thread. A question the calendar cannot answer (an invalid instant) gives
// the instant asked about, or 0 for a count.
#pragma once

#include <QDateTime>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace zephlow {

class Calendar {
public:
    enum class Unit { hour, day, month, year };

    // Gregorian (also before 1582, as QDate is) in ICU's default time zone,
    // which follows TZ unless the default zone was set explicitly.
    [[nodiscard]] static Calendar current();

    // Before and after every real time: 0001-01-01 and 4001-01-01 UTC.
    [[nodiscard]] static QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }
    [[nodiscard]] static QDateTime distantFuture()
    {
        return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    }

    // The first instant of the calendar day, month or year containing t. When
    // local midnight does not exist, the first instant after the skipped time.
    [[nodiscard]] QDateTime startOfDay(const QDateTime &t) const;
    [[nodiscard]] QDateTime startOfMonth(const QDateTime &t) const;
    [[nodiscard]] QDateTime startOfYear(const QDateTime &t) const;

    // Days of the month containing t (28 to 31).
    [[nodiscard]] int daysInMonth(const QDateTime &t) const;

    // t plus value units. Hours are elapsed time. Days, months and years keep
    // the local time of day across offset changes; a day that does not exist
    // in the target month (31 April, 29 February) becomes its last day; a
    // local time that does not exist becomes the first instant after it.
    [[nodiscard]] QDateTime adding(Unit unit, int value, const QDateTime &t) const;

    // Whole months or years from one instant to another: the largest n (or the
    // smallest, going backwards) for which from + n units does not pass to.
    [[nodiscard]] int wholeMonths(const QDateTime &from, const QDateTime &to) const;
    [[nodiscard]] int wholeYears(const QDateTime &from, const QDateTime &to) const;

private:
    explicit Calendar(std::shared_ptr<const icu::Calendar> prototype);
    [[nodiscard]] std::unique_ptr<icu::Calendar> at(const QDateTime &t) const;

    // ICU calendars change on every question, so each question works on a
    // clone and the prototype is never touched.
    std::shared_ptr<const icu::Calendar> m_prototype;
};

} // namespace zephlow
