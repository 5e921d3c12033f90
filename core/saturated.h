// Amounts in minor units as every figure holds them: real accounts stay far
// inside 64 bits, and anything beyond saturates instead of wrapping, at a
// value whose negation fits too, so a sign turned or a difference taken
// never overflows again.
#pragma once

#include <QtGlobal>
#include <cmath>
#include <concepts>
#include <limits>

namespace zephlow::Saturated {

inline constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// The value in [-kMax, kMax].
[[nodiscard]] constexpr qint64 clamp(__int128 value)
{
    return value > kMax ? kMax : value < -kMax ? -kMax : qint64(value);
}

[[nodiscard]] constexpr qint64 sum(qint64 a, qint64 b)
{
    return clamp(__int128(a) + b);
}

[[nodiscard]] constexpr qint64 difference(qint64 a, qint64 b)
{
    return clamp(__int128(a) - b);
}

[[nodiscard]] constexpr qint64 product(qint64 a, qint64 b)
{
    return clamp(__int128(a) * b);
}

// |value|, the most negative amount's too.
[[nodiscard]] constexpr qint64 magnitude(qint64 value)
{
    return value < 0 ? clamp(-__int128(value)) : value;
}

// Adds to a running total in place.
constexpr void add(qint64 &total, qint64 value)
{
    total = sum(total, value);
}

// 2^63, the first double above every qint64.
inline constexpr double kRangeEnd = 9223372036854775808.0;

// Half away from zero; NaN is 0.
[[nodiscard]] inline qint64 rounded(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value);
    if (r >= kRangeEnd)
        return kMax;
    if (r <= -kRangeEnd)
        return -kMax;
    return qint64(r);
}

// Toward zero; NaN is 0.
[[nodiscard]] inline qint64 truncated(double value)
{
    return rounded(std::trunc(value));
}

// A total of amounts that are later combined with others of another sign
// (an MRR's gross and its discounts, a movement's kinds): kept in 128 bits,
// so that the combination has the sign and size of the whole, and read as
// an amount, saturated, only at the end. An amount converts to a total of
// one; a total reads as its saturated amount.
class WideSum {
public:
    constexpr WideSum() = default;
    template <std::integral T>
        requires(sizeof(T) <= sizeof(qint64) && !std::same_as<T, bool>)
    constexpr WideSum(T amount) // implicit: an amount is a total of one
        : m_whole(amount)
    {
    }
    // Far past any sum of 64-bit amounts, yet two of them still add in 128
    // bits: a double past every amount stops here.
    static constexpr __int128 kLimit = __int128(1) << 125;

    [[nodiscard]] static constexpr WideSum of(__int128 whole)
    {
        WideSum sum;
        sum.m_whole = whole > kLimit ? kLimit : whole < -kLimit ? -kLimit : whole;
        return sum;
    }
    // Half away from zero; NaN is 0.
    [[nodiscard]] static WideSum rounded(double value)
    {
        if (std::isnan(value))
            return {};
        const double r = std::round(value);
        if (r >= double(kLimit))
            return of(kLimit);
        if (r <= -double(kLimit))
            return of(-kLimit);
        return of(__int128(r));
    }

    [[nodiscard]] constexpr __int128 whole() const { return m_whole; }
    // The amount read: saturated as every amount is.
    constexpr operator qint64() const { return clamp(m_whole); }

    constexpr WideSum &operator+=(WideSum other)
    {
        *this = of(m_whole + other.m_whole);
        return *this;
    }
    constexpr WideSum &operator-=(WideSum other)
    {
        *this = of(m_whole - other.m_whole);
        return *this;
    }
    [[nodiscard]] friend constexpr WideSum operator+(WideSum a, WideSum b) { return a += b; }
    [[nodiscard]] friend constexpr WideSum operator-(WideSum a, WideSum b) { return a -= b; }
    [[nodiscard]] friend constexpr WideSum operator-(WideSum a) { return of(-a.m_whole); }

    friend constexpr bool operator==(WideSum, WideSum) = default;
    template <std::integral T>
    friend constexpr bool operator==(WideSum sum, T amount)
    {
        return sum.m_whole == amount;
    }

private:
    __int128 m_whole = 0;
};

} // namespace zephlow::Saturated
