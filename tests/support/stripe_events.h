// Event, charge and invoice shapes for tests, started from Stripe's own sample
// objects and trimmed to the fields the fact rules read plus a few they must
// ignore. An event is read back through StripeEvent::fromJson, the way a
// fetched or cached event is.
#pragma once

#include "core/stripe_event.h"
#include "support/stripe_subscriptions.h"

#include <QJsonObject>
#include <QString>

namespace zephlow::test {

// Stripe's sample charge: 1.00 usd, paid, no customer and no payment intent.
inline QJsonObject stripeCharge()
{
    return jsonFromText(R"json({
        "id": "ch_1PgafuB7WZ01zgkWXYmPNZs8", "object": "charge", "amount": 100,
        "amount_captured": 0, "amount_refunded": 0, "balance_transaction": "txn_1PgaxNB7WZ01zgkWEV3TLf40",
        "billing_details": {"email": null, "name": "Jenny Rosen", "phone": null},
        "captured": false, "created": 1234567890, "currency": "usd", "customer": null,
        "description": "My First Test Charge (created for API docs)", "disputed": false,
        "livemode": false, "metadata": {}, "paid": true, "payment_intent": null,
        "payment_method": "card_1PgaftB7WZ01zgkWm3waTcFp", "refunded": false,
        "refunds": {"data": [], "has_more": false, "object": "list",
                    "url": "/v1/charges/ch_1PgafuB7WZ01zgkWXYmPNZs8/refunds"},
        "status": "succeeded"})json");
}

// Stripe's sample invoice: 10.00 usd due, not attempted yet, its subscription
// only named under parent.subscription_details.
inline QJsonObject stripeInvoice()
{
    return jsonFromText(R"({
        "id": "in_1Pgc6tB7WZ01zgkWu9fdqL6I", "object": "invoice", "account_country": "US",
        "amount_due": 1000, "amount_paid": 0, "amount_remaining": 1000, "attempt_count": 0,
        "attempted": false, "billing_reason": "manual", "collection_method": "charge_automatically",
        "created": 1234567890, "currency": "usd", "customer": "cus_QXg1o8vcGmoR32",
        "livemode": false, "metadata": {}, "next_payment_attempt": 1234567890,
        "parent": {"quote_details": {"quote": "quote"},
                   "subscription_details": {"metadata": null, "subscription": "subscription"},
                   "type": "quote_details"},
        "status": "draft", "subscription": null, "subtotal": 1000, "total": 1000})");
}

// Stripe's sample event wrapped around an object of the given type.
class EventBuilder {
public:
    EventBuilder(const QString &type, const QJsonObject &object)
        : m_json(jsonFromText(R"({
              "id": "evt_1Pgc76B7WZ01zgkWwyRHS12y", "object": "event", "api_version": null,
              "created": 1234567890, "livemode": false, "pending_webhooks": 0,
              "request": {"id": null, "idempotency_key": null}})"))
    {
        m_json["type"] = type;
        m_data["object"] = object;
    }

    // data.previous_attributes, as Stripe sends it with updates.
    EventBuilder &previous(const QJsonObject &attributes)
    {
        m_data["previous_attributes"] = attributes;
        return *this;
    }
    EventBuilder &set(const QString &key, const QJsonValue &value)
    {
        m_json[key] = value;
        return *this;
    }
    EventBuilder &id(const QString &id) { return set("id", id); }
    EventBuilder &created(qint64 created) { return set("created", created); }
    EventBuilder &livemode(bool livemode) { return set("livemode", livemode); }

    [[nodiscard]] QJsonObject json() const
    {
        QJsonObject json = m_json;
        json["data"] = m_data;
        return json;
    }
    [[nodiscard]] StripeEvent build() const
    {
        return StripeEvent::fromJson(readJson(json())).value_or(StripeEvent());
    }

private:
    QJsonObject m_json;
    QJsonObject m_data;
};

} // namespace zephlow::test
