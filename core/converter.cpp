#include "core/converter.h"

#include "core/money.h"

#include <QHash>
#include <limits>
#include <ranges>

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
    // Counted by runs of one code: a ledger is mostly in one currency, and
    // hashing every entry's code costs more than the rest of this.
    QHash<QString, qsizetype> counts;
    const InternedText *run = nullptr;
    qsizetype length = 0;
    for (const LedgerEntry &entry : entries) {
        if (run && entry.currency == *run) {
            ++length;
            continue;
        }
        if (run)
            counts[*run] += length;
        run = &entry.currency;
        length = 1;
    }
    if (run)
        counts[*run] += length;
    return mostFrequent(counts);
}

std::optional<Sale> Converter::sale(const LedgerEntry &entry, const QString &display, const RateBook &rates,
                                    const ChargeCustomers &chargeCustomers)
{
    const std::optional<SaleConverter::Amounts> money = SaleConverter(display, rates).amounts(entry);
    if (!money)
        return std::nullopt;
    Sale sale;
    sale.created = entry.created;
    sale.category = entry.category;
    if (entry.customer) {
        sale.customer = entry.customer;
    } else if (entry.chargeId) {
        sale.customer = chargeCustomers.customer(*entry.chargeId);
    }
    sale.isNewSubscription = isNewSubscription(entry);
    sale.gross = money->gross;
    sale.fee = money->fee;
    sale.net = money->net;
    return sale;
}

bool Converter::isNewSubscription(const LedgerEntry &entry)
{
    return entry.category == kCharge && entry.description && entry.description->startsWith(kSubscriptionCreation);
}

ChargeCustomers::ChargeCustomers(const QList<LedgerEntry> &ledger)
    : m_ledger(ledger)
{
    const auto carriesBoth = [this](qsizetype i) {
        const LedgerEntry &entry = m_ledger.at(i);
        return entry.category == kCharge && entry.chargeId && entry.customer;
    };
    // Most entries of a ledger are charges: room for all at once saves the
    // rehashing on the way. From the end, so that the index kept for a
    // charge is its last entry.
    m_charges.reserve(m_ledger.size());
    m_charges.insertAll(std::views::iota(qsizetype(0), m_ledger.size()) | std::views::reverse
            | std::views::filter(carriesBoth),
        [this](qsizetype i) { return chargeAt(i); });
}

std::optional<QString> ChargeCustomers::customer(QAnyStringView chargeId) const
{
    const qsizetype at = m_charges.find(chargeId, [this](qsizetype i) { return chargeAt(i); });
    if (at < 0)
        return std::nullopt;
    return m_ledger.at(at).customer;
}

SaleConverter::SaleConverter(const QString &display, const RateBook &rates)
    : m_display(display)
    , m_rates(rates)
{
}

SaleConverter::Currency &SaleConverter::currency(QStringView code)
{
    if (m_last >= 0 && m_currencies[m_last].code == code)
        return m_currencies[m_last];
    for (m_last = 0; m_last < m_currencies.size(); ++m_last)
        if (m_currencies[m_last].code == code)
            return m_currencies[m_last];
    const QString text = code.toString();
    m_currencies.append({text, Money::scale(text), m_rates.conversion(text, m_display)});
    return m_currencies[m_last];
}

std::optional<SaleConverter::Amounts> SaleConverter::amounts(const LedgerEntry &entry)
{
    if (entry.currency == m_display)
        return Amounts{entry.amount, entry.fee, entry.net};

    Currency &balance = currency(entry.currency);
    if (entry.sourceAmount && entry.sourceCurrency == m_display) {
        // What the customer paid, signed like the balance movement so that a
        // refund stays negative. Computed wide: |INT64_MIN| has no qint64.
        const __int128 magnitude = *entry.sourceAmount < 0 ? -__int128(*entry.sourceAmount) : *entry.sourceAmount;
        const __int128 gross = entry.amount < 0 ? -magnitude : magnitude;
        if (gross > std::numeric_limits<qint64>::max())
            return std::nullopt;
        std::optional<qint64> fee;
        if (entry.exchangeRate && *entry.exchangeRate > 0) {
            if (m_displayScale == 0)
                m_displayScale = Money::scale(m_display);
            fee = roundMinorUnits(double(entry.fee) / balance.scale / *entry.exchangeRate * m_displayScale);
        } else {
            fee = balance.conversion(entry.fee, entry.created);
        }
        // A fee without a usable rate counts as none: the sale itself is known.
        Amounts money{qint64(gross), fee.value_or(0), 0};
        const std::optional<qint64> net = checkedDifference(money.gross, money.fee);
        if (!net)
            return std::nullopt;
        money.net = *net;
        return money;
    }

    const std::optional<qint64> gross = balance.conversion(entry.amount, entry.created);
    const std::optional<qint64> fee = balance.conversion(entry.fee, entry.created);
    if (!gross || !fee)
        return std::nullopt;
    const std::optional<qint64> net = checkedDifference(*gross, *fee);
    if (!net)
        return std::nullopt;
    return Amounts{*gross, *fee, *net};
}

} // namespace zephlow
