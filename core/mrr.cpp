/*
 * Works out what a subscription is worth per month from its Stripe JSON. The public parts and
 * monthly calls all end in the private parts, which reads the needed keys once, has coupons price
 * the items and apply the discounts, then copies the discounted figures into at most one bucket.
 * Nothing is subtracted before MRRParts::value combines the fields, so sums made with += can still
 * be read with either flag on or off. No state is kept between calls, and the current time comes
 * in as now.
 */
#include "core/mrr.h"

#include "core/sub_item.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace zephlow {

namespace {

qint64 unixSeconds(const QDateTime &time)
{
    // Integer division truncates toward zero, also before 1970.
    return time.toMSecsSinceEpoch() / 1000;
}

std::optional<JsonObject> couponOf(const JsonObject &discount)
{
    // A coupon directly on the discount wins over one under "source". With neither, activeCoupons
    // drops the discount.
    if (auto coupon = discount.object("coupon"))
        return coupon;
    if (auto source = discount.object("source"))
        return source->object("coupon");
    return std::nullopt;
}

// A subscription's "pause_collection", read already.
bool pausedBy(const std::optional<JsonValue> &pauseCollection)
{
    // The key being there is not enough: Stripe sends null for a subscription that is not paused.
    return pauseCollection && pauseCollection->isObject();
}

// A subscription's "cancel_at_period_end" and "cancel_at", read already.
bool cancelingBy(const std::optional<JsonValue> &cancelAtPeriodEnd, const std::optional<JsonValue> &cancelAt)
{
    return (cancelAtPeriodEnd && cancelAtPeriodEnd->boolean() == true) || (cancelAt && cancelAt->integer().has_value());
}

} // namespace

double MRRParts::Bucket::value(bool subtractLimited) const
{
    // Forever discounts are off already. With afterForever 9000 and limitedOff 1800 this gives
    // 7200, or 9000 when limited coupons are ignored.
    return afterForever - (subtractLimited ? limitedOff : 0);
}

MRRParts::Bucket &MRRParts::Bucket::operator+=(const Bucket &other)
{
    afterForever += other.afterForever;
    limitedOff += other.limitedOff;
    return *this;
}

double MRRParts::value(bool subtractLimited, bool churnOnSchedule) const
{
    // The buckets get the same subtractLimited, so a paused subscription cancels out exactly:
    // gross 10000, foreverOff 1000, limitedOff 1800 and a paused bucket of 9000 and 1800 give 7200
    // - 7200 = 0, or 9000 - 9000 = 0 without limited coupons.
    return gross - foreverOff - (subtractLimited ? limitedOff : 0) - paused.value(subtractLimited)
           - (churnOnSchedule ? canceling.value(subtractLimited) : 0);
}

double MRRParts::net() const
{
    return value(true, true);
}

// A field added to MRRParts must be added here too, or totals over several subscriptions lose it.
MRRParts &MRRParts::operator+=(const MRRParts &other)
{
    gross += other.gross;
    foreverOff += other.foreverOff;
    limitedOff += other.limitedOff;
    paused += other.paused;
    canceling += other.canceling;
    return *this;
}

bool MRR::counts(const std::optional<QString> &status)
{
    // A missing status equals neither, so it does not count.
    return status == QLatin1String("active") || status == QLatin1String("past_due");
}

bool MRR::isPaused(const JsonObject &subscription)
{
    return pausedBy(subscription.value("pause_collection"));
}

bool MRR::isCanceling(const JsonObject &subscription)
{
    const auto [cancelAtPeriodEnd, cancelAt] = subscription.values({ "cancel_at_period_end", "cancel_at" });
    return cancelingBy(cancelAtPeriodEnd, cancelAt);
}

QList<JsonObject> MRR::activeCoupons(const JsonObject &subscription, const QDateTime &now)
{
    const auto [discount, discounts] = subscription.values({ "discount", "discounts" });
    return activeCoupons(discount, discounts, now);
}

