// Amounts in minor units as every figure holds them: real accounts stay far
// inside 64 bits, and anything beyond saturates instead of wrapping, at a
// value whose negation fits too, so a sign turned or a difference taken
// never overflows again.
#pragma once

#include <QtGlobal>
#include <cmath>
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

} // namespace zephlow::Saturated
