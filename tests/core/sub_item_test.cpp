/*
 * Checks how subscription items are read from JSON into SubItem values, and how those values turn
 * into period and monthly amounts. The reading tests start from a sample price or plan, change a
 * few keys on a copy, wrap the item in a subscription with SubscriptionBuilder and compare what
 * SubItem::items returns with an equally changed sample SubItem. The amount tests mostly skip JSON
 * and build SubItem values directly. Since whole items are compared, a change to the sample's
 * expected values affects nearly all the reading cases.
 */
#include "core/sub_item.h"

#include "support/stripe_subscriptions.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace zephlow;
using namespace zephlow::test;

namespace {

// The ends of the 64-bit range, used to force products that don't fit.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// What Stripe's sample item reads as.
SubItem sampleItem()
{
    // Designated initialisers have to follow the order in which SubItem declares its fields.
    return SubItem{
        .id = "si_QXhVnC2h0Jczwc",
        .priceId = "price_1PgafmB7WZ01zgkW6dKueIc5",
        .productId = "prod_QXg1hqf4jFNsqG",
        .nickname = std::nullopt,
        .unitAmount = 2000,
        .currency = "usd",
        .interval = "month",
        .intervalCount = 1,
        .quantity = 1,
        .metered = false,
    };
}

// Edits a fresh sample, so a case names only the fields in which it differs and the others are
// still compared.
SubItem sampleItem(const std::function<void(SubItem &)> &change)
{
    SubItem s = sampleItem();
    change(s);
    return s;
}

// Takes the object by value and returns the edited copy, so calls can be nested inside a table row
// without touching the caller's object.
QJsonObject changed(QJsonObject object, const std::function<void(QJsonObject &)> &change)
{
    change(object);
    return object;
}

QJsonObject changedRecurring(QJsonObject price, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject recurring = price["recurring"].toObject();
    change(recurring);
    // toObject() returned a copy, so the edit is lost unless it is stored back under the key.
    price["recurring"] = recurring;
    return price;
}

SubItem monthlyItem(std::optional<qint64> unitAmount, const char *interval, qint64 count, qint64 quantity = 1,
                    bool metered = false)
{
    return sampleItem([&](SubItem &s) {
        s.unitAmount = unitAmount;
        // A null interval must become nullopt; a QString built from a null pointer would instead
        // give an optional that holds an empty string.
        s.interval = interval ? std::optional<QString>(interval) : std::nullopt;
        s.intervalCount = count;
        s.quantity = quantity;
        s.metered = metered;
    });
}

} // namespace

