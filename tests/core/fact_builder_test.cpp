/*
 * Checks how a Stripe event becomes facts: short sentences about a customer, each with a change in
 * monthly recurring revenue. The helpers build a subscription, wrap it in an event with its former
 * values, call FactBuilder::facts with a fixed present and flatten the result into lines of kind,
 * phrase and delta. An update is told in the order status, cancellation, pause, items, and its
 * whole delta goes on the first fact. Later tests read what those lines leave out, such as ids,
 * links and state. Locales and the time zone belong to the process, so they are put back after
 * use.
 */
#include "core/date_format.h"
#include "core/fact_builder.h"
#include "core/money.h"
#include "support/stripe_events.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <vector>

using namespace zephlow;
using namespace zephlow::test;

namespace {

constexpr qint64 kNow = 1'740'787'200; // 2025-03-01 00:00 UTC
// Passed in place of the clock, so that a discount ending a day after kNow is judged the same on
// each run.
const QDateTime kNowTime = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
constexpr qint64 kMar31 = 1'743'422'400; // 2025-03-31 12:00 UTC
constexpr qint64 kApr15 = 1'744'709'400; // 2025-04-15 09:30 UTC

// prod_Unlisted is not here, which is what makes the phrases fall back to a price.
const Catalog kCatalog { { { "prod_Pro", "Pro" }, { "prod_Starter", "Starter" }, { "prod_Seats", "Seats" },
    { "prod_Storage", "Extra storage" } } };

// Overwrites the product and the price id of the sample price. The id is what sets two prices of
// one product apart, so the helpers below each bring their own. A null interval makes a price
// charged once.
QJsonObject productPrice(
    const char *product, std::optional<qint64> amount, const char *priceId, const char *interval = "month")
{
    QJsonObject p = price(amount, interval);
    p["product"] = product;
    p["id"] = priceId;
    return p;
}

// Items of the catalogue's products, each under an id of its own.
// Each billing interval of Pro is a price of its own.
QJsonObject pro(const char *interval = "month", const char *id = "si_pro")
{
    // Kept in a variable so that the bytes outlive the call that reads them through constData().
    // The interval is part of the id: price_pro_month and price_pro_year are two prices, and a
    // null interval gives price_pro_once.
    const QByteArray priceId = "price_pro_" + QByteArray(interval ? interval : "once");
    return item(productPrice("prod_Pro", 9900, priceId.constData(), interval), 1, id);
}
// Same product and item id as pro(), but another price id, so going from one to the other is a new
// price on a kept item.
QJsonObject proAt(qint64 amount, const char *id = "si_pro")
{
    return item(productPrice("prod_Pro", amount, "price_pro_other"), 1, id);
}
QJsonObject starter(qint64 amount = 900, const char *id = "si_starter")
{
    return item(productPrice("prod_Starter", amount, "price_starter"), 1, id);
}
// Ten dollars a seat under one fixed item id, so two calls with different quantities are the same
// item before and after.
QJsonObject seats(qint64 quantity)
{
    return item(productPrice("prod_Seats", 1000, "price_seats"), quantity, "si_seats");
}
QJsonObject storage(qint64 amount = 500)
{
    return item(productPrice("prod_Storage", amount, "price_storage"), 1, "si_storage");
}
// A price of a product the catalogue has no name for.
QJsonObject unlisted(qint64 amount = 500, qint64 quantity = 1)
{
    // By default worth 500 a month, the same as storage(), so the two tie when items are put in
    // order of value.
    return item(productPrice("prod_Unlisted", amount, "price_unlisted"), quantity, "si_unlisted");
}

// Left as it is, the sample subscription counts towards MRR, with 9900 for Pro. An empty list
// gives a subscription without items, not the default one.
SubscriptionBuilder sub(const QList<QJsonObject> &items = { pro() })
{
    SubscriptionBuilder b;
    b.items(items);
    return b;
}

// The "items" value of a subscription with these items, for previous_attributes.
QJsonObject itemsOf(const QList<QJsonObject> &items)
{
    // Goes through a whole subscription, because the value is an object that wraps the list and
    // not the bare array.
    return sub(items).json()["items"].toObject();
}

// A null resumesAt is a pause without an end date, which is still a pause.
QJsonObject pausedUntil(const QJsonValue &resumesAt)
{
    return QJsonObject { { "behavior", "mark_uncollectible" }, { "resumes_at", resumesAt } };
}

// What a list of facts says, one line per fact: "kind | phrase | mrrDelta".
std::vector<std::string> said(const QList<Fact> &facts)
{
    // Every line carries its delta, so the tables also show that the facts after the first stand
    // at 0.
    std::vector<std::string> out;
    for (const Fact &f : facts)
        out.push_back((FactKinds::rawValue(f.kind) + " | " + f.phrase + " | " + QString::number(f.mrrDelta))
                          .toStdString());
    return out;
}

class FactBuilderTest : public ::testing::Test {
protected:
    // A phrase can hold a price and a date, which take their locales from Money and DateTexts
    // separately, so both are pinned.
    void SetUp() override
    {
        m_saved = Money::locale();
        m_savedDates = DateTexts::locale();
        Money::setLocale(icu::Locale("en_Latn_US"));
        DateTexts::setLocale(icu::Locale("en_Latn_US"));
    }
    // Also covers a test that sets a date locale of its own, as ShortDates does.
    void TearDown() override
    {
        Money::setLocale(m_saved);
        DateTexts::setLocale(m_savedDates);
    }

    // churnOnSchedule says when a cancellation costs its MRR: true when it is scheduled, false
    // when the subscription ends. Callers that leave it out get the first.
    static QList<Fact> factsOf(const EventBuilder &event, bool churnOnSchedule = true)
    {
        return FactBuilder::facts(event.build(), kCatalog, churnOnSchedule, kNowTime);
    }
    static QList<Fact> created(const SubscriptionBuilder &s)
    {
        return factsOf(EventBuilder("customer.subscription.created", s.json()));
    }
    // previous holds only the keys that changed, with their former values. A key that is missing
    // counts as unchanged, while a key set to null says that there was no value before.
    static QList<Fact> updated(
        const SubscriptionBuilder &now, const QJsonObject &previous, bool churnOnSchedule = true)
    {
        return factsOf(
            EventBuilder("customer.subscription.updated", now.json()).previous(previous), churnOnSchedule);
    }

private:
    icu::Locale m_saved;
    icu::Locale m_savedDates;
};

} // namespace

