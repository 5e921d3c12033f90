#include "core/period.h"

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

struct PeriodTexts {
    const char16_t *rawValue;
    const char16_t *title;
    const char16_t *longTitle;
    const char16_t *comparisonLabel;
};

// Indexed by Period::Value.
constexpr PeriodTexts kTexts[] = {
    { u"today", u"Today", u"Today", u"vs same time yesterday" },
    { u"yesterday", u"Yesterday", u"Yesterday", u"vs the day before" },
    { u"last7", u"7D", u"Last 7 days", u"vs previous 7 days" },
    { u"last30", u"30D", u"Last 30 days", u"vs previous 30 days" },
    { u"thisMonth", u"Month", u"This month", u"vs same point last month" },
    { u"thisYear", u"Year", u"This year", u"vs same point last year" },
    { u"last12m", u"12M", u"Last 12 months", u"vs previous 12 months" },
    { u"allTime", u"All time", u"All time", u"" },
};
static_assert(std::size(kTexts) == Period::allCases().size());

// Beyond this many months the all-time chart switches to yearly buckets.
constexpr int kMaxMonthBuckets = 36;
constexpr int kSecondsPerHour = 3600;

const PeriodTexts &texts(Period period)
{
    return kTexts[static_cast<int>(period)];
}

using Unit = Calendar::Unit;

// Bounds on the calendar grid, counted from the start of a day, month or year.
// Each is taken back to the start of its own day, month or year: where a
// midnight was skipped, the start came late, and addition keeps that time of
// day, which would shift every later bound off the grid.
struct Grid {
    const Calendar &calendar;

    [[nodiscard]] QDateTime day(const QDateTime &dayStart, int n) const
    {
        return calendar.startOfDay(calendar.adding(Unit::day, n, dayStart));
    }
    [[nodiscard]] QDateTime month(const QDateTime &monthStart, int n) const
    {
        return calendar.startOfMonth(calendar.adding(Unit::month, n, monthStart));
    }
    [[nodiscard]] QDateTime year(const QDateTime &yearStart, int n) const
    {
        return calendar.startOfYear(calendar.adding(Unit::year, n, yearStart));
    }
};

// count consecutive buckets, bucket i being [bound(i), bound(i + 1)).
template <typename Bound> QList<DateRange> consecutive(int count, Bound bound)
{
    QList<DateRange> result;
    if (count <= 0)
        return result;
    result.reserve(count);
    QDateTime start = bound(0);
    for (int i = 0; i < count; ++i) {
        QDateTime end = bound(i + 1);
        result.append({ start, end });
        start = std::move(end);
    }
    return result;
}

// The hours of the day that starts at start: elapsed hours, as many as the day
// is long rounded to whole hours, so the last may end past the next midnight.
QList<DateRange> hours(const Grid &grid, const QDateTime &start)
{
    const qint64 length = start.secsTo(grid.day(start, 1));
    const int count = std::max(1, static_cast<int>(std::lround(double(length) / kSecondsPerHour)));
    return consecutive(count, [&](int i) { return grid.calendar.adding(Unit::hour, i, start); });
}

// The n days ending with the day that starts at today.
QList<DateRange> days(const Grid &grid, const QDateTime &today, int n)
{
    return consecutive(n, [&](int k) { return grid.day(today, k - n + 1); });
}

QList<DateRange> months(const Grid &grid, const QDateTime &first, int count)
{
    return consecutive(count, [&](int i) { return grid.month(first, i); });
}

PeriodWindow allTimeWindow(const Grid &grid, const QDateTime &month, const QDateTime &year,
    const QDateTime &end, const std::optional<QDateTime> &allTimeStart)
{
    const Calendar &calendar = grid.calendar;
    const QDateTime start = calendar.startOfMonth(allTimeStart.value_or(grid.month(month, -23)));
    PeriodWindow window { Period::allTime, { start, end }, std::nullopt, {}, Period::Bucket::month };

    // Whole months from the start to this month's start. A start that came
    // late (its midnight skipped) falls just short of the last one, so the
    // grid decides.
    int wholeMonths = calendar.wholeMonths(start, month);
    if (grid.month(start, wholeMonths + 1) <= month)
        ++wholeMonths;
    // The start's month through this one; below 1 when the start lies in a
    // later month than now, which gives no buckets.
    const int monthCount = wholeMonths + 1;
    if (monthCount <= kMaxMonthBuckets) {
        window.buckets = months(grid, start, monthCount);
        return window;
    }

    const QDateTime firstYear = calendar.startOfYear(start);
    int wholeYears = calendar.wholeYears(firstYear, year);
    if (grid.year(firstYear, wholeYears + 1) <= year)
        ++wholeYears;
    const int yearCount = wholeYears + 1;
    window.buckets = consecutive(yearCount, [&](int i) { return grid.year(firstYear, i); });
    window.bucket = Period::Bucket::year;
    return window;
}

} // namespace

