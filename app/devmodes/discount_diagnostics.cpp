/*
 * Tallies the forms in which discounts appear in an account's subscriptions and sets the MRR
 * before discounts beside the MRR after them. One report() makes a single pass over a list of
 * subscriptions, gathering counters, sets and maps that it then turns into JSON; the other fetches
 * that list from an engine and adds the catalog and the time. print() takes the listed accounts in
 * turn, awaits each key through Check and writes one JSON document per account. run() puts the
 * quiet store and the warnings in front and waits for the end.
 */
#include "devmodes/discount_diagnostics.h"

#include "core/mrr.h"
#include "core/saturated.h"
#include "core/sub_item.h"
#include "devmodes/check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// "string", "object", or "nil" for anything else, a missing value included.
QString kind(const std::optional<JsonValue> &value)
{
    if (value && value->isText())
        return QStringLiteral("string");
    if (value && value->isObject())
        return QStringLiteral("object");
    return QStringLiteral("nil");
}

QString typeName(const JsonValue &value)
{
    if (value.isText())
        return QStringLiteral("string");
    if (value.isNumber())
        return QStringLiteral("number");
    if (value.isBoolean())
        return QStringLiteral("boolean");
    if (value.isArray())
        return QStringLiteral("array");
    if (value.isObject())
        return QStringLiteral("object");
    return QStringLiteral("null");
}

// Plain decimal digits, never an exponent: Stripe's minor-unit amounts run
// to six figures and more.
QString decimal(double value)
{
    // The shortest form that reads back as the same number: 25 stays "25" and 12.5 stays "12.5".
    // The default format would turn 1000000 into "1e+06".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Groups coupons by their terms: "25% forever", "amt 500 once".
QString couponLabel(const JsonObject &coupon)
{
    QString label;
    // A percentage goes before an amount. The label serves as a map key, so different coupons with
    // equal terms are counted together; one with no terms at all reads "amt - -".
    if (const std::optional<double> percent = coupon.number("percent_off")) {
        label = decimal(*percent) + u'%';
    } else {
        const std::optional<double> amount = coupon.number("amount_off");
        label = QStringLiteral("amt ") + (amount ? decimal(*amount) : QStringLiteral("-"));
    }
    return label + u' ' + coupon.text("duration").value_or(QStringLiteral("-"));
}

void addKeys(const JsonObject &object, QSet<QString> &keys)
{
    object.forEach([&keys](std::string_view key, const JsonValue &) {
        keys.insert(QString::fromUtf8(key.data(), qsizetype(key.size())));
    });
}

QJsonArray sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

double twoDecimals(double value)
{
    return std::round(value * 100) / 100;
}

bool hasEntries(const std::optional<JsonValue> &value)
{
    // A missing value, one that is not an array and an empty array all give false.
    const std::optional<QList<JsonValue>> list = value ? value->array() : std::nullopt;
    return list && !list->isEmpty();
}

} // namespace

