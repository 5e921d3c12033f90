#include "rate_book.h"

#include "money.h"

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// 2^63: the first double above the signed 64-bit range.
constexpr double kRangeEnd = 9223372036854775808.0;

// |a - b| without overflow, whatever the two times.
quint64 distance(qint64 a, qint64 b)
{
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

} // namespace

std::optional<qint64> roundMinorUnits(double value)
{
    // std::round rounds halves away from zero.
    const double rounded = std::round(value);
    if (!(rounded >= -kRangeEnd && rounded < kRangeEnd))
        return std::nullopt;
    return qint64(rounded);
}

void RateBook::add(const QList<LedgerEntry> &entries)
{
    for (const LedgerEntry &entry : entries) {
        if (!entry.sourceCurrency || *entry.sourceCurrency == entry.currency)
            continue;
        // Also refuses NaN.
        if (!entry.exchangeRate || !(*entry.exchangeRate > 0))
            continue;
        m_table[Pair{*entry.sourceCurrency, entry.currency}].append(Point{entry.created, *entry.exchangeRate});
    }
    const auto byTime = [](const Point &a, const Point &b) { return a.ts < b.ts; };
    for (QList<Point> &points : m_table) {
        // Ledgers come in time order, so most lists need no sorting at all.
        if (!std::is_sorted(points.cbegin(), points.cend(), byTime))
            std::stable_sort(points.begin(), points.end(), byTime);
    }
}

std::optional<double> RateBook::nearest(const Pair &pair, qint64 at) const
{
    const auto found = m_table.constFind(pair);
    if (found == m_table.cend() || found->isEmpty())
        return std::nullopt;
    const QList<Point> &points = *found;
    // The first point at or after at, else the last point.
    qsizetype lo = 0;
    qsizetype hi = points.size() - 1;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (points[mid].ts >= at)
            hi = mid;
        else
            lo = mid + 1;
    }
    const Point &candidate = points[lo];
    const Point &neighbour = lo >= 1 ? points[lo - 1] : candidate;
    if (distance(neighbour.ts, at) < distance(candidate.ts, at))
        return neighbour.rate;
    return candidate.rate;
}

std::optional<qint64> RateBook::convert(qint64 amount, const QString &from, const QString &to, qint64 at) const
{
    if (from == to)
        return amount;
    const double major = double(amount) / Money::scale(from);
    if (const std::optional<double> rate = nearest(Pair{from, to}, at))
        return roundMinorUnits(major * *rate * Money::scale(to));
    const std::optional<double> reverse = nearest(Pair{to, from}, at);
    if (!reverse || !(*reverse > 0))
        return std::nullopt;
    return roundMinorUnits(major / *reverse * Money::scale(to));
}

} // namespace zephlow
