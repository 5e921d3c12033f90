#include "core/str.h"

namespace zephlow {

std::optional<QString> Str::nonEmpty(const std::optional<JsonValue> &value)
{
    if (!value)
        return std::nullopt;
    if (auto text = value->textView()) {
        if (!text->empty())
            return QString::fromUtf8(text->data(), qsizetype(text->size()));
        return std::nullopt;
    }
    if (auto object = value->object())
        return object->text("id");
    return std::nullopt;
}

} // namespace zephlow
