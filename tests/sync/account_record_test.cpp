/*
 * Pins the JSON forms of account and customer records, and the exact text of permission names.
 * Literals go through one parse helper into the decoders, and encoded records are compared byte
 * for byte, so key order counts. Stored forms are strict: a value of the wrong kind refuses the
 * whole record. Customers as Stripe sends them are read leniently, field by field.
 */
#include "support/qt_print.h"
#include "sync/account_record.h"

#include <gtest/gtest.h>

using namespace zephlow;

namespace {

// Text that doesn't parse becomes an empty object, which CustomerInfo decodes to an empty record.
// Literals must therefore be well formed for a case to test what its name says.
JsonObject parse(const char *text)
{
    return Json::parseObject(std::string_view(text)).value_or(JsonObject());
}

AccountConfig sample()
{
    return { QStringLiteral("a1b2c3d4"), QStringLiteral("Acme"), QStringLiteral("rk_live_\u2026wxyz"), true,
        2, std::nullopt };
}

} // namespace

TEST(AccountConfigTest, EncodesWithoutAnAbsentKeychainNameAndReadsItBack)
{
    const AccountConfig config = sample();
    EXPECT_EQ(config.toJson(),
        QByteArray(R"({"id":"a1b2c3d4","name":"Acme","keyHint":"rk_live_)") + "\xe2\x80\xa6"
            + R"(wxyz","livemode":true,"color":2})");
    EXPECT_EQ(AccountConfig::fromJson(parse(config.toJson().constData())), config);

    AccountConfig named = config;
    named.keychainName = QStringLiteral("zephlow");
    EXPECT_TRUE(named.toJson().endsWith(R"("color":2,"keychainName":"zephlow"})"));
    EXPECT_EQ(AccountConfig::fromJson(parse(named.toJson().constData())), named);
    EXPECT_NE(named, config);
    // Unequal values may legally share a hash; this pins that the keychain name is mixed into it.
    EXPECT_NE(qHash(named), qHash(config));
}

TEST(AccountConfigTest, DecodingNeedsTheFiveKeysWithTheirKinds)
{
    struct Case {
        const char *name;
        const char *json;
        bool decodes;
    };
    // A null keychain name counts as absent, but a number there refuses the record. A color of 1.5
    // is refused rather than cut to 1, and a livemode of 1 isn't taken as true.
    const Case cases[] = {
        { "all five", R"({"id":"a","name":"n","keyHint":"h","livemode":false,"color":0})", true },
        { "keychain name null",
            R"({"id":"a","name":"n","keyHint":"h","livemode":false,"color":0,"keychainName":null})", true },
        { "no color", R"({"id":"a","name":"n","keyHint":"h","livemode":false})", false },
        { "color with fraction", R"({"id":"a","name":"n","keyHint":"h","livemode":false,"color":1.5})",
            false },
        { "livemode as number", R"({"id":"a","name":"n","keyHint":"h","livemode":1,"color":0})", false },
        { "id as number", R"({"id":7,"name":"n","keyHint":"h","livemode":true,"color":0})", false },
        { "keychain name as number",
            R"({"id":"a","name":"n","keyHint":"h","livemode":true,"color":0,"keychainName":3})", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountConfig::fromJson(parse(c.json)).has_value(), c.decodes) << c.name;
}

TEST(CustomerInfoTest, DisplayIsTheFirstNonEmptyOfNameAndEmail)
{
    struct Case {
        std::optional<QString> name;
        std::optional<QString> email;
        std::optional<QString> display;
    };
    // An empty name is passed over like an absent one, and two empty strings give no display at
    // all, not an empty one.
    const Case cases[] = {
        { QStringLiteral("Jenny"), QStringLiteral("j@x.io"), QStringLiteral("Jenny") },
        { QString(), QStringLiteral("j@x.io"), QStringLiteral("j@x.io") },
        { std::nullopt, QStringLiteral("j@x.io"), QStringLiteral("j@x.io") },
        { QString(), QString(), std::nullopt },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ((CustomerInfo { c.name, c.email, std::nullopt }.display()), c.display);
}

TEST(CustomerInfoTest, ReadsAStripeCustomerLeniently)
{
    EXPECT_EQ(CustomerInfo::fromStripe(parse(R"({"name":null,"email":"j@x.io","created":1700000000})")),
        (CustomerInfo { std::nullopt, QStringLiteral("j@x.io"), 1700000000 }));
    // Each wrong-typed field is dropped by itself, so the decode still yields a record.
    EXPECT_EQ(CustomerInfo::fromStripe(parse(R"({"name":5,"created":"1700000000"})")), CustomerInfo {});
    // Stripe's answer for a deleted customer carries no name, email or creation time.
    EXPECT_EQ(CustomerInfo::fromStripe(parse(R"({"id":"cus_1","deleted":true})")), CustomerInfo {});
}

TEST(CustomerInfoTest, StoredFormLeavesOutAbsentKeys)
{
    struct Case {
        CustomerInfo info;
        const char *json;
    };
    const Case cases[] = {
        { {}, "{}" },
        { { QStringLiteral("Jenny \"J\""), std::nullopt, 5 }, R"({"name":"Jenny \"J\"","created":5})" },
        { { std::nullopt, QStringLiteral("j@x.io"), std::nullopt }, R"({"email":"j@x.io"})" },
    };
    for (const Case &c : cases) {
        QByteArray out;
        c.info.writeJson(out);
        EXPECT_EQ(out, QByteArray(c.json));
        EXPECT_EQ(CustomerInfo::fromJson(parse(c.json)), c.info) << c.json;
    }
    // Unlike fromStripe, the stored form refuses a created time given as text. Null still reads as
    // absent.
    EXPECT_FALSE(CustomerInfo::fromJson(parse(R"({"created":"5"})")));
    EXPECT_FALSE(CustomerInfo::fromJson(parse(R"({"name":1})")));
    EXPECT_EQ(CustomerInfo::fromJson(parse(R"({"name":null})")), CustomerInfo {});
}

TEST(PermissionTest, RawValuesAreExact)
{
    EXPECT_EQ(Permissions::fromRaw(u"sources"), Permission::sources);
    EXPECT_EQ(Permissions::fromRaw(u"Sources"), std::nullopt);
    EXPECT_EQ(Permissions::fromRaw(u""), std::nullopt);
    QStringList raw;
    for (const Permission permission : Permissions::allCases())
        raw << Permissions::rawValue(permission);
    // The order of allCases is pinned as well as the spelling.
    EXPECT_EQ(raw, (QStringList { "products", "customers", "sources" }));
}
