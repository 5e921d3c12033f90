// What the tray item shows beside its icon, and which figure.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace zephlow {

struct DashboardData;

enum class MenuBarMode { icon, amount, amountWithCurrency };

struct MenuBarModes {
    // In the order the settings screen offers them.
    static constexpr std::array<MenuBarMode, 3> allCases{
        MenuBarMode::icon, MenuBarMode::amount, MenuBarMode::amountWithCurrency};
    // The stored name, which is also the case's identity.
    [[nodiscard]] static QString rawValue(MenuBarMode mode);
    // The case with exactly this name, or none.
    [[nodiscard]] static std::optional<MenuBarMode> fromRaw(QStringView raw);
};

enum class MenuBarMetric { today, thisMonth, last30, thisYear, allTime, mrr };

struct MenuBarMetrics {
    static constexpr std::array<MenuBarMetric, 6> allCases{MenuBarMetric::today, MenuBarMetric::thisMonth,
        MenuBarMetric::last30, MenuBarMetric::thisYear, MenuBarMetric::allTime, MenuBarMetric::mrr};
    [[nodiscard]] static QString rawValue(MenuBarMetric metric);
    // The case with exactly this name, or none.
    [[nodiscard]] static std::optional<MenuBarMetric> fromRaw(QStringView raw);
    // The figure in minor units of the data's currency: a period's gross, or
    // the MRR. Absent when the data hold no such summary or no MRR.
    [[nodiscard]] static std::optional<qint64> value(MenuBarMetric metric, const DashboardData &data);
};

} // namespace zephlow
