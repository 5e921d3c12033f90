/*
 * Checks how a ledger entry is built from a Stripe balance transaction and how it is written to
 * and read back from its stored JSON form. The Stripe cases start from one sample transaction,
 * swap single members in its text, and run the result through the real parser into fromStripe. The
 * stored cases go the other way round too: an entry becomes text through writeStored and must come
 * back equal through fromStored or fromStoredList. The two readers differ on purpose: Stripe's
 * optional values fall back to defaults when missing or of the wrong kind, while a stored object
 * with one bad known key is refused whole. Sample entries are copied before they are altered, so
 * the tests share no changing state.
 */
#include "core/ledger_entry.h"

#include "ledger_samples.h"
#include "support/ledger_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>
#include <map>
#include <string>

using namespace zephlow;

namespace {

using test::kBare;
using test::kFull;
using test::storedText;

// Stripe's own sample objects, trimmed of the deeper parts nothing reads.
constexpr const char *kBalanceTransaction = R"json({
  "amount": 100, "available_on": 1234567890, "created": 1234567890, "currency": "usd",
  "description": "My First Test Charge (created for API docs)", "exchange_rate": null,
  "fee": 0, "fee_details": [], "id": "txn_1PgaxNB7WZ01zgkWEV3TLf40", "net": 100,
  "object": "balance_transaction", "reporting_category": "charge",
  "source": "ch_1PgafuB7WZ01zgkWXYmPNZs8", "status": "available", "type": "charge",
  "balance_type": "payments"})json";

// Used as an expanded source. The nested "source" has its own id and null money, so an expected
// 100 usd and this charge's own id show that the outer members are the ones read.
constexpr const char *kCharge = R"json({
  "amount": 100, "amount_captured": 0, "amount_refunded": 0, "application": null,
  "balance_transaction": "txn_1PgaxNB7WZ01zgkWEV3TLf40",
  "billing_details": {"address": {"city": null, "country": null}, "email": null, "name": "Jenny Rosen"},
  "captured": false, "created": 1234567890, "currency": "usd", "customer": null,
  "description": "My First Test Charge (created for API docs)", "disputed": false,
  "id": "ch_1PgafuB7WZ01zgkWXYmPNZs8", "livemode": false, "metadata": {}, "object": "charge",
  "outcome": {"reason": null, "type": "type"}, "paid": true, "payment_intent": null,
  "payment_method": "card_1PgaftB7WZ01zgkWm3waTcFp",
  "payment_method_details": {"card": {"brand": "visa", "last4": "4242"}, "type": "card"},
  "refunded": false,
  "refunds": {"data": [], "has_more": false, "object": "list", "url": "/v1/charges/ch_1PgafuB7WZ01zgkWXYmPNZs8/refunds"},
  "status": "succeeded",
  "source": {"amount": null, "currency": null, "id": "obj_123", "object": "source", "type": "ach_credit_transfer"}})json";

// Names its charge by plain id. The "customer" member lets a case fill it in and show that a
// refund's customer is not taken over.
constexpr const char *kRefund = R"json({
  "amount": 100, "balance_transaction": null, "charge": "ch_1PgafuB7WZ01zgkWXYmPNZs8",
  "created": 1234567890, "currency": "usd",
  "destination_details": {"card": {"type": "reversal"}, "type": "card"},
  "id": "re_1Pgc72B7WZ01zgkWqPvrRrPE", "metadata": {}, "object": "refund", "payment_intent": null,
  "reason": null, "status": "succeeded", "customer": null, "payment_method": null})json";

// The amount of 1000 differs from the transaction's 100, so a source amount copied from the wrong
// object would show up.
constexpr const char *kDispute = R"json({
  "amount": 1000, "balance_transactions": [], "charge": "ch_1PgafuB7WZ01zgkWXYmPNZs8",
  "created": 1234567890, "currency": "usd",
  "evidence": {"customer_email_address": null, "uncategorized_text": null},
  "id": "dp_1Pgc71B7WZ01zgkWMevJiAUx", "is_charge_refundable": true, "livemode": false,
  "metadata": {}, "object": "dispute", "reason": "general", "status": "warning_needs_response"})json";

