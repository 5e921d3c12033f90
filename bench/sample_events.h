// A busy subscription business's 30-day event window, made up the same way
// for every benchmark that needs one.
#pragma once

#include "support/stripe_events.h"
#include "core/catalog.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>

namespace zephlow::sample {

using namespace zephlow::test;

constexpr int kEvents = 10'000;
// Customers are numbered 0 to 1499 and drawn afresh for each event, so 10,000 events come to
// between six and seven per customer, and many touch the same subscription.
constexpr int kCustomers = 1'500;
constexpr qint64 kStart = 1'740'787'200; // 2025-03-01
constexpr qint64 kWindow = 30 * 86'400;
inline const QDateTime kNow = QDateTime::fromSecsSinceEpoch(kStart + kWindow, Qt::UTC);

// prod_Unlisted, which subscriptionOf() also puts on some subscriptions, has no entry here, so the
// sample includes a product this catalog cannot name.
inline const Catalog kCatalog { { { "prod_Starter", "Starter" }, { "prod_Pro", "Pro" },
    { "prod_Seats", "Seats" }, { "prod_Storage", "Extra storage" } } };

inline QJsonObject planItem(
    const char *product, qint64 amount, const char *interval, qint64 quantity, const QString &id)
{
    QJsonObject p = price(amount, interval);
    p["product"] = product;
    // The id is put together from product, interval and amount, as in price_prod_Pro_month_9900,
    // so customers on the same plan share one price.
    p["id"] = QStringLiteral("price_") + product + u'_' + interval + u'_' + QString::number(amount);
    return item(p, quantity, id.toUtf8().constData());
}

// One customer's subscription in one of a few realistic shapes.
inline SubscriptionBuilder subscriptionOf(int customer, int variant)
{
    // Item ids depend on the customer and not on the variant, so si_7_main is still the same item
    // when two variants stand for before and after.
    const QString prefix = QStringLiteral("si_%1_").arg(customer);
    QList<QJsonObject> items;
    switch (variant % 4) {
    case 0:
        items = { planItem("prod_Starter", 900, "month", 1, prefix + "main") };
        break;
    case 1:
        // Seats run from 1 to 7: variant 5 gives 1 + 5 = 6, so the month comes to 9900 + 6 × 1000
        // = 15900.
        items = { planItem("prod_Pro", 9900, "month", 1, prefix + "main"),
            planItem("prod_Seats", 1000, "month", 1 + variant % 7, prefix + "seats") };
        break;
    case 2:
        items = { planItem("prod_Pro", 99000, "year", 1, prefix + "main") };
        break;
    default:
        items = { planItem("prod_Pro", 9900, "month", 1, prefix + "main"),
            planItem("prod_Storage", 500, "month", 1, prefix + "storage"),
            planItem("prod_Unlisted", 300, "month", 2, prefix + "extra") };
        break;
    }
    SubscriptionBuilder b;
    b.items(items)
        .set("id", QStringLiteral("sub_%1").arg(customer))
        .set("customer", QStringLiteral("cus_%1").arg(customer))
        .set("livemode", true);
    // Four and five share no factor, so discounts fall on all four shapes. The time passed is a
    // day after kNow, later than any event.
    if (variant % 5 == 0)
        b.discount(discount(percentCoupon(20, "repeating"), kStart + kWindow + 86'400));
    return b;
}

// A mix close to a subscription business: mostly payments, a steady flow of
// renewals and plan changes, some sign-ups, cancellations and failures.
inline QJsonObject eventJson(int n, QRandomGenerator &random)
{
    // The order of these four draws is part of the data: for a given seed, adding, dropping or
    // moving one changes the events that follow.
    const int customer = int(random.bounded(kCustomers));
    const int variant = int(random.bounded(1000));
    const qint64 created = kStart + random.bounded(kWindow);
    const int roll = int(random.bounded(100));
    const QString cus = QStringLiteral("cus_%1").arg(customer);

    auto event = [&](const QString &type, const QJsonObject &object) {
        return EventBuilder(type, object).id(QStringLiteral("evt_%1").arg(n)).created(created).livemode(true);
    };

    // Of 100 rolls, 45 are payments and the top 3 are full refunds. Taking both here leaves 45 to
    // 96 for the branches below: 4 failed invoices, 12 sign-ups, 8 cancellations and 28 updates.
    if (roll < 45 || roll >= 97) {
        QJsonObject charge = stripeCharge();
        charge["id"] = QStringLiteral("ch_%1").arg(n);
        charge["customer"] = cus;
        charge["amount"] = 900 + 100 * (variant % 50);
        charge["payment_intent"] = QStringLiteral("pi_%1").arg(n);
        if (roll >= 97) {
            charge["amount_refunded"] = charge["amount"];
            return event("charge.refunded", charge).json();
        }
        return event("charge.succeeded", charge).json();
    }
    if (roll < 49) {
        QJsonObject invoice = stripeInvoice();
        invoice["id"] = QStringLiteral("in_%1").arg(n);
        invoice["customer"] = cus;
        invoice["amount_due"] = 9900;
        invoice["attempt_count"] = 1 + variant % 4;
        return event("invoice.payment_failed", invoice).json();
    }

    SubscriptionBuilder sub = subscriptionOf(customer, variant);
    if (roll < 61) {
        if (variant % 3 == 0)
            sub.status("trialing").set("trial_end", created + 14 * 86'400);
        return event("customer.subscription.created", sub.json()).json();
    }
    if (roll < 69) {
        sub.status("canceled")
            .set("ended_at", created)
            .set("cancellation_details",
                QJsonObject { { "feedback", "too_expensive" }, { "reason", "cancellation_requested" } });
        return event("customer.subscription.deleted", sub.json()).json();
    }

    // Holds the old values of the changed fields, while sub carries the new state. Rolls 69 to 96
    // give ten renewals and three or four of each other kind.
    QJsonObject previous;
    switch (roll % 8) {
    case 0:
    case 1:
    case 2: // renewal
        previous = { { "current_period_end", created }, { "current_period_start", created - 30 * 86'400 } };
        break;
    case 3:
        previous = { { "status", variant % 2 ? "trialing" : "past_due" } };
        break;
    case 4:
        sub.set("cancel_at_period_end", true).set("cancel_at", created + 20 * 86'400);
        previous = { { "cancel_at_period_end", false }, { "cancel_at", QJsonValue::Null } };
        break;
    case 5:
        // The old items come from the next shape: with variant 5 the customer has Pro and six
        // seats now, and had variant 6, yearly Pro, before.
        previous = { { "items", subscriptionOf(customer, variant + 1).json()["items"] },
            { "plan", QJsonValue::Null }, { "quantity", 1 } };
        break;
    case 6:
        sub.set("pause_collection",
            QJsonObject { { "behavior", "void" }, { "resumes_at", created + 7 * 86'400 } });
        previous = { { "pause_collection", QJsonValue::Null } };
        break;
    default:
        // Adding 4 keeps the shape, so where there are seats only their number moves: variant 5
        // has 6 now, and variant 9 had 1 + 2 = 3.
        previous = { { "items", subscriptionOf(customer, variant + 4).json()["items"] } };
        break;
    }
    return event("customer.subscription.updated", sub.json()).previous(previous).json();
}

} // namespace zephlow::sample
