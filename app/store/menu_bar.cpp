#include "store/menu_bar.h"

#include "store/dashboard_data.h"

namespace zephlow {

QString MenuBarModes::rawValue(MenuBarMode mode)
{
    switch (mode) {
    case MenuBarMode::icon:
        return QStringLiteral("icon");
    case MenuBarMode::amount:
        return QStringLiteral("amount");
    case MenuBarMode::amountWithCurrency:
        return QStringLiteral("amountWithCurrency");
    }
    Q_UNREACHABLE();
}

MenuBarMode MenuBarModes::fromStored(const std::optional<QString> &stored)
{
    if (stored == u"icon")
        return MenuBarMode::icon;
    if (stored == u"amountWithCurrency")
        return MenuBarMode::amountWithCurrency;
    return MenuBarMode::amount;
}

QString MenuBarMetrics::rawValue(MenuBarMetric metric)
{
    switch (metric) {
    case MenuBarMetric::today:
        return QStringLiteral("today");
    case MenuBarMetric::thisMonth:
        return QStringLiteral("thisMonth");
    case MenuBarMetric::last30:
        return QStringLiteral("last30");
    case MenuBarMetric::thisYear:
        return QStringLiteral("thisYear");
    case MenuBarMetric::allTime:
        return QStringLiteral("allTime");
    case MenuBarMetric::mrr:
        return QStringLiteral("mrr");
    }
    Q_UNREACHABLE();
}

std::optional<MenuBarMetric> MenuBarMetrics::fromRaw(QStringView raw)
{
    for (MenuBarMetric metric : allCases)
        if (raw == rawValue(metric))
            return metric;
    return std::nullopt;
}

std::optional<qint64> MenuBarMetrics::value(MenuBarMetric metric, const DashboardData &data)
{
    auto gross = [&](Period period) -> std::optional<qint64> {
        if (const PeriodSummary *summary = data.summary(period))
            return summary->totals.gross;
        return std::nullopt;
    };
    switch (metric) {
    case MenuBarMetric::today:
        return gross(Period::today);
    case MenuBarMetric::thisMonth:
        return gross(Period::thisMonth);
    case MenuBarMetric::last30:
        return gross(Period::last30);
    case MenuBarMetric::thisYear:
        return gross(Period::thisYear);
    case MenuBarMetric::allTime:
        return gross(Period::allTime);
    case MenuBarMetric::mrr:
        return data.mrr;
    }
    Q_UNREACHABLE();
}

} // namespace zephlow