// Must stay equal to the source of kBalanceTransaction, the id of kCharge and the charge of
// kRefund and kDispute, because the expected charge ids are built from it.
constexpr const char *kSampleCharge = "ch_1PgafuB7WZ01zgkWXYmPNZs8";

// Member name to its new raw JSON text; an empty text drops the member.
using Changes = std::map<std::string, std::string>;

// base with members replaced, dropped or added, every other member as it was.
std::string changed(const char *base, const Changes &changes)
{
    // Works on parsed members rather than by replacing text, so a name such as "amount" that also
    // occurs in a nested object is changed at the top level only.
    const std::optional<JsonObject> object = Json::parseObject(std::string_view(base));
    EXPECT_TRUE(object.has_value());
    std::string out = "{";
    // Both passes below write through this one helper, which keeps dropping and comma placement
    // the same for replaced, kept and added members.
    const auto member = [&out](std::string_view key, std::string_view raw) {
        if (raw.empty())
            return;
        // The opening brace alone has size 1, so the first member actually written gets no comma,
        // even when the members before it were dropped.
        if (out.size() > 1)
            out += ',';
        // The key goes in unescaped and the raw text unchecked: keys must need no JSON escapes,
        // and a value has to be complete JSON, with its own quotes if it is text.
        out.append("\"").append(key).append("\":").append(raw);
    };
    // Members of base keep their place here, and a replaced one takes the place of the old.
    object->forEach([&](std::string_view key, const JsonValue &value) {
        const auto found = changes.find(std::string(key));
        if (found != changes.end())
            member(key, found->second);
        else
            member(key, value.toJson().toStdString());
    });
    // Names that base has were replaced or dropped above; writing them again would give duplicate
    // keys or bring back a dropped one. New names follow in the sorted order of the map.
    for (const auto &[key, raw] : changes) {
        if (!object->contains(key))
            member(key, raw);
    }
    return out + "}";
}

// Text that doesn't parse is reported with the text itself, and an empty object lets the caller
// run on. EXPECT is used because a fatal ASSERT can't stand in a function that returns a value.
JsonObject parsed(const std::string &text)
{
    std::optional<JsonObject> object = Json::parseObject(std::string_view(text));
    EXPECT_TRUE(object.has_value()) << text;
    return object.value_or(JsonObject());
}

// Without changes this reads the sample as it stands. Going through text means the reader meets
// numbers in the spelling a case gives them, such as 100.0 or 1e2.
std::optional<LedgerEntry> transaction(const Changes &changes = {})
{
    return LedgerEntry::fromStripe(parsed(changed(kBalanceTransaction, changes)));
}

// Takes the object's text exactly as given, so key order and number spelling reach the strict
// reader untouched.
std::optional<LedgerEntry> stored(const std::string &text)
{
    return LedgerEntry::fromStored(parsed(text));
}


} // namespace

// The sample's source is a plain charge id, which fills chargeId but tells nothing of source money
// or customer. Those fields and the null exchange rate stay unset, so the expected entry leaves
// them out.
TEST(LedgerEntryFromStripe, SampleTransaction)
{
    // Designated initializers must follow the order in which the fields are declared, which is not
    // the order the keys have in a stored file.
    const LedgerEntry expected = {
        .id = QStringLiteral("txn_1PgaxNB7WZ01zgkWEV3TLf40"),
        .created = 1234567890,
        .amount = 100,
        .fee = 0,
        .net = 100,
        .chargeId = QString::fromLatin1(kSampleCharge),
        .description = QStringLiteral("My First Test Charge (created for API docs)"),
        .category = QStringLiteral("charge"),
        .currency = QStringLiteral("usd"),
    };
    EXPECT_EQ(transaction(), expected);
}

