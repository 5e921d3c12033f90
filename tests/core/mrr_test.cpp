/*
 * These tests pin how a subscription's JSON becomes monthly recurring revenue. MRR::parts turns
 * items into a gross monthly figure, takes the active coupons off it in order, and splits the
 * discounts into forever and time-limited ones. Paused or canceling subscriptions also fill a
 * bucket that says how much to take out again. MRRParts::value subtracts these pieces according to
 * two choices, so parts can be summed first and read in different ways later. The subscriptions
 * come from a builder, and the current time is passed in as a fixed value.
 */
#include "core/mrr.h"

#include "support/stripe_subscriptions.h"

#include <gtest/gtest.h>

using namespace zephlow;
using namespace zephlow::test;

namespace {

// Discount ends are written as offsets from this second, so the cases around the end time stay
// exact whenever the tests run.
constexpr qint64 kMrrNow = 1700000000;
const QDateTime kMrrNowTime = QDateTime::fromSecsSinceEpoch(kMrrNow, Qt::UTC);

// One licensed item of 10000 a month: round figures for discount cases.
SubscriptionBuilder tenThousand()
{
    SubscriptionBuilder b;
    b.items({item(price(10000))});
    return b;
}

// A coupon without a text id shows up as "?", so it still counts in the compared list instead of
// vanishing from it.
QStringList couponIds(const QList<JsonObject> &coupons)
{
    QStringList ids;
    for (const JsonObject &c : coupons)
        ids.append(c.text("id").value_or("?"));
    return ids;
}

// Figures pass through divisions such as a yearly price over 12, so each is compared within a few
// units in the last place rather than with ==. The name identifies the failing row of a table.
void expectNear(const MRRParts &actual, const MRRParts &expected, const char *name)
{
    EXPECT_DOUBLE_EQ(actual.gross, expected.gross) << name;
    EXPECT_DOUBLE_EQ(actual.foreverOff, expected.foreverOff) << name;
    EXPECT_DOUBLE_EQ(actual.limitedOff, expected.limitedOff) << name;
    EXPECT_DOUBLE_EQ(actual.paused.afterForever, expected.paused.afterForever) << name;
    EXPECT_DOUBLE_EQ(actual.paused.limitedOff, expected.paused.limitedOff) << name;
    EXPECT_DOUBLE_EQ(actual.canceling.afterForever, expected.canceling.afterForever) << name;
    EXPECT_DOUBLE_EQ(actual.canceling.limitedOff, expected.canceling.limitedOff) << name;
}

} // namespace

TEST(MRR, StatusGate)
{
    struct Case {
        const char *name;
        // A raw JSON value rather than a string, so that null and a number can stand where Stripe
        // puts text.
        QJsonValue status;
        bool counts;
    };
    // Only active and past_due count, and the match is case-sensitive. A status that is null, not
    // text or absent counts as not earning.
    const Case cases[] = {
        {"active", "active", true},
        {"past_due", "past_due", true},
        {"trialing", "trialing", false},
        {"canceled", "canceled", false},
        {"incomplete", "incomplete", false},
        {"incomplete_expired", "incomplete_expired", false},
        {"unpaid", "unpaid", false},
        {"paused", "paused", false},
        {"upper case", "ACTIVE", false},
        {"null", QJsonValue::Null, false},
        {"not text", 1, false},
    };
    // A forever coupon shows that the discounts are gated too.
    const MRRParts full{.gross = 10000, .foreverOff = 2000};
    for (const auto &c : cases) {
        const JsonObject sub =
            tenThousand().set("status", c.status).discount(discount(percentCoupon(20))).build();
        EXPECT_EQ(MRR::counts(sub.text("status")), c.counts) << c.name;
        // With false the status gate applies, and a status that fails it gives all zeros,
        // discounts included. With true the status is ignored and every row gives the full
        // figures: 10000 gross and 20 %, or 2000, off.
        expectNear(MRR::parts(sub, false, kMrrNowTime), c.counts ? full : MRRParts(), c.name);
        expectNear(MRR::parts(sub, true, kMrrNowTime), full, c.name);
    }
    EXPECT_FALSE(MRR::counts(std::nullopt));
    expectNear(MRR::parts(tenThousand().remove("status").build(), false, kMrrNowTime), MRRParts(), "no status");
    expectNear(MRR::parts(tenThousand().remove("status").build(), true, kMrrNowTime), MRRParts{.gross = 10000},
               "no status, ignored");
}

