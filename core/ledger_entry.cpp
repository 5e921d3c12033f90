#include "ledger_entry.h"

#include "str.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace zephlow {

using simdjson::dom::element_type;

namespace {

constexpr std::array<QStringView, 5> kSaleCategories = {
    u"charge", u"refund", u"partial_capture_reversal", u"dispute", u"dispute_reversal",
};

// Distinct texts an Interner keeps; past that, texts are copied as they come.
constexpr size_t kMaxInterned = 64;

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Stripe reports a payment as "payment" on some accounts and "charge" on
// others; the ledger knows only the second.
QString categoryOf(std::string_view type, std::string_view reportingCategory)
{
    if (!reportingCategory.empty())
        return toQString(reportingCategory);
    if (type == "charge" || type == "payment")
        return QStringLiteral("charge");
    if (type == "refund" || type == "payment_refund")
        return QStringLiteral("refund");
    return toQString(type);
}

// Reads the source of a balance transaction: an expanded object or an id.
void readSource(const JsonObject &transaction, LedgerEntry &entry)
{
    const std::optional<JsonValue> source = transaction.value("source");
    if (!source)
        return;
    if (const std::optional<JsonObject> s = source->object()) {
        entry.sourceCurrency = s->text("currency");
        entry.sourceAmount = s->integer("amount");
        const std::string_view kind = s->textView("object").value_or(std::string_view());
        if (kind == "charge") {
            entry.customer = Str::nonEmpty(*s, "customer");
            entry.chargeId = s->text("id");
        } else if (kind == "refund" || kind == "dispute") {
            entry.chargeId = Str::nonEmpty(*s, "charge");
        }
        return;
    }
    // An id alone tells a charge (or a payment) apart, and nothing else.
    if (const std::optional<std::string_view> id = source->textView()) {
        if (id->starts_with("ch_") || id->starts_with("py_"))
            entry.chargeId = toQString(*id);
    }
}

// Stored form: the few currencies and categories of a ledger repeat on every
// entry; sharing one QString per distinct text saves an allocation per field.
class Interner {
public:
    QString get(std::string_view text)
    {
        for (const Item &item : m_items) {
            if (item.key == text)
                return item.value;
        }
        QString value = toQString(text);
        if (m_items.size() < kMaxInterned)
            m_items.push_back({std::string(text), value});
        return value;
    }

private:
    struct Item {
        std::string key;
        QString value;
    };
    std::vector<Item> m_items;
};

enum Field : quint16 {
    None = 0,
    Id = 1 << 0,
    Created = 1 << 1,
    Category = 1 << 2,
    Currency = 1 << 3,
    Amount = 1 << 4,
    Fee = 1 << 5,
    Net = 1 << 6,
    ExchangeRate = 1 << 7,
    SourceCurrency = 1 << 8,
    SourceAmount = 1 << 9,
    Customer = 1 << 10,
    ChargeId = 1 << 11,
    Description = 1 << 12,
};

constexpr quint16 kAlwaysWritten = Id | Created | Category | Currency | Amount | Fee | Net;

Field fieldOf(std::string_view key)
{
    using namespace std::string_view_literals;
    switch (key.size()) {
    case 2:
        return key == "id"sv ? Id : None;
    case 3:
        return key == "fee"sv ? Fee : key == "net"sv ? Net : None;
    case 6:
        return key == "amount"sv ? Amount : None;
    case 7:
        return key == "created"sv ? Created : None;
    case 8:
        if (key == "category"sv)
            return Category;
        if (key == "currency"sv)
            return Currency;
        if (key == "customer"sv)
            return Customer;
        return key == "chargeId"sv ? ChargeId : None;
    case 11:
        return key == "description"sv ? Description : None;
    case 12:
        return key == "exchangeRate"sv ? ExchangeRate : key == "sourceAmount"sv ? SourceAmount : None;
    case 14:
        return key == "sourceCurrency"sv ? SourceCurrency : None;
    default:
        return None;
    }
}

// The reading rules of json.h, straight on the DOM: going through JsonValue
// would copy the document handle for every field.
bool readText(const simdjson::dom::element &value, std::string_view &out)
{
    if (value.type() != element_type::STRING)
        return false;
    out = value.get_string().value_unsafe();
    return true;
}

bool readInteger(const simdjson::dom::element &value, qint64 &out)
{
    // simdjson uses UINT64 only above the signed range, so that never fits.
    if (value.type() != element_type::INT64)
        return false;
    out = value.get_int64().value_unsafe();
    return true;
}

bool readNumber(const simdjson::dom::element &value, double &out)
{
    switch (value.type()) {
    case element_type::INT64:
        out = double(value.get_int64().value_unsafe());
        return true;
    case element_type::UINT64:
        out = double(value.get_uint64().value_unsafe());
        return true;
    case element_type::DOUBLE:
        out = value.get_double().value_unsafe();
        return true;
    default:
        return false;
    }
}

// Fills entry from one stored object, walking its members once. The first of
// repeated keys counts, as with JsonObject's look-ups.
bool readStored(const simdjson::dom::object &object, LedgerEntry &entry, Interner *interner)
{
    const auto text = [interner](std::string_view t) { return interner ? interner->get(t) : toQString(t); };
    quint16 seen = 0;
    for (const auto member : object) {
        const Field field = fieldOf(member.key);
        if (field == None || (seen & field))
            continue;
        seen |= field;
        const simdjson::dom::element &value = member.value;
        std::string_view s;
        if (field & kAlwaysWritten) {
            switch (field) {
            case Id:
                if (!readText(value, s))
                    return false;
                entry.id = toQString(s);
                break;
            case Category:
            case Currency:
                if (!readText(value, s))
                    return false;
                (field == Category ? entry.category : entry.currency) = text(s);
                break;
            case Created:
                if (!readInteger(value, entry.created))
                    return false;
                break;
            case Amount:
                if (!readInteger(value, entry.amount))
                    return false;
                break;
            case Fee:
                if (!readInteger(value, entry.fee))
                    return false;
                break;
            default:
                if (!readInteger(value, entry.net))
                    return false;
                break;
            }
            continue;
        }
        if (value.type() == element_type::NULL_VALUE)
            continue;
        switch (field) {
        case ExchangeRate: {
            double rate = 0;
            if (!readNumber(value, rate))
                return false;
            entry.exchangeRate = rate;
            break;
        }
        case SourceAmount: {
            qint64 amount = 0;
            if (!readInteger(value, amount))
                return false;
            entry.sourceAmount = amount;
            break;
        }
        case SourceCurrency:
            if (!readText(value, s))
                return false;
            entry.sourceCurrency = text(s);
            break;
        case Customer:
            if (!readText(value, s))
                return false;
            entry.customer = toQString(s);
            break;
        case ChargeId:
            if (!readText(value, s))
                return false;
            entry.chargeId = toQString(s);
            break;
        default:
            if (!readText(value, s))
                return false;
            entry.description = toQString(s);
            break;
        }
    }
    return (seen & kAlwaysWritten) == kAlwaysWritten;
}

void appendInteger(QByteArray &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, qsizetype(result.ptr - buffer));
}

