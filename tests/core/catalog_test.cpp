/*
 * Checks how a Catalog puts a subscription item into words: its price, its product name, the
 * longer label and the short form. The helpers build a SubItem step by step, so a table row states
 * what differs from one unit billed monthly in dollars, with the expected text beside it. Prices
 * are written in the locale of Money, which the process shares, so the fixture pins it to US
 * English before a test and puts the former one back afterwards. The catalogue knows three
 * products, and rows that need a missing name use an id outside it.
 */
#include "core/catalog.h"

#include "core/money.h"
#include "support/stripe_subscriptions.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <limits>

using namespace zephlow;
using namespace zephlow::test;

namespace {

const QString kHebrew = QStringLiteral("\u05de\u05e7\u05e6\u05d5\u05e2\u05d9");
// The isolate pair U+2068 and U+2069 that phrases put round a name read right to left, so that
// what follows it, such as the price in brackets, keeps its place. The plain constant is what
// name() returns; this one is what label() and shortText() contain.
const QString kHebrewIsolated = QStringLiteral("\u2068") + kHebrew + QStringLiteral("\u2069");

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the change, or TearDown would restore the pinned locale instead of the one
        // the process had.
        m_saved = Money::locale();
        Money::setLocale(icu::Locale("en_Latn_US"));
    }
    void TearDown() override { Money::setLocale(m_saved); }

    const Catalog catalog{{{"prod_Pro", "Pro"}, {"prod_Seats", "Seats"}, {"prod_He", kHebrew}}};

private:
    icu::Locale m_saved;
};

// The amount is for one unit, in the currency's minor unit, before quantity. A null interval
// leaves the field empty, which is how a price charged once looks.
SubItem itemOf(std::optional<qint64> unitAmount, const char *interval = "month", qint64 intervalCount = 1,
               qint64 quantity = 1, const char *currency = "usd")
{
    SubItem s;
    s.id = "si_1";
    s.priceId = "price_1";
    s.unitAmount = unitAmount;
    s.currency = currency;
    if (interval)
        s.interval = interval;
    s.intervalCount = intervalCount;
    s.quantity = quantity;
    return s;
}

// Works on its own copy, so calls can be nested. Both fields are overwritten: leaving out the
// nickname clears it.
SubItem named(SubItem s, std::optional<QString> productId, std::optional<QString> nickname = std::nullopt)
{
    s.productId = std::move(productId);
    s.nickname = std::move(nickname);
    return s;
}

SubItem metered(SubItem s)
{
    s.metered = true;
    return s;
}

} // namespace

