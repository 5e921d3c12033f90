// An enumeration's raw names (the texts that are stored and that identify a
// case) kept in one table, one row per case, with the look-ups both ways.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace zephlow {

template <typename E>
struct RawName {
    E value;
    QStringView raw;
};

template <typename E, std::size_t N>
using RawNames = std::array<RawName<E>, N>;

// The raw name of value; empty for a value the table lacks.
template <typename E, std::size_t N>
[[nodiscard]] QString rawName(const RawNames<E, N> &table, E value)
{
    for (const RawName<E> &row : table)
        if (row.value == value)
            return row.raw.toString();
    return {};
}

// The case named exactly raw (case-sensitive), or none.
template <typename E, std::size_t N>
[[nodiscard]] std::optional<E> fromRawName(const RawNames<E, N> &table, QStringView raw)
{
    for (const RawName<E> &row : table)
        if (row.raw == raw)
            return row.value;
    return std::nullopt;
}

// The cases in table order.
template <typename E, std::size_t N>
[[nodiscard]] constexpr std::array<E, N> rawNameCases(const RawNames<E, N> &table)
{
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

} // namespace zephlow