TEST_F(FactBuilderTest, Created)
{
    struct Case {
        const char *name;
        SubscriptionBuilder sub;
        std::vector<std::string> facts;
    };
    // The item worth most is named with its price and the others follow in their short form: 9900
    // for Pro, 3000 for three seats and 500 for the unlisted price make 13400. Trials and paused
    // subscriptions get their sentence but bring 0, and incomplete ones get none. A 50% coupon
    // halves 9900 to 4950. A yearly 1002 is 83.5 a month, which rounds to 84.
    const Case cases[] = {
        { "active", sub(), { "signup | subscribed to Pro ($99/mo) | 9900" } },
        { "trialing", sub().status("trialing"), { "trial | started a trial of Pro ($99/mo) | 0" } },
        { "past due still counts", sub().status("past_due"),
            { "signup | subscribed to Pro ($99/mo) | 9900" } },
        // Without a status nothing counts towards MRR and nothing says trial.
        { "no status", sub().remove("status"), { "signup | subscribed to Pro ($99/mo) | 0" } },
        { "null status", sub().set("status", QJsonValue::Null),
            { "signup | subscribed to Pro ($99/mo) | 0" } },
        { "incomplete", sub().status("incomplete"), {} },
        { "incomplete expired", sub().status("incomplete_expired"), {} },
        { "no items", sub({}), { "signup | subscribed | 0" } },
        { "no items, trialing", sub({}).status("trialing"), { "trial | started a trial | 0" } },
        { "largest first, then the rest joined", sub({ unlisted(), seats(3), pro() }),
            { "signup | subscribed to Pro ($99/mo) with Seats ×3 and a $5/mo add-on | 13400" } },
        { "equal values keep their order", sub({ storage(1000), seats(1), starter(1000) }),
            { "signup | subscribed to Extra storage ($10/mo) with Seats and Starter | 3000" } },
        { "paused at creation", sub().paused(), { "signup | subscribed to Pro ($99/mo) | 0" } },
        { "forever coupon", sub().discount(discount(percentCoupon(50))),
            { "signup | subscribed to Pro ($99/mo) | 4950" } },
        { "half a minor unit rounds away from zero", sub({ item(price(1002, "year"), 1, "si_y") }),
            { "signup | subscribed to the $10.02/yr plan | 84" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(said(created(c.sub)), c.facts) << c.name;
}

// The sentences' prices keep the fraction of their own currency: fils stay,
// whole dinars and yen read whole.
TEST_F(FactBuilderTest, PricesInTheirOwnCurrency)
{
    struct Case {
        qint64 amount;
        const char *currency;
        const char *fact;
    };
    const Case cases[] = {
        { 9900, "kwd", "signup | subscribed to Pro (KWD\u00a09.900/mo) | 9900" },
        { 500, "kwd", "signup | subscribed to Pro (KWD\u00a00.500/mo) | 500" },
        { 10000, "kwd", "signup | subscribed to Pro (KWD\u00a010/mo) | 10000" },
        { 1000, "kwd", "signup | subscribed to Pro (KWD\u00a01/mo) | 1000" },
        { 2500, "bhd", "signup | subscribed to Pro (BHD\u00a02.500/mo) | 2500" },
        { 750, "jod", "signup | subscribed to Pro (JOD\u00a00.750/mo) | 750" },
        { 5000, "omr", "signup | subscribed to Pro (OMR\u00a05/mo) | 5000" },
        { 12345, "tnd", "signup | subscribed to Pro (TND\u00a012.345/mo) | 12345" },
        { 1550, "jpy", "signup | subscribed to Pro (\u00a51,550/mo) | 1550" },
        { 2000, "usd", "signup | subscribed to Pro ($20/mo) | 2000" },
        { 2003, "usd", "signup | subscribed to Pro ($20.03/mo) | 2003" },
    };
    for (const Case &c : cases) {
        QJsonObject p = productPrice("prod_Pro", c.amount, "price_pro_local");
        // The currency is set on the price, which the phrase reads, and below on the subscription
        // too. The delta stays in the minor unit: 9900 fils read as 9.900 dinars and count as
        // 9900.
        p["currency"] = c.currency;
        const SubscriptionBuilder s = sub({ item(p) }).set("currency", c.currency);
        EXPECT_EQ(said(created(s)), std::vector<std::string> { c.fact }) << c.amount << " " << c.currency;
    }
}

TEST_F(FactBuilderTest, Deleted)
{
    struct Case {
        const char *name;
        SubscriptionBuilder sub;
        bool churnOnSchedule;
        std::vector<std::string> facts;
    };
    // A subscription that has ended, with both times at kMar31, so that a row only has to place
    // trial_end or a cancellation before or after that second.
    const auto ended = [](const QList<QJsonObject> &items = { pro() }) {
        SubscriptionBuilder b = sub(items);
        b.status("canceled").set("ended_at", kMar31).set("canceled_at", kMar31);
        return b;
    };
    // Gives both keys each time, because the note is looked for in feedback first and then in
    // reason.
    const auto details = [](const QJsonValue &feedback, const QJsonValue &reason) {
        return QJsonObject { { "comment", QJsonValue::Null }, { "feedback", feedback },
            { "reason", reason } };
    };
    // The loss is all the MRR there was, 9900 and 2000 with two seats, although only the largest
    // item is named. It is 0 if the trial had not run out before the end: a trial_end in the same
    // second still counts as trial, one second earlier does not. It is also 0 with churn on
    // schedule if a cancellation was set, or the same revenue would be lost twice. The note reads
    // underscores as spaces, and cancellation_requested adds none.
    const Case cases[] = {
        // A canceled subscription no longer counts by status, so its loss is measured ignoring it.
        { "plain", ended(), true, { "canceled | canceled Pro ($99/mo) | -9900" } },
        { "largest item named", ended({ seats(2), pro() }), true,
            { "canceled | canceled Pro ($99/mo) | -11900" } },
        { "no items", ended({}), true, { "canceled | canceled their subscription | 0" } },
        { "feedback", ended().set("cancellation_details", details("too_expensive", "cancellation_requested")),
            true, { "canceled | canceled Pro ($99/mo) (too expensive) | -9900" } },
        { "payment failed", ended().set("cancellation_details", details(QJsonValue::Null, "payment_failed")),
            true, { "canceled | canceled Pro ($99/mo) (payment failed) | -9900" } },
        { "empty feedback falls to the reason",
            ended().set("cancellation_details", details("", "payment_failed")), true,
            { "canceled | canceled Pro ($99/mo) (payment failed) | -9900" } },
        { "requested, no note",
            ended().set("cancellation_details", details(QJsonValue::Null, "cancellation_requested")), true,
            { "canceled | canceled Pro ($99/mo) | -9900" } },
        { "details not an object", ended().set("cancellation_details", "too_expensive"), true,
            { "canceled | canceled Pro ($99/mo) | -9900" } },
        { "ended during trial", ended().set("trial_end", kMar31 + 86400), true,
            { "canceled | canceled Pro ($99/mo) | 0" } },
        { "ended the second the trial ended", ended().set("trial_end", kMar31), true,
            { "canceled | canceled Pro ($99/mo) | 0" } },
        { "ended after the trial", ended().set("trial_end", kMar31 - 1), true,
            { "canceled | canceled Pro ($99/mo) | -9900" } },
        // Without ended_at the event's time (the sample's 1234567890) is the end.
        { "no ended_at, trial later than the event", ended().remove("ended_at").set("trial_end", 1234567890),
            true, { "canceled | canceled Pro ($99/mo) | 0" } },
        { "no ended_at, trial before the event", ended().remove("ended_at").set("trial_end", 1234567889),
            true, { "canceled | canceled Pro ($99/mo) | -9900" } },
        // The update that scheduled the cancellation already carried the loss.
        { "was set to cancel, churn on schedule", ended().set("cancel_at_period_end", true), true,
            { "canceled | canceled Pro ($99/mo) | 0" } },
        { "was set to cancel, churn at the end", ended().set("cancel_at_period_end", true), false,
            { "canceled | canceled Pro ($99/mo) | -9900" } },
        { "cancel_at date, churn on schedule", ended().set("cancel_at", kMar31), true,
            { "canceled | canceled Pro ($99/mo) | 0" } },
        { "cancel_at date, churn at the end", ended().set("cancel_at", kMar31), false,
            { "canceled | canceled Pro ($99/mo) | -9900" } },
        { "half a minor unit rounds away from zero", ended({ item(price(1002, "year"), 1, "si_y") }), true,
            { "canceled | canceled the $10.02/yr plan | -84" } },
    };
    for (const auto &c : cases) {
        // No former values are given: a deletion is told from the final object alone.
        EXPECT_EQ(
            said(factsOf(EventBuilder("customer.subscription.deleted", c.sub.json()), c.churnOnSchedule)),
            c.facts)
            << c.name;
    }
}

TEST_F(FactBuilderTest, ChargesAndFailedInvoices)
{
    struct Case {
        const char *name;
        const char *type;
        QJsonObject object;
        std::vector<std::string> facts;
        std::optional<qint64> amount;
    };
    // Copies the sample charge and overwrites single keys. This can set a key to null but not take
    // it out, which the two objects further down do by hand.
    const auto charge = [](std::initializer_list<std::pair<const char *, QJsonValue>> changes) {
        QJsonObject c = stripeCharge();
        for (const auto &[key, value] : changes)
            c[key] = value;
        return c;
    };
    const auto invoice = [](std::initializer_list<std::pair<const char *, QJsonValue>> changes) {
        QJsonObject i = stripeInvoice();
        for (const auto &[key, value] : changes)
            i[key] = value;
        return i;
    };
    // The key is gone altogether here; the refund and invoice rows cover the same case with a
    // null.
    QJsonObject noAmount = stripeCharge();
    noAmount.remove("amount");
    QJsonObject noCurrency = charge({ { "amount", 4900 } });
    noCurrency.remove("currency");
    // Each type reads its own key: amount for a payment, amount_refunded for a refund, amount_due
    // for a failed invoice. One that is missing, null or text counts as 0, and the fact is still
    // made. Unlike the price of a plan, these amounts keep their zeros, as in $49.00, while yen
    // have none to show. The attempt is named from the second one on, so a count of 0, 1 or null
    // adds nothing.
    const Case cases[] = {
        { "payment", "charge.succeeded", charge({ { "amount", 4900 } }), { "payment | paid $49.00 | 0" },
            4900 },
        { "payment without amount", "charge.succeeded", noAmount, { "payment | paid $0.00 | 0" }, 0 },
        { "payment in euros", "charge.succeeded", charge({ { "amount", 4900 }, { "currency", "eur" } }),
            { "payment | paid €49.00 | 0" }, 4900 },
        { "payment in yen", "charge.succeeded", charge({ { "amount", 4900 }, { "currency", "jpy" } }),
            { "payment | paid ¥4,900 | 0" }, 4900 },
        { "no currency reads as usd", "charge.succeeded", noCurrency, { "payment | paid $49.00 | 0" }, 4900 },
        { "amount as text is absent", "charge.succeeded", charge({ { "amount", "4900" } }),
            { "payment | paid $0.00 | 0" }, 0 },
        // Stripe's total refunded so far, not the charge's amount.
        { "refund", "charge.refunded",
            charge({ { "amount", 4900 }, { "amount_refunded", 1500 }, { "refunded", false } }),
            { "refund | was refunded $15.00 | 0" }, 1500 },
        { "refund without amount_refunded", "charge.refunded",
            charge({ { "amount_refunded", QJsonValue::Null } }), { "refund | was refunded $0.00 | 0" }, 0 },
        { "failed, first attempt", "invoice.payment_failed",
            invoice({ { "amount_due", 4900 }, { "attempt_count", 1 } }),
            { "paymentFailed | had a $49.00 payment fail | 0" }, 4900 },
        { "failed, no attempt yet", "invoice.payment_failed", invoice({ { "amount_due", 4900 } }),
            { "paymentFailed | had a $49.00 payment fail | 0" }, 4900 },
        { "failed, second attempt", "invoice.payment_failed",
            invoice({ { "amount_due", 4900 }, { "attempt_count", 2 } }),
            { "paymentFailed | had a $49.00 payment fail (attempt 2) | 0" }, 4900 },
        { "failed, attempt count null", "invoice.payment_failed",
            invoice({ { "amount_due", 4900 }, { "attempt_count", QJsonValue::Null } }),
            { "paymentFailed | had a $49.00 payment fail | 0" }, 4900 },
        { "failed without amount_due", "invoice.payment_failed",
            invoice({ { "amount_due", QJsonValue::Null }, { "attempt_count", 3 } }),
            { "paymentFailed | had a $0.00 payment fail (attempt 3) | 0" }, 0 },
        { "paid invoice says nothing", "invoice.paid", invoice({}), {}, std::nullopt },
        { "customer update says nothing", "customer.updated",
            QJsonObject { { "id", "cus_QXg1o8vcGmoR32" }, { "object", "customer" } }, {}, std::nullopt },
        { "type compared exactly", "Charge.Succeeded", charge({}), {}, std::nullopt },
    };
    for (const auto &c : cases) {
        const QList<Fact> facts = factsOf(EventBuilder(c.type, c.object));
        EXPECT_EQ(said(facts), c.facts) << c.name;
        // A row that expects no facts has no first one to read, and its amount of std::nullopt is
        // not compared.
        if (!facts.isEmpty()) {
            EXPECT_EQ(facts.first().amount, c.amount) << c.name;
        }
    }
}

TEST_F(FactBuilderTest, StatusChanges)
{
    struct Case {
        const char *name;
        QString before;
        QString now;
        std::vector<std::string> facts;
    };
    // active and past_due count towards MRR, while trialing, unpaid, paused and incomplete do not,
    // and the deltas follow from that: going from active to past_due moves nothing, to unpaid
    // takes 9900, and coming back from unpaid returns it. A pair of statuses without a sentence of
    // its own is told only if the MRR moved, as an upgrade or a downgrade by its sign.
    const Case cases[] = {
        { "trial converted", "trialing", "active",
            { "trialConverted | converted from trial to Pro ($99/mo) | 9900" } },
        { "went past due", "active", "past_due", { "pastDue | went past due | 0" } },
        { "recovered", "past_due", "active", { "recovered | is active again after being past due | 0" } },
        { "unpaid", "active", "unpaid", { "pastDue | became unpaid | -9900" } },
        { "unpaid recovered", "unpaid", "active",
            { "recovered | is active again after being unpaid | 9900" } },
        { "paused", "active", "paused", { "paused | paused their subscription | -9900" } },
        // The old status never counted, so the signup brings the full MRR.
        { "incomplete becomes active", "incomplete", "active",
            { "signup | subscribed to Pro ($99/mo) | 9900" } },
        { "incomplete expires", "incomplete", "incomplete_expired", {} },
        // No status fact, but MRR moved: the fallback says so.
        { "back to trialing", "active", "trialing", { "downgrade | changed their subscription | -9900" } },
        { "same status", "active", "active", {} },
    };
    for (const auto &c : cases) {
        // Only the status is named as changed, so items and price are the same on both sides and
        // the delta comes from the status alone.
        EXPECT_EQ(said(updated(sub().status(c.now), QJsonObject { { "status", c.before } })), c.facts)
            << c.name;
    }

    // Without items there is nothing to name and no MRR to gain, so the phrase ends before the
    // word "to".
    EXPECT_EQ(said(updated(sub({}).status("active"), QJsonObject { { "status", "trialing" } })),
        std::vector<std::string> { "trialConverted | converted from trial | 0" });
    // Two seats, Pro and storage make 2000, 9900 and 9900, so 21800. Pro and storage tie as the
    // largest, and Pro is named because it comes first in the list.
    EXPECT_EQ(
        said(updated(sub({ seats(2), pro(), storage(9900) }).status("active"), { { "status", "trialing" } })),
        std::vector<std::string> { "trialConverted | converted from trial to Pro ($99/mo) | 21800" });
    // A former status that is no text is no status change; the old object then
    // had no counting status, so MRR rose.
    EXPECT_EQ(said(updated(sub().status("past_due"), QJsonObject { { "status", 5 } })),
        std::vector<std::string> { "upgrade | changed their subscription | 9900" });
}

TEST_F(FactBuilderTest, Cancellation)
{
    struct Case {
        const char *name;
        SubscriptionBuilder now;
        QJsonObject previous;
        bool churnOnSchedule;
        std::vector<std::string> facts;
    };
    // Both keys change in one update here and have to make one fact, not two.
    const SubscriptionBuilder atPeriodEnd = sub().set("cancel_at_period_end", true).set("cancel_at", kMar31);
    const QJsonObject notBefore { { "cancel_at_period_end", false }, { "cancel_at", QJsonValue::Null } };
    const QJsonObject setBefore { { "cancel_at_period_end", true }, { "cancel_at", kMar31 } };
    // A fact is made when a cancellation comes or goes, not when a key changes: moving cancel_at
    // from kMar31 to kApr15 has one set before and after, and a former false with nothing set now
    // has none on either side. The date comes from cancel_at, so a row with only
    // cancel_at_period_end names none. With churn on schedule, setting it takes 9900 and undoing
    // it brings 9900 back; otherwise both are 0, as the loss waits for the deletion.
    const Case cases[] = {
        { "scheduled, churn on schedule", atPeriodEnd, notBefore, true,
            { "cancelScheduled | scheduled a cancellation for Mar 31 | -9900" } },
        { "scheduled, churn at the end", atPeriodEnd, notBefore, false,
            { "cancelScheduled | scheduled a cancellation for Mar 31 | 0" } },
        { "scheduled without a date", sub().set("cancel_at_period_end", true),
            { { "cancel_at_period_end", false } }, true,
            { "cancelScheduled | scheduled a cancellation | -9900" } },
        // A previous value of null still names the key.
        { "only cancel_at, formerly null", sub().set("cancel_at", kApr15),
            { { "cancel_at", QJsonValue::Null } }, true,
            { "cancelScheduled | scheduled a cancellation for Apr 15 | -9900" } },
        { "undone, churn on schedule", sub(), setBefore, true,
            { "cancelUndone | undid their cancellation | 9900" } },
        { "undone, churn at the end", sub(), setBefore, false,
            { "cancelUndone | undid their cancellation | 0" } },
        { "date moved", sub().set("cancel_at", kApr15), { { "cancel_at", kMar31 } }, true, {} },
        { "keys unchanged in substance", sub(), { { "cancel_at_period_end", false } }, true, {} },
        // A renewal moves only the period.
        { "renewal", sub(), { { "current_period_end", kNow } }, true, {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(said(updated(c.now, c.previous, c.churnOnSchedule)), c.facts) << c.name;
}

TEST_F(FactBuilderTest, PauseAndResume)
{
    struct Case {
        const char *name;
        SubscriptionBuilder now;
        QJsonObject previous;
        std::vector<std::string> facts;
    };
    // A subscription with paused payments counts as 0 although its status stays active, so pausing
    // takes 9900 and resuming returns it. Only entering or leaving the pause is told: a new end
    // date has a pause on both sides and moves no MRR.
    const Case cases[] = {
        { "paused until a date", sub().set("pause_collection", pausedUntil(kApr15)),
            { { "pause_collection", QJsonValue::Null } },
            { "paused | paused payments until Apr 15 | -9900" } },
        { "paused without end", sub().set("pause_collection", pausedUntil(QJsonValue::Null)),
            { { "pause_collection", QJsonValue::Null } }, { "paused | paused payments | -9900" } },
        { "resumed", sub(), { { "pause_collection", pausedUntil(kApr15) } },
            { "recovered | resumed payments | 9900" } },
        { "end date moved", sub().set("pause_collection", pausedUntil(kApr15)),
            { { "pause_collection", pausedUntil(kMar31) } }, {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(said(updated(c.now, c.previous)), c.facts) << c.name;
}

// Items are matched by id: the same id with another quantity is a change of seats, with another
// price a change of plan. Ids left over on one side are added or removed, except that exactly one
// of each is read as one price replaced by another.
TEST_F(FactBuilderTest, ItemChanges)
{
    struct Case {
        const char *name;
        QList<QJsonObject> before;
        QList<QJsonObject> now;
        std::vector<std::string> facts;
    };
    // Values are compared per month. A yearly 9900 over 12 is 825, so 9075 less than the monthly
    // one. A weekly 9900 times 52 over 12 is 42900, so 33000 more, and a daily one times 365 over
    // 12 is 301125, so 291225 more. A price without an interval is not recurring and counts 0.
    // When only the interval differs, the fact is a switch however the value moved; otherwise a
    // higher value is an upgrade and a lower one a downgrade.
    const Case cases[] = {
        { "more seats", { pro(), seats(3) }, { pro(), seats(5) },
            { "moreSeats | increased Seats from 3 to 5 | 2000" } },
        { "fewer seats", { pro(), seats(5) }, { pro(), seats(3) },
            { "fewerSeats | reduced Seats from 5 to 3 | -2000" } },
        { "fewer of an unnamed price", { unlisted(1000, 4) }, { unlisted(1000, 2) },
            { "fewerSeats | reduced a $10/mo item from 4 to 2 | -2000" } },
        { "add-on with name", { pro() }, { pro(), storage() },
            { "addOn | added Extra storage ($5/mo) | 500" } },
        { "add-on with quantity", { pro() }, { pro(), seats(3) },
            { "addOn | added Seats ×3 ($30/mo) | 3000" } },
        { "add-on without name", { pro() }, { pro(), unlisted() }, { "addOn | added a $5/mo add-on | 500" } },
        { "two add-ons, in the new order", { pro() }, { pro(), unlisted(), storage() },
            { "addOn | added a $5/mo add-on | 1000", "addOn | added Extra storage ($5/mo) | 0" } },
        { "removed", { pro(), storage() }, { pro() }, { "removedAddOn | removed Extra storage | -500" } },
        { "added and removed together", { pro(), storage() }, { pro(), seats(2), unlisted() },
            { "addOn | added Seats ×2 ($20/mo) | 2000", "addOn | added a $5/mo add-on | 0",
                "removedAddOn | removed Extra storage | 0" } },
        // One out and one in is a new price, whatever the item ids.
        { "replaced by a dearer product", { starter() }, { pro() },
            { "upgrade | upgraded from Starter ($9/mo) to Pro ($99/mo) | 9000" } },
        { "replaced by a cheaper product", { pro() }, { starter() },
            { "downgrade | downgraded from Pro ($99/mo) to Starter ($9/mo) | -9000" } },
        { "same item, new price", { proAt(4900) }, { pro() },
            { "upgrade | upgraded from Pro ($49/mo) to Pro ($99/mo) | 5000" } },
        { "equal value, other product", { starter(9900, "si_pro") }, { pro() },
            { "planSwitch | switched from Starter ($99/mo) to Pro ($99/mo) | 0" } },
        { "to yearly", { pro() }, { pro("year") },
            { "planSwitch | switched Pro to yearly billing | -9075" } },
        { "to monthly", { pro("year") }, { pro() },
            { "planSwitch | switched Pro to monthly billing | 9075" } },
        { "to weekly", { pro() }, { pro("week") },
            { "planSwitch | switched Pro to weekly billing | 33000" } },
        { "to daily", { pro() }, { pro("day") }, { "planSwitch | switched Pro to daily billing | 291225" } },
        { "to a price without interval", { pro() }, { pro(nullptr) },
            { "planSwitch | switched Pro to one-time billing | -9900" } },
        { "nothing changed", { pro(), seats(3) }, { pro(), seats(3) }, {} },
    };
    for (const auto &c : cases) {
        // Stripe names items, plan and quantity together when an item changes.
        const QJsonObject previous { { "items", itemsOf(c.before) }, { "plan", QJsonValue::Null },
            { "quantity", 1 } };
        // The delta is the sum over all items. In the row that adds and removes together, two
        // seats bring 2000, the unlisted price 500, and storage takes 500 away, so the first fact
        // shows 2000. Additions are told before removals.
        EXPECT_EQ(said(updated(sub(c.now), previous)), c.facts) << c.name;
    }
}

// Covers updates that touch none of the things with a sentence of their own. If the MRR moved all
// the same, a general sentence carries the delta, so no change in revenue passes without a fact;
// if it did not, nothing is said.
TEST_F(FactBuilderTest, OtherChanges)
{
    // Only the discount changed: a time-limited one ran out, so MRR rose.
    const QJsonObject repeating = discount(percentCoupon(20, "repeating"), kNow + 86400);
    // With 20% off, 9900 counted as 7920, so losing the discount brings 1980.
    EXPECT_EQ(said(updated(sub(), QJsonObject { { "discount", repeating } })),
        std::vector<std::string> { "upgrade | changed their subscription | 1980" });
    // The null says that there was no discount before, so the former MRR is the full 9900 and half
    // of it is lost.
    EXPECT_EQ(said(updated(sub().discount(discount(percentCoupon(50))),
                  QJsonObject { { "discount", QJsonValue::Null } })),
        std::vector<std::string> { "downgrade | changed their subscription | -4950" });
    // Metadata moves nothing.
    EXPECT_EQ(said(updated(sub(), QJsonObject { { "metadata", QJsonObject { { "plan", "gold" } } } })),
        std::vector<std::string> {});
}

// The delta is worked out once for the event, from the subscription before and after, and not fact
// by fact. Adding up the facts gives the true change only as long as every fact after the first
// stays at 0.
TEST_F(FactBuilderTest, DeltaRidesOnTheFirstFact)
{
    struct Case {
        const char *name;
        SubscriptionBuilder now;
        QJsonObject previous;
        std::vector<std::string> facts;
    };
    // In the first row both statuses count, so the loss comes from the scheduled cancellation and
    // yet stands on the status fact. A paused subscription counted 0, so resuming with Pro brings
    // the full 9900 and not the 9000 between Starter and Pro. With every step at once, it was a
    // trial before and is paused and set to cancel now, which is 0 on both sides. The last row
    // loses 83.5, rounded to -84.
    const Case cases[] = {
        { "status and cancellation",
            sub().status("past_due").set("cancel_at_period_end", true).set("cancel_at", kMar31),
            { { "status", "active" }, { "cancel_at_period_end", false }, { "cancel_at", QJsonValue::Null } },
            { "pastDue | went past due | -9900",
                "cancelScheduled | scheduled a cancellation for Mar 31 | 0" } },
        { "recovered with more seats", sub({ pro(), seats(5) }),
            { { "status", "past_due" }, { "items", itemsOf({ pro(), seats(3) }) } },
            { "recovered | is active again after being past due | 2000",
                "moreSeats | increased Seats from 3 to 5 | 0" } },
        { "resumed and a price replaced", sub({ pro() }),
            { { "pause_collection", pausedUntil(kApr15) }, { "items", itemsOf({ starter() }) } },
            { "recovered | resumed payments | 9900",
                "upgrade | upgraded from Starter ($9/mo) to Pro ($99/mo) | 0" } },
        { "every step at once",
            sub({ pro(), seats(5) })
                .set("cancel_at_period_end", true)
                .set("pause_collection", pausedUntil(kApr15)),
            { { "status", "trialing" }, { "cancel_at_period_end", false },
                { "pause_collection", QJsonValue::Null }, { "items", itemsOf({ pro(), seats(3) }) } },
            { "trialConverted | converted from trial to Pro ($99/mo) | 0",
                "cancelScheduled | scheduled a cancellation | 0", "paused | paused payments until Apr 15 | 0",
                "moreSeats | increased Seats from 3 to 5 | 0" } },
        { "half a minor unit rounds away from zero", sub({}),
            { { "items", itemsOf({ item(price(1002, "year"), 1, "si_y") }) } },
            { "removedAddOn | removed a $10.02/yr add-on | -84" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(said(updated(c.now, c.previous)), c.facts) << c.name;
}

TEST_F(FactBuilderTest, UpdateWithoutPreviousSaysNothing)
{
    // There is nothing to compare the object with, so even a canceled status makes no fact here;
    // the loss is told by the deletion event.
    EXPECT_TRUE(
        factsOf(EventBuilder("customer.subscription.updated", sub().status("canceled").json())).isEmpty());
    // previous_attributes that is not an object is no previous.
    QJsonObject event = EventBuilder("customer.subscription.updated", sub().status("canceled").json()).json();
    // toObject() returns a copy, so the changed data has to be put back into the event below or
    // the change would be lost.
    QJsonObject data = event["data"].toObject();
    data["previous_attributes"] = "status";
    event["data"] = data;
    const auto parsed = StripeEvent::fromJson(readJson(event));
    // The event itself has to be accepted: text in previous_attributes only means that there are
    // no former values, not that the event is unreadable.
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(FactBuilder::facts(*parsed, kCatalog, true, kNowTime).isEmpty());
}

TEST_F(FactBuilderTest, FactsOfOneEventShareTheirCommonFields)
{
    // Together with the former values below, this changes the status, the cancellation and the
    // seats, which makes one fact each.
    const SubscriptionBuilder now = sub({ pro(), seats(5) }).set("cancel_at_period_end", true);
    const StripeEvent event = EventBuilder("customer.subscription.updated", now.json())
                                  .previous({ { "status", "past_due" }, { "cancel_at_period_end", false },
                                      { "items", itemsOf({ pro(), seats(3) }) } })
                                  .id("evt_update")
                                  .created(kNow - 60)
                                  .build();
    // churnOnSchedule is false, so the scheduled cancellation costs nothing yet and only the two
    // added seats move the MRR.
    const QList<Fact> facts = FactBuilder::facts(event, kCatalog, false, kNowTime);
    ASSERT_EQ(facts.size(), 3);
    for (qsizetype i = 0; i < facts.size(); ++i) {
        const Fact &f = facts[i];
        // The position in the list is what tells the facts of one event apart. The same event
        // gives the same ids when it is read again, as long as the facts keep their order.
        EXPECT_EQ(f.id, QString("evt_update#%1").arg(i));
        EXPECT_EQ(f.eventId, "evt_update");
        EXPECT_EQ(f.date, kNow - 60);
        EXPECT_EQ(f.customerId, QString("cus_QXg1o8vcGmoR32"));
        EXPECT_EQ(f.subscriptionId, QString("sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"));
        EXPECT_EQ(f.currency, "usd");
        EXPECT_EQ(
            f.url, QUrl("https://dashboard.stripe.com/test/subscriptions/sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"));
        // The subscription as the event leaves it.
        EXPECT_EQ(f.state, QString("subscribed to Pro ($99/mo) with Seats ×5"));
        // Facts about a subscription carry no amount; their money is in mrrDelta.
        EXPECT_EQ(f.amount, std::nullopt);
    }
    // Two seats at 1000, so 2000. It stands on the fact about the status, although the seats are
    // told by the third one.
    EXPECT_EQ(facts[0].mrrDelta, (9900 + 5000) - (9900 + 3000));
    EXPECT_EQ(facts[1].mrrDelta, 0);

    // Only the subscription is set to euros, while its item keeps a price in dollars. The fact's
    // currency follows the subscription, and the phrase follows the price.
    const QList<Fact> trial = created(sub().status("trialing").set("currency", "eur"));
    ASSERT_EQ(trial.size(), 1);
    EXPECT_EQ(trial[0].state, QString("started a trial of Pro ($99/mo)"));
    // For a new subscription the state it is left in and the news about it are the same sentence.
    EXPECT_EQ(trial[0].state, trial[0].phrase);
    EXPECT_EQ(trial[0].currency, "eur");
}

TEST_F(FactBuilderTest, SubscriptionAndCustomerIds)
{
    struct Case {
        const char *name;
        const char *type;
        QJsonObject object;
        std::optional<QString> subscriptionId;
        std::optional<QString> customerId;
    };
    // The sample invoice names its subscription through its parent and has no direct id. Each copy
    // below changes one of the places where an id can stand.
    QJsonObject invoice = stripeInvoice();
    QJsonObject invoiceWithSub = stripeInvoice();
    invoiceWithSub["subscription"] = "sub_direct";
    QJsonObject invoiceExpanded = stripeInvoice();
    invoiceExpanded["subscription"] = QJsonObject { { "id", "sub_expanded" }, { "object", "subscription" } };
    invoiceExpanded["customer"] = QJsonObject { { "id", "cus_expanded" }, { "object", "customer" } };
    QJsonObject invoiceNoParent = stripeInvoice();
    invoiceNoParent.remove("parent");
    // An empty text must not count as an id, or the search would end there and not reach the
    // parent.
    QJsonObject invoiceEmptySub = stripeInvoice();
    invoiceEmptySub["subscription"] = "";
    QJsonObject charge = stripeCharge();
    charge["amount"] = 4900;
    // A subscription gives its own id. An invoice is asked for its subscription key first, as text
    // or as an expanded object with an id, and then for its parent. The customer can be expanded
    // in the same way. An id that is not found is left out, and the fact is made without it.
    const Case cases[] = {
        { "subscription's own id", "customer.subscription.created", sub().json(),
            QString("sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"), QString("cus_QXg1o8vcGmoR32") },
        { "subscription without id", "customer.subscription.created", sub().remove("id").json(), std::nullopt,
            QString("cus_QXg1o8vcGmoR32") },
        { "invoice through its parent", "invoice.payment_failed", invoice, QString("subscription"),
            QString("cus_QXg1o8vcGmoR32") },
        { "invoice naming it", "invoice.payment_failed", invoiceWithSub, QString("sub_direct"),
            QString("cus_QXg1o8vcGmoR32") },
        { "expanded objects", "invoice.payment_failed", invoiceExpanded, QString("sub_expanded"),
            QString("cus_expanded") },
        { "empty text falls to the parent", "invoice.payment_failed", invoiceEmptySub,
            QString("subscription"), QString("cus_QXg1o8vcGmoR32") },
        { "no subscription at all", "invoice.payment_failed", invoiceNoParent, std::nullopt,
            QString("cus_QXg1o8vcGmoR32") },
        { "charge without customer", "charge.succeeded", charge, std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        const QList<Fact> facts = factsOf(EventBuilder(c.type, c.object));
        // Stops the test before facts[0] is read from an empty list.
        ASSERT_EQ(facts.size(), 1) << c.name;
        EXPECT_EQ(facts[0].subscriptionId, c.subscriptionId) << c.name;
        EXPECT_EQ(facts[0].customerId, c.customerId) << c.name;
        // The state describes a subscription, so facts about a charge or an invoice have none.
        if (c.object["object"] != "subscription") {
            EXPECT_EQ(facts[0].state, std::nullopt) << c.name;
        }
    }
}

TEST_F(FactBuilderTest, DashboardLinks)
{
    struct Case {
        const char *name;
        QJsonObject object;
        bool livemode;
        std::optional<QUrl> url;
    };
    QJsonObject chargeWithIntent = stripeCharge();
    chargeWithIntent["payment_intent"] = "pi_3MtwBwLkdIwHu7ix28a3tqPa";
    // Stripe can send the payment intent as a whole object in place of its id, and the link has to
    // be built from the id inside.
    QJsonObject chargeExpandedIntent = stripeCharge();
    chargeExpandedIntent["payment_intent"]
        = QJsonObject { { "id", "pi_expanded" }, { "object", "payment_intent" } };
    QJsonObject noKind = sub().json();
    noKind.remove("object");
    QJsonObject odd = sub().json();
    // Written as they are, the slashes would add path segments, and the question mark and the hash
    // would start a query and a fragment.
    odd["id"] = "sub_1/../../settings?x=1#y";
    const QString root = "https://dashboard.stripe.com/";
    // A link is the root, then test/ outside live mode, then a section by the kind of object, then
    // the id. A charge goes under payments, with the id of its payment intent if it has one and
    // its own if not. A kind that is missing or has no section leaves the root of its mode, but
    // without a text id there is no link at all.
    const Case cases[] = {
        { "subscription, live", sub().json(), true,
            QUrl(root + "subscriptions/sub_1Pgc6rB7WZ01zgkWNy0Cn5nw") },
        { "subscription, test", sub().json(), false,
            QUrl(root + "test/subscriptions/sub_1Pgc6rB7WZ01zgkWNy0Cn5nw") },
        { "invoice", stripeInvoice(), true, QUrl(root + "invoices/in_1Pgc6tB7WZ01zgkWu9fdqL6I") },
        { "charge with payment intent", chargeWithIntent, false,
            QUrl(root + "test/payments/pi_3MtwBwLkdIwHu7ix28a3tqPa") },
        { "charge with expanded intent", chargeExpandedIntent, true, QUrl(root + "payments/pi_expanded") },
        { "charge without payment intent", stripeCharge(), true,
            QUrl(root + "payments/ch_1PgafuB7WZ01zgkWXYmPNZs8") },
        { "no object kind", noKind, true, QUrl(root) },
        { "other kind", QJsonObject { { "id", "cus_1" }, { "object", "customer" } }, false,
            QUrl(root + "test/") },
        { "no id", sub().remove("id").json(), true, std::nullopt },
        { "id not text", sub().set("id", 7).json(), true, std::nullopt },
        // An id stays one path segment of the dashboard.
        { "id with path characters", odd, true,
            QUrl(root + "subscriptions/sub_1%2F..%2F..%2Fsettings%3Fx%3D1%23y") },
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> url = FactBuilder::dashboardURL(
            EventBuilder("customer.subscription.updated", c.object).livemode(c.livemode).build());
        EXPECT_EQ(url, c.url) << c.name << ": " << (url ? url->toString().toStdString() : "absent");
        // Rows that expect no link have no host or path to look at.
        if (url) {
            EXPECT_EQ(url->host(), "dashboard.stripe.com") << c.name;
            EXPECT_FALSE(url->path().contains("settings/")) << c.name;
        }
    }
}

TEST_F(FactBuilderTest, DashboardLinksStartAtTheConfiguredRoot)
{
    // Reads the variable before it is changed and puts it back when the test is left, whichever
    // way. The flag is needed beside the value, because qgetenv() returns an empty array both for
    // a variable that is not set and for one set to nothing.
    struct Restore {
        const bool was = qEnvironmentVariableIsSet("ZEPHLOW_STRIPE_DASHBOARD");
        const QByteArray value = qgetenv("ZEPHLOW_STRIPE_DASHBOARD");
        ~Restore()
        {
            was ? qputenv("ZEPHLOW_STRIPE_DASHBOARD", value) : qunsetenv("ZEPHLOW_STRIPE_DASHBOARD");
        }
    } restore;
    // Comes after restore has been made, or the changed value would be the one put back. The path
    // and the closing slash show that the link is joined to the root as it stands.
    qputenv("ZEPHLOW_STRIPE_DASHBOARD", "http://127.0.0.1:8417/dash/");
    const StripeEvent event = EventBuilder("customer.subscription.created", sub().json()).build();
    EXPECT_EQ(FactBuilder::dashboardURL(event),
        QUrl("http://127.0.0.1:8417/dash/test/subscriptions/sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"));
    // value(0) gives a default Fact if the list is empty, so that case shows as a different url
    // and not as a read past the end.
    EXPECT_EQ(
        FactBuilder::facts(event, kCatalog, true, kNowTime).value(0).url, FactBuilder::dashboardURL(event));
    // A root read beforehand, as for a whole rebuild, is the one taken.
    EXPECT_EQ(FactBuilder::dashboardRoot(), "http://127.0.0.1:8417/dash/");
    // The last argument wins over the variable, which still names the other root at this point.
    // The part for test mode is added to it in the same way.
    EXPECT_EQ(FactBuilder::facts(event, kCatalog, true, kNowTime, "http://127.0.0.1:9/other/").value(0).url,
        QUrl("http://127.0.0.1:9/other/test/subscriptions/sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"));
}

TEST_F(FactBuilderTest, ShortDates)
{
    struct Case {
        const char *locale;
        qint64 seconds;
        QString text;
    };
    // The order and form of day and month follow the locale, and the year is not shown, so 1970
    // reads like any other. The last two rows are midnight UTC at time 0 and one day before it,
    // which needs negative times to work; they hold in UTC and in zones east of it.
    const Case cases[] = {
        { "en_Latn_US", kMar31, "Mar 31" },
        { "en_Latn_US", kApr15, "Apr 15" },
        { "en_Latn_GB", kMar31, "31 Mar" },
        { "de_Latn_DE", kMar31, "31. März" },
        { "ja_Jpan_JP", kMar31, "3月31日" },
        { "en_Latn_US", 0, "Jan 1" },
        { "en_Latn_US", -86400, "Dec 31" },
    };
    for (const auto &c : cases) {
        // Changes the locale of the dates alone, and the next row replaces it.
        DateTexts::setLocale(icu::Locale(c.locale));
        EXPECT_EQ(FactBuilder::shortDate(c.seconds), c.text) << c.locale << " " << c.seconds;
    }
}

TEST_F(FactBuilderTest, ShortDatesAreLocal)
{
    // A copy owned by the test. adoptDefault() takes over the zone it is given and replaces the
    // default of the whole process, so the former one has to be held here.
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    // 23:30 UTC on Mar 31 is the next morning in Tokyo.
    const QString tokyo = FactBuilder::shortDate(kMar31 + 11 * 3600 + 1800);
    // Put back before the checks, because the last one reads the same second again in the zone the
    // process had. That gives Mar 31 when the zone is UTC.
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(tokyo, "Apr 1");
    EXPECT_EQ(FactBuilder::shortDate(kMar31 + 11 * 3600 + 1800), "Mar 31");
}

TEST_F(FactBuilderTest, FarDatesDoNotBreakThePhrase)
{
    // The two ends of the range lie far beyond any date a calendar can show sensibly. A phrase
    // with some date and one without are both accepted; what must not come out is a "for" with
    // nothing after it.
    for (const qint64 at : { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() }) {
        const QList<Fact> facts = updated(sub().set("cancel_at", at), { { "cancel_at", QJsonValue::Null } });
        ASSERT_EQ(facts.size(), 1);
        EXPECT_TRUE(facts[0].phrase == "scheduled a cancellation"
            || facts[0].phrase.startsWith("scheduled a cancellation for "))
            << facts[0].phrase.toStdString();
        EXPECT_FALSE(facts[0].phrase.endsWith(' ')) << facts[0].phrase.toStdString();
    }
}

TEST_F(FactBuilderTest, HugeAmountsSaturate)
{
    // Three times the maximum does not fit, so the MRR has to stop at the maximum and not wrap to
    // a smaller or negative number.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Far beyond any real price; the product of amount and quantity overflows.
    const SubscriptionBuilder huge
        = sub({ item(productPrice("prod_Pro", kMax, "price_huge"), 3, "si_huge") });
    const QList<Fact> signup = created(huge);
    ASSERT_EQ(signup.size(), 1);
    EXPECT_EQ(signup[0].mrrDelta, kMax);
    const QList<Fact> canceled = factsOf(EventBuilder("customer.subscription.deleted", huge.json()));
    ASSERT_EQ(canceled.size(), 1);
    // The loss is the same capped MRR with its sign turned. That always fits, as -kMax is one
    // above the lowest value.
    EXPECT_EQ(canceled[0].mrrDelta, -kMax);
}

// Calls the comparison of items without an event around it. It reports each fact through the
// callback, as a kind and a phrase without a delta, so only the sentences and their order are
// checked here.
TEST_F(FactBuilderTest, ItemFactsDirectly)
{
    const auto items = [](const QList<QJsonObject> &list) { return SubItem::items(sub(list).build()); };
    std::vector<std::string> got;
    // Adds to got by reference, so got has to be cleared before each further call or the earlier
    // lines would still stand in front.
    const FactBuilder::AddFact add = [&](FactKind kind, const QString &phrase) {
        got.push_back((FactKinds::rawValue(kind) + " | " + phrase).toStdString());
    };

    // Two old items under one id: the first one is the one compared.
    FactBuilder::itemFacts(items({ seats(1), seats(7) }), items({ seats(4) }), kCatalog, add);
    EXPECT_EQ(got, std::vector<std::string> { "moreSeats | increased Seats from 1 to 4" });

    // A kept item changes price while one more comes and one goes: each is told.
    got.clear();
    // si_main is on both sides and goes from 900 to 9900, an upgrade. That leaves storage on the
    // old side and the unlisted price on the new one, one of each, which is read as a replacement,
    // and as both are worth 500 it is a switch. The seats are the same and say nothing.
    FactBuilder::itemFacts(items({ starter(900, "si_main"), storage(), seats(2) }),
        items({ pro("month", "si_main"), unlisted(), seats(2) }), kCatalog, add);
    EXPECT_EQ(got,
        (std::vector<std::string> { "upgrade | upgraded from Starter ($9/mo) to Pro ($99/mo)",
            "planSwitch | switched from Extra storage ($5/mo) to the $5/mo plan" }));

    // Products named in Hebrew are isolated in the English phrases.
    got.clear();
    // Uses the product ids of kCatalog with other names, so the item helpers above serve here too.
    const Catalog hebrew { { { "prod_Pro", QStringLiteral("\u05de\u05e7\u05e6\u05d5\u05e2\u05d9") },
        { "prod_Seats", QStringLiteral("\u05de\u05e7\u05d5\u05de\u05d5\u05ea") } } };
    // The first item changes its quantity and the second its interval, so a name is isolated in
    // both kinds of sentence.
    FactBuilder::itemFacts(items({ seats(1), pro() }), items({ seats(4), pro("year") }), hebrew, add);
    EXPECT_EQ(got,
        (std::vector<std::string> {
            "moreSeats | increased \u2068\u05de\u05e7\u05d5\u05de\u05d5\u05ea\u2069 from 1 to 4",
            "planSwitch | switched \u2068\u05de\u05e7\u05e6\u05d5\u05e2\u05d9\u2069 to yearly billing" }));
    // The count follows the second name directly. Without the isolates, the sign and the digit
    // could be drawn on the other side of the Hebrew word.
    EXPECT_EQ(FactBuilder::signupPhrase(sub({ pro(), seats(2) }).build(), hebrew, false),
        "subscribed to \u2068\u05de\u05e7\u05e6\u05d5\u05e2\u05d9\u2069 ($99/mo) with "
        "\u2068\u05de\u05e7\u05d5\u05de\u05d5\u05ea\u2069 \u00d72");
}

TEST_F(FactBuilderTest, SignupPhraseOfARawSubscription)
{
    // The last argument alone chooses between trial and subscription: this one has not been set to
    // trialing and is still called a trial.
    EXPECT_EQ(FactBuilder::signupPhrase(sub({ seats(3), pro() }).build(), kCatalog, true),
        "started a trial of Pro ($99/mo) with Seats ×3");
    // After Pro come the seats with 2000, then the two prices of 500 in the order they were given.
    // The names are parted by commas, with "and" before the last.
    EXPECT_EQ(
        FactBuilder::signupPhrase(sub({ unlisted(), storage(), pro(), seats(2) }).build(), kCatalog, false),
        "subscribed to Pro ($99/mo) with Seats ×2, a $5/mo add-on and Extra storage");
    // The main item of a signup is called a plan when it has no name; the word add-on is kept for
    // the ones after it.
    EXPECT_EQ(FactBuilder::signupPhrase(sub({ unlisted(9900) }).build(), kCatalog, false),
        "subscribed to the $99/mo plan");
}
