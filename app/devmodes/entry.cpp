#include "devmodes/entry.h"

namespace zephlow {

Entry::Mode Entry::mode(const QStringList &arguments)
{
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot")); at >= 0 && at + 1 < arguments.size())
        return Mode::snapshot;
    if (arguments.contains(QStringLiteral("--check-discounts")))
        return Mode::checkDiscounts;
    if (arguments.contains(QStringLiteral("--check")))
        return Mode::check;
    return Mode::app;
}

} // namespace zephlow