TEST(MRR, GrossSumsTheItems)
{
    // 1200 a year is 100 a month; 9000 every 3 months is 3000 a month, times a quantity of 2 is
    // 6000. The metered item and the one without an amount add nothing.
    const JsonObject sub = SubscriptionBuilder()
                               .items({item(price(1200, "year")), item(price(9000, "month", 3), 2),
                                       item(meteredPrice()), item(price(std::nullopt))})
                               .build();
    EXPECT_DOUBLE_EQ(MRR::parts(sub, false, kMrrNowTime).gross, 100 + 6000);
    EXPECT_DOUBLE_EQ(MRR::parts(SubscriptionBuilder().items({}).build(), false, kMrrNowTime).gross, 0);
}

TEST(MRR, DiscountSplit)
{
    struct Case {
        const char *name;
        QList<QJsonObject> items;
        // Order matters, because each coupon works on what the ones before it left.
        QList<QJsonObject> coupons; // in order, each in a discount of its own
        double foreverOff;
        double limitedOff;
    };
    const QList<QJsonObject> ten = {item(price(10000))};
    // Percentages are held between 0 and 100 and amounts to what remains, so the discounts cannot
    // exceed the gross. With 50 % twice, 10000 loses 5000 and then 2500, not 5000 again. An amount
    // off is spread over the billing period of the dominant item, the one with the largest monthly
    // value: 1200 off is 100 a month on a yearly price and 400 on a quarterly one, and 120 a week
    // is 120 * 52 / 12 = 520. On a tie the earlier item decides, so swapping 3000 a month and
    // 36000 a year changes the result from 1200 to 100.
    const Case cases[] = {
        {"50 % forever then 50 % repeating", ten,
         {percentCoupon(50, "forever", "half"), percentCoupon(50, "repeating", "half_again")}, 5000, 2500},
        {"amount first, then a percentage of what is left", ten,
         {amountCoupon(2000, "forever"), percentCoupon(50, "repeating")}, 2000, 4000},
        {"percent above 100 takes all", ten, {percentCoupon(150, "repeating")}, 0, 10000},
        {"negative percent takes nothing", ten, {percentCoupon(-5, "repeating")}, 0, 0},
        {"fractional percent", ten, {percentCoupon(12.5, "repeating")}, 0, 1250},
        {"no duration is time-limited", ten, {percentCoupon(10, nullptr)}, 0, 1000},
        {"unknown duration is time-limited", ten, {percentCoupon(10, "sometimes")}, 0, 1000},
        {"amount off capped at what remains", ten, {amountCoupon(20000, "forever")}, 10000, 0},
        {"second amount capped at the rest", ten,
         {amountCoupon(8000, "forever", "a"), amountCoupon(8000, "repeating", "b")}, 8000, 2000},
        {"amount off of a yearly dominant item", {item(price(120000, "year"))}, {amountCoupon(1200)}, 100, 0},
        {"amount off of a quarterly dominant item", {item(price(30000, "month", 3))}, {amountCoupon(1200)}, 400, 0},
        {"amount off of a weekly dominant item", {item(price(10000, "week"))}, {amountCoupon(120)},
         120.0 * 52 / 12, 0},
        {"amount off is not multiplied by quantity", {item(price(1000), 10)}, {amountCoupon(500)}, 500, 0},
        {"the larger item is dominant", {item(price(1000)), item(price(120000, "year"))}, {amountCoupon(1200)}, 100,
         0},
        {"equal monthly values: the earlier monthly item", {item(price(3000)), item(price(36000, "year"))},
         {amountCoupon(1200)}, 1200, 0},
        {"equal monthly values: the earlier yearly item", {item(price(36000, "year")), item(price(3000))},
         {amountCoupon(1200)}, 100, 0},
        {"percent wins over amount",
         ten,
         {[] {
             // With both kinds set, 10 % of 10000 gives 1000 and the 5000 plays no part.
             QJsonObject c = percentCoupon(10);
             c["amount_off"] = 5000;
             return c;
         }()},
         1000, 0},
        {"amount off as a fraction is ignored",
         ten,
         {[] {
             // An amount must be a whole number of minor units; 500.5 is neither rounded nor
             // truncated but leaves the coupon without effect.
             QJsonObject c = amountCoupon(0);
             c["amount_off"] = 500.5;
             return c;
         }()},
         0, 0},
        {"coupon with neither amount", ten, {amountCoupon(0)}, 0, 0},
        {"all metered: nothing off", {item(meteredPrice())}, {percentCoupon(50), amountCoupon(100)}, 0, 0},
    };
    for (const auto &c : cases) {
        QList<QJsonValue> discounts;
        int n = 0;
        // Each discount needs an id of its own, di_0, di_1 and so on, because a repeated id counts
        // only once and would hide the later coupon.
        for (const QJsonObject &coupon : c.coupons)
            discounts.append(discount(coupon, std::nullopt, QByteArray("di_") + QByteArray::number(n++)));
        const MRRParts p = MRR::parts(SubscriptionBuilder().items(c.items).discounts(discounts).build(), false, kMrrNowTime);
        EXPECT_DOUBLE_EQ(p.foreverOff, c.foreverOff) << c.name;
        EXPECT_DOUBLE_EQ(p.limitedOff, c.limitedOff) << c.name;
        // Without a pause or a cancellation both buckets stay exactly at their defaults, so
        // whole-object equality is fine here.
        EXPECT_EQ(p.paused, MRRParts::Bucket()) << c.name;
        EXPECT_EQ(p.canceling, MRRParts::Bucket()) << c.name;
    }
}