// With no fee, net or reporting category sent, the fee becomes 0, the net takes the amount of 500,
// and the category comes from the type.
TEST(LedgerEntryFromStripe, BareTransactionTakesDefaults)
{
    const auto entry = LedgerEntry::fromStripe(
        parsed(R"({"id": "txn_9", "amount": 500, "currency": "eur", "created": 1700000000, "type": "charge"})"));
    const LedgerEntry expected = {
        .id = QStringLiteral("txn_9"),
        .created = 1700000000,
        .amount = 500,
        .fee = 0,
        .net = 500,
        .category = QStringLiteral("charge"),
        .currency = QStringLiteral("eur"),
    };
    EXPECT_EQ(entry, expected);
}

// Without a usable id, amount, currency and created there is no entry at all, whereas other
// members have fallbacks.
TEST(LedgerEntryFromStripe, RequiredValues)
{
    struct Case {
        const char *name;
        Changes changes;
        bool readable;
    };
    // Whole numbers are judged by how they are written, not by their value: 100.0 and 1e2 both
    // equal 100 but are refused. The limit is that of a signed 64-bit integer, so
    // 9223372036854775807 is read and one more is not.
    const Case cases[] = {
        {"no id", {{"id", ""}}, false},
        {"no amount", {{"amount", ""}}, false},
        {"no currency", {{"currency", ""}}, false},
        {"no created", {{"created", ""}}, false},
        {"null id", {{"id", "null"}}, false},
        {"numeric id", {{"id", "42"}}, false},
        {"fractional amount", {{"amount", "100.5"}}, false},
        {"amount with a fraction of zero", {{"amount", "100.0"}}, false},
        {"amount with an exponent", {{"amount", "1e2"}}, false},
        {"amount beyond 64 bits", {{"amount", "9223372036854775808"}}, false},
        {"created as text", {{"created", "\"1234567890\""}}, false},
        {"boolean amount", {{"amount", "true"}}, false},
        // Content is not judged: an empty currency and a negative amount stay.
        {"empty currency", {{"currency", "\"\""}}, true},
        {"negative amount", {{"amount", "-100"}}, true},
        {"largest amount", {{"amount", "9223372036854775807"}}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transaction(c.changes).has_value(), c.readable) << c.name;
}

// A non-empty text in reporting_category is the category, unchanged. Otherwise the type decides:
// payment becomes charge, payment_refund becomes refund, other texts stay as they are, and a
// missing or non-text type gives an empty category.
TEST(LedgerEntryFromStripe, CategoryRule)
{
    struct Case {
        const char *type; // raw JSON, empty for missing
        const char *reportingCategory;
        const char *category;
        bool isSale;
    };
    // For instance, type "payment" with reporting category 7 skips the number and maps to
    // "charge", a sale. Type "charge" with reporting category "payment" keeps "payment", which is
    // no sale.
    const Case cases[] = {
        {R"("charge")", "", "charge", true},
        {R"("payment")", "", "charge", true},
        {R"("refund")", "", "refund", true},
        {R"("payment_refund")", "", "refund", true},
        {R"("adjustment")", "", "adjustment", false},
        {R"("payout")", "", "payout", false},
        {"", "", "", false},
        {"null", "null", "", false},
        {"42", "", "", false},
        // The reporting category wins over the type, unless it is empty.
        {R"("charge")", R"("fee")", "fee", false},
        {R"("payment")", R"("")", "charge", true},
        {R"("adjustment")", R"("dispute")", "dispute", true},
        {R"("adjustment")", R"("dispute_reversal")", "dispute_reversal", true},
        {R"("charge")", R"("partial_capture_reversal")", "partial_capture_reversal", true},
        {R"("payment")", "7", "charge", true},
        // Taken as it is, never mapped: only the type is.
        {R"("charge")", R"("payment")", "payment", false},
    };
    for (const Case &c : cases) {
        // Both members are set in every case. The sample has a reporting category of its own,
        // "charge", which would win over the type if it were left in place.
        const auto entry = transaction({{"type", c.type}, {"reporting_category", c.reportingCategory}});
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->category, QString::fromUtf8(c.category)) << c.type << " " << c.reportingCategory;
        EXPECT_EQ(entry->isSale(), c.isSale) << c.type << " " << c.reportingCategory;
    }
}

