#include "core/rate_book.h"

#include "core/money.h"

#include <QVarLengthArray>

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

bool byTime(const RateBook::Point &a, const RateBook::Point &b)
{
    return a.ts < b.ts;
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
    // The new points of each pair, gathered apart: a ledger holds a handful
    // of pairs and consecutive entries mostly share one, so the table is not
    // looked up for every entry.
    struct Added {
        Pair pair;
        QList<Point> points;
    };
    QVarLengthArray<Added, 4> added;
    qsizetype last = -1;
    for (const LedgerEntry &entry : entries) {
        if (!entry.sourceCurrency || *entry.sourceCurrency == entry.currency)
            continue;
        // Also refuses NaN.
        if (!entry.exchangeRate || !(*entry.exchangeRate > 0))
            continue;
        const auto isPair = [&](const Added &a) {
            return a.pair.from == *entry.sourceCurrency && a.pair.to == entry.currency;
        };
        if (last < 0 || !isPair(added[last])) {
            last = std::find_if(added.begin(), added.end(), isPair) - added.begin();
            if (last == added.size())
                added.append(Added{Pair{*entry.sourceCurrency, entry.currency}, {}});
        }
        added[last].points.append(Point{entry.created, *entry.exchangeRate});
    }
    for (Added &a : added) {
        // Ledgers come in time order, so most lists need no sorting at all.
        if (!std::is_sorted(a.points.cbegin(), a.points.cend(), byTime))
            std::stable_sort(a.points.begin(), a.points.end(), byTime);
        merge(a.pair, a.points);
    }
}

void RateBook::add(const RateBook &other)
{
    // A copy shares the table; it stays as it is should other be this book.
    const QHash<Pair, QList<Point>> table = other.m_table;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // A pair new to this book shares the other's points until either
        // changes: books joined from accounts' books then hold no copies.
        QList<Point> &points = m_table[it.key()];
        if (points.isEmpty())
            points = it.value();
        else
            merge(it.key(), it.value());
    }
}

void RateBook::merge(const Pair &pair, const QList<Point> &added)
{
    QList<Point> &points = m_table[pair];
    const qsizetype kept = points.size();
    points.append(added);
    // Both runs are in order: a stable merge leaves what a stable sort of the
    // whole list would.
    if (kept > 0 && points[kept].ts < points[kept - 1].ts)
        std::inplace_merge(points.begin(), points.begin() + kept, points.end(), byTime);
}

qsizetype RateBook::nearest(const QList<Point> &points, qint64 at, qsizetype from)
{
    // The first point at or after at, else the last point: found by halving
    // a range that holds it, grown from the start index outwards.
    const qsizetype last = points.size() - 1;
    from = std::clamp(from, qsizetype(0), last);
    qsizetype lo = 0;
    qsizetype hi = last;
    if (points[from].ts >= at) {
        hi = from;
        for (qsizetype step = 1; hi - step >= 0; step *= 2) {
            if (points[hi - step].ts < at) {
                lo = hi - step + 1;
                break;
            }
            hi -= step;
        }
    } else {
        lo = from + 1;
        for (qsizetype step = 1; lo + step - 1 <= last; step *= 2) {
            if (points[lo + step - 1].ts >= at) {
                hi = lo + step - 1;
                break;
            }
            lo += step;
        }
        lo = std::min(lo, last);
    }
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (points[mid].ts >= at)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo >= 1 && distance(points[lo - 1].ts, at) < distance(points[lo].ts, at))
        return lo - 1;
    return lo;
}

RateBook::Conversion RateBook::conversion(const QString &from, const QString &to) const
{
    Conversion conversion;
    conversion.m_same = from == to;
    if (conversion.m_same)
        return conversion;
    conversion.m_fromScale = Money::scale(from);
    conversion.m_toScale = Money::scale(to);
    conversion.m_points = m_table.value(Pair{from, to});
    // The reverse pair serves only when the direct one has no point.
    if (conversion.m_points.isEmpty()) {
        conversion.m_points = m_table.value(Pair{to, from});
        conversion.m_reverse = true;
    }
    return conversion;
}

std::optional<double> RateBook::Conversion::exact(double amount, qint64 at)
{
    if (m_points.isEmpty())
        return std::nullopt;
    if (m_lastAt != at) {
        m_at = nearest(m_points, at, m_at);
        m_lastAt = at;
        m_lastRate = m_points.at(m_at).rate;
    }
    const double major = amount / m_fromScale;
    if (!m_reverse)
        return major * m_lastRate * m_toScale;
    if (!(m_lastRate > 0))
        return std::nullopt;
    return major / m_lastRate * m_toScale;
}

std::optional<qint64> RateBook::Conversion::operator()(qint64 amount, qint64 at)
{
    if (m_same)
        return amount;
    const std::optional<double> value = exact(double(amount), at);
    return value ? roundMinorUnits(*value) : std::nullopt;
}

std::optional<Saturated::WideSum> RateBook::Conversion::operator()(Saturated::WideSum amount, qint64 at)
{
    if (m_same)
        return amount;
    const std::optional<double> value = exact(double(amount.whole()), at);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Saturated::WideSum::rounded(*value);
}

std::optional<qint64> RateBook::convert(qint64 amount, const QString &from, const QString &to, qint64 at) const
{
    return conversion(from, to)(amount, at);
}

std::optional<Saturated::WideSum> RateBook::convert(
    Saturated::WideSum amount, const QString &from, const QString &to, qint64 at) const
{
    return conversion(from, to)(amount, at);
}

} // namespace zephlow