TEST_F(CatalogTest, PriceTexts)
{
    struct Case {
        const char *name;
        SubItem item;
        QString text;
    };
    // Amount times quantity comes first, then the fraction goes if the total is whole: 1000 cents
    // times 3 is 3000, read as $30, while 999 stays $9.99. A count above 1 turns the slash into
    // "every", and a metered item ignores its amount of 9900.
    const Case cases[] = {
        {"quantity multiplies", itemOf(1000, "month", 1, 3), "$30/mo"},
        {"fraction kept", itemOf(999), "$9.99/mo"},
        {"whole amount drops the fraction", itemOf(9900), "$99/mo"},
        {"every 3 months", itemOf(9900, "month", 3), "$99 every 3 mo"},
        {"year", itemOf(9900, "year"), "$99/yr"},
        {"week", itemOf(500, "week"), "$5/wk"},
        {"day", itemOf(100, "day"), "$1/day"},
        {"every 2 days", itemOf(100, "day", 2), "$1 every 2 day"},
        {"unknown interval is its own word", itemOf(100, "fortnight"), "$1/fortnight"},
        {"count 0 reads as one period", itemOf(9900, "month", 0), "$99/mo"},
        {"no interval", itemOf(9900, nullptr), "$99"},
        {"no interval with a fraction", itemOf(1234, nullptr), "$12.34"},
        {"other currency", itemOf(2500, "month", 1, 1, "eur"), "€25/mo"},
        {"metered", metered(itemOf(9900)), "usage-based"},
        {"no amount", itemOf(std::nullopt), "usage-based"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalog.price(c.item), c.text) << c.name;
}

// A price drops its fraction only when it is a whole amount of its own
// currency: a thousand fils to the dinar, a hundred cents to the dollar,
// every amount of yen.
TEST_F(CatalogTest, WholeAmountsOfTheirOwnCurrency)
{
    struct Case {
        qint64 amount;
        const char *currency;
        QString text;
    };
    // The divisor follows the currency code, in either case: 9900 kwd is 9.900 at a thousand to
    // the dinar. A fraction is dropped whole or kept at full width, so 1500 reads 1.500 and not
    // 1.5. Yen are not divided at all, and a minus goes before the currency.
    const Case cases[] = {
        {9900, "kwd", "KWD\u00a09.900/mo"},
        {500, "kwd", "KWD\u00a00.500/mo"},
        {10000, "kwd", "KWD\u00a010/mo"},
        {1000, "kwd", "KWD\u00a01/mo"},
        {1500, "kwd", "KWD\u00a01.500/mo"},
        {1550, "KWD", "KWD\u00a01.550/mo"},
        {2000, "bhd", "BHD\u00a02/mo"},
        {2100, "bhd", "BHD\u00a02.100/mo"},
        {250, "jod", "JOD\u00a00.250/mo"},
        {12345, "omr", "OMR\u00a012.345/mo"},
        {7000, "tnd", "TND\u00a07/mo"},
        {7100, "tnd", "TND\u00a07.100/mo"},
        // Stripe counts these dinars in hundredths, as every code outside its
        // three-decimal set.
        {990, "lyd", "LYD\u00a09.90/mo"},
        {1000, "lyd", "LYD\u00a010/mo"},
        {99900, "iqd", "IQD\u00a0999/mo"},
        {150, "iqd", "IQD\u00a01.50/mo"},
        {1550, "jpy", "\u00a51,550/mo"},
        {1, "jpy", "\u00a51/mo"},
        {2000, "usd", "$20/mo"},
        {2003, "usd", "$20.03/mo"},
        {-2003, "usd", "-$20.03/mo"},
        {-2000, "kwd", "-KWD\u00a02/mo"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catalog.price(itemOf(c.amount, "month", 1, 1, c.currency)), c.text)
            << c.amount << " " << c.currency;
}

TEST_F(CatalogTest, PriceOfAnOverflowingAmountSaturates)
{
    // Twice the highest 64-bit value would wrap to -2. The product has to stop at the maximum
    // instead.
    const SubItem huge = itemOf(std::numeric_limits<qint64>::max(), "month", 1, 2);
    EXPECT_EQ(catalog.price(huge), Money::format(std::numeric_limits<qint64>::max(), "usd") + "/mo");
}

TEST_F(CatalogTest, NamesLabelsAndShortForms)
{
    struct Case {
        const char *name;
        SubItem item;
        std::optional<QString> productName;
        QString label;
        QString shortText;
    };
    // The name comes from the product id, then from the nickname, and is otherwise absent. Without
    // one the price stands in, as a plan in the label and as an add-on in the short form. The
    // label shows the total, 5 times $10 as $50; the short form shows the count, from 2 up.
    const Case cases[] = {
        {"known product", named(itemOf(9900), "prod_Pro"), "Pro", "Pro ($99/mo)", "Pro"},
        {"usage-based", named(metered(itemOf(std::nullopt)), "prod_Pro"), "Pro", "Pro (usage-based)", "Pro"},
        {"product beats nickname", named(itemOf(9900), "prod_Pro", "Legacy"), "Pro", "Pro ($99/mo)", "Pro"},
        {"unknown product: nickname", named(itemOf(9900), "prod_Gone", "Legacy"), "Legacy", "Legacy ($99/mo)",
         "Legacy"},
        {"no name", named(itemOf(9900), "prod_Gone"), std::nullopt, "the $99/mo plan", "a $99/mo add-on"},
        {"no name, add-on", itemOf(500), std::nullopt, "the $5/mo plan", "a $5/mo add-on"},
        {"no name, usage-based", metered(itemOf(500)), std::nullopt, "the usage-based plan", "a usage-based add-on"},
        {"quantity 5", named(itemOf(1000, "month", 1, 5), "prod_Seats"), "Seats", "Seats ($50/mo)",
         "Seats \u00d75"},
        {"quantity 2", named(itemOf(1000, "month", 1, 2), "prod_Seats"), "Seats", "Seats ($20/mo)",
         "Seats \u00d72"},
        {"quantity 0", named(itemOf(1000, "month", 1, 0), "prod_Seats"), "Seats", "Seats ($0/mo)", "Seats"},
        // Isolated in the phrase: a name read right to left keeps the phrase left to right.
        {"Hebrew name", named(itemOf(9900), "prod_He"), kHebrew, kHebrewIsolated + " ($99/mo)", kHebrewIsolated},
        {"Hebrew name, quantity 3", named(itemOf(1000, "month", 1, 3), "prod_He"), kHebrew,
         kHebrewIsolated + " ($30/mo)", kHebrewIsolated + " \u00d73"},
        {"Hebrew nickname", named(itemOf(9900), "prod_Gone", kHebrew), kHebrew, kHebrewIsolated + " ($99/mo)",
         kHebrewIsolated},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(catalog.name(c.item), c.productName) << c.name;
        EXPECT_EQ(catalog.label(c.item), c.label) << c.name;
        EXPECT_EQ(catalog.shortText(c.item), c.shortText) << c.name;
        // Without the isolate, the Hebrew letters would be the first to set a direction and the
        // whole label would turn right to left.
        EXPECT_FALSE(catalog.label(c.item).isRightToLeft()) << c.name;
    }
}

// A phrase takes the start of a huge name, cut where a character ends, and
// a name that is not huge whole.
TEST_F(CatalogTest, PhrasesTakeTheStartOfAHugeName)
{
    const QString accent = QStringLiteral("e\u0301"); // one letter, two characters
    QString huge = QStringLiteral("x");
    // The single x shifts the pairs by one, so the letter at index 999 has its accent at index
    // 1000. A cut after 1000 characters would part them; the phrase has to step back to 999 and
    // then add the ellipsis.
    while (huge.size() < 60'000)
        huge += accent;
    Catalog withHuge = catalog;
    withHuge.products.insert(QStringLiteral("prod_Huge"), huge);
    const std::optional<QString> phrased = withHuge.phraseName(named(itemOf(9900), "prod_Huge"));
    ASSERT_TRUE(phrased);
    EXPECT_LE(phrased->size(), 1001);
    EXPECT_TRUE(phrased->endsWith(accent + QChar(0x2026))) << "a letter cut from its accent";
    EXPECT_TRUE(huge.startsWith(phrased->chopped(1)));
    EXPECT_EQ(withHuge.label(named(itemOf(9900), "prod_Huge")), *phrased + QStringLiteral(" ($99/mo)"));
    // Exactly 1000 characters, ending in a bare e: short enough to come back unchanged, with no
    // ellipsis.
    const QString long1000 = huge.left(1000);
    withHuge.products.insert(QStringLiteral("prod_Long"), long1000);
    EXPECT_EQ(withHuge.phraseName(named(itemOf(9900), "prod_Long")), long1000);
}

TEST_F(CatalogTest, TextsOfStripesSampleSubscription)
{
    // 499 cents times the quantity of 3 is 1497, hence $14.97, and the product is in no catalogue
    // here, so the price stands in for the name.
    QJsonObject addOn = price(499, "month", 3);
    addOn["product"] = "prod_Unlisted";
    const auto items = SubItem::items(
        SubscriptionBuilder().items({item(stripePrice()), item(addOn, 3, "si_seats")}).build());
    ASSERT_EQ(items.size(), 2);
    const Catalog sample{{{"prod_QXg1hqf4jFNsqG", "Pro"}}};
    EXPECT_EQ(sample.label(items[0]), "Pro ($20/mo)");
    EXPECT_EQ(sample.shortText(items[1]), "a $14.97 every 3 mo add-on");
    EXPECT_EQ(Catalog().label(items[0]), "the $20/mo plan");
}