// The match is exact: "Charge" and "charge " with a trailing space are not sales, so a category
// has to reach isSale in the very spelling the rule knows.
TEST(LedgerEntry, IsSale)
{
    const std::pair<const char *, bool> cases[] = {
        {"charge", true}, {"refund", true}, {"partial_capture_reversal", true}, {"dispute", true},
        {"dispute_reversal", true}, {"fee", false}, {"adjustment", false}, {"payout", false},
        {"Charge", false}, {"charge ", false}, {"", false},
    };
    for (const auto &[category, isSale] : cases) {
        LedgerEntry entry;
        entry.category = QString::fromUtf8(category);
        EXPECT_EQ(entry.isSale(), isSale) << category;
    }
}

// A fee that is missing, null or of the wrong kind counts as 0, and such a net counts as the
// amount. An unusable rate or description is left unset, and the entry is still read.
TEST(LedgerEntryFromStripe, FeeNetRateAndDescriptionFallbacks)
{
    struct Case {
        const char *name;
        Changes changes;
        qint64 fee;
        qint64 net;
        std::optional<double> exchangeRate;
        std::optional<QString> description;
    };
    const auto sampleDescription = QStringLiteral("My First Test Charge (created for API docs)");
    // With amount 2500, a fee of "5" as text and a net of 2400.5, neither value is a whole number,
    // so the entry gets fee 0 and net 2500. An empty description is kept as a present, empty text,
    // unlike a missing or null one.
    const Case cases[] = {
        {"sample", {}, 0, 100, std::nullopt, sampleDescription},
        {"no fee, no net", {{"amount", "2500"}, {"fee", ""}, {"net", ""}}, 0, 2500, std::nullopt, sampleDescription},
        {"null fee and net", {{"amount", "2500"}, {"fee", "null"}, {"net", "null"}}, 0, 2500, std::nullopt,
         sampleDescription},
        {"text fee, fractional net", {{"amount", "2500"}, {"fee", "\"5\""}, {"net", "2400.5"}}, 0, 2500,
         std::nullopt, sampleDescription},
        // No rule ties net to amount and fee.
        {"net kept as sent", {{"amount", "2500"}, {"fee", "103"}, {"net", "2000"}}, 103, 2000, std::nullopt,
         sampleDescription},
        {"negative fee", {{"fee", "-30"}}, -30, 100, std::nullopt, sampleDescription},
        {"rate of one", {{"exchange_rate", "1"}}, 0, 100, 1.0, sampleDescription},
        {"fractional rate", {{"exchange_rate", "0.912345"}}, 0, 100, 0.912345, sampleDescription},
        {"rate written with an exponent", {{"exchange_rate", "1.1e0"}}, 0, 100, 1.1, sampleDescription},
        {"rate as text", {{"exchange_rate", "\"1.1\""}}, 0, 100, std::nullopt, sampleDescription},
        {"boolean rate", {{"exchange_rate", "true"}}, 0, 100, std::nullopt, sampleDescription},
        {"no description", {{"description", ""}}, 0, 100, std::nullopt, std::nullopt},
        {"null description", {{"description", "null"}}, 0, 100, std::nullopt, std::nullopt},
        {"empty description", {{"description", "\"\""}}, 0, 100, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        const auto entry = transaction(c.changes);
        // The fields are read through the optional below, so an unreadable entry has to end the
        // test here.
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_EQ(entry->fee, c.fee) << c.name;
        EXPECT_EQ(entry->net, c.net) << c.name;
        EXPECT_EQ(entry->exchangeRate, c.exchangeRate) << c.name;
        EXPECT_EQ(entry->description, c.description) << c.name;
    }
}

// A source is either a bare id or an expanded object. A bare id can give only a charge id,
// recognised by its ch_ or py_ prefix. An object gives its currency and amount, and its "object"
// kind decides whether a charge id and a customer can be had from it.
TEST(LedgerEntryFromStripe, Sources)
{
    struct Case {
        const char *name;
        std::string source; // raw JSON, empty for missing
        std::optional<QString> sourceCurrency;
        std::optional<qint64> sourceAmount;
        std::optional<QString> customer;
        std::optional<QString> chargeId;
    };
    const auto usd = QStringLiteral("usd");
    const auto sampleCharge = QString::fromLatin1(kSampleCharge);
    const auto cus = QStringLiteral("cus_NffrFeUfNV2Hib");
    // In the expected values {} means unset. In "refund of an expanded charge" the charge id comes
    // from the nested charge's id, while the customer inside that charge is still not used. In "no
    // object kind" the ch_ prefix doesn't help: an object without its kind gives money only.
    const Case cases[] = {
        // Not expanded: only a charge or payment id says anything.
        {"charge id", R"("ch_3MmlLrLkdIwHu7ix0snN0B15")", {}, {}, {}, QStringLiteral("ch_3MmlLrLkdIwHu7ix0snN0B15")},
        {"payment id", R"("py_1Abc")", {}, {}, {}, QStringLiteral("py_1Abc")},
        {"refund id", R"("re_1Pgc72B7WZ01zgkWqPvrRrPE")", {}, {}, {}, {}},
        {"dispute id", R"("dp_1Pgc71B7WZ01zgkWMevJiAUx")", {}, {}, {}, {}},
        {"payout id", R"("po_1Abc")", {}, {}, {}, {}},
        {"upper-case charge id", R"("CH_1Abc")", {}, {}, {}, {}},
        {"bare prefix", R"("ch_")", {}, {}, {}, QStringLiteral("ch_")},
        {"empty text", R"("")", {}, {}, {}, {}},
        {"missing", "", {}, {}, {}, {}},
        {"null", "null", {}, {}, {}, {}},
        {"number", "12", {}, {}, {}, {}},
        {"array", R"(["ch_1"])", {}, {}, {}, {}},
        // Expanded charge: its id and customer.
        {"charge, customer id", changed(kCharge, {{"customer", "\"cus_NffrFeUfNV2Hib\""}}), usd, 100, cus,
         sampleCharge},
        {"charge, null customer", kCharge, usd, 100, {}, sampleCharge},
        {"charge, empty customer", changed(kCharge, {{"customer", R"("")"}}), usd, 100, {}, sampleCharge},
        {"charge, no customer", changed(kCharge, {{"customer", ""}}), usd, 100, {}, sampleCharge},
        {"charge, expanded customer",
         changed(kCharge, {{"customer", R"({"id": "cus_NffrFeUfNV2Hib", "object": "customer", "name": "Jenny Rosen"})"}}),
         usd, 100, cus, sampleCharge},
        {"charge without id", changed(kCharge, {{"id", ""}, {"customer", "\"cus_NffrFeUfNV2Hib\""}}), usd, 100, cus,
         {}},
        {"charge in another currency", changed(kCharge, {{"currency", R"("eur")"}, {"amount", "-2000"}}),
         QStringLiteral("eur"), -2000, {}, sampleCharge},
        {"charge with a fractional amount", changed(kCharge, {{"amount", "99.5"}}), usd, {}, {}, sampleCharge},
        // Expanded refund or dispute: the charge they belong to, never a customer.
        {"refund", changed(kRefund, {{"customer", "\"cus_NffrFeUfNV2Hib\""}}), usd, 100, {}, sampleCharge},
        {"refund of an expanded charge",
         changed(kRefund, {{"charge", changed(kCharge, {{"customer", "\"cus_NffrFeUfNV2Hib\""}})}}), usd, 100, {},
         sampleCharge},
        {"refund without charge", changed(kRefund, {{"charge", "null"}}), usd, 100, {}, {}},
        {"refund with an empty charge", changed(kRefund, {{"charge", R"("")"}}), usd, 100, {}, {}},
        {"dispute", kDispute, usd, 1000, {}, sampleCharge},
        {"dispute in yen", changed(kDispute, {{"currency", R"("jpy")"}, {"amount", "1500"}}), QStringLiteral("jpy"),
         1500, {}, sampleCharge},
        // Other kinds give their money but no charge.
        {"payout",
         R"({"id": "po_1", "object": "payout", "amount": 5000, "currency": "usd", "destination": "ba_1"})", usd,
         5000, {}, {}},
        {"no object kind", R"({"id": "ch_1", "amount": 5000, "currency": "usd", "customer": "cus_1"})", usd, 5000,
         {}, {}},
        {"charge source, amount and currency null", R"({"id": "ch_1", "object": "charge", "amount": null,
           "currency": null})",
         {}, {}, {}, QStringLiteral("ch_1")},
    };
    for (const Case &c : cases) {
        // Only the source changes; the transaction's own 100 usd stays. The cases with 5000, 1500
        // or -2000 therefore show that the source fields come from the source object.
        const auto entry = transaction({{"source", c.source}});
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_EQ(entry->sourceCurrency, c.sourceCurrency) << c.name;
        EXPECT_EQ(entry->sourceAmount, c.sourceAmount) << c.name;
        EXPECT_EQ(entry->customer, c.customer) << c.name;
        EXPECT_EQ(entry->chargeId, c.chargeId) << c.name;
    }
}