std::optional<Period> Period::fromRaw(QStringView text)
{
    for (Period period : allCases()) {
        if (text == QStringView(texts(period).rawValue))
            return period;
    }
    return std::nullopt;
}

QString Period::rawValue() const
{
    return QString::fromUtf16(texts(*this).rawValue);
}

QString Period::title() const
{
    return QString::fromUtf16(texts(*this).title);
}

QString Period::longTitle() const
{
    return QString::fromUtf16(texts(*this).longTitle);
}

QString Period::comparisonLabel() const
{
    return QString::fromUtf16(texts(*this).comparisonLabel);
}

QList<PeriodWindow> PeriodWindow::all(
    const QDateTime &now, const Calendar &calendar, const std::optional<QDateTime> &allTimeStart)
{
    const Grid grid { calendar };
    const QDateTime day = calendar.startOfDay(now);
    const QDateTime month = calendar.startOfMonth(now);
    const QDateTime year = calendar.startOfYear(now);
    const QDateTime end = now.addSecs(1);
    // Last month up to the same point, but never into this month: in the last
    // second of a month, end less a month is already this month's start.
    const QDateTime monthBack = std::min(month, calendar.adding(Unit::month, -1, end));
    const int daysThisMonth = calendar.daysInMonth(now);

    auto plusDays = [&](int n) { return grid.day(day, n); };
    auto plusMonths = [&](int n) { return grid.month(month, n); };
    auto less = [&](Unit unit, const QDateTime &t) { return calendar.adding(unit, -1, t); };

    using B = Period::Bucket;
    QList<PeriodWindow> windows;
    windows.reserve(int(Period::allCases().size()));
    windows.append({ Period::today, { day, end }, DateRange { plusDays(-1), less(Unit::day, end) },
        hours(grid, day), B::hour });
    windows.append({ Period::yesterday, { plusDays(-1), day }, DateRange { plusDays(-2), plusDays(-1) },
        hours(grid, plusDays(-1)), B::hour });
    windows.append({ Period::last7, { plusDays(-6), end }, DateRange { plusDays(-13), plusDays(-6) },
        days(grid, day, 7), B::day });
    windows.append({ Period::last30, { plusDays(-29), end }, DateRange { plusDays(-59), plusDays(-29) },
        days(grid, day, 30), B::day });
    windows.append({ Period::thisMonth, { month, end }, DateRange { plusMonths(-1), monthBack },
        consecutive(daysThisMonth, [&](int k) { return grid.day(month, k); }), B::day });
    windows.append({ Period::thisYear, { year, end },
        DateRange { grid.year(year, -1), less(Unit::year, end) }, months(grid, year, 12), B::month });
    windows.append({ Period::last12m, { plusMonths(-11), end },
        DateRange { plusMonths(-23), plusMonths(-11) }, months(grid, plusMonths(-11), 12), B::month });
    windows.append(allTimeWindow(grid, month, year, end, allTimeStart));
    return windows;
}

QDateTime PeriodWindow::historyStart(const QDateTime &now, const Calendar &calendar)
{
    std::optional<QDateTime> earliest;
    for (const PeriodWindow &window : all(now, calendar)) {
        if (window.previous && (!earliest || window.previous->start < *earliest))
            earliest = window.previous->start;
    }
    return earliest.value_or(calendar.startOfDay(now));
}

QDateTime PeriodWindow::quickStart(const QDateTime &now, const Calendar &calendar)
{
    return Grid { calendar }.day(calendar.startOfDay(now), -60);
}

} // namespace zephlow
