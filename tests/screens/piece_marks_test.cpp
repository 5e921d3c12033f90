// The mark between the pieces of a line, wherever the screens join pieces:
// where the user's figures are written in Arabic-Indic digits, whose zero a
// middle dot resembles ("$US ٠ · lost", "٨ · cancelled" reading as "٨٠"),
// a bullet; a middle dot everywhere else.
#include "screens_support.h"

#include "core/date_format.h"
#include "core/money.h"
#include "core/summarizer.h"
#include "screens/activity/subscription_status.h"
#include "screens/mrr/movement_hero.h"
#include "screens/mrr/mrr_hero.h"
#include "screens/mrr/mrr_texts.h"
#include "screens/overview/overview_model.h"
#include "screens/overview/overview_sections.h"
#include "store/away_summary.h"

#include "../store/store_fixture.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

const QString kMiddleDot = QStringLiteral("\u00b7");
const QString kBullet = QStringLiteral("\u2022");

struct MarkCase {
    const char *name;
    const char *locale; // money, numbers and dates alike
    QString mark;
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.name;
}

class PieceMarkTest : public ::testing::TestWithParam<MarkCase>
{
protected:
    void SetUp() override
    {
        const icu::Locale locale(GetParam().locale);
        Money::setLocale(locale);
        Money::setNumberLocale(locale);
        DateTexts::setLocale(locale);
    }
    void TearDown() override
    {
        Money::setLocale(Money::userLocale());
        Money::setNumberLocale(UserFormats::locale(UserFormats::Category::numeric));
        DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
    }

    // The line has its pieces joined by the locale's mark, and by no other.
    static void expectJoined(const QString &line, const char *what)
    {
        const QString mark = GetParam().mark;
        const QString other = mark == kBullet ? kMiddleDot : kBullet;
        EXPECT_TRUE(line.contains(u' ' + mark + u' ')) << what << ": " << line.toStdString();
        EXPECT_FALSE(line.contains(other)) << what << ": " << line.toStdString();
    }
};

TEST_P(PieceMarkTest, EveryJoinedLineAndRowUsesTheLocalesMark)
{
    const QString mark = GetParam().mark;
    const QString usd = QStringLiteral("usd");

    // "Started ٦ مايو ٢٠٢٥ • renews ١٤ أغسطس ٢٠٢٥"
    SubSnapshot sub;
    sub.status = QStringLiteral("active");
    sub.created = kStoreNow - 40 * 86400;
    sub.periodEnd = kStoreNow + 60 * 86400;
    expectJoined(SubStatus::dateNote(sub), "subscription note");

    AccountConfig a;
    a.id = QStringLiteral("acct_a");
    a.name = QStringLiteral("Shop");
    AccountConfig b = a;
    b.id = QStringLiteral("acct_b");
    expectJoined(MrrTexts::subtitle(std::nullopt, {a, b}), "MRR subtitle");

    MRRMovement movement;
    movement.newCount = 3;
    movement.new_ = 4900;
    movement.churnCount = 1;
    movement.churn = -1000;
    expectJoined(Overview::movementDetails(movement, true).first(), "movement details");
    EXPECT_EQ(Overview::dayHeader(QStringLiteral("Today"), movement, usd).mark, mark);

    AwaySummary away;
    away.counts = {{AwaySummary::Group::signups, 2}};
    away.payments = 4900;
    away.mrrDelta = -1000;
    away.currency = usd;
    expectJoined(away.sentence(), "away sentence");

    // Rows drawn piece by piece carry the mark between their pieces.
    HeroModel hero;
    hero.label = QStringLiteral("Gross volume");
    hero.payments = QStringLiteral("3 payments");
    hero.figure = Money::format(4900, usd);
    EXPECT_EQ(HeroLayout::of(hero, 336).subtitleMark, mark);

    DashboardData data;
    data.mrr = 4900;
    data.activeSubscriptions = 1;
    data.mrrChange = 490;
    EXPECT_EQ(layoutMrrHero(MrrHero::make(data, usd, QString(), std::nullopt), 2000).dotShown, mark);

    MovementHeroView view;
    view.setHero(MovementHeroModel::make(PeriodSummary(PeriodWindow {}), movement, std::nullopt, Period::today, usd,
                                         4900));
    view.resize(2000, 120);
    ASSERT_EQ(view.layout().lineShown.size(), 5);
    EXPECT_EQ(view.layout().lineShown[1], mark);
    EXPECT_EQ(view.layout().lineShown[3], mark);
}

INSTANTIATE_TEST_SUITE_P(Locales, PieceMarkTest,
                         ::testing::Values(MarkCase{"ar_EG", "ar_Arab_EG", kBullet},
                                           MarkCase{"fa_IR", "fa_Arab_IR", kBullet},
                                           MarkCase{"he_IL", "he_Hebr_IL", kMiddleDot},
                                           MarkCase{"de_DE", "de_Latn_DE", kMiddleDot},
                                           MarkCase{"hi_IN", "hi_Deva_IN", kMiddleDot},
                                           MarkCase{"en_US", "en_Latn_US", kMiddleDot}),
                         [](const ::testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace zephlow::test