// Whatever an entry holds must survive writing and reading, including values at the edge of what
// JSON text can carry.
TEST(LedgerEntryStored, RoundTrip)
{
    LedgerEntry awkward = kFull;
    // Quotes, backslash, line break, tab and the control character have to be escaped in JSON, and
    // the emoji lies outside the 16-bit range, so it takes a surrogate pair in a QString.
    awkward.description = QStringLiteral("Refund \"quoted\"\\ line\nbreak\ttab \u00e9\u20ac \U0001F600 \x01");
    // A customer that is present but empty must come back as such and not as an unset one.
    awkward.customer = QString();
    // One third has no finite decimal form, so the text needs enough digits for the reader to
    // arrive at the very same double.
    awkward.exchangeRate = 1.0 / 3.0;
    awkward.sourceAmount = std::numeric_limits<qint64>::min();
    awkward.amount = std::numeric_limits<qint64>::max();
    LedgerEntry tinyRate = kBare;
    // Rates this small or large are often spelled with an exponent. The amounts refuse that
    // spelling, but a rate must read back to the same value.
    tinyRate.exchangeRate = 1e-7;
    LedgerEntry hugeRate = kBare;
    hugeRate.exchangeRate = 1e21;
    LedgerEntry wholeRate = kBare;
    // A whole rate may be written without a fraction, so the reader has to take an integer
    // spelling for this field.
    wholeRate.exchangeRate = 1.0;

    for (const LedgerEntry &entry : {kFull, kBare, awkward, tinyRate, hugeRate, wholeRate}) {
        const QByteArray text = storedText(entry);
        // Equality with the optional also fails when the text can't be read at all; the text is
        // printed to show which entry it was.
        EXPECT_EQ(stored(text.toStdString()), entry) << text.constData();
    }
}


