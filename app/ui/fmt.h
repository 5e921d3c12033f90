// Shared date texts, made by ICU in the money formatter's locale and the
// process's time zone. Times are Unix seconds.
#pragma once

#include <QString>
#include <QtGlobal>

namespace zephlow {

struct Fmt {
    // A date format built once from a localized skeleton, so that order,
    // separators and the 12- or 24-hour clock follow the locale.
    enum class Style {
        hour, // "j": hour buckets
        time, // "jmm": timeline times
        day, // "MMMd": day buckets, subscription dates
        weekday, // "EEEMMMd": day headers of the activity list
        month, // "MMM": month buckets
        year, // "y": year buckets
        monthYear, // "MMMMy": month hover labels, share titles
        shortMonthYear, // "MMMy": customer-since captions
        full, // "EEEMMMdjmm": a story's full date
        date, // "MMMdy": subscription rows
        // The share cards' own, apart from the kit's.
        monthName, // "MMMM": reminder bodies, the share tab's month titles
        shortMonthDay, // "MMMd": card date texts (comparison, period, chart dates)
        shortMonthYearCompact, // "MMMy": month labels of the card chart's legend
    };

    [[nodiscard]] static QString format(Style style, qint64 time);
    [[nodiscard]] static QString skeleton(Style style);

    [[nodiscard]] static QString hour(qint64 t) { return format(Style::hour, t); }
    [[nodiscard]] static QString time(qint64 t) { return format(Style::time, t); }
    [[nodiscard]] static QString day(qint64 t) { return format(Style::day, t); }
    [[nodiscard]] static QString weekday(qint64 t) { return format(Style::weekday, t); }
    [[nodiscard]] static QString month(qint64 t) { return format(Style::month, t); }
    [[nodiscard]] static QString year(qint64 t) { return format(Style::year, t); }
    [[nodiscard]] static QString monthYear(qint64 t) { return format(Style::monthYear, t); }
    [[nodiscard]] static QString shortMonthYear(qint64 t) { return format(Style::shortMonthYear, t); }
    [[nodiscard]] static QString full(qint64 t) { return format(Style::full, t); }
    [[nodiscard]] static QString date(qint64 t) { return format(Style::date, t); }
    [[nodiscard]] static QString monthName(qint64 t) { return format(Style::monthName, t); }
    [[nodiscard]] static QString shortMonthDay(qint64 t) { return format(Style::shortMonthDay, t); }
    [[nodiscard]] static QString shortMonthYearCompact(qint64 t)
    {
        return format(Style::shortMonthYearCompact, t);
    }

    // How long ago (or how far ahead) date lies from now, in the short units
    // style ("5 min. ago", "in 2 hr."), counted in the largest whole calendar
    // unit that fits.
    [[nodiscard]] static QString relative(qint64 date, qint64 now);
};

} // namespace zephlow