void appendKey(QByteArray &out, const char *key)
{
    out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":");
}

} // namespace

bool LedgerEntry::isSale() const
{
    for (const QStringView sale : kSaleCategories) {
        if (category == sale)
            return true;
    }
    return false;
}

std::optional<LedgerEntry> LedgerEntry::fromStripe(const JsonObject &transaction)
{
    std::optional<QString> id = transaction.text("id");
    const std::optional<qint64> amount = transaction.integer("amount");
    std::optional<QString> currency = transaction.text("currency");
    const std::optional<qint64> created = transaction.integer("created");
    if (!id || !amount || !currency || !created)
        return std::nullopt;

    LedgerEntry entry;
    entry.id = std::move(*id);
    entry.created = *created;
    entry.category = categoryOf(transaction.textView("type").value_or(std::string_view()),
                                transaction.textView("reporting_category").value_or(std::string_view()));
    entry.currency = std::move(*currency);
    entry.amount = *amount;
    entry.fee = transaction.integer("fee").value_or(0);
    entry.net = transaction.integer("net").value_or(*amount);
    entry.exchangeRate = transaction.number("exchange_rate");
    entry.description = transaction.text("description");
    readSource(transaction, entry);
    return entry;
}

void LedgerEntry::writeStored(QByteArray &out) const
{
    out.append("{\"id\":");
    appendJsonString(out, id);
    appendKey(out, "created");
    appendInteger(out, created);
    appendKey(out, "category");
    appendJsonString(out, category);
    appendKey(out, "currency");
    appendJsonString(out, currency);
    appendKey(out, "amount");
    appendInteger(out, amount);
    appendKey(out, "fee");
    appendInteger(out, fee);
    appendKey(out, "net");
    appendInteger(out, net);
    // JSON has no form for NaN or infinity; writing one would make the whole
    // file unreadable, so such a rate is dropped instead.
    if (exchangeRate && std::isfinite(*exchangeRate)) {
        appendKey(out, "exchangeRate");
        char buffer[32];
        // Shortest text that reads back as the same double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *exchangeRate);
        out.append(buffer, qsizetype(result.ptr - buffer));
    }
    if (sourceCurrency) {
        appendKey(out, "sourceCurrency");
        appendJsonString(out, *sourceCurrency);
    }
    if (sourceAmount) {
        appendKey(out, "sourceAmount");
        appendInteger(out, *sourceAmount);
    }
    if (customer) {
        appendKey(out, "customer");
        appendJsonString(out, *customer);
    }
    if (chargeId) {
        appendKey(out, "chargeId");
        appendJsonString(out, *chargeId);
    }
    if (description) {
        appendKey(out, "description");
        appendJsonString(out, *description);
    }
    out.append('}');
}

std::optional<LedgerEntry> LedgerEntry::fromStored(const JsonObject &object)
{
    // The empty object (also the default JsonObject) lacks every key.
    LedgerEntry entry;
    if (object.isEmpty() || !readStored(object.dom(), entry, nullptr))
        return std::nullopt;
    return entry;
}

std::optional<QList<LedgerEntry>> LedgerEntry::fromStoredList(const JsonValue &array)
{
    if (!array.isArray())
        return std::nullopt;
    const simdjson::dom::array elements = array.element().get_array().value_unsafe();
    QList<LedgerEntry> entries;
    entries.reserve(qsizetype(elements.size()));
    Interner interner;
    for (const simdjson::dom::element element : elements) {
        if (element.type() != element_type::OBJECT)
            return std::nullopt;
        if (!readStored(element.get_object().value_unsafe(), entries.emplace_back(), &interner))
            return std::nullopt;
    }
    return entries;
}

} // namespace zephlow
