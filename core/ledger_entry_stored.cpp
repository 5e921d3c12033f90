// The stored form of ledger entries, as kept in an account's ledger file.
#include "ledger_entry.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace zephlow {

using simdjson::dom::element_type;

namespace {

// Distinct texts an interner keeps; past that, texts are copied as they come.
constexpr size_t kMaxInterned = 64;
constexpr size_t kMaxHashInterned = 1 << 16;

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Stored form: texts repeat across a ledger, a few currencies and categories
// on every entry, a customer on each of their charges, a handful of
// descriptions. Sharing one QString per distinct text saves an allocation
// (and later a free) per field.
class Interner {
public:
    QString get(std::string_view text)
    {
        const quint64 head = prefix(text);
        for (const Item &item : m_items) {
            // The head holds the length and up to seven bytes, which is
            // all of most codes and categories.
            if (item.head == head && (text.size() <= 7 || item.key == text))
                return item.value;
        }
        QString value = toQString(text);
        if (m_items.size() < kMaxInterned)
            m_items.push_back({head, text, value});
        return value;
    }

private:
    static quint64 prefix(std::string_view text)
    {
        quint64 head = quint64(std::min(text.size(), size_t(255))) << 56;
        const size_t n = std::min(text.size(), size_t(7));
        for (size_t i = 0; i < n; ++i)
            head |= quint64(quint8(text[i])) << (8 * i);
        return head;
    }

    struct Item {
        quint64 head;
        std::string_view key; // into the parsed document, which outlives the interner
        QString value;
    };
    std::vector<Item> m_items;
};

// The same for texts with many distinct values, such as customer ids.
class HashInterner {
public:
    QString get(std::string_view text)
    {
        const auto found = m_items.constFind(QByteArrayView(text.data(), qsizetype(text.size())));
        if (found != m_items.cend())
            return *found;
        QString value = toQString(text);
        if (m_items.size() < qsizetype(kMaxHashInterned))
            m_items.insert(QByteArrayView(text.data(), qsizetype(text.size())), value);
        return value;
    }

private:
    QHash<QByteArrayView, QString> m_items; // keys into the document, as above
};

struct Interners {
    Interner small;
    HashInterner large;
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
    return value.get_string().get(out) == simdjson::SUCCESS;
}

bool readInteger(const simdjson::dom::element &value, qint64 &out)
{
    // Refuses doubles, and whole numbers above the signed range.
    int64_t integer = 0;
    if (value.get_int64().get(integer) != simdjson::SUCCESS)
        return false;
    out = integer;
    return true;
}

bool readNumber(const simdjson::dom::element &value, double &out)
{
    // Any number, whole or not.
    return value.get_double().get(out) == simdjson::SUCCESS;
}

// Fills entry from one stored object, walking its members once. The first of
// repeated keys counts, as with JsonObject's look-ups.
bool readStored(const simdjson::dom::object &object, LedgerEntry &entry, Interners *interners)
{
    const auto few = [interners](std::string_view t) { return interners ? interners->small.get(t) : toQString(t); };
    const auto many = [interners](std::string_view t) { return interners ? interners->large.get(t) : toQString(t); };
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
                (field == Category ? entry.category : entry.currency) = few(s);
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
        if (value.is_null())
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
            entry.sourceCurrency = few(s);
            break;
        case Customer:
            if (!readText(value, s))
                return false;
            entry.customer = many(s);
            break;
        case ChargeId:
            if (!readText(value, s))
                return false;
            entry.chargeId = toQString(s);
            break;
        default:
            if (!readText(value, s))
                return false;
            entry.description = many(s);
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
    Interners interners;
    for (const simdjson::dom::element element : elements) {
        if (element.type() != element_type::OBJECT)
            return std::nullopt;
        if (!readStored(element.get_object().value_unsafe(), entries.emplace_back(), &interners))
            return std::nullopt;
    }
    return entries;
}

} // namespace zephlow
