/*
 * Adds up a customer's charges and refunds in the display currency and words the result as two
 * tiles. Each entry is converted on its own, at the rate for its creation time, and then goes into
 * the paid or the refunded total. The tiles are worded from the finished totals alone, so they
 * need the same display currency the totals were computed in.
 */
#include "screens/activity/lifetime_payments.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/rate_book.h"
#include "core/saturated.h"
#include "ui/fmt.h"

#include <cstdlib>

namespace zephlow {

namespace {

constexpr qint64 kTwoDays = 172800;
// In major units of the display currency.
constexpr qint64 kCompactFrom = 1000;

} // namespace

std::optional<qint64> LifetimePayments::value(const LedgerEntry &entry, const RateBook &rates, const QString &display)
{
    qint64 amount = entry.amount;
    QString currency = entry.currency;
    if (entry.sourceAmount && entry.sourceCurrency) {
        // The smallest 64-bit value has no positive counterpart, so it becomes the largest one
        // instead of overflowing in abs.
        const qint64 magnitude = *entry.sourceAmount == std::numeric_limits<qint64>::min()
                                     ? std::numeric_limits<qint64>::max()
                                     : std::abs(*entry.sourceAmount);
        // The sign comes from the entry, the size from the source: an amount of -920 with a source
        // amount of 1000 gives -1000.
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
        // A charge without a rate adds nothing to the total but still counts as a payment and can
        // set the first date.
        const qint64 v = value(entry, rates, display).value_or(0);
        // Absurd amounts saturate rather than wrap.
        if (charge) {
            Saturated::add(l.paid, v);
            ++l.count;
            // The first charge met is taken as the earliest, so the entries must come oldest
            // first.
            if (!first)
                first = entry.created;
        } else {
            Saturated::add(l.refunded, Saturated::magnitude(v));
        }
    }
    if (!first)
        return std::nullopt;
    l.firstCreated = *first;
    // For a first charge at second 1000000 the limit is 827200: a ledger stored from 900000 may
    // still miss older payments, one stored from 800000 is taken to reach far enough.
    l.loadingOlder = !ledgerComplete && ledgerFrom > 0 && ledgerFrom > *first - kTwoDays;
    return l;
}

LifetimeTile LifetimePayments::paidTile(const QString &display) const
{
    // Large totals drop the fraction, whatever the currency's decimals.
    const bool compact = double(paid) >= kCompactFrom * Money::scale(display);
    return {QStringLiteral("Paid"), Money::format(paid, display, compact, true),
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