TEST(MRR, TwoKindsOfDiscountReadWithAndWithoutLimited)
{
    // One discount sits in the single field and one in the array, and both must be applied, the
    // single one first. Of 10000 the forever half takes 5000, then the limited half takes 2500 of
    // the rest.
    const JsonObject sub = tenThousand()
                               .discount(discount(percentCoupon(50, "forever"), std::nullopt, "di_a"))
                               .discounts({discount(percentCoupon(50, "repeating"), kMrrNow + 86400, "di_b")})
                               .build();
    const MRRParts p = MRR::parts(sub, false, kMrrNowTime);
    // The first argument decides whether time-limited discounts are subtracted: 2500 with them,
    // 5000 without. The net figure and MRR::monthly both subtract them.
    EXPECT_DOUBLE_EQ(p.value(true, false), 2500);
    EXPECT_DOUBLE_EQ(p.value(false, false), 5000);
    EXPECT_DOUBLE_EQ(p.net(), 2500);
    EXPECT_DOUBLE_EQ(MRR::monthly(sub, false, true, kMrrNowTime), 2500);
}

TEST(MRR, ActiveCoupons)
{
    struct Case {
        const char *name;
        std::optional<QJsonObject> discount;
        QList<QJsonValue> discounts;
        QDateTime now;
        QStringList coupons;
    };
    const QJsonObject a = percentCoupon(10, "forever", "A");
    const QJsonObject b = percentCoupon(10, "repeating", "B");
    const QJsonObject once = percentCoupon(10, "once", "ONCE");
    // Here the coupon is null on the discount itself and sits under source instead, so the reader
    // must look in both places.
    const QJsonObject fromSource = [&] {
        QJsonObject d = discount(QJsonObject(), std::nullopt, "di_src");
        d["coupon"] = QJsonValue::Null;
        d["source"] = QJsonObject{{"type", "coupon"}, {"coupon", b}};
        return d;
    }();
    // Both places are null. Such a discount is skipped without stopping the ones after it.
    const QJsonObject noCoupon = [&] {
        QJsonObject d = discount(QJsonObject(), std::nullopt, "di_none");
        d["coupon"] = QJsonValue::Null;
        d["source"] = QJsonObject{{"type", "coupon"}, {"coupon", QJsonValue::Null}};
        return d;
    }();
    // Cutting off the 999 ms gives kMrrNow again, so a discount ending in that second is still
    // active. Comparing in milliseconds would drop it.
    const QDateTime fraction = QDateTime::fromMSecsSinceEpoch(kMrrNow * 1000 + 999, Qt::UTC);
    // -500 ms truncates to second 0, so a discount ending at -1 is over. Rounding down would give
    // -1 and keep it.
    const QDateTime beforeEpoch = QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC);

    // A discount is active up to and including its end second, and one without an end stays
    // active. Repeated ids are removed before the end is checked: if the first copy has ended, the
    // second does not take its place. Discounts without an id are never treated as repeats. An
    // array that holds even one bare id is ignored as a whole, while the single discount field
    // still counts. Coupons that apply once are left out, as they say nothing about recurring
    // revenue.
    const Case cases[] = {
        {"none", std::nullopt, {}, kMrrNowTime, {}},
        {"discount then discounts, in order", discount(a, std::nullopt, "di_a"), {discount(b, std::nullopt, "di_b")},
         kMrrNowTime, {"A", "B"}},
        {"once never counts", std::nullopt, {discount(once, std::nullopt, "di_o"), discount(a, std::nullopt, "di_a")},
         kMrrNowTime, {"A"}},
        {"ends now", std::nullopt, {discount(b, kMrrNow)}, kMrrNowTime, {"B"}},
        {"ended a second ago", std::nullopt, {discount(b, kMrrNow - 1)}, kMrrNowTime, {}},
        {"ends later", std::nullopt, {discount(b, kMrrNow + 1)}, kMrrNowTime, {"B"}},
        {"now is truncated to whole seconds", std::nullopt, {discount(b, kMrrNow)}, fraction, {"B"}},
        {"truncated toward zero before 1970", std::nullopt, {discount(b, -1)}, beforeEpoch, {}},
        {"same id in discount and discounts counts once", discount(a, std::nullopt, "di_same"),
         {discount(b, std::nullopt, "di_same")}, kMrrNowTime, {"A"}},
        {"a repeat is dropped even when the first has ended", discount(a, kMrrNow - 10, "di_same"),
         {discount(b, std::nullopt, "di_same")}, kMrrNowTime, {}},
        {"discounts without id are all kept", std::nullopt, {discount(a, std::nullopt, nullptr), discount(b, std::nullopt, nullptr)},
         kMrrNowTime, {"A", "B"}},
        {"discount ids only: just discount counts", discount(a, std::nullopt, "di_a"), {"di_a", "di_b"}, kMrrNowTime,
         {"A"}},
        {"one id among objects drops the whole array", std::nullopt, {discount(a, std::nullopt, "di_a"), "di_b"},
         kMrrNowTime, {}},
        {"coupon under source", std::nullopt, {fromSource}, kMrrNowTime, {"B"}},
        {"no coupon anywhere", std::nullopt, {noCoupon, discount(a, std::nullopt, "di_a")}, kMrrNowTime, {"A"}},
    };
    for (const auto &c : cases) {
        SubscriptionBuilder b;
        // A row without a single discount leaves that field as the builder makes it.
        if (c.discount)
            b.discount(*c.discount);
        b.discounts(c.discounts);
        EXPECT_EQ(couponIds(MRR::activeCoupons(b.build(), c.now)), c.coupons) << c.name;
    }
}