QJsonObject DiscountDiagnostics::report(
    const QList<JsonObject> &subscriptions, const Catalog &catalog, const QDateTime &now)
{
    qint64 withDiscounts = 0;
    qint64 legacy = 0;
    qint64 itemLevel = 0;
    qint64 customerLevel = 0;
    qint64 paused = 0;
    qint64 canceling = 0;
    double before = 0;
    double ours = 0;
    QSet<QString> discountKeys;
    QSet<QString> sourceKeys;
    QSet<QString> shapes;
    QMap<QString, qint64> coupons;
    QMap<QString, qint64> byStatus;
    QMap<QString, QMap<QString, double>> byProduct;

    for (const JsonObject &subscription : subscriptions) {
        // Both figures are taken for the same now, so the ratio formed from them further down
        // compares like with like.
        const double gross = MRR::parts(subscription, false, now).gross;
        const double own = MRR::monthly(subscription, false, true, now);
        before += gross;
        ours += own;

        // Counted apart from the discounts list below, so one subscription can add to both
        // counters.
        if (subscription.object("discount"))
            ++legacy;

        const std::optional<JsonValue> discountsValue = subscription.value("discounts");
        const QList<JsonValue> discounts
            = discountsValue ? discountsValue->array().value_or(QList<JsonValue>{}) : QList<JsonValue>{};
        if (!discounts.isEmpty())
            ++withDiscounts;
        for (const JsonValue &entry : discounts) {
            const std::optional<JsonObject> discount = entry.object();
            if (!discount) {
                // An entry that is not an object has no fields to look at, so just its JSON type
                // is noted: a bare id gives "unexpanded:string".
                shapes.insert(QStringLiteral("unexpanded:") + typeName(entry));
                continue;
            }
            addKeys(*discount, discountKeys);
            const std::optional<JsonObject> source = discount->object("source");
            if (source) {
                addKeys(*source, sourceKeys);
                shapes.insert(QStringLiteral("source.coupon:") + kind(source->value("coupon")));
            }
            shapes.insert(QStringLiteral("coupon:") + kind(discount->value("coupon")));
            // The coupon on the discount itself goes first, then the one under source. When
            // neither place holds an object, for instance because the coupon is a bare id, the
            // discount counts as "unresolved".
            std::optional<JsonObject> coupon = discount->object("coupon");
            if (!coupon && source)
                coupon = source->object("coupon");
            coupons[coupon ? couponLabel(*coupon) : QStringLiteral("unresolved")] += 1;
        }

        const std::optional<JsonObject> items = subscription.object("items");
        const std::optional<QList<JsonObject>> rows = items ? items->objects("data") : std::nullopt;
        // The subscription counts once, however many of its rows carry discounts.
        if (rows && std::any_of(rows->begin(), rows->end(), [](const JsonObject &row) {
                return hasEntries(row.value("discounts"));
            }))
            ++itemLevel;

        // Needs the customer as an object; where the field is just an id, nothing is counted.
        if (const std::optional<JsonObject> customer = subscription.object("customer"))
            if (customer->object("discount"))
                ++customerLevel;

        byStatus[subscription.text("status").value_or(QStringLiteral("?"))] += 1;

        const bool isPaused = MRR::isPaused(subscription);
        // Paused wins: a subscription that is both counts as paused alone, here and in the product
        // figures below.
        const bool isCanceling = !isPaused && MRR::isCanceling(subscription);
        if (isPaused)
            ++paused;
        else if (isCanceling)
            ++canceling;

        // Spreads the subscription's discounted MRR over its items in proportion to their price.
        // With gross 10000 and own 7500 the ratio is 0.75, so an item of 4000 adds 40 to "gross"
        // and 30 to "mrr". A gross of 0 gives a ratio of 0, which avoids the division.
        const double ratio = gross > 0 ? own / gross : 0;
        for (const SubItem &item : SubItem::items(subscription)) {
            // A product the catalog doesn't know goes under its id, and an item without a product
            // under "?". Products that share a name share one row.
            const QString product = item.productId ? catalog.products.value(*item.productId, *item.productId)
                                                   : QStringLiteral("?");
            QMap<QString, double> &figures = byProduct[product];
            const double monthly = item.monthly();
            figures[QStringLiteral("gross")] += monthly / 100;
            figures[QStringLiteral("mrr")] += monthly * ratio / 100;
            // These keys come into being with their first addition, so a product without paused or
            // canceling items lacks them altogether.
            if (isPaused)
                figures[QStringLiteral("paused")] += monthly / 100;
            else if (isCanceling)
                figures[QStringLiteral("canceling")] += monthly / 100;
            if (item.metered || !item.unitAmount)
                figures[QStringLiteral("usageBasedItems")] += 1;
        }
    }

    QJsonObject couponCounts;
    for (auto it = coupons.cbegin(); it != coupons.cend(); ++it)
        couponCounts.insert(it.key(), it.value());
    QJsonObject statusCounts;
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        statusCounts.insert(it.key(), it.value());
    QJsonObject products;
    for (auto it = byProduct.cbegin(); it != byProduct.cend(); ++it) {
        QJsonObject figures;
        // Rounding waits until the sums are complete, so small errors don't pile up: three items
        // of 0.333 give 1, not 0.99.
        for (auto figure = it->cbegin(); figure != it->cend(); ++figure)
            figures.insert(figure.key(), twoDecimals(figure.value()));
        products.insert(it.key(), figures);
    }

    // The two MRR totals stay in the unit the MRR functions return, while the byProduct amounts
    // were divided by 100 on the way in.
    return QJsonObject{
        {"subscriptions", qint64(subscriptions.size())},
        {"withDiscounts", withDiscounts},
        {"legacyDiscountField", legacy},
        {"itemLevelDiscounts", itemLevel},
        {"customerLevelDiscount", customerLevel},
        {"discountKeys", sorted(discountKeys)},
        {"sourceKeys", sorted(sourceKeys)},
        {"couponShapes", sorted(shapes)},
        {"coupons", couponCounts},
        {"mrrBeforeDiscounts", Saturated::rounded(before)},
        {"mrrOurs", Saturated::rounded(ours)},
        {"byStatus", statusCounts},
        {"byProduct", products},
        {"paused", paused},
        {"canceling", canceling},
    };
}

QCoro::Task<QJsonObject> DiscountDiagnostics::report(const AccountEngine &engine)
{
    // Without a client there is nothing to ask, and the account's document is an empty object.
    if (!engine.hasClient())
        co_return QJsonObject{};
    // Both are set up before the wait, because the engine reference must not be relied on after
    // it. The QPointer turns null when the engine is destroyed; the report then falls back to
    // product ids, and the copied clock still works.
    const QPointer<const AccountEngine> alive(&engine);
    const AccountEngine::Clock clock = engine.clock();
    const QList<JsonObject> subscriptions = co_await engine.discountSubscriptions();
    // The product names come with the cache, which the listing waited for;
    // the engine may be gone by now.
    co_return report(subscriptions, alive ? alive->catalog() : Catalog{}, clock());
}

QCoro::Task<void> DiscountDiagnostics::print(Store &store, std::FILE *out)
{
    const QList<AccountConfig> accounts = Check::listedAccounts(store);
    for (const AccountConfig &config : accounts) {
        AccountEngine *engine = co_await Check::keyedEngine(store, config.id);
        // An account without its key still has its place, and says why.
        QJsonObject report{{"name", config.name}, {"error", Check::unsyncedText(store, config.id)}};
        // The engine's report replaces the placeholder as a whole, so neither the name nor the
        // error text appears with it.
        if (engine)
            report = co_await DiscountDiagnostics::report(*engine);
        // trimmed() takes off the line break that ends the indented JSON, since printLine() adds
        // one. The output is a series of documents, not one array.
        printLine(out, QJsonDocument(report).toJson(QJsonDocument::Indented).trimmed());
    }
}

void DiscountDiagnostics::run(Store &store)
{
    store.setQuiet(true);
    // Warnings go to standard error and the documents to standard output, so the latter can be
    // read by a program as it is.
    Check::tellUnreadSettings(store, u"--check-discounts");
    Check::tellLeftOut(store, u"--check-discounts");
    runToEnd(print(store, stdout));
}

} // namespace zephlow
