/*
 * Translates the tray item's mode and metric to and from the names they are stored under, and
 * picks the chosen figure out of the dashboard data. One table per enum serves both directions, so
 * the name rawValue() gives is the one fromRaw() looks up. The settings store both choices through
 * these functions, and a name that matches no case makes the setting read as its default.
 */
#include "store/menu_bar.h"

#include "core/raw_names.h"
#include "store/dashboard_data.h"

namespace zephlow {

namespace {

constexpr RawNames<MenuBarMode, 3> kModeNames{{
    {MenuBarMode::icon, u"icon"},
    {MenuBarMode::amount, u"amount"},
    {MenuBarMode::amountWithCurrency, u"amountWithCurrency"},
}};
// A case added to allCases without its row in the table stops the build here.
static_assert(rawNameCases(kModeNames) == MenuBarModes::allCases);

constexpr RawNames<MenuBarMetric, 6> kMetricNames{{
    {MenuBarMetric::today, u"today"},
    {MenuBarMetric::thisMonth, u"thisMonth"},
    {MenuBarMetric::last30, u"last30"},
    {MenuBarMetric::thisYear, u"thisYear"},
    {MenuBarMetric::allTime, u"allTime"},
    {MenuBarMetric::mrr, u"mrr"},
}};
static_assert(rawNameCases(kMetricNames) == MenuBarMetrics::allCases);

} // namespace

QString MenuBarModes::rawValue(MenuBarMode mode)
{
    return rawName(kModeNames, mode);
}

std::optional<MenuBarMode> MenuBarModes::fromRaw(QStringView raw)
{
    return fromRawName(kModeNames, raw);
}

QString MenuBarMetrics::rawValue(MenuBarMetric metric)
{
    return rawName(kMetricNames, metric);
}

std::optional<MenuBarMetric> MenuBarMetrics::fromRaw(QStringView raw)
{
    return fromRawName(kMetricNames, raw);
}

std::optional<qint64> MenuBarMetrics::value(MenuBarMetric metric, const DashboardData &data)
{
    // A period without a summary stays absent instead of becoming 0, which would read as a period
    // without sales.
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
