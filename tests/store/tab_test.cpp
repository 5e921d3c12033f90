/*
 * Pins the order, names and one-based positions of the four tabs, the way back from a text to a
 * tab, and a hash that equals the hash of the tab's name.
 */
#include "store/tab.h"

#include <QSet>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(Tab, AllCasesInBarOrderWithTheirNames)
{
    const std::array<Tab, 4> order{Tab::overview, Tab::activity, Tab::mrr, Tab::share};
    EXPECT_EQ(Tabs::allCases, order);
    QStringList names;
    for (Tab tab : Tabs::allCases)
        names << Tabs::rawValue(tab);
    EXPECT_EQ(names, QStringList({"overview", "activity", "mrr", "share"}));
    EXPECT_EQ(Tabs::position(Tab::overview), 1);
    EXPECT_EQ(Tabs::position(Tab::share), 4);
}

TEST(Tab, FromRawIsExactAndCaseSensitive)
{
    struct Case {
        const char *raw;
        std::optional<Tab> tab;
    };
    // The misses matter as much as the hits: another case, a space on either side, an empty text
    // and an unknown name must each give no tab.
    const Case cases[] = {
        {"overview", Tab::overview}, {"activity", Tab::activity}, {"mrr", Tab::mrr}, {"share", Tab::share},
        {"Overview", std::nullopt},  {"MRR", std::nullopt},       {"", std::nullopt}, {" mrr", std::nullopt},
        {"mrr ", std::nullopt},      {"settings", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tabs::fromRaw(QString::fromUtf8(c.raw)), c.tab) << c.raw;
}

TEST(Tab, HashesByName)
{
    EXPECT_EQ(qHash(Tab::mrr), qHash(QStringLiteral("mrr")));
    // Three entries with overview twice leave two.
    const QSet<Tab> set{Tab::overview, Tab::share, Tab::overview};
    EXPECT_EQ(set.size(), 2);
}

} // namespace
} // namespace zephlow
