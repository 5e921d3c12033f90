// One day of public exchange rates against the US dollar, from a daily feed.
#pragma once

#include "core/network.h"
#include "core/saturated.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace zephlow {

struct MarketRates {
    // The feed's own date of the rates, as the feed wrote it.
    QString date;
    // Units of each currency (lower-case code) that one US dollar buys.
    std::map<QString, double> perUSD;
    // When the rates were received, in UTC.
    QDateTime fetched;

    friend bool operator==(const MarketRates &, const MarketRates &) = default;

    // The rates of a feed answer, or absent when the bytes are not a usable
    // feed: not a JSON object, no text "date", no object "usd", or no positive
    // rate for any currency besides the dollar.
    [[nodiscard]] static std::optional<MarketRates> fromFeed(
        const QByteArray &bytes, const QDateTime &fetched);

    // Units of `to` per unit of `from`; 1 for equal codes, absent for a code
    // the rates do not hold.
    [[nodiscard]] std::optional<double> rate(const QString &from, const QString &to) const;
    // An amount in minor units of `from` as minor units of `to`, rounded half
    // away from zero; absent without a rate or when the result does not fit.
    [[nodiscard]] std::optional<qint64> convert(qint64 amount, const QString &from, const QString &to) const;
    // The same for a total past 64 bits, kept in 128: absent only without a
    // rate.
    [[nodiscard]] std::optional<Saturated::WideSum> convert(
        Saturated::WideSum amount, const QString &from, const QString &to) const;
    // True when the rates were fetched more than 48 hours before now.
    [[nodiscard]] bool isStale(const QDateTime &now) const;

    // The form of market-rates.json: "date", "perUSD" and "fetched" (seconds
    // since 2001-01-01 00:00:00 UTC).
    [[nodiscard]] QByteArray toStored() const;
    // Absent when a key is missing or holds another JSON type.
    [[nodiscard]] static std::optional<MarketRates> fromStored(const QByteArray &bytes);

    // Today's rates from the primary feed, else from the mirror; absent when
    // neither answers with a usable feed. Never throws. clock gives the time
    // they are received at (the system's when empty).
    [[nodiscard]] static QCoro::Task<std::optional<MarketRates>> fetch(
        QNetworkAccessManager *session = Network::shared(), std::function<QDateTime()> clock = {});
};

} // namespace zephlow
