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

// Half away from zero; NaN is 0.
[[nodiscard]] inline qint64 rounded(double value)
{
    // 2^63, the first double above every qint64.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    const double r = std::round(value);
    if (r >= kLimit)
        return kMax;
    if (r <= -kLimit)
        return -kMax;
    return qint64(r);
}

} // namespace zephlow::Saturated
