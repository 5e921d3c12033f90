#include "screens/activity/lifetime_payments.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/rate_book.h"
#include "ui/fmt.h"

#include <cstdlib>

namespace zephlow {

namespace {

constexpr qint64 kTwoDays = 172800;
constexpr qint64 kCompactFrom = 100000;

} // namespace

std::optional<qint64> LifetimePayments::value(const LedgerEntry &entry, const RateBook &rates, const QString &display)
{
    qint64 amount = entry.amount;
    QString currency = entry.currency;
    if (entry.sourceAmount && entry.sourceCurrency) {
        const qint64 magnitude = *entry.sourceAmount == std::numeric_limits<qint64>::min()
                                     ? std::numeric_limits<qint64>::max()
                                     : std::abs(*entry.sourceAmount);
        amount = entry.amount < 0 ? -magnitude : magnitude;
        currency = *entry.sourceCurrency;
    }
    return rates.convert(amount, currency.toLower(), display, entry.created);
}

std::optional<LifetimePayments> LifetimePayments::compute(const QList<LedgerEntry> &entries, const RateBook &rates,
                                                          const QString &display, bool ledgerComplete,
                                                          qint64 ledgerFrom)
{
    LifetimePayments l;
    std::optional<qint64> first;
    for (const LedgerEntry &entry : entries) {
        const bool charge = entry.category == QLatin1StringView("charge");
        if (!charge && entry.category != QLatin1StringView("refund"))
            continue;
        const qint64 v = value(entry, rates, display).value_or(0);
        if (charge) {
            l.paid += v;
            ++l.count;
            if (!first)
                first = entry.created;
        } else {
            l.refunded += std::abs(v);
        }
    }
    if (!first)
        return std::nullopt;
    l.firstCreated = *first;
    l.loadingOlder = !ledgerComplete && ledgerFrom > 0 && ledgerFrom > *first - kTwoDays;
    return l;
}

LifetimeTile LifetimePayments::paidTile(const QString &display) const
{
    return {QStringLiteral("Paid"), Money::format(paid, display, paid >= kCompactFrom, true),
            QString::number(count) + QStringLiteral(" payment") + (count == 1 ? QString() : QStringLiteral("s")),
            Money::shortText(paid, display, true)};
}

LifetimeTile LifetimePayments::firstTile(const QString &display) const
{
    return {loadingOlder ? QStringLiteral("Since") : QStringLiteral("First payment"),
            Fmt::shortMonthYear(firstCreated),
            refunded > 0
                ? BidiText::amount(Money::format(refunded, display, true, true)) + QStringLiteral(" refunded")
                : QStringLiteral("no refunds")};
}

} // namespace zephlow