TEST(MRR, ActiveCouponsDoNotLookAtStatus)
{
    // The gate belongs to the figures, not to the coupon list.
    const JsonObject sub = tenThousand().status("canceled").discount(discount(percentCoupon(10))).build();
    EXPECT_EQ(MRR::activeCoupons(sub, kMrrNowTime).size(), 1);
}

TEST(MRR, PausedAndCancelingBuckets)
{
    struct Case {
        const char *name;
        QJsonValue pauseCollection;
        QJsonValue cancelAtPeriodEnd;
        QJsonValue cancelAt;
        bool isPaused;
        bool isCanceling;
    };
    // A null resumes_at means no planned end of the pause; the object being there is enough to
    // count as paused.
    const QJsonObject pause{{"behavior", "void"}, {"resumes_at", QJsonValue::Null}};
    // A cancel_at in the past still marks the subscription as canceling, since the check takes no
    // current time. Values of the wrong type are ignored: the text "true", the fraction 1.5 and
    // the text "void" set neither state.
    const Case cases[] = {
        {"neither", QJsonValue::Null, false, QJsonValue::Null, false, false},
        {"paused", pause, false, QJsonValue::Null, true, false},
        {"paused and cancelling", pause, true, kMrrNow + 100, true, true},
        {"cancel at period end", QJsonValue::Null, true, QJsonValue::Null, false, true},
        {"cancel_at in the future", QJsonValue::Null, false, kMrrNow + 100, false, true},
        {"cancel_at in the past", QJsonValue::Null, false, kMrrNow - 100, false, true},
        {"cancel flag as text", QJsonValue::Null, "true", QJsonValue::Null, false, false},
        {"cancel_at with a fraction", QJsonValue::Null, false, 1.5, false, false},
        {"pause_collection as text", "void", false, QJsonValue::Null, false, false},
    };
    // 10000 gross, 2000 forever, 4000 limited.
    const MRRParts figures{.gross = 10000, .foreverOff = 2000, .limitedOff = 4000};
    // A bucket repeats the subscription's own figures: 10000 - 2000 = 8000 after the forever
    // coupon, and half of that, 4000, as the limited part.
    const MRRParts::Bucket bucket{.afterForever = 8000, .limitedOff = 4000};
    for (const auto &c : cases) {
        const JsonObject sub = tenThousand()
                                   .set("pause_collection", c.pauseCollection)
                                   .set("cancel_at_period_end", c.cancelAtPeriodEnd)
                                   .set("cancel_at", c.cancelAt)
                                   .discounts({discount(amountCoupon(2000, "forever"), std::nullopt, "di_a"),
                                               discount(percentCoupon(50, "repeating"), std::nullopt, "di_b")})
                                   .build();
        EXPECT_EQ(MRR::isPaused(sub), c.isPaused) << c.name;
        EXPECT_EQ(MRR::isCanceling(sub), c.isCanceling) << c.name;
        // Paused wins: a paused subscription fills only the paused bucket.
        MRRParts expected = figures;
        // Gross and discounts stay in place for a paused subscription; the bucket only records
        // what a reader has to take out. Filling both buckets would take the same money out twice.
        if (c.isPaused)
            expected.paused = bucket;
        else if (c.isCanceling)
            expected.canceling = bucket;
        expectNear(MRR::parts(sub, false, kMrrNowTime), expected, c.name);

        struct Monthly {
            bool churnOnSchedule;
            double value;
        };
        const double live = 10000 - 2000 - 4000;
        // A pause takes the revenue to 0 in both readings. A cancellation does so only when it is
        // counted as churn on schedule; until then the full 4000 stays in.
        const Monthly monthly[] = {
            {false, c.isPaused ? 0 : live},
            {true, c.isPaused || c.isCanceling ? 0 : live},
        };
        for (const auto &m : monthly) {
            EXPECT_DOUBLE_EQ(MRR::monthly(sub, false, m.churnOnSchedule, kMrrNowTime), m.value)
                << c.name << " churnOnSchedule " << m.churnOnSchedule;
        }
    }
}

