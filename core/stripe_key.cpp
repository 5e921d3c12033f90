#include "core/stripe_key.h"

#include <algorithm>

namespace zephlow {

std::optional<QString> StripeKey::usable(const QString &text)
{
    QString key = text.trimmed();
    const bool typed = key.startsWith(u"rk_") || key.startsWith(u"sk_");
    const bool printable = std::all_of(key.begin(), key.end(), [](QChar c) { return c.isPrint(); });
    // A paste that caught more than the key.
    const bool fits = key.size() <= maxLength;
    if (!typed || !printable || !fits)
        return std::nullopt;
    return key;
}

} // namespace zephlow
