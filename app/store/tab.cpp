#include "store/tab.h"

#include <algorithm>

namespace zephlow {

QString Tabs::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::overview:
        return QStringLiteral("overview");
    case Tab::activity:
        return QStringLiteral("activity");
    case Tab::mrr:
        return QStringLiteral("mrr");
    case Tab::share:
        return QStringLiteral("share");
    }
    Q_UNREACHABLE();
}

std::optional<Tab> Tabs::fromRaw(QStringView raw)
{
    for (Tab tab : allCases)
        if (raw == rawValue(tab))
            return tab;
    return std::nullopt;
}

int Tabs::position(Tab tab)
{
    return int(std::find(allCases.begin(), allCases.end(), tab) - allCases.begin()) + 1;
}

} // namespace zephlow