TEST(SubItem, ReadsEachFieldByTheReadingRule)
{
    struct Case {
        const char *name;
        QJsonObject item;
        SubItem expected;
    };
    // The sample item as Stripe sends it also carries a plan whose values differ;
    // the price object wins.
    QJsonObject sampleWithStrayPlan = item(stripePrice());
    // Every value that could leak from the plan differs from the sample: a null amount, another id
    // and currency, and a count of 797691627 instead of 1.
    sampleWithStrayPlan["plan"] = jsonFromText(R"({"object": "plan", "id": "obj_123", "amount": null,
        "currency": "currency", "interval": "month", "interval_count": 797691627, "usage_type": "licensed"})");

    // Each row pairs an item's JSON with the whole SubItem expected from it. In the missing
    // quantity row the item is built with 7 before the key is removed, so the expected 1 can only
    // be the default, whereas an explicit 0 stays 0. A missing price id gives an empty priceId,
    // not nullopt.
    const Case cases[] = {
        {"sample item with its stray plan", sampleWithStrayPlan, sampleItem()},
        {"plan only", changed(item(QJsonValue()), [](QJsonObject &i) { i.remove("price"); i["plan"] = stripePlan(); }),
         sampleItem()},
        {"price sent as an id falls back to the plan",
         changed(item("price_1PgafmB7WZ01zgkW6dKueIc5"), [](QJsonObject &i) {
             // With the price sent as a bare string, everything is read from the plan, including
             // its null amount, which must come out as nullopt and not as the sample's 2000.
             i["plan"] = changed(stripePlan(), [](QJsonObject &p) {
                 p["interval"] = "year";
                 p["interval_count"] = 2;
                 p["usage_type"] = "metered";
                 p["amount"] = QJsonValue::Null;
                 p["nickname"] = "Legacy";
             });
         }),
         sampleItem([](SubItem &s) {
             s.unitAmount = std::nullopt;
             s.interval = "year";
             s.intervalCount = 2;
             s.metered = true;
             s.nickname = "Legacy";
         })},
        {"expanded product and a nickname",
         item(changed(stripePrice(), [](QJsonObject &p) {
             p["product"] = QJsonObject{{"id", "prod_Pro"}, {"object", "product"}, {"name", "Pro"}};
             p["nickname"] = "Pro monthly";
         })),
         sampleItem([](SubItem &s) { s.productId = "prod_Pro"; s.nickname = "Pro monthly"; })},
        {"empty product and nickname are absent",
         item(changed(stripePrice(), [](QJsonObject &p) { p["product"] = ""; p["nickname"] = ""; })),
         sampleItem([](SubItem &s) { s.productId = std::nullopt; })},
        {"null unit_amount", item(price(std::nullopt)),
         sampleItem([](SubItem &s) { s.unitAmount = std::nullopt; })},
        {"null unit_amount falls back to amount",
         item(changed(price(std::nullopt), [](QJsonObject &p) { p["amount"] = 4500; })),
         sampleItem([](SubItem &s) { s.unitAmount = 4500; })},
        {"unit_amount as text or with a fraction is absent",
         item(changed(stripePrice(), [](QJsonObject &p) { p["unit_amount"] = "2000"; p["amount"] = 20.5; })),
         sampleItem([](SubItem &s) { s.unitAmount = std::nullopt; })},
        {"recurring keys fall back to the price's own",
         item(changed(changedRecurring(stripePrice(),
                                       [](QJsonObject &r) {
                                           // The fallback works key by key. Here recurring has an
                                           // interval, a null count and no usage type, so "week"
                                           // wins over the price's "day", while the count 2 and
                                           // "metered" come from the price itself.
                                           r = QJsonObject{{"interval", "week"}, {"interval_count", QJsonValue::Null}};
                                       }),
                      [](QJsonObject &p) {
                          p["interval"] = "day";
                          p["interval_count"] = 2;
                          p["usage_type"] = "metered";
                      })),
         sampleItem([](SubItem &s) { s.interval = "week"; s.intervalCount = 2; s.metered = true; })},
        {"no recurring and no interval",
         item(changed(stripePrice(), [](QJsonObject &p) { p.remove("recurring"); })),
         sampleItem([](SubItem &s) { s.interval = std::nullopt; })},
        {"quantity missing", changed(item(stripePrice(), 7), [](QJsonObject &i) { i.remove("quantity"); }),
         sampleItem()},
        {"quantity zero", item(stripePrice(), 0), sampleItem([](SubItem &s) { s.quantity = 0; })},
        {"price without id or currency",
         item(changed(stripePrice(), [](QJsonObject &p) { p.remove("id"); p["currency"] = QJsonValue::Null; })),
         sampleItem([](SubItem &s) { s.priceId = ""; s.currency = "eur"; })},
    };
    for (const auto &c : cases) {
        // The subscription is in eur while the sample price is in usd, so a row expecting usd also
        // shows that the price's currency was used. Only the last row, whose currency is null,
        // falls back to eur.
        const auto items = SubItem::items(SubscriptionBuilder().set("currency", "eur").items({c.item}).build());
        ASSERT_EQ(items.size(), 1) << c.name;
        EXPECT_EQ(items[0], c.expected) << c.name;
    }
}

TEST(SubItem, CurrencyFallsBackToTheSubscriptionThenUsd)
{
    const QJsonObject noCurrency = item(changed(stripePrice(), [](QJsonObject &p) { p.remove("currency"); }));
    EXPECT_EQ(SubItem::items(SubscriptionBuilder().set("currency", "gbp").items({noCurrency}).build())[0].currency,
              "gbp");
    EXPECT_EQ(SubItem::items(SubscriptionBuilder().remove("currency").items({noCurrency}).build())[0].currency, "usd");
    // The price's own currency is kept as Stripe sends it.
    const QJsonObject jpy = item(changed(stripePrice(), [](QJsonObject &p) { p["currency"] = "jpy"; }));
    EXPECT_EQ(SubItem::items(SubscriptionBuilder().items({jpy}).build())[0].currency, "jpy");
}

