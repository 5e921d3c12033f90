/*
 * Turns a style into text by looking up its skeleton in a fixed table and passing it on with the
 * time to DateTexts. Relative texts take another path: a calendar counts the distance from the
 * earlier time to the later, and a formatter for the current locale words it. Those formatters are
 * the state calls share, behind one mutex. An ICU failure on the relative path gives an empty
 * string.
 */
#include "ui/fmt.h"

#include "core/date_format.h"
#include "core/icu_text.h"
#include "core/raw_names.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>

namespace zephlow {

namespace {

constexpr double kMillis = 1000.0;

// The skeleton of each style, one row per style.
constexpr RawNames<Fmt::Style, 13> kSkeletons{{
    {Fmt::Style::hour, u"j"},
    {Fmt::Style::time, u"jmm"},
    {Fmt::Style::day, u"MMMd"},
    {Fmt::Style::weekday, u"EEEMMMd"},
    {Fmt::Style::month, u"MMM"},
    {Fmt::Style::year, u"y"},
    {Fmt::Style::monthYear, u"MMMMy"},
    {Fmt::Style::shortMonthYear, u"MMMy"},
    {Fmt::Style::full, u"EEEMMMdjmm"},
    {Fmt::Style::date, u"MMMdy"},
    {Fmt::Style::monthName, u"MMMM"},
    {Fmt::Style::shortMonthDay, u"MMMd"},
    {Fmt::Style::shortMonthYearCompact, u"MMMy"},
}};

// Formatters are costly to build: one per locale, kept for good.
struct Formatters {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> relatives;
};

Formatters &formatters()
{
    static Formatters f;
    return f;
}

} // namespace

QString Fmt::skeleton(Style style)
{
    return rawName(kSkeletons, style);
}

QString Fmt::format(Style style, qint64 time)
{
    return DateTexts::format(skeleton(style), time);
}

QString Fmt::relative(qint64 date, qint64 now)
{
    const icu::Locale locale = DateTexts::locale();
    UErrorCode status = U_ZERO_ERROR;

    // The largest calendar unit with a whole, non-zero count, as a calendar
    // counts it in the local zone.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    const bool past = date <= now;
    const UDate from = double(past ? date : now) * kMillis;
    const UDate to = double(past ? now : date) * kMillis;
    // A failure here stays in status, and the first check in the loop catches it.
    calendar->setTime(from, status);
    struct Unit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    // Must run from largest to smallest, as the first non-zero count wins: 90 minutes give 0 for
    // year down to day, then 1 for hour, and the other 30 minutes are dropped.
    static constexpr Unit kUnits[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    int32_t count = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit &u : kUnits) {
        // fieldDifference advances the calendar by the whole units it counts.
        const int32_t n = calendar->fieldDifference(to, u.field, status);
        if (U_FAILURE(status))
            return {};
        if (n != 0) {
            count = n;
            unit = u.unit;
            break;
        }
    }

    auto &f = formatters();
    // Held until the text is made, since slot refers into the shared map and the formatter itself
    // is shared.
    std::lock_guard lock(f.mutex);
    auto &slot = f.relatives[locale.getName()];
    if (!slot) {
        slot = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_SHORT,
                                                                UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            // Leaves the entry null, so the next call for this locale tries again instead of using
            // a half-built formatter.
            slot.reset();
            return {};
        }
    }
    icu::UnicodeString out;
    // Converted to double before negating: equal times count 0, and only a double keeps the sign
    // of -0.0, which ICU words as past.
    slot->formatNumeric(past ? -double(count) : double(count), unit, out, status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(out);
}

} // namespace zephlow
