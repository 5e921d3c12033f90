/*
 * Turns the JSON of a Stripe event into a StripeEvent, or into nothing when a required part is
 * missing. The fromJson overloads share one template, eventOf, and differ just in the callable
 * they pass it to make the CompactText of the id.
 */
#include "core/stripe_event.h"

#include "core/str.h"

namespace zephlow {

std::optional<QString> StripeEvent::customerId() const
{
    return Str::nonEmpty(object, "customer");
}

namespace {

template <typename MakeId> std::optional<StripeEvent> eventOf(const JsonObject &json, const MakeId &makeId)
{
    const auto [idValue, typeValue, createdValue, dataValue, livemodeValue]
        = json.values({ "id", "type", "created", "data", "livemode" });
    // Kept as a view until the checks below have passed: makeId runs only for an event that is
    // accepted, so a rejected one takes no room in the caller's blocks.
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
    event.id = makeId(*id);
    event.type = *std::move(type);
    event.created = *created;
    // A missing or non-boolean livemode counts as live and does not reject the event.
    event.livemode = (livemodeValue ? livemodeValue->boolean() : std::nullopt).value_or(true);
    event.object = *std::move(object);
    event.previous = previousValue ? previousValue->object() : std::nullopt;
    return event;
}

} // namespace

std::optional<StripeEvent> StripeEvent::fromJson(const JsonObject &json)
{
    return eventOf(json, [](std::string_view id) { return CompactText::fromUtf8(id); });
}

std::optional<StripeEvent> StripeEvent::fromJson(const JsonObject &json, TextBlocks &ids)
{
    return eventOf(json, [&ids](std::string_view id) { return ids.makeCompact(id); });
}

std::optional<StripeEvent> StripeEvent::fromJson(const JsonObject &json, const OptionalText &known)
{
    return eventOf(json, [&known](std::string_view id) {
        // Compares across the two encodings, so a new CompactText is made only when the ids differ
        // or none is known.
        const bool same
            = known && QAnyStringView::equal(known->view(), QUtf8StringView(id.data(), qsizetype(id.size())));
        return same ? *known : CompactText::fromUtf8(id);
    });
}

} // namespace zephlow
