/*
 * Reads the price items out of a raw subscription and works out what they bill per interval and
 * per month. items() finds the item objects, picks each one's price or plan and hands it to parse
 * with a default currency; productIds() takes the same path but stops at the product. The amounts
 * build on each other: monthly() passes periodAmount() through perMonth(), which also takes an
 * amount the caller has worked out itself.
 */
#include "core/sub_item.h"

#include "core/str.h"

#include <QUuid>
#include <QtNumeric>

#include <algorithm>
#include <array>
#include <limits>

namespace zephlow {

namespace {

const QString kItemCurrency = QStringLiteral("usd");

std::optional<QString> textOf(const std::optional<JsonValue> &value)
{
    return value ? value->text() : std::nullopt;
}

std::optional<qint64> integerOf(const std::optional<JsonValue> &value)
{
    return value ? value->integer() : std::nullopt;
}

std::optional<JsonObject> objectOf(const std::optional<JsonValue> &value)
{
    return value ? value->object() : std::nullopt;
}

// The recurring object's value when it has one of the kind asked for, as on
// a price, else the price object's own, as on a plan.
template<typename T>
std::optional<T> recurringOr(const std::optional<T> &recurring, const std::optional<T> &price)
{
    return recurring ? recurring : price;
}

// Each object is read in one pass over its members: prices and items are
// large, and most of their fields are needed.
SubItem parse(const std::optional<JsonValue> &itemId, const std::optional<JsonValue> &itemQuantity,
    const JsonObject &price, const QString &defaultCurrency)
{
    const auto [recurringValue, id, product, nickname, unitAmount, amount, currency, interval, intervalCount,
        usageType]
        = price.values({ "recurring", "id", "product", "nickname", "unit_amount", "amount", "currency", "interval",
            "interval_count", "usage_type" });
    // Stays all absent when there is no recurring object, so that each recurringOr below falls
    // back to the price's own field.
    std::array<std::optional<JsonValue>, 3> fromRecurring;
    if (const std::optional<JsonObject> recurring = objectOf(recurringValue))
        fromRecurring = recurring->values({ "interval", "interval_count", "usage_type" });
    const auto &[recurringInterval, recurringCount, recurringUsage] = fromRecurring;

    SubItem s;
    // With a random id, two readings of the same item compare unequal, since operator== includes
    // the id.
    if (auto text = textOf(itemId))
        s.id = *text;
    else
        s.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    s.priceId = textOf(id).value_or(QString());
    s.productId = Str::nonEmpty(product);
    s.nickname = Str::nonEmpty(nickname);
    s.unitAmount = integerOf(unitAmount);
    // A price's unit_amount wins over a plan's amount. With neither, unitAmount stays absent
    // rather than 0.
    if (!s.unitAmount)
        s.unitAmount = integerOf(amount);
    s.currency = textOf(currency).value_or(defaultCurrency);
    s.interval = recurringOr(textOf(recurringInterval), textOf(interval));
    s.intervalCount = recurringOr(integerOf(recurringCount), integerOf(intervalCount)).value_or(1);
    s.quantity = integerOf(itemQuantity).value_or(1);
    const auto usageView = [](const std::optional<JsonValue> &value) {
        return value ? value->textView() : std::nullopt;
    };
    // An absent usage type equals no text, so such an item is not metered.
    s.metered = recurringOr(usageView(recurringUsage), usageView(usageType)) == std::string_view("metered");
    return s;
}

// The subscription's item objects; none unless every element is an object.
QList<JsonObject> itemObjects(const std::optional<JsonValue> &items)
{
    if (const auto itemsObject = objectOf(items))
        return itemsObject->objects("data").value_or(QList<JsonObject>());
    return {};
}

// The price wins when both are objects; one that is not an object, such as a bare id, gives way to
// the plan.
std::optional<JsonObject> priceOf(const std::optional<JsonValue> &price, const std::optional<JsonValue> &plan)
{
    if (auto object = objectOf(price))
        return object;
    return objectOf(plan);
}

} // namespace

QList<SubItem> SubItem::items(const JsonObject &subscription)
{
    QList<SubItem> result;
    const auto [itemsValue, currency] = subscription.values({ "items", "currency" });
    const QList<JsonObject> data = itemObjects(itemsValue);
    if (data.isEmpty())
        return result;

    // Used for a price without a currency of its own: the subscription's, or else usd.
    const QString defaultCurrency = textOf(currency).value_or(kItemCurrency);
    result.reserve(data.size());
    for (const JsonObject &item : data) {
        const auto [id, quantity, price, plan] = item.values({ "id", "quantity", "price", "plan" });
        if (const auto priceObject = priceOf(price, plan))
            result.append(parse(id, quantity, *priceObject, defaultCurrency));
    }
    return result;
}

QList<QString> SubItem::productIds(const JsonObject &subscription)
{
    QList<QString> result;
    for (const JsonObject &item : itemObjects(subscription.value("items"))) {
        const auto [price, plan] = item.values({ "price", "plan" });
        if (const auto priceObject = priceOf(price, plan)) {
            // A product that several items share is listed once for each of them.
            if (std::optional<QString> id = Str::nonEmpty(*priceObject, "product"))
                result.append(*std::move(id));
        }
    }
    return result;
}

qint64 SubItem::periodAmount() const
{
    // Stripe's limits keep this product far inside 64 bits; should a value
    // outside them arrive anyway, it saturates instead of wrapping.
    const qint64 amount = unitAmount.value_or(0);
    qint64 product = 0;
    if (qMulOverflow(amount, quantity, &product)) {
        // Neither factor is 0 after an overflow, so their signs alone tell the direction: 2^62
        // times 2 gives the maximum, 2^62 times -3 the minimum.
        const bool negative = (amount < 0) != (quantity < 0);
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return product;
}

double SubItem::perMonth(double perPeriod) const
{
    if (!interval)
        return 0;
    // A count of 0 or less is taken as 1, which keeps the division defined. 3000 billed every 3
    // months makes 1000 here, and for "month" that is the result.
    const double v = perPeriod / double(std::max<qint64>(intervalCount, 1));
    // Days and weeks go through a year of 365 days or 52 weeks: 1200 a week is 1200 * 52 / 12 =
    // 5200 a month. The year's 12000 becomes 1000.
    if (*interval == QLatin1String("day"))
        return v * 365 / 12;
    if (*interval == QLatin1String("week"))
        return v * 52 / 12;
    if (*interval == QLatin1String("year"))
        return v / 12;
    // "month" and any interval we don't know.
    return v;
}

double SubItem::monthly() const
{
    // Metered is tested here because perMonth looks at the interval alone and would convert a
    // metered item's amount like any other.
    if (metered || !unitAmount)
        return 0;
    return perMonth(double(periodAmount()));
}

} // namespace zephlow
