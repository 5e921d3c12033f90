/*
 * Converts tabs to and from their stored names, and to their place in the bar.
 */
#include "store/tab.h"

#include "core/raw_names.h"

#include <algorithm>

namespace zephlow {

namespace {

constexpr RawNames<Tab, 4> kNames{{
    {Tab::overview, u"overview"},
    {Tab::activity, u"activity"},
    {Tab::mrr, u"mrr"},
    {Tab::share, u"share"},
}};
// Stops the build unless the table's cases equal allCases.
static_assert(rawNameCases(kNames) == Tabs::allCases);

} // namespace

QString Tabs::rawValue(Tab tab)
{
    return rawName(kNames, tab);
}

std::optional<Tab> Tabs::fromRaw(QStringView raw)
{
    return fromRawName(kNames, raw);
}

int Tabs::position(Tab tab)
{
    // mrr stands at index 2, so it gives 3.
    return int(std::find(allCases.begin(), allCases.end(), tab) - allCases.begin()) + 1;
}

} // namespace zephlow
