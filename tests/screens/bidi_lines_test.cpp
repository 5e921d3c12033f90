// The screens' English lines with amounts and dates of right-to-left
// locales in them: each line reads left to right, and each amount or date
// keeps its own order inside it.
#include "core/date_format.h"
#include "core/money.h"
#include "core/user_formats.h"
#include "screens/activity/subscription_status.h"
#include "screens/mrr/mrr_texts.h"
#include "screens/overview/overview_model.h"
#include "share/share_canvas.h"
#include "support/seen_text.h"
#include "ui/fmt.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace zephlow {
namespace {

// 2026-12-14 10:00 UTC.
constexpr qint64 kDecember14 = 1797242400;
constexpr qint64 kDecember1 = 1796083200;

using test::seen;

class BidiLinesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Money::setLocale(Money::userLocale());
        DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
    }
};

TEST_F(BidiLinesTest, EnglishLinesReadLeftToRightAroundLocalizedParts)
{
    const QString usd = QStringLiteral("usd");
    // A line and the parts it is made of, English and localized, in order.
    struct Line {
        const char *name;
        std::function<QString()> line;
        std::function<QStringList()> parts;
    };
    const QList<Line> lines = {
        {"fees detail",
            [&] {
                Totals totals;
                totals.net = 29711900;
                totals.fees = 200;
                return Overview::afterFeesTile(totals, usd).details.value(0);
            },
            [&] { return QStringList{Money::format(200, usd, true), QStringLiteral(" in fees")}; }},
        {"day header",
            [&] {
                MRRMovement movement;
                movement.new_ = 19500;
                return Overview::dayHeader(QStringLiteral("Today"), movement, usd).gained.value_or(QString());
            },
            [&] {
                return QStringList{QStringLiteral("+"), Money::format(19500, usd, true), QStringLiteral(" new MRR")};
            }},
        {"MRR chip",
            [&] {
                DashboardData data;
                data.mrr = 1975300;
                data.mrrChange = 263400;
                return MrrHero::make(data, usd, QString(), std::nullopt).chip->label();
            },
            [&] {
                return QStringList{QStringLiteral("+"), Money::format(263400, usd, true), QStringLiteral(" in 30d")};
            }},
        {"ARR",
            [&] {
                DashboardData data;
                data.mrr = 1975300;
                return MrrHero::make(data, usd, QString(), std::nullopt).arr;
            },
            [&] { return QStringList{QStringLiteral("ARR "), Money::format(12 * 1975300, usd, true)}; }},
        {"subscription dates",
            [&] {
                SubSnapshot sub;
                sub.status = QStringLiteral("active");
                sub.created = kDecember14;
                return SubStatus::dateNote(sub);
            },
            [&] { return QStringList{QStringLiteral("Started "), Fmt::date(kDecember14)}; }},
        {"card title",
            [&] {
                ShareData data;
                data.monthStart = kDecember1;
                data.start = 0;
                data.end = 1975300;
                return ShareCanvas::title(ShareDesign::breakdown, ShareSize::landscape, data);
            },
            [&] {
                return QStringList{Fmt::monthYear(kDecember1), QStringLiteral(": MRR up "),
                    Money::shortText(1975300, usd, true)};
            }},
    };
    for (const char *locale : {"he_IL", "ar_EG", "ar_AE", "fa_IR", "en_US", "de_DE", "fr_FR"}) {
        Money::setLocale(Money::userLocale(icu::Locale(locale)));
        DateTexts::setLocale(Money::userLocale(icu::Locale(locale)));
        for (const Line &l : lines) {
            const QString line = l.line();
            QString expected;
            for (const QString &part : l.parts())
                expected += seen(part);
            EXPECT_FALSE(line.isRightToLeft()) << locale << " " << l.name;
            EXPECT_EQ(seen(line), expected) << locale << " " << l.name;
        }
    }
}

// Spelled out for Hebrew, as the issue saw it.
TEST_F(BidiLinesTest, HebrewAmountsInOrder)
{
    Money::setLocale(Money::userLocale(icu::Locale("he_IL")));
    DashboardData data;
    data.mrr = 1975300;
    data.mrrChange = 13500;
    EXPECT_EQ(seen(MrrHero::make(data, QStringLiteral("usd"), QString(), std::nullopt).chip->label()),
        QStringLiteral("+$\u00a0135 in 30d"));
    MRRMovement movement;
    movement.new_ = 19500;
    movement.churn = -1900;
    const DayHeader header = Overview::dayHeader(QStringLiteral("Today"), movement, QStringLiteral("usd"));
    EXPECT_EQ(seen(header.gained.value_or(QString())), QStringLiteral("+$\u00a0195 new MRR"));
    EXPECT_EQ(seen(header.lost.value_or(QString())), QStringLiteral("\u2212$\u00a019 churn"));
}

} // namespace
} // namespace zephlow
