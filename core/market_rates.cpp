/*
 * Turns a daily feed's JSON into rates per US dollar, converts money with them, and saves and
 * restores them. fetch asks two addresses in turn and hands a 200 answer to fromFeed, while
 * toStored and fromStored carry the same value to and from compact JSON. Both convert overloads go
 * through exact, which goes through rate, so an unknown currency comes out as absent at each
 * level.
 */
#include "core/market_rates.h"

#include "core/endpoints.h"
#include "core/http_get.h"
#include "core/json.h"
#include "core/money.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimeZone>
#include <cmath>
#include <utility>

namespace zephlow {

namespace {

constexpr qint64 kStaleAfterMs = 172800 * qint64(1000);

// An amount converted, not yet rounded; absent without a rate.
std::optional<double> exact(const MarketRates &rates, double amount, const QString &from, const QString &to)
{
    const auto r = rates.rate(from, to);
    if (!r)
        return std::nullopt;
    // Minor units become major ones, are exchanged, then become minor units of the target. With
    // 150 yen to the dollar, 1234 cents give 1234 / 100 * 150 * 1 = 1851 yen.
    return amount / Money::scale(from) * *r * Money::scale(to);
}

// A plain GET, no redirect followed. The feed is some tens of kilobytes;
// an answer that goes on past 4 MB or the minute is no feed, and is cut off
// as it arrives.
HttpGet::Limits feedLimits()
{
    HttpGet::Limits limits;
    limits.idle = std::chrono::seconds(20);
    limits.deadline = std::chrono::seconds(60);
    limits.maxBytes = qint64(4) << 20;
    limits.maxRedirects = 0;
    return limits;
}

// Stored times beyond this many seconds from the reference date are no real
// fetch time and would not fit a QDateTime.
constexpr double kStoredSecondsLimit = 1e13;

// The zero point of the stored fetch time for both toStored and fromStored; moving it would shift
// the times already saved.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

std::optional<MarketRates> MarketRates::fromFeed(const QByteArray &bytes, const QDateTime &fetched)
{
    const auto root = Json::parseObject(bytes);
    if (!root)
        return std::nullopt;
    const auto date = root->text("date");
    const auto usd = root->object("usd");
    if (!date || !usd)
        return std::nullopt;

    // The dollar is put in first, so that rate can look it up like any other currency.
    std::map<QString, double> perUSD { { QStringLiteral("usd"), 1.0 } };
    usd->forEach([&](std::string_view key, const JsonValue &value) {
        const auto rate = value.number();
        // An entry that is not a positive number is skipped without failing the feed. Keys are
        // lower-cased because rate looks codes up that way.
        if (rate && *rate > 0)
            perUSD[QString::fromUtf8(key.data(), qsizetype(key.size())).toLower()] = *rate;
    });
    if (perUSD.size() < 2)
        return std::nullopt;
    return MarketRates { *date, std::move(perUSD), fetched.toUTC() };
}

std::optional<double> MarketRates::rate(const QString &from, const QString &to) const
{
    const QString a = from.toLower();
    const QString b = to.toLower();
    // Answered before the look-up, so even a code without a rate converts to itself.
    if (a == b)
        return 1.0;
    const auto fromRate = perUSD.find(a);
    const auto toRate = perUSD.find(b);
    if (fromRate == perUSD.end() || toRate == perUSD.end() || !(fromRate->second > 0))
        return std::nullopt;
    // Both rates are per dollar, so the dollar cancels out: with eur at 0.8 and gbp at 0.5, one
    // eur is 0.5 / 0.8 = 0.625 gbp.
    return toRate->second / fromRate->second;
}

std::optional<Saturated::WideSum> MarketRates::convert(
    Saturated::WideSum amount, const QString &from, const QString &to) const
{
    const std::optional<double> value = exact(*this, double(amount.whole()), from, to);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Saturated::WideSum::rounded(*value);
}

std::optional<qint64> MarketRates::convert(qint64 amount, const QString &from, const QString &to) const
{
    const std::optional<double> exactValue = exact(*this, double(amount), from, to);
    if (!exactValue)
        return std::nullopt;
    // Rounded before the range check, so that the value checked is the one cast; casting a double
    // outside qint64's range is undefined.
    const double value = std::round(*exactValue);
    // 2^63 itself is already out of range; every double below it converts exactly.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(value);
}

bool MarketRates::isStale(const QDateTime &now) const
{
    // Exactly 48 hours still counts as fresh, and so does a fetch time later than now, whose
    // difference is negative.
    return fetched.msecsTo(now) > kStaleAfterMs;
}

QByteArray MarketRates::toStored() const
{
    QJsonObject rates;
    for (const auto &[code, value] : perUSD)
        rates.insert(code, value);
    const QJsonObject root {
        { QStringLiteral("date"), date },
        { QStringLiteral("perUSD"), rates },
        { QStringLiteral("fetched"), double(referenceDate().msecsTo(fetched)) / 1000.0 },
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<MarketRates> MarketRates::fromStored(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue date = root.value(QLatin1String("date"));
    const QJsonValue rates = root.value(QLatin1String("perUSD"));
    const QJsonValue fetched = root.value(QLatin1String("fetched"));
    if (!date.isString() || !rates.isObject() || !fetched.isDouble())
        return std::nullopt;
    const double seconds = fetched.toDouble();
    // Written as a negated comparison so that NaN is refused too. Below the limit, seconds * 1000
    // stays under 1e16, which llround can return.
    if (!(std::abs(seconds) < kStoredSecondsLimit))
        return std::nullopt;

    // Rounding restores the whole millisecond when the stored fraction, such as 1.001, has no
    // exact double.
    MarketRates result { date.toString(), {}, referenceDate().addMSecs(std::llround(seconds * 1000)) };
    const QJsonObject ratesObject = rates.toObject();
    for (auto it = ratesObject.begin(); it != ratesObject.end(); ++it) {
        // One rate that is not a number refuses the whole text, unlike in fromFeed.
        if (!it.value().isDouble())
            return std::nullopt;
        result.perUSD[it.key()] = it.value().toDouble();
    }
    return result;
}

QCoro::Task<std::optional<MarketRates>> MarketRates::fetch(
    QNetworkAccessManager *session, std::function<QDateTime()> clock)
{
    for (const QUrl &url : { Endpoints::ratesPrimary(), Endpoints::ratesMirror() }) {
        QNetworkRequest request(url);
        // Each fetch must see the day's rates, never a cached answer.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QCoro::Task<HttpGet::Answer> getting = HttpGet::get(request, feedLimits(), session);
        const HttpGet::Answer answer = co_await std::move(getting);
        if (!answer.ok() || answer.status != 200)
            continue;
        // The clock is read after the answer has arrived, so fetched is the time of receipt. A
        // body that is no usable feed moves on to the next address, as a failed request does.
        if (auto rates = fromFeed(answer.body, clock ? clock() : QDateTime::currentDateTimeUtc()))
            co_return rates;
    }
    co_return std::nullopt;
}

} // namespace zephlow
