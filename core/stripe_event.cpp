#include "core/stripe_event.h"

#include "core/str.h"

namespace zephlow {

std::optional<QString> StripeEvent::customerId() const
{
    return Str::nonEmpty(object, "customer");
}

std::optional<StripeEvent> StripeEvent::fromJson(const JsonObject &json)
{
    const auto [idValue, typeValue, createdValue, dataValue, livemodeValue]
        = json.values({ "id", "type", "created", "data", "livemode" });
    const std::optional<std::string_view> id = idValue ? idValue->textView() : std::nullopt;
    std::optional<QString> type = typeValue ? typeValue->text() : std::nullopt;
    const std::optional<qint64> created = createdValue ? createdValue->integer() : std::nullopt;
    const std::optional<JsonObject> data = dataValue ? dataValue->object() : std::nullopt;
    if (!id || !type || !created || !data)
        return std::nullopt;
    const auto [objectValue, previousValue] = data->values({ "object", "previous_attributes" });
    std::optional<JsonObject> object = objectValue ? objectValue->object() : std::nullopt;
    if (!object)
        return std::nullopt;

    StripeEvent event;
    event.id = CompactText::fromUtf8(*id);
    event.type = *std::move(type);
    event.created = *created;
    event.livemode = (livemodeValue ? livemodeValue->boolean() : std::nullopt).value_or(true);
    event.object = *std::move(object);
    event.previous = previousValue ? previousValue->object() : std::nullopt;
    return event;
}

} // namespace zephlow
