#include "stripe_event.h"

#include "str.h"

namespace zephlow {

std::optional<QString> StripeEvent::customerId() const
{
    return Str::nonEmpty(object, "customer");
}

std::optional<StripeEvent> StripeEvent::fromJson(const JsonObject &json)
{
    std::optional<QString> id = json.text("id");
    std::optional<QString> type = json.text("type");
    const std::optional<qint64> created = json.integer("created");
    const std::optional<JsonObject> data = json.object("data");
    if (!id || !type || !created || !data)
        return std::nullopt;
    std::optional<JsonObject> object = data->object("object");
    if (!object)
        return std::nullopt;

    StripeEvent event;
    event.id = *std::move(id);
    event.type = *std::move(type);
    event.created = *created;
    event.livemode = json.boolean("livemode").value_or(true);
    event.object = *std::move(object);
    event.previous = data->object("previous_attributes");
    return event;
}

} // namespace zephlow
