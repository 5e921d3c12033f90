// Helpers for tests of calendar maths: a scope that switches the process time
// zone, instants written as ISO texts, and readable printing of instants,
// ranges and periods.
#pragma once

#include "core/period.h"

#include <QByteArray>
#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

inline std::string isoText(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid)");
}

inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << isoText(t);
}

namespace zephlow {

inline void PrintTo(Period period, std::ostream *os)
{
    *os << period.rawValue().toStdString();
}

inline void PrintTo(const DateRange &range, std::ostream *os)
{
    *os << "[" << isoText(range.start) << ", " << isoText(range.end) << ")";
}

} // namespace zephlow

namespace zephlow::test {

// Switches TZ and ICU's default zone for its lifetime, then back to UTC (the
// zone every test starts in).
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *zone) { use(zone); }
    ~TimeZoneScope() { use("UTC"); }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    static void use(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
        icu::TimeZone *timeZone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
        icu::UnicodeString id;
        if (timeZone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
            ADD_FAILURE() << "ICU does not know the time zone " << zone;
        icu::TimeZone::adoptDefault(timeZone);
    }
};

// An instant from an ISO 8601 text with an offset ("2024-03-10T01:30-05:00",
// fractions allowed), in UTC.
inline QDateTime instant(const char *iso)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(t.isValid()) << iso;
    return t.toUTC();
}

inline DateRange range(const char *start, const char *end)
{
    return { instant(start), instant(end) };
}

} // namespace zephlow::test
