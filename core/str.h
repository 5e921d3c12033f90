#pragma once

#include "core/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zephlow {

// Stripe sends an id either as text or, when expanded, as an object.
struct Str {
    // A non-empty text as it is; an object's "id" when that is text (even an
    // empty one); anything else absent.
    [[nodiscard]] static std::optional<QString> nonEmpty(const std::optional<JsonValue> &value);
    // nonEmpty of the value under key.
    [[nodiscard]] static std::optional<QString> nonEmpty(const JsonObject &object, std::string_view key)
    {
        return nonEmpty(object.value(key));
    }

    // The longest account name kept, in UTF-16 units: a name comes from
    // Stripe or the user and is drawn on every screen.
    static constexpr qsizetype maxNameLength = 200;

    // The text cut to at most maxLength UTF-16 units at the last whole
    // character (grapheme) that fits: for names from outside, which may be
    // of any length.
    [[nodiscard]] static QString cut(const QString &text, qsizetype maxLength);
};

} // namespace zephlow