// Files written must stay byte for byte what older versions wrote: the keys
// keep their order whatever order the fields have in memory.
TEST(LedgerEntryStored, WritesTheKeysInTheirFixedOrder)
{
    EXPECT_EQ(storedText(kFull),
        QByteArray(R"({"id":"txn_1","created":1700000000,"category":"charge","currency":"usd","amount":2200,)"
                   R"("fee":94,"net":2106,"exchangeRate":1.0987654321,"sourceCurrency":"eur","sourceAmount":2000,)"
                   R"("customer":"cus_1","chargeId":"ch_1","description":"Subscription creation"})"));
    // A zero fee is still written, since a reader would refuse an object without it. Only the
    // optional keys disappear, leaving no stray comma.
    EXPECT_EQ(storedText(kBare),
        QByteArray(R"({"id":"txn_2","created":1700000100,"category":"payout","currency":"usd","amount":-5000,)"
                   R"("fee":0,"net":-5000})"));
}
TEST(LedgerEntryStored, KeysAreTheFieldNamesAndAbsentOnesAreLeftOut)
{
    // Reads the names back from the written text and checks on the way that an unset value is left
    // out rather than written as null.
    const auto keys = [](const LedgerEntry &entry) {
        QSet<QString> keys;
        parsed(storedText(entry).toStdString()).forEach([&](std::string_view key, const JsonValue &value) {
            EXPECT_FALSE(value.isNull());
            keys.insert(QString::fromUtf8(key.data(), qsizetype(key.size())));
        });
        return keys;
    };
    const QSet<QString> seven = {"id", "created", "category", "currency", "amount", "fee", "net"};
    EXPECT_EQ(keys(kBare), seven);
    const QSet<QString> optional = {"exchangeRate", "sourceCurrency", "sourceAmount", "customer", "chargeId",
                                    "description"};
    EXPECT_EQ(keys(kFull), seven + optional);

    // JSON has no NaN: the rate goes rather than the whole file.
    LedgerEntry nan = kBare;
    nan.exchangeRate = std::nan("");
    EXPECT_EQ(keys(nan), seven);
    // Compared with kBare, not with the entry that was written: the rate is gone after reading,
    // and a NaN would not equal itself anyway.
    EXPECT_EQ(stored(storedText(nan).toStdString()), kBare);
}

