#include "sub_item.h"

#include "str.h"

#include <QUuid>
#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace zephlow {

namespace {

const QString kDefaultCurrency = QStringLiteral("usd");

// The price object's own value when its recurring object lacks the key, as on
// a plan object.
template<typename Read>
auto recurringOr(const JsonObject &price, const std::optional<JsonObject> &recurring, Read read)
{
    if (recurring) {
        if (auto value = read(*recurring))
            return value;
    }
    return read(price);
}

SubItem parse(const JsonObject &item, const JsonObject &price, const QString &defaultCurrency)
{
    const std::optional<JsonObject> recurring = price.object("recurring");

    SubItem s;
    if (auto id = item.text("id"))
        s.id = *id;
    else
        s.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    s.priceId = price.text("id").value_or(QString());
    s.productId = Str::nonEmpty(price, "product");
    s.nickname = Str::nonEmpty(price, "nickname");
    s.unitAmount = price.integer("unit_amount");
    if (!s.unitAmount)
        s.unitAmount = price.integer("amount");
    s.currency = price.text("currency").value_or(defaultCurrency);
    s.interval = recurringOr(price, recurring, [](const JsonObject &o) { return o.text("interval"); });
    s.intervalCount = recurringOr(price, recurring, [](const JsonObject &o) { return o.integer("interval_count"); })
                          .value_or(1);
    s.quantity = item.integer("quantity").value_or(1);
    s.metered = recurringOr(price, recurring, [](const JsonObject &o) { return o.textView("usage_type"); })
                == std::string_view("metered");
    return s;
}

// The subscription's item objects; none unless every element is an object.
QList<JsonObject> itemObjects(const JsonObject &subscription)
{
    if (const auto itemsObject = subscription.object("items"))
        return itemsObject->objects("data").value_or(QList<JsonObject>());
    return {};
}

std::optional<JsonObject> priceOf(const JsonObject &item)
{
    if (auto price = item.object("price"))
        return price;
    return item.object("plan");
}

} // namespace

QList<SubItem> SubItem::items(const JsonObject &subscription)
{
    QList<SubItem> result;
    const QList<JsonObject> data = itemObjects(subscription);
    if (data.isEmpty())
        return result;

    const QString defaultCurrency = subscription.text("currency").value_or(kDefaultCurrency);
    result.reserve(data.size());
    for (const JsonObject &item : data) {
        if (const auto price = priceOf(item))
            result.append(parse(item, *price, defaultCurrency));
    }
    return result;
}

QList<QString> SubItem::productIds(const JsonObject &subscription)
{
    QList<QString> result;
    for (const JsonObject &item : itemObjects(subscription)) {
        if (const auto price = priceOf(item)) {
            if (std::optional<QString> id = Str::nonEmpty(*price, "product"))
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
        const bool negative = (amount < 0) != (quantity < 0);
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return product;
}

double SubItem::perMonth(double perPeriod) const
{
    if (!interval)
        return 0;
    const double v = perPeriod / double(std::max<qint64>(intervalCount, 1));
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
    if (metered || !unitAmount)
        return 0;
    return perMonth(double(periodAmount()));
}

} // namespace zephlow
