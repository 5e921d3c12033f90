/*
 * Makes the window's records and reads events back out of them: from() keeps id, creation time and
 * text, and Parsed parses that text anew at each call.
 */
#include "sync/event_window.h"

#include <string_view>
#include <utility>

namespace zephlow {

RawEvent RawEvent::from(const JsonObject &object)
{
    return from(object, StripeEvent::fromJson(object), EventText(object.toJson()));
}

RawEvent RawEvent::from(const JsonObject &object, const std::optional<StripeEvent> &event, EventText text)
{
    RawEvent raw;
    if (event) {
        raw.id = event->id;
        raw.created = event->created;
    } else {
        // An event the fact rules cannot read still gets its id and time, straight from the
        // object.
        const auto [id, created] = object.values({ "id", "created" });
        const std::optional<std::string_view> text = id ? id->textView() : std::nullopt;
        raw.id = text ? OptionalText(CompactText::fromUtf8(*text)) : OptionalText();
        raw.created = (created ? created->integer() : std::nullopt).value_or(0);
    }
    raw.text = std::move(text);
    // Set after the move, which replaces the whole source word, this bit included.
    raw.text.setReadable(event.has_value());
    return raw;
}

StripeEvent RawEvent::Parsed::operator*() const
{
    const std::optional<QByteArray> text = record().text.bytes();
    const std::optional<JsonObject> object = text ? Json::parseObject(*text) : std::nullopt;
    std::optional<StripeEvent> event = object ? StripeEvent::fromJson(*object) : std::nullopt;
    return event ? *std::move(event) : StripeEvent {};
}

} // namespace zephlow