TEST(SubItem, SkipsItemsWithoutPriceOrPlanAndKeepsOrder)
{
    // Two of the five are dropped: si_none has neither price nor plan, and si_id has a price that
    // is only an id with no plan to fall back on. The rest must keep their relative order.
    const QList<QJsonObject> items = {
        item(price(100), 1, "si_a"),
        changed(item(QJsonValue(), 1, "si_none"), [](QJsonObject &i) { i.remove("price"); }),
        item("price_only_an_id", 1, "si_id"),
        item(price(300), 1, "si_c"),
        changed(item(QJsonValue(), 1, "si_plan"), [](QJsonObject &i) { i.remove("price"); i["plan"] = stripePlan(); }),
    };
    const auto parsed = SubItem::items(SubscriptionBuilder().items(items).build());
    QStringList ids;
    for (const SubItem &s : parsed)
        ids.append(s.id);
    EXPECT_EQ(ids, QStringList({"si_a", "si_c", "si_plan"}));
}

TEST(SubItem, NoItemsFromEmptyOrMalformedSubscriptions)
{
    // The items have to sit in an array under items.data. A missing items key, a list object
    // without data and a bare array in place of the list object each give an empty result rather
    // than a partial one.
    const QJsonObject malformed[] = {
        QJsonObject(),
        SubscriptionBuilder().remove("items").json(),
        SubscriptionBuilder().set("items", QJsonObject{{"object", "list"}}).json(),
        SubscriptionBuilder().set("items", QJsonArray{item(stripePrice())}).json(),
        // One element that is not an object makes the whole array absent.
        SubscriptionBuilder().set("items", QJsonObject{{"data", QJsonArray{item(stripePrice()), "si_x"}}}).json(),
    };
    for (const QJsonObject &json : malformed)
        EXPECT_TRUE(SubItem::items(readJson(json)).isEmpty()) << QJsonDocument(json).toJson().constData();
}

