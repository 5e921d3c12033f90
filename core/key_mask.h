// Stripe keys never show in full: error texts from servers may repeat the key
// they were sent, and every text the program shows or prints passes here.
#pragma once

#include <QString>

namespace zephlow {

struct KeyMask {
    // The form a key is shown in: its first 8 characters, an ellipsis and
    // its last 4 ("rk_live_…a1b2").
    [[nodiscard]] static QString hint(const QString &key);
    // The text with everything in it that looks like a Stripe key (secret,
    // restricted or publishable, live or test), in any case, glued to a word
    // or percent-encoded, in its hint form.
    [[nodiscard]] static QString masked(const QString &text);
    // The same, and first the given key in any case or percent-encoded,
    // whatever characters it holds, in its own hint form. For texts made
    // from what a server answered to a request with that key.
    [[nodiscard]] static QString masked(const QString &text, const QString &key);
};

} // namespace zephlow
