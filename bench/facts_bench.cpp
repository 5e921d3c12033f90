// Rebuilding an account's facts and stories from its stored events, at the
// size of a busy account's 30-day window.
#include "../tests/support/stripe_events.h"
#include "fact_builder.h"
#include "money.h"
#include "story.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <vector>

using namespace zephlow;
using namespace zephlow::test;

namespace {

constexpr int kEvents = 10'000;
constexpr int kCustomers = 1'500;
constexpr qint64 kStart = 1'740'787'200; // 2025-03-01
constexpr qint64 kWindow = 30 * 86'400;
constexpr double kStoryGap = 43'200;
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(kStart + kWindow, Qt::UTC);

const Catalog kCatalog { { { "prod_Starter", "Starter" }, { "prod_Pro", "Pro" }, { "prod_Seats", "Seats" },
    { "prod_Storage", "Extra storage" } } };

QJsonObject planItem(
    const char *product, qint64 amount, const char *interval, qint64 quantity, const QString &id)
{
    QJsonObject p = price(amount, interval);
    p["product"] = product;
    p["id"] = QStringLiteral("price_") + product + u'_' + interval + u'_' + QString::number(amount);
    return item(p, quantity, id.toUtf8().constData());
}

// One customer's subscription in one of a few realistic shapes.
SubscriptionBuilder subscriptionOf(int customer, int variant)
{
    const QString prefix = QStringLiteral("si_%1_").arg(customer);
    QList<QJsonObject> items;
    switch (variant % 4) {
    case 0:
        items = { planItem("prod_Starter", 900, "month", 1, prefix + "main") };
        break;
    case 1:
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
    if (variant % 5 == 0)
        b.discount(discount(percentCoupon(20, "repeating"), kStart + kWindow + 86'400));
    return b;
}

// A mix close to a subscription business: mostly payments, a steady flow of
// renewals and plan changes, some sign-ups, cancellations and failures.
QJsonObject eventJson(int n, QRandomGenerator &random)
{
    const int customer = int(random.bounded(kCustomers));
    const int variant = int(random.bounded(1000));
    const qint64 created = kStart + random.bounded(kWindow);
    const int roll = int(random.bounded(100));
    const QString cus = QStringLiteral("cus_%1").arg(customer);

    auto event = [&](const QString &type, const QJsonObject &object) {
        return EventBuilder(type, object).id(QStringLiteral("evt_%1").arg(n)).created(created).livemode(true);
    };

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
        previous = { { "items", subscriptionOf(customer, variant + 1).json()["items"] },
            { "plan", QJsonValue::Null }, { "quantity", 1 } };
        break;
    case 6:
        sub.set("pause_collection",
            QJsonObject { { "behavior", "void" }, { "resumes_at", created + 7 * 86'400 } });
        previous = { { "pause_collection", QJsonValue::Null } };
        break;
    default:
        previous = { { "items", subscriptionOf(customer, variant + 4).json()["items"] } };
        break;
    }
    return event("customer.subscription.updated", sub.json()).previous(previous).json();
}

// The stored form: each raw event as its JSON text.
const std::vector<QByteArray> &rawEvents()
{
    static const std::vector<QByteArray> raw = [] {
        QRandomGenerator random(20250301);
        std::vector<QByteArray> out;
        out.reserve(kEvents);
        for (int n = 0; n < kEvents; ++n)
            out.push_back(QJsonDocument(eventJson(n, random)).toJson(QJsonDocument::Compact));
        return out;
    }();
    return raw;
}

const QList<StripeEvent> &parsedEvents()
{
    static const QList<StripeEvent> events = [] {
        QList<StripeEvent> out;
        out.reserve(kEvents);
        for (const QByteArray &json : rawEvents()) {
            if (auto object = Json::parseObject(json)) {
                if (auto event = StripeEvent::fromJson(*object))
                    out.append(*std::move(event));
            }
        }
        return out;
    }();
    return events;
}

void pinLocale()
{
    Money::setLocale(icu::Locale("en_Latn_US"));
}

QList<Fact> factsOf(const QList<StripeEvent> &events)
{
    QList<Fact> facts;
    facts.reserve(events.size());
    for (const StripeEvent &event : events)
        facts.append(FactBuilder::facts(event, kCatalog, true, kNow));
    return facts;
}

void BM_Facts(benchmark::State &state)
{
    pinLocale();
    const QList<StripeEvent> &events = parsedEvents();
    qsizetype made = 0;
    for (auto _ : state) {
        const QList<Fact> facts = factsOf(events);
        made = facts.size();
        benchmark::DoNotOptimize(facts.constData());
    }
    state.counters["events"] = double(events.size());
    state.counters["facts"] = double(made);
    state.SetItemsProcessed(state.iterations() * events.size());
}
BENCHMARK(BM_Facts)->Unit(benchmark::kMillisecond);

void BM_FactsAndStories(benchmark::State &state)
{
    pinLocale();
    const QList<StripeEvent> &events = parsedEvents();
    qsizetype told = 0;
    for (auto _ : state) {
        const QList<Story> stories
            = StoryBuilder::stories(factsOf(events), QStringLiteral("acct_1"), kStoryGap);
        told = stories.size();
        benchmark::DoNotOptimize(stories.constData());
    }
    state.counters["stories"] = double(told);
    state.SetItemsProcessed(state.iterations() * events.size());
}
BENCHMARK(BM_FactsAndStories)->Unit(benchmark::kMillisecond);

// The whole rebuild from the stored texts, parsing included.
void BM_RebuildFromStoredEvents(benchmark::State &state)
{
    pinLocale();
    const std::vector<QByteArray> &raw = rawEvents();
    for (auto _ : state) {
        QList<StripeEvent> events;
        events.reserve(qsizetype(raw.size()));
        for (const QByteArray &json : raw) {
            if (auto object = Json::parseObject(json)) {
                if (auto event = StripeEvent::fromJson(*object))
                    events.append(*std::move(event));
            }
        }
        const QList<Story> stories
            = StoryBuilder::stories(factsOf(events), QStringLiteral("acct_1"), kStoryGap);
        benchmark::DoNotOptimize(stories.constData());
    }
    state.SetItemsProcessed(state.iterations() * qint64(raw.size()));
}
BENCHMARK(BM_RebuildFromStoredEvents)->Unit(benchmark::kMillisecond);

} // namespace