TEST(SubItem, MissingIdGetsAFreshUpperCaseUuid)
{
    // The same JSON is read twice on purpose: the generated id differs on each read, so it can't
    // be used to match an item across two reads.
    const JsonObject sub = SubscriptionBuilder().items({item(stripePrice(), 1, nullptr)}).build();
    const QString first = SubItem::items(sub)[0].id;
    const QString second = SubItem::items(sub)[0].id;
    // Anchored at both ends, so lower-case digits or surrounding braces, as QUuid::toString()
    // gives by default, would not match.
    static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(uuid.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(SubItem, MonthlyNormalisesTheBillingPeriod)
{
    struct Case {
        const char *name;
        SubItem item;
        double monthly;
    };
    // The amount times the quantity is divided by the interval count, then scaled to a month with
    // 52 weeks or 365 days a year. For example, 700 every 2 weeks is 350 a week, and 350 * 52 / 12
    // is about 1516.67. Counts below 1 are treated as 1, which also avoids dividing by zero. A
    // missing interval gives 0, but an unknown one, such as "fortnight" or "Year", is taken as a
    // month.
    const Case cases[] = {
        {"month", monthlyItem(2000, "month", 1), 2000},
        {"quantity multiplies", monthlyItem(1000, "month", 1, 3), 3000},
        {"year", monthlyItem(1200, "year", 1), 100},
        {"every 3 months", monthlyItem(9000, "month", 3), 3000},
        {"week", monthlyItem(700, "week", 1), 700.0 * 52 / 12},
        {"day", monthlyItem(100, "day", 1), 100.0 * 365 / 12},
        {"every 2 weeks", monthlyItem(700, "week", 2), 350.0 * 52 / 12},
        {"count 0 counts as 1", monthlyItem(1200, "year", 0), 100},
        {"negative count counts as 1", monthlyItem(1200, "year", -4), 100},
        {"unknown interval counts as a month", monthlyItem(500, "fortnight", 1), 500},
        {"interval names are case-sensitive", monthlyItem(1200, "Year", 1), 1200},
        {"no interval", monthlyItem(1200, nullptr, 1), 0},
        {"no amount", monthlyItem(std::nullopt, "month", 1), 0},
        {"metered", monthlyItem(1200, "month", 1, 1, true), 0},
        {"quantity 0", monthlyItem(1200, "month", 1, 0), 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.item.monthly(), c.monthly) << c.name;
}

TEST(SubItem, PeriodAmountSaturatesInsteadOfWrapping)
{
    struct Case {
        std::optional<qint64> unitAmount;
        qint64 quantity;
        qint64 periodAmount;
    };
    // Two rows sit on either side of the limit: kMax / 2 times 2 is kMax - 1 and is kept exactly,
    // while one more per unit gives kMax + 1 and is clamped. The sign of the true product picks
    // the end, so kMin times -1 clamps to kMax, because its positive counterpart doesn't fit.
    const Case cases[] = {
        {1000, 3, 3000},
        {std::nullopt, 3, 0},
        {kMax / 2, 2, kMax - 1},
        {kMax, 2, kMax},
        {kMax / 2 + 1, 2, kMax},
        {kMax, -2, kMin},
        {kMin, -1, kMax},
        {-1, kMin, kMax},
    };
    for (const auto &c : cases) {
        const SubItem s = monthlyItem(c.unitAmount, "month", 1, c.quantity);
        EXPECT_EQ(s.periodAmount(), c.periodAmount) << c.unitAmount.value_or(0) << " x " << c.quantity;
        if (c.unitAmount) {
            // With a period of one month both amounts must agree. For kMax times 2, a plain
            // floating-point product would be about twice the clamped value, so monthly() has to
            // respect the clamp as well.
            EXPECT_DOUBLE_EQ(s.monthly(), double(c.periodAmount));
        }
    }
}

TEST(SubItem, HugeAmountsFromJsonDoNotWrap)
{
    const QJsonObject huge = item(price(kMax, "year", 1), 3);
    const SubItem s = SubItem::items(SubscriptionBuilder().items({huge}).build())[0];
    // The exact comparison matters: kMax times 3 wrapped to 64 bits is kMax - 2, which is still
    // positive and would pass the check below.
    EXPECT_EQ(s.periodAmount(), kMax);
    EXPECT_GT(s.monthly(), 0);
}

TEST(SubItem, ProductIdsAreThoseOfTheItems)
{
    const QJsonObject expanded = item(changed(stripePrice(), [](QJsonObject &p) {
        p["product"] = QJsonObject { { "id", "prod_Pro" }, { "object", "product" } };
    }));
    const QJsonObject emptyProduct = item(changed(stripePrice(), [](QJsonObject &p) { p["product"] = ""; }));
    const QJsonObject noPrice = changed(item(QJsonValue(), 1, "si_none"), [](QJsonObject &i) { i.remove("price"); });
    const QJsonObject planOnly
        = changed(item(QJsonValue(), 1, "si_plan"), [](QJsonObject &i) { i.remove("price"); i["plan"] = stripePlan(); });
    // The first subscription mixes items with and without a usable product id; the others cover an
    // empty list, no items key and an array spoilt by a non-object, where both functions must
    // agree on nothing.
    const QJsonObject subscriptions[] = {
        SubscriptionBuilder().items({ item(stripePrice()), expanded, emptyProduct, noPrice, planOnly }).json(),
        SubscriptionBuilder().items({}).json(),
        SubscriptionBuilder().remove("items").json(),
        SubscriptionBuilder().set("items", QJsonObject { { "data", QJsonArray { item(stripePrice()), "si_x" } } }).json(),
    };
    for (const QJsonObject &json : subscriptions) {
        const JsonObject sub = readJson(json);
        QList<QString> expected;
        // The expected list comes from items() itself, so productIds() must match it in order, in
        // duplicates and in what it skips.
        for (const SubItem &s : SubItem::items(sub)) {
            if (s.productId)
                expected.append(*s.productId);
        }
        EXPECT_EQ(SubItem::productIds(sub), expected) << QJsonDocument(json).toJson().constData();
    }
    // Guards against both sides being empty. The three are the sample price's product, prod_Pro
    // and the plan's product; the plan has the same product as the sample price, so a repeated id
    // is kept.
    EXPECT_EQ(SubItem::productIds(readJson(subscriptions[0])).size(), 3);
}
