/*
 * Compares formatted dates and relative times with the exact text expected for one fixed moment.
 * The date locale is a setting shared by the whole program, so the fixture sets American English
 * before each test and puts the user's time locale back afterwards; a test may switch it in
 * between.
 */
#include "core/date_format.h"
#include "core/user_formats.h"
#include "ui/fmt.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// 2024-03-05 14:07:09 UTC, a Tuesday; the test programs run in UTC.
constexpr qint64 kTuesday = 1709647629;

class FmtTest : public ::testing::Test
{
protected:
    void SetUp() override { DateTexts::setLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override { DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time)); }
};

TEST_F(FmtTest, DateStylesInAmericanEnglish)
{
    // The narrow no-break space that the American English patterns put before PM. It looks like a
    // plain space in a failure message but does not compare equal to one.
    const QString nnbsp(QChar(0x202F));
    struct Case {
        Fmt::Style style;
        QString expected;
    };
    const Case cases[] = {
        {Fmt::Style::hour, QStringLiteral("2") + nnbsp + QStringLiteral("PM")},
        {Fmt::Style::time, QStringLiteral("2:07") + nnbsp + QStringLiteral("PM")},
        {Fmt::Style::day, QStringLiteral("Mar 5")},
        {Fmt::Style::weekday, QStringLiteral("Tue, Mar 5")},
        {Fmt::Style::month, QStringLiteral("Mar")},
        {Fmt::Style::year, QStringLiteral("2024")},
        {Fmt::Style::monthYear, QStringLiteral("March 2024")},
        {Fmt::Style::shortMonthYear, QStringLiteral("Mar 2024")},
        {Fmt::Style::full, QStringLiteral("Tue, Mar 5, 2:07") + nnbsp + QStringLiteral("PM")},
        {Fmt::Style::date, QStringLiteral("Mar 5, 2024")},
        {Fmt::Style::monthName, QStringLiteral("March")},
        {Fmt::Style::shortMonthDay, QStringLiteral("Mar 5")},
        {Fmt::Style::shortMonthYearCompact, QStringLiteral("Mar 2024")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Fmt::format(c.style, kTuesday), c.expected) << Fmt::skeleton(c.style).toStdString();
    EXPECT_EQ(Fmt::weekday(kTuesday), QStringLiteral("Tue, Mar 5"));
}

TEST_F(FmtTest, DateStylesFollowTheDateLocale)
{
    // German uses the 24-hour clock and puts the day before the month, so the order and the hour
    // cycle must come from the locale and not from the style. TearDown undoes this switch.
    DateTexts::setLocale(icu::Locale("de_Latn_DE"));
    EXPECT_EQ(Fmt::time(kTuesday), QStringLiteral("14:07"));
    EXPECT_EQ(Fmt::weekday(kTuesday), QStringLiteral("Di., 5. März"));
}

// Units are cut down, not rounded: 119 seconds are still 1 minute, and 800 days are 2 years. Six
// days stay days, while 14 are counted as weeks.
TEST_F(FmtTest, RelativeTakesTheLargestWholeUnit)
{
    struct Case {
        qint64 ago;
        const char *expected;
    };
    const Case cases[] = {
        {0, "0 sec. ago"},
        {59, "59 sec. ago"},
        {60, "1 min. ago"},
        {119, "1 min. ago"},
        {3600 * 2 + 1, "2 hr. ago"},
        {86400, "1 day ago"},
        {86400 * 6, "6 days ago"},
        {86400 * 14, "2 wk. ago"},
        {86400 * 40, "1 mo. ago"},
        {86400 * 800, "2 yr. ago"},
        {-300, "in 5 min."},
    };
    // The age is subtracted from now, so the case of -300 lies five minutes ahead and reads as a
    // future time.
    for (const Case &c : cases)
        EXPECT_EQ(Fmt::relative(kTuesday - c.ago, kTuesday), QString::fromUtf8(c.expected)) << c.ago;
}

} // namespace
} // namespace zephlow
