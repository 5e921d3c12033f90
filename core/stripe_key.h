// What a Stripe API key may be, wherever it comes from: typed into the
// connect form or read back from the keyring. A key goes into a request
// header, where a line break would end it and begin another header.
#pragma once

#include <QString>

#include <optional>

namespace zephlow {

struct StripeKey {
    // Longer than any key Stripe gives out.
    static constexpr qsizetype maxLength = 255;

    // The key as it is sent, without the spaces around it, or absent when
    // it is no secret or restricted key: another start, a character that
    // is not printable (a line break, a control character), or too long.
    [[nodiscard]] static std::optional<QString> usable(const QString &text);
};

} // namespace zephlow
