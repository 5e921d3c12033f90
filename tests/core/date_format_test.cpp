// Dates by skeleton: formatters kept per locale and skeleton must never hand
// one skeleton's text to another, and must follow the process's zone.
#include "core/date_format.h"
#include "core/money.h"
#include "core/user_formats.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/timezone.h>

namespace zephlow {
namespace {

// 2024-03-05 23:30:00 UTC, a Tuesday.
constexpr qint64 kLateTuesday = 1709681400;

class DateTextsTest : public ::testing::Test {
protected:
    void SetUp() override { DateTexts::setLocale(icu::Locale("en_Latn_US")); }
    void TearDown() override
    {
        icu::TimeZone::setDefault(*m_zone);
        DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
    }

private:
    std::unique_ptr<icu::TimeZone> m_zone{icu::TimeZone::createDefault()};
};

TEST_F(DateTextsTest, EachSkeletonAndLocaleKeepsItsOwnPattern)
{
    struct Case {
        const char *locale;
        QStringView skeleton;
        QString expected;
    };
    // Interleaved, so a formatter kept for one row would show in the next.
    const Case cases[] = {
        {"en_Latn_US", u"MMMd", "Mar 5"},
        {"en_Latn_US", u"MMMdy", "Mar 5, 2024"},
        {"de_Latn_DE", u"MMMd", "5. M\u00e4rz"},
        {"en_Latn_US", u"MMMd", "Mar 5"},
        {"de_Latn_DE", u"y", "2024"},
        {"en_Latn_GB", u"MMMd", "5 Mar"},
    };
    for (const Case &c : cases) {
        DateTexts::setLocale(icu::Locale(c.locale));
        EXPECT_EQ(DateTexts::format(c.skeleton, kLateTuesday), c.expected)
            << c.locale << " " << c.skeleton.toString().toStdString();
    }
}

TEST_F(DateTextsTest, FollowsTheZone)
{
    EXPECT_EQ(DateTexts::format(u"MMMd", kLateTuesday), "Mar 5");
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    EXPECT_EQ(DateTexts::format(u"MMMd", kLateTuesday), "Mar 6");
    EXPECT_EQ(DateTexts::format(u"EEEMMMd", kLateTuesday), "Wed, Mar 6");
}

TEST_F(DateTextsTest, MonthsAreGregorianInEveryLanguage)
{
    // 15 December 2025: Azar in the Persian calendar, Jumada II in the Hijri
    // one, 2568 in the Buddhist one and Reiwa 7 in the Japanese one.
    const qint64 december = 1765800000;
    struct Case {
        const char *locale;
        const char *month;
        const char *monthYear;
    };
    const Case cases[] = {
        {"fa_IR", "دسامبر", "دسامبر ۲۰۲۵"},
        {"ar_SA", "ديسمبر", "ديسمبر ٢٠٢٥"},
        {"th_TH", "ธันวาคม", "ธันวาคม 2025"},
        {"ja_JP@calendar=japanese", "12月", "2025年12月"},
        {"en_US", "December", "December 2025"},
        {"de_DE", "Dezember", "Dezember 2025"},
    };
    for (const Case &c : cases) {
        DateTexts::setLocale(icu::Locale(c.locale));
        EXPECT_EQ(DateTexts::format(u"MMMM", december), QString::fromUtf8(c.month)) << c.locale;
        EXPECT_EQ(DateTexts::format(u"MMMMy", december), QString::fromUtf8(c.monthYear)) << c.locale;
        // The same locale as the user would hand it over, without keywords.
        DateTexts::setLocale(Money::userLocale(icu::Locale(c.locale)));
        EXPECT_EQ(DateTexts::format(u"MMMM", december), QString::fromUtf8(c.month)) << c.locale;
    }
}

} // namespace
} // namespace zephlow