// A stored file is the program's own format, so a wrong kind is taken as damage. A missing fee,
// which fromStripe turns into 0, makes fromStored give nothing.
TEST(LedgerEntryStored, StrictReading)
{
    // Starts from the entry with all optional keys set, so that a case can null, drop or spoil any
    // one of them while the rest stay valid.
    const std::string base = storedText(kFull).toStdString();
    struct Case {
        const char *name;
        Changes changes;
        std::optional<LedgerEntry> expected;
    };
    LedgerEntry noRate = kFull;
    noRate.exchangeRate.reset();
    LedgerEntry noOptionals = kFull;
    noOptionals.exchangeRate.reset();
    noOptionals.sourceCurrency.reset();
    noOptionals.sourceAmount.reset();
    noOptionals.customer.reset();
    noOptionals.chargeId.reset();
    noOptionals.description.reset();
    LedgerEntry wholeRate = kFull;
    wholeRate.exchangeRate = 2.0;

    // Null and missing mean the same for an optional key, but both are refused for the seven that
    // are always written. Names must match exactly: exchange_rate is an unknown key here, so its
    // text value "x" does no harm to exchangeRate.
    const Case cases[] = {
        {"as written", {}, kFull},
        {"null rate", {{"exchangeRate", "null"}}, noRate},
        {"whole-number rate", {{"exchangeRate", "2"}}, wholeRate},
        {"every optional null",
         {{"exchangeRate", "null"}, {"sourceCurrency", "null"}, {"sourceAmount", "null"}, {"customer", "null"},
          {"chargeId", "null"}, {"description", "null"}},
         noOptionals},
        {"every optional missing",
         {{"exchangeRate", ""}, {"sourceCurrency", ""}, {"sourceAmount", ""}, {"customer", ""}, {"chargeId", ""},
          {"description", ""}},
         noOptionals},
        {"other keys ignored", {{"object", "\"balance_transaction\""}, {"exchange_rate", "\"x\""}}, kFull},
        // Each always-written key must be there with its kind.
        {"no id", {{"id", ""}}, std::nullopt},
        {"no created", {{"created", ""}}, std::nullopt},
        {"no category", {{"category", ""}}, std::nullopt},
        {"no currency", {{"currency", ""}}, std::nullopt},
        {"no amount", {{"amount", ""}}, std::nullopt},
        {"no fee", {{"fee", ""}}, std::nullopt},
        {"no net", {{"net", ""}}, std::nullopt},
        {"null category", {{"category", "null"}}, std::nullopt},
        {"null net", {{"net", "null"}}, std::nullopt},
        {"numeric id", {{"id", "1"}}, std::nullopt},
        {"created as text", {{"created", "\"1700000000\""}}, std::nullopt},
        {"fractional amount", {{"amount", "2200.5"}}, std::nullopt},
        {"amount written with a fraction", {{"amount", "2200.0"}}, std::nullopt},
        {"fee beyond 64 bits", {{"fee", "9223372036854775808"}}, std::nullopt},
        // An optional key of another kind spoils the object too.
        {"text sourceAmount", {{"sourceAmount", "\"2000\""}}, std::nullopt},
        {"fractional sourceAmount", {{"sourceAmount", "2000.5"}}, std::nullopt},
        {"text rate", {{"exchangeRate", "\"1.1\""}}, std::nullopt},
        {"boolean rate", {{"exchangeRate", "false"}}, std::nullopt},
        {"numeric sourceCurrency", {{"sourceCurrency", "1"}}, std::nullopt},
        {"object customer", {{"customer", R"({"id": "cus_1"})"}}, std::nullopt},
        {"numeric chargeId", {{"chargeId", "7"}}, std::nullopt},
        {"array description", {{"description", "[]"}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stored(changed(base.c_str(), c.changes)), c.expected) << c.name;

    EXPECT_EQ(stored("{}"), std::nullopt);
    EXPECT_EQ(LedgerEntry::fromStored(JsonObject()), std::nullopt);
}

// The order fixed for writing is not required for reading: the same members in reverse still give
// the same entry.
TEST(LedgerEntryStored, KeyOrderCarriesNoMeaning)
{
    const auto entry = stored(R"({"net": -5000, "fee": 0, "amount": -5000, "currency": "usd",
                                  "category": "payout", "created": 1700000100, "id": "txn_2"})");
    EXPECT_EQ(entry, kBare);
}

TEST(LedgerEntryStored, WholeList)
{
    // Enough distinct currencies and categories to pass any sharing of texts,
    // which must never mix one value up with another.
    QList<LedgerEntry> entries;
    // The three divisors differ, so the texts fall into step with each other in no simple way.
    // Entry 101, for example, gets currency c4, category k12 and source currency s18. Over the
    // whole run that makes 97 + 89 + 83 = 269 different texts.
    for (int i = 0; i < 300; ++i) {
        LedgerEntry entry = i % 2 ? kFull : kBare;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created += i;
        entry.currency = QStringLiteral("c%1").arg(i % 97);
        entry.category = QStringLiteral("k%1").arg(i % 89);
        // Even entries come from kBare and have no source currency; they must come back without
        // one, though their neighbours have it.
        if (entry.sourceCurrency)
            entry.sourceCurrency = QStringLiteral("s%1").arg(i % 83);
        entries.append(entry);
    }
    QByteArray text = "[";
    // writeStored appends one object and no separator, so the brackets and commas of the list are
    // added here.
    for (const LedgerEntry &entry : entries) {
        if (text.size() > 1)
            text.append(',');
        entry.writeStored(text);
    }
    text.append(']');
    const auto value = Json::parse(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(LedgerEntry::fromStoredList(*value), entries);

    struct Case {
        const char *name;
        std::string json;
        std::optional<QList<LedgerEntry>> expected;
    };
    const std::string bare = storedText(kBare).toStdString();
    // Valid JSON that the strict reader refuses, for the case where one bad entry spoils a good
    // one beside it.
    const std::string noNet = changed(bare.c_str(), {{"net", ""}});
    // An empty list is a result of its own, distinct from the unset value that stands for a list
    // that could not be read.
    const Case cases[] = {
        {"empty", "[]", QList<LedgerEntry>()},
        {"one", "[" + bare + "]", QList<LedgerEntry>{kBare}},
        // All or nothing.
        {"one bad entry", "[" + bare + "," + noNet + "]", std::nullopt},
        {"a null element", "[" + bare + ",null]", std::nullopt},
        {"a text element", "[\"" + std::string("txn_1") + "\"]", std::nullopt},
        {"an object, not a list", bare, std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsedList = Json::parse(std::string_view(c.json));
        // The text must parse, so that an unset result below comes from fromStoredList and not
        // from broken JSON.
        ASSERT_TRUE(parsedList.has_value()) << c.name;
        EXPECT_EQ(LedgerEntry::fromStoredList(*parsedList), c.expected) << c.name;
    }
    // A default-made value is no array either, and gives no list rather than an empty one.
    EXPECT_EQ(LedgerEntry::fromStoredList(JsonValue()), std::nullopt);
}
