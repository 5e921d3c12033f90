/*
 * Checks how a Stripe event's JSON becomes a StripeEvent, which inputs make fromJson give nothing,
 * and how customerId reads the event's inner object. Each test turns JSON text into a JsonObject
 * through one helper, hands it to StripeEvent::fromJson and looks at the optional that comes back.
 * One test reads a full event; the others run tables in which each row changes one detail of a
 * minimal event.
 */
#include "core/stripe_event.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace zephlow;

namespace {

// A parse failure is reported here with the offending text, and an empty object is returned so the
// caller can go on. Without that report, a typo in a row that expects rejection would go
// unnoticed, because an empty object has no id and is rejected too.
JsonObject eventObject(const char *text)
{
    auto parsed = Json::parseObject(std::string_view(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(JsonObject());
}

} // namespace

TEST(StripeEvent, ParsesAStripeEvent)
{
    const JsonObject json = eventObject(R"({
        "id": "evt_1Pgc76B7WZ01zgkWwyRHS12y",
        "object": "event",
        "api_version": null,
        "created": 1234567890,
        "data": {
            "object": {"id": "sub_1", "object": "subscription", "customer": "cus_Q8", "status": "active"},
            "previous_attributes": {"status": "trialing"}
        },
        "livemode": false,
        "pending_webhooks": 0,
        "request": {"id": null, "idempotency_key": null},
        "type": "customer.subscription.updated"
    })");

    const std::optional<StripeEvent> event = StripeEvent::fromJson(json);

    ASSERT_TRUE(event);
    EXPECT_EQ(event->id, QStringLiteral("evt_1Pgc76B7WZ01zgkWwyRHS12y"));
    EXPECT_EQ(event->type, QStringLiteral("customer.subscription.updated"));
    EXPECT_EQ(event->created, 1234567890);
    EXPECT_FALSE(event->livemode);
    EXPECT_EQ(event->object.text("status"), QStringLiteral("active"));
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(event->previous);
    EXPECT_EQ(event->previous->text("status"), QStringLiteral("trialing"));
    EXPECT_EQ(event->customerId(), QStringLiteral("cus_Q8"));
}

TEST(StripeEvent, RequiredAndDefaultedFields)
{
    struct Case {
        const char *name;
        const char *json;
        bool parses;
        // Rows that expect rejection leave out the last two values; the loop moves on before
        // reading them.
        bool livemode = true;
        bool previous = false;
    };
    // A wrong type is treated in two ways. For id, type, created, data and data.object it rejects
    // the event, so created must be a whole number: 1.5 and "1" both fail. For livemode and
    // previous_attributes it counts as missing: the text "false" still gives livemode true, and []
    // gives no previous. An empty previous_attributes object does count as present.
    const Case cases[] = {
        { "minimal", R"({"id":"evt_1","type":"t","created":1,"data":{"object":{}}})", true, true, false },
        { "livemode true", R"({"id":"evt_1","type":"t","created":1,"livemode":true,"data":{"object":{}}})",
            true, true },
        { "livemode not a boolean",
            R"({"id":"evt_1","type":"t","created":1,"livemode":"false","data":{"object":{}}})", true, true },
        { "livemode null", R"({"id":"evt_1","type":"t","created":1,"livemode":null,"data":{"object":{}}})",
            true, true },
        { "previous present",
            R"({"id":"evt_1","type":"t","created":1,"data":{"object":{},"previous_attributes":{}}})", true,
            true, true },
        { "previous null",
            R"({"id":"evt_1","type":"t","created":1,"data":{"object":{},"previous_attributes":null}})", true,
            true, false },
        { "previous not an object",
            R"({"id":"evt_1","type":"t","created":1,"data":{"object":{},"previous_attributes":[]}})", true,
            true, false },
        { "no id", R"({"type":"t","created":1,"data":{"object":{}}})", false },
        { "id not text", R"({"id":1,"type":"t","created":1,"data":{"object":{}}})", false },
        { "no type", R"({"id":"evt_1","created":1,"data":{"object":{}}})", false },
        { "no created", R"({"id":"evt_1","type":"t","data":{"object":{}}})", false },
        { "created with a fraction", R"({"id":"evt_1","type":"t","created":1.5,"data":{"object":{}}})",
            false },
        { "created as text", R"({"id":"evt_1","type":"t","created":"1","data":{"object":{}}})", false },
        { "no data", R"({"id":"evt_1","type":"t","created":1})", false },
        { "data not an object", R"({"id":"evt_1","type":"t","created":1,"data":[]})", false },
        { "no data.object", R"({"id":"evt_1","type":"t","created":1,"data":{"previous_attributes":{}}})",
            false },
        { "data.object not an object", R"({"id":"evt_1","type":"t","created":1,"data":{"object":"sub_1"}})",
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StripeEvent> event = StripeEvent::fromJson(eventObject(c.json));
        // Must come before the skip below, so that a row expected to parse but rejected fails here
        // instead of being passed over.
        ASSERT_EQ(event.has_value(), c.parses);
        if (!event)
            continue;
        EXPECT_EQ(event->livemode, c.livemode);
        EXPECT_EQ(event->previous.has_value(), c.previous);
    }
}

TEST(StripeEvent, CustomerId)
{
    struct Case {
        const char *object;
        std::optional<QString> customer;
    };
    // The customer may be a plain id or an expanded object holding one. An empty string, null, a
    // number and a missing key all give nullopt, never an empty id.
    const Case cases[] = {
        { R"({"customer":"cus_1"})", QStringLiteral("cus_1") },
        { R"({"customer":{"id":"cus_2","object":"customer"}})", QStringLiteral("cus_2") },
        { R"({"customer":""})", std::nullopt },
        { R"({"customer":null})", std::nullopt },
        { R"({"customer":7})", std::nullopt },
        { R"({})", std::nullopt },
    };
    for (const Case &c : cases) {
        // The closing braces end data and the event, so {"customer":"cus_1"} becomes
        // {...,"data":{"object":{"customer":"cus_1"}}}.
        const QByteArray json
            = QByteArray(R"({"id":"evt_1","type":"t","created":1,"data":{"object":)") + c.object + "}}";
        const std::optional<StripeEvent> event = StripeEvent::fromJson(eventObject(json.constData()));
        ASSERT_TRUE(event) << c.object;
        EXPECT_EQ(event->customerId(), c.customer) << c.object;
    }
}
