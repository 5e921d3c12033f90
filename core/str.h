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
};

} // namespace zephlow
