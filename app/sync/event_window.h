// The events kept of the last 30 days as Stripe sent them, the span they
// cover, and what the fact rules make of them.
#pragma once

#include "core/fact.h"
#include "core/json.h"
#include "core/story.h"
#include "core/stripe_event.h"
#include "core/text_blocks.h"
#include "sync/event_text.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zephlow {

// One Stripe event of the kept window, exactly as Stripe sent it. Only its
// text is kept, not the parsed form: a parsed event holds on to the whole
// document it came in, which for a cached window is the whole events file.
// The text of an event read from that file stays there.
struct RawEvent {
    // The event as the fact rules read it, parsed again from the record's
    // text each time it is asked for. Reads as the optional it stands for:
    // empty when the event lacks a part the fact rules need, as the text
    // records. It takes no room of its own, and is only ever part of its
    // record: it cannot be copied out of one.
    class Parsed {
    public:
        [[nodiscard]] bool has_value() const { return record().text.readable(); }
        explicit operator bool() const { return has_value(); }
        // Only when has_value(); an empty event when the text can no longer
        // be read.
        [[nodiscard]] StripeEvent operator*() const;

    private:
        friend struct RawEvent;
        Parsed() = default;
        Parsed(const Parsed &) = default;
        Parsed &operator=(const Parsed &) = default;

        [[nodiscard]] const RawEvent &record() const;
    };

    RawEvent() = default;

    // First: a record is found at the address of its first member.
    [[no_unique_address]] Parsed event;
    // The event's "id" when it is text.
    OptionalText id;
    // The event's "created" when it is a whole number, else 0.
    qint64 created = 0;
    // The event's JSON text, as the events file holds it.
    EventText text;

    [[nodiscard]] static RawEvent from(const JsonObject &object);
    // The same from an event already read as the fact rules read it (absent
    // when it lacks a part they need), whose text is given.
    [[nodiscard]] static RawEvent from(
        const JsonObject &object, const std::optional<StripeEvent> &event, EventText text);
};

static_assert(
    std::is_pointer_interconvertible_with_class(&RawEvent::event), "a record is where its first member is");

inline const RawEvent &RawEvent::Parsed::record() const
{
    return *static_cast<const RawEvent *>(static_cast<const void *>(this));
}

struct EventWindow {
    QList<RawEvent> events;
    // The start of the span fetched, and when it was last fetched up to.
    qint64 from = 0;
    qint64 watermark = 0;
};

// What the window's events give: the facts and stories, and what they tell
// of customers' names and of the products in use.
struct WindowFacts {
    QList<Fact> facts;
    QList<Story> stories;
    QHash<QString, QString> inlineNames;
    QSet<QString> productIdsSeen;
};

// What one thread reads events of the window with.
struct EventScratch {
    // From this many events on, those read at once have their ids made in
    // shared blocks; for fewer, most of a block would stay unused.
    static constexpr qsizetype kBlockEvents = 1024;

    std::shared_ptr<simdjson::dom::document> json;
    // For the ids of events read: the facts share them.
    TextBlocks ids;
};
// The i-th event of a run, read with the thread's scratch; absent when it
// gives no facts.
using ReadEvent = std::function<std::optional<StripeEvent>(qsizetype, EventScratch &)>;

} // namespace zephlow
