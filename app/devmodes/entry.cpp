#include "devmodes/entry.h"

namespace zephlow {

Entry::Mode Entry::mode(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--check-discounts")))
        return Mode::checkDiscounts;
    if (arguments.contains(QStringLiteral("--check")))
        return Mode::check;
    return Mode::app;
}

} // namespace zephlow
