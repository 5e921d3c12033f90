// Subscription shapes for tests, started from Stripe's own sample objects and
// trimmed to the fields the rules read plus a few they must ignore. Built with
// Qt JSON for easy variation, then read back through the JSON reader the way
// an answer is.
#pragma once

#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace zephlow::test {

inline QJsonObject jsonFromText(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline JsonObject readJson(const QJsonObject &object)
{
    return Json::parseObject(QJsonDocument(object).toJson(QJsonDocument::Compact)).value_or(JsonObject());
}

// Stripe's sample price: 20.00 usd per month, licensed.
inline QJsonObject stripePrice()
{
    return jsonFromText(R"({
        "id": "price_1PgafmB7WZ01zgkW6dKueIc5", "object": "price", "active": true,
        "billing_scheme": "per_unit", "currency": "usd", "livemode": false, "lookup_key": null,
        "nickname": null, "product": "prod_QXg1hqf4jFNsqG",
        "recurring": {"interval": "month", "interval_count": 1, "meter": null,
                      "usage_type": "licensed", "trial_period_days": null},
        "tax_behavior": "unspecified", "type": "recurring",
        "unit_amount": 2000, "unit_amount_decimal": "2000"})");
}

// Stripe's sample plan: the older object, with amount and interval on itself.
inline QJsonObject stripePlan()
{
    return jsonFromText(R"({
        "id": "price_1PgafmB7WZ01zgkW6dKueIc5", "object": "plan", "active": true,
        "amount": 2000, "amount_decimal": "2000", "billing_scheme": "per_unit",
        "currency": "usd", "interval": "month", "interval_count": 1, "livemode": false,
        "nickname": null, "product": "prod_QXg1hqf4jFNsqG", "usage_type": "licensed"})");
}

// The sample price with another amount and billing period; a null amount makes
// it usage-priced, a null interval drops the recurring interval.
inline QJsonObject price(std::optional<qint64> unitAmount, const char *interval = "month", qint64 intervalCount = 1)
{
    QJsonObject p = stripePrice();
    p["unit_amount"] = unitAmount ? QJsonValue(*unitAmount) : QJsonValue(QJsonValue::Null);
    QJsonObject recurring = p["recurring"].toObject();
    if (interval)
        recurring["interval"] = interval;
    else
        recurring.remove("interval");
    recurring["interval_count"] = intervalCount;
    p["recurring"] = recurring;
    return p;
}

inline QJsonObject meteredPrice()
{
    QJsonObject p = price(std::nullopt);
    QJsonObject recurring = p["recurring"].toObject();
    recurring["usage_type"] = "metered";
    recurring["meter"] = "mtr_test_61R0";
    p["recurring"] = recurring;
    return p;
}

// A subscription item around a price object (or anything put under "price").
inline QJsonObject item(const QJsonValue &priceValue, qint64 quantity = 1, const char *id = "si_QXhVnC2h0Jczwc")
{
    QJsonObject i = jsonFromText(R"({
        "object": "subscription_item", "created": 1721954054, "discounts": [], "metadata": {},
        "subscription": "sub_1Pgc6rB7WZ01zgkWNy0Cn5nw", "tax_rates": []})");
    if (id)
        i["id"] = id;
    i["price"] = priceValue;
    i["quantity"] = quantity;
    return i;
}

// Stripe's sample coupon (25.5 % off forever) with the amount off replaced.
inline QJsonObject percentCoupon(double percentOff, const char *duration = "forever", const char *id = "Z4OV52SU")
{
    QJsonObject c = jsonFromText(R"({
        "object": "coupon", "amount_off": null, "created": 1234567890, "currency": "usd",
        "duration_in_months": 3, "livemode": false, "max_redemptions": null, "metadata": {},
        "name": "25.5% off", "percent_off": 25.5, "redeem_by": 1234567890,
        "times_redeemed": 0, "valid": true})");
    c["id"] = id;
    c["percent_off"] = percentOff;
    if (duration)
        c["duration"] = duration;
    return c;
}

inline QJsonObject amountCoupon(qint64 amountOff, const char *duration = "forever", const char *id = "AMOUNT")
{
    QJsonObject c = percentCoupon(0, duration, id);
    c["percent_off"] = QJsonValue::Null;
    c["amount_off"] = amountOff;
    return c;
}

// Stripe's sample discount with the coupon under "coupon", as the API sends it.
// A null end never ends.
inline QJsonObject discount(const QJsonObject &coupon, std::optional<qint64> end = std::nullopt,
                            const char *id = "di_1Pgc6rB7WZ01zgkW7Al8Fal9")
{
    QJsonObject d = jsonFromText(R"({
        "object": "discount", "checkout_session": null, "customer": "cus_QXg1o8vcGmoR32",
        "invoice": null, "invoice_item": null, "promotion_code": null, "start": 1234567890,
        "subscription": "sub_1Pgc6rB7WZ01zgkWNy0Cn5nw", "subscription_item": null})");
    if (id)
        d["id"] = id;
    d["coupon"] = coupon;
    d["end"] = end ? QJsonValue(*end) : QJsonValue(QJsonValue::Null);
    return d;
}

// Stripe's sample subscription, active, neither paused nor cancelling, without
// discounts, with the given items (by default one sample price).
class SubscriptionBuilder {
public:
    SubscriptionBuilder()
        : m_json(jsonFromText(R"({
              "id": "sub_1Pgc6rB7WZ01zgkWNy0Cn5nw", "object": "subscription",
              "billing_cycle_anchor": 1234567890, "cancel_at": null, "cancel_at_period_end": false,
              "canceled_at": null, "collection_method": "charge_automatically", "created": 1234567890,
              "currency": "usd", "customer": "cus_QXg1o8vcGmoR32", "discounts": [],
              "ended_at": null, "latest_invoice": null, "livemode": false, "metadata": {},
              "pause_collection": null, "start_date": 1234567890, "status": "active",
              "trial_end": null, "trial_start": null})"))
    {
        items({item(stripePrice())});
    }

    SubscriptionBuilder &items(const QList<QJsonObject> &items)
    {
        QJsonArray data;
        for (const QJsonObject &i : items)
            data.append(i);
        m_json["items"] = QJsonObject{{"object", "list"}, {"data", data}, {"has_more", false},
                                      {"url", "/v1/subscription_items?subscription=sub_1Pgc6rB7WZ01zgkWNy0Cn5nw"}};
        return *this;
    }
    // set() with QJsonValue::Null writes a JSON null; remove() drops the key.
    SubscriptionBuilder &set(const QString &key, const QJsonValue &value)
    {
        m_json[key] = value;
        return *this;
    }
    SubscriptionBuilder &remove(const QString &key)
    {
        m_json.remove(key);
        return *this;
    }
    SubscriptionBuilder &status(const QString &status) { return set("status", status); }
    SubscriptionBuilder &discount(const QJsonObject &discount) { return set("discount", discount); }
    SubscriptionBuilder &discounts(const QList<QJsonValue> &discounts)
    {
        QJsonArray array;
        for (const QJsonValue &d : discounts)
            array.append(d);
        return set("discounts", array);
    }
    SubscriptionBuilder &paused()
    {
        return set("pause_collection", QJsonObject{{"behavior", "mark_uncollectible"}, {"resumes_at", QJsonValue::Null}});
    }

    [[nodiscard]] QJsonObject json() const { return m_json; }
    [[nodiscard]] JsonObject build() const { return readJson(m_json); }

private:
    QJsonObject m_json;
};

} // namespace zephlow::test
