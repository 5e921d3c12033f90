#include "converter.h"

#include "money.h"

#include <limits>

namespace zephlow {

namespace {

const QString kCharge = QStringLiteral("charge");
constexpr QStringView kSubscriptionCreation = u"Subscription creation";

// The code with the greatest count; the smallest code among equal counts.
std::optional<QString> mostFrequent(const QHash<QString, qsizetype> &counts)
{
    std::optional<QString> best;
    qsizetype bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!best || it.value() > bestCount || (it.value() == bestCount && it.key() < *best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// An over-large magnitude turns into absent rather than wrapping around.
std::optional<qint64> checkedDifference(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QString> Converter::preferredCurrency(const QList<LedgerEntry> &entries)
{
    QHash<QString, qsizetype> counts;
    for (const LedgerEntry &entry : entries) {
        if (entry.category == kCharge)
            ++counts[entry.sourceCurrency.value_or(entry.currency)];
    }
    return mostFrequent(counts);
}

std::optional<QString> Converter::balanceCurrency(const QList<LedgerEntry> &entries)
{
    QHash<QString, qsizetype> counts;
    for (const LedgerEntry &entry : entries)
        ++counts[entry.currency];
    return mostFrequent(counts);
}

std::optional<Sale> Converter::sale(const LedgerEntry &entry, const QString &display, const RateBook &rates,
                                    const QHash<QString, QString> &chargeCustomers)
{
    Sale sale;
    sale.created = entry.created;
    sale.category = entry.category;
    if (entry.customer) {
        sale.customer = entry.customer;
    } else if (entry.chargeId) {
        const auto found = chargeCustomers.constFind(*entry.chargeId);
        if (found != chargeCustomers.cend())
            sale.customer = *found;
    }
    sale.isNewSubscription = entry.category == kCharge && entry.description
        && entry.description->startsWith(kSubscriptionCreation);

    if (entry.currency == display) {
        sale.gross = entry.amount;
        sale.fee = entry.fee;
        sale.net = entry.net;
        return sale;
    }

    if (entry.sourceAmount && entry.sourceCurrency == display) {
        // What the customer paid, signed like the balance movement so that a
        // refund stays negative. Computed wide: |INT64_MIN| has no qint64.
        const __int128 magnitude = *entry.sourceAmount < 0 ? -__int128(*entry.sourceAmount) : *entry.sourceAmount;
        const __int128 gross = entry.amount < 0 ? -magnitude : magnitude;
        if (gross > std::numeric_limits<qint64>::max())
            return std::nullopt;
        sale.gross = qint64(gross);
        std::optional<qint64> fee;
        if (entry.exchangeRate && *entry.exchangeRate > 0) {
            fee = roundMinorUnits(double(entry.fee) / Money::scale(entry.currency) / *entry.exchangeRate
                                  * Money::scale(display));
        } else {
            fee = rates.convert(entry.fee, entry.currency, display, entry.created);
        }
        // A fee without a usable rate counts as none: the sale itself is known.
        sale.fee = fee.value_or(0);
        const std::optional<qint64> net = checkedDifference(sale.gross, sale.fee);
        if (!net)
            return std::nullopt;
        sale.net = *net;
        return sale;
    }

    const std::optional<qint64> gross = rates.convert(entry.amount, entry.currency, display, entry.created);
    const std::optional<qint64> fee = rates.convert(entry.fee, entry.currency, display, entry.created);
    if (!gross || !fee)
        return std::nullopt;
    const std::optional<qint64> net = checkedDifference(*gross, *fee);
    if (!net)
        return std::nullopt;
    sale.gross = *gross;
    sale.fee = *fee;
    sale.net = *net;
    return sale;
}

QHash<QString, QString> Converter::chargeCustomers(const QList<LedgerEntry> &entries)
{
    QHash<QString, QString> map;
    // Most entries of a ledger are charges: room for all at once saves the
    // rehashing on the way.
    map.reserve(entries.size());
    for (const LedgerEntry &entry : entries) {
        if (entry.category == kCharge && entry.chargeId && entry.customer)
            map.insert(*entry.chargeId, *entry.customer);
    }
    return map;
}

} // namespace zephlow