QList<JsonObject> MRR::activeCoupons(
    const std::optional<JsonValue> &discount, const std::optional<JsonValue> &listed, const QDateTime &now)
{
    QList<JsonObject> discounts;
    if (auto object = discount ? discount->object() : std::nullopt)
        discounts.append(*object);
    // Only the expanded form counts; a list of discount ids says nothing about coupons.
    if (auto objects = listed ? listed->objects() : std::nullopt)
        discounts.append(*objects);

    const qint64 nowSeconds = unixSeconds(now);
    QSet<QString> seen;
    QList<JsonObject> result;
    for (const JsonObject &discount : std::as_const(discounts)) {
        // The same discount can stand in both "discount" and "discounts" and would otherwise be
        // taken off twice. Discounts without an id cannot be matched, so they are all kept.
        if (auto id = discount.text("id")) {
            if (seen.contains(*id))
                continue;
            seen.insert(*id);
        }
        // A discount that ends this very second still applies.
        if (auto end = discount.integer("end"); end && *end < nowSeconds)
            continue;
        auto coupon = couponOf(discount);
        // A "once" coupon lowers a single invoice, not the recurring amount. One with no duration
        // stays and ends up in limitedOff.
        if (!coupon || coupon->textView("duration") == std::string_view("once"))
            continue;
        result.append(*coupon);
    }
    return result;
}

MRRParts MRR::coupons(const QList<SubItem> &items, const std::optional<JsonValue> &discount,
    const std::optional<JsonValue> &discounts, const QDateTime &now)
{
    MRRParts r;
    for (const SubItem &item : items)
        r.gross += item.monthly();
    // Also covers an empty list, whose gross is 0; items.first() below needs at least one item.
    if (r.gross <= 0)
        return r;

    // The first of the largest items: fixed amounts off are read per its billing period.
    const SubItem *dominant = &items.first();
    double dominantMonthly = dominant->monthly();
    for (const SubItem &item : items) {
        if (const double m = item.monthly(); m > dominantMonthly) {
            dominant = &item;
            dominantMonthly = m;
        }
    }

    double remaining = r.gross;
    for (const JsonObject &coupon : activeCoupons(discount, discounts, now)) {
        double off = 0;
        // Each coupon works on what the earlier ones left, so order matters: 10% and then 20% off
        // 10000 take 1000 and 1800, leaving 7200. The clamp and the cap by remaining keep a coupon
        // from taking more than is left.
        if (auto percent = coupon.number("percent_off"))
            off = std::clamp(*percent, 0.0, 100.0) * remaining / 100;
        else if (auto amount = coupon.integer("amount_off"))
            off = std::min(dominant->perMonth(double(*amount)), remaining);

        if (coupon.textView("duration") == std::string_view("forever"))
            r.foreverOff += off;
        else
            r.limitedOff += off;
        remaining -= off;
    }

    return r;
}

MRRParts MRR::parts(
    const JsonObject &subscription, const QList<SubItem> *itemsRead, bool ignoreStatus, const QDateTime &now)
{
    // A subscription is large: what the figures need is read in one pass.
    const auto [status, discount, discounts, pauseCollection, cancelAtPeriodEnd, cancelAt] = subscription.values(
        { "status", "discount", "discounts", "pause_collection", "cancel_at_period_end", "cancel_at" });
    MRRParts r;
    // With a status that does not count, r stays all zero, and so does any bucket filled from it.
    if (ignoreStatus || counts(status ? status->text() : std::nullopt))
        r = coupons(itemsRead ? *itemsRead : SubItem::items(subscription), discount, discounts, now);

    const MRRParts::Bucket bucket{r.gross - r.foreverOff, r.limitedOff};
    // Paused is tested first and excludes cancelling: in both buckets, a subscription worth 10000
    // would be subtracted twice by value and come out as -10000.
    if (pausedBy(pauseCollection))
        r.paused = bucket;
    else if (cancelingBy(cancelAtPeriodEnd, cancelAt))
        r.canceling = bucket;
    return r;
}

MRRParts MRR::parts(const JsonObject &subscription, bool ignoreStatus, const QDateTime &now)
{
    return parts(subscription, nullptr, ignoreStatus, now);
}

// Time-limited coupons are always subtracted here; callers that need the figure without them use
// parts and MRRParts::value.
double MRR::monthly(const JsonObject &subscription, bool ignoreStatus, bool churnOnSchedule, const QDateTime &now)
{
    return parts(subscription, nullptr, ignoreStatus, now).value(true, churnOnSchedule);
}

double MRR::monthly(const JsonObject &subscription, const QList<SubItem> &items, bool ignoreStatus,
    bool churnOnSchedule, const QDateTime &now)
{
    return parts(subscription, &items, ignoreStatus, now).value(true, churnOnSchedule);
}

} // namespace zephlow
