// The dashboard periods and, for one moment, the window of each: the range
// summarised, the range it is compared with, and the chart buckets.
#pragma once

#include "core/calendar.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace zephlow {

class Period {
public:
    // Declaration order is the order of the picker and of every list of windows.
    enum Value : quint8 { today, yesterday, last7, last30, thisMonth, thisYear, last12m, allTime };
    // The unit of a chart bucket.
    enum class Bucket { hour, day, month, year };

    // Implicit both ways, so a case is a Period and a Period can be switched on.
    constexpr Period(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] static constexpr std::array<Period, 8> allCases()
    {
        return { today, yesterday, last7, last30, thisMonth, thisYear, last12m, allTime };
    }

    // The case whose raw value is exactly text (case-sensitive), or none.
    [[nodiscard]] static std::optional<Period> fromRaw(QStringView text);
    // The case name, which is what gets saved.
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] QString id() const { return rawValue(); }

    // Picker segment label.
    [[nodiscard]] QString title() const;
    // Label where there is room.
    [[nodiscard]] QString longTitle() const;
    // Caption under the headline comparison; empty for all time.
    [[nodiscard]] QString comparisonLabel() const;

private:
    Value m_value;
};

inline size_t qHash(Period period, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(period), seed);
}

// A half-open range of instants: start is inside, end is not.
struct DateRange {
    QDateTime start;
    QDateTime end;

    [[nodiscard]] bool contains(const QDateTime &t) const { return start <= t && t < end; }

    bool operator==(const DateRange &) const = default;
};

struct PeriodWindow {
    Period period = Period::today;
    DateRange current;
    // Absent only for all time.
    std::optional<DateRange> previous;
    // Consecutive, in time order, each ending where the next begins. They follow
    // the calendar grid and may reach past now.
    QList<DateRange> buckets;
    Period::Bucket bucket = Period::Bucket::hour;

    // The eight windows at now, in Period order. The current ranges end one
    // second after now. Without allTimeStart all time starts 23 months before
    // the current month.
    [[nodiscard]] static QList<PeriodWindow> all(const QDateTime &now, const Calendar &calendar,
        const std::optional<QDateTime> &allTimeStart = std::nullopt);
    // The earliest start of a previous range at now: from here on a history
    // makes every comparison known.
    [[nodiscard]] static QDateTime historyStart(const QDateTime &now, const Calendar &calendar);
    // The start of today less 60 calendar days.
    [[nodiscard]] static QDateTime quickStart(const QDateTime &now, const Calendar &calendar);
};

} // namespace zephlow

template <> struct std::hash<zephlow::Period> {
    size_t operator()(zephlow::Period period) const noexcept { return std::hash<int>()(period); }
};
