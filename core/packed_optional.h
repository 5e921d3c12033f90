// A number or none in one byte more than the number, aligned to a byte:
// std::optional<double> takes sixteen bytes for eight of value, and in a
// struct of many fields the rest is padding. Reads as std::optional does,
// except that the value is handed out by value.
#pragma once

#include <cstring>
#include <optional>
#include <type_traits>

namespace zephlow {

template<typename T>
class PackedOptional {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PackedOptional() = default;
    PackedOptional(std::nullopt_t) { }
    PackedOptional(T value) { set(value); }
    PackedOptional(const std::optional<T> &value)
    {
        if (value)
            set(*value);
    }

    [[nodiscard]] bool has_value() const { return m_has; }
    explicit operator bool() const { return m_has; }
    void reset() { *this = PackedOptional(); }
    // The value, or T() for none.
    [[nodiscard]] T operator*() const
    {
        T value;
        std::memcpy(&value, m_bytes, sizeof value);
        return value;
    }
    [[nodiscard]] T value() const { return **this; }
    [[nodiscard]] T value_or(T fallback) const { return m_has ? **this : fallback; }
    operator std::optional<T>() const { return m_has ? std::optional<T>(**this) : std::nullopt; }

    friend bool operator==(const PackedOptional &a, const PackedOptional &b)
    {
        return a.m_has == b.m_has && (!a.m_has || *a == *b);
    }
    friend bool operator==(const PackedOptional &a, std::nullopt_t) { return !a.m_has; }
    friend bool operator==(const PackedOptional &a, const T &b) { return a.m_has && *a == b; }
    friend bool operator==(const PackedOptional &a, const std::optional<T> &b)
    {
        return b ? a == *b : !a.m_has;
    }

private:
    void set(T value)
    {
        std::memcpy(m_bytes, &value, sizeof value);
        m_has = true;
    }

    // Zero for none, so that T() is what a none holds.
    unsigned char m_bytes[sizeof(T)] = {};
    bool m_has = false;
};

} // namespace zephlow