TEST(MRR, ValuesOfBuckets)
{
    // The numbers are unrelated to each other, so a term left out or subtracted twice changes at
    // least one result below.
    const MRRParts p{.gross = 10000,
                     .foreverOff = 1000,
                     .limitedOff = 500,
                     .paused = {.afterForever = 3000, .limitedOff = 200},
                     .canceling = {.afterForever = 2000, .limitedOff = 100}};
    struct Case {
        bool subtractLimited;
        bool churnOnSchedule;
        double value;
    };
    // When limited discounts are subtracted, a bucket is reduced by its own limited part too, or
    // that discount would come off twice. The rows give 6000, 10000 - 1500 - 2800 = 5700, 4000,
    // and 5700 - 1900 = 3800.
    const Case cases[] = {
        {false, false, 10000 - 1000 - 3000},
        {true, false, 10000 - 1000 - 500 - (3000 - 200)},
        {false, true, 10000 - 1000 - 3000 - 2000},
        {true, true, 10000 - 1000 - 500 - (3000 - 200) - (2000 - 100)},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(p.value(c.subtractLimited, c.churnOnSchedule), c.value)
            << c.subtractLimited << c.churnOnSchedule;
    }
    EXPECT_DOUBLE_EQ(p.net(), p.value(true, true));
    EXPECT_DOUBLE_EQ(p.paused.value(false), 3000);
    EXPECT_DOUBLE_EQ(p.paused.value(true), 2800);
}

TEST(MRR, SumOfPausedAndUnpausedReadsAsTheUnpaused)
{
    // A function rather than a shared object, so both subscriptions start from the same items and
    // coupons and differ only in their pause and cancellation.
    const auto discounted = [] {
        return SubscriptionBuilder()
            .items({item(price(4900)), item(price(120000, "year"), 2)})
            .discounts({discount(percentCoupon(25, "forever"), std::nullopt, "di_a"),
                        discount(amountCoupon(1000, "repeating"), std::nullopt, "di_b")});
    };
    const MRRParts unpaused = MRR::parts(discounted().build(), false, kMrrNowTime);
    // This one is also set to cancel, which must not add a second bucket: the pause already
    // removes all of its revenue.
    const MRRParts paused = MRR::parts(discounted().paused().set("cancel_at_period_end", true).build(), false, kMrrNowTime);
    MRRParts sum;
    sum += unpaused;
    sum += paused;
    EXPECT_EQ(sum, unpaused + paused);
    // The unpaused subscription adds nothing to this bucket, so the sum carries the paused one's
    // values unchanged.
    EXPECT_EQ(sum.paused, paused.paused);
    for (const bool s : {false, true}) {
        for (const bool c : {false, true}) {
            // The paused half must cancel out in all four readings. Each has 4900 + 2 * 10000 =
            // 24900 gross and 6225 forever off, leaving 18675, which is what the paused bucket
            // takes out. The limited 1000 / 12 is in both the total and the bucket, so it cancels
            // as well.
            EXPECT_DOUBLE_EQ(sum.value(s, c), unpaused.value(s, c)) << s << c;
        }
    }
    EXPECT_DOUBLE_EQ(sum.net(), unpaused.net());
}
