// The panel's four tabs.
#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace zephlow {

// Declaration order is the order of the tab bar and of its shortcuts.
enum class Tab { overview, activity, mrr, share };

struct Tabs {
    static constexpr std::array<Tab, 4> allCases{Tab::overview, Tab::activity, Tab::mrr, Tab::share};

    // The stored name, equal to the case name; also the tab's identity.
    [[nodiscard]] static QString rawValue(Tab tab);
    // The tab whose stored name is exactly raw (case-sensitive), if any.
    [[nodiscard]] static std::optional<Tab> fromRaw(QStringView raw);
    // The 1-based place of a tab in allCases.
    [[nodiscard]] static int position(Tab tab);
};

inline size_t qHash(Tab tab, size_t seed = 0)
{
    return ::qHash(Tabs::rawValue(tab), seed);
}

} // namespace zephlow
