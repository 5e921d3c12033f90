// One Stripe event, as the fact rules read it.
#pragma once

#include "core/compact_text.h"
#include "core/json.h"
#include "core/text_blocks.h"

#include <QString>
#include <optional>

namespace zephlow {

struct StripeEvent {
    // Kept by the event's facts and its raw record alike.
    CompactText id;
    // For example "customer.subscription.updated".
    QString type;
    qint64 created = 0;
    bool livemode = true;
    // data.object: what the event is about, as Stripe sent it.
    JsonObject object;
    // data.previous_attributes: the changed fields with their old values.
    std::optional<JsonObject> previous;

    // The customer of object, sent as an id or an expanded customer.
    [[nodiscard]] std::optional<QString> customerId() const;

    // Absent when id, type, created or data.object is missing.
    [[nodiscard]] static std::optional<StripeEvent> fromJson(const JsonObject &json);
    // The same with the id laid in ids' blocks, for many events read at once.
    [[nodiscard]] static std::optional<StripeEvent> fromJson(const JsonObject &json, TextBlocks &ids);
    // The same sharing known when it is the id, as for an event read again.
    [[nodiscard]] static std::optional<StripeEvent> fromJson(
        const JsonObject &json, const OptionalText &known);

    friend bool operator==(const StripeEvent &, const StripeEvent &) = default;
};

} // namespace zephlow
