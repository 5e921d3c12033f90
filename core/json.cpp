/*
 * Turns JSON bytes or files into values that read themselves by type, and turns them back into
 * compact text. A parse fills a simdjson document held by a shared pointer; the root element and
 * everything read from it carry that pointer, so results stay readable after the input bytes are
 * gone. Objects may be stacked as overlays through m_under, and look-up, counting, iteration and
 * writing then go on into the lower layer for keys the upper one lacks. Typed readers check the
 * element's type before fetching it and answer absent on a mismatch.
 */
#include "core/json.h"

#include "core/huge_pages.h"
#include "core/regular_file.h"

#include <QFile>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zephlow {

using simdjson::dom::element_type;

namespace {

QString toQString(std::string_view text)
{
    // The length is passed along, so a zero character inside the text does not cut it short.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// From this many bytes of input on, a document is large enough for huge pages.
constexpr size_t kLargeInput = size_t(1) << 20;

// Parses into doc, with a parser that only holds scratch buffers: the
// documents it fills are owned by the values handed out. Each thread keeps a
// parser for the small answers that come often; a large file gets one of its
// own, so that its scratch memory (four bytes for every byte read) is given
// back at once rather than held for a next read that rarely comes.
simdjson::error_code parseInto(
    simdjson::dom::document &doc, const char *bytes, size_t size, bool copy, simdjson::dom::element &root)
{
    if (size >= kLargeInput) {
        simdjson::dom::parser parser;
        // The parser may die here: root points into doc, not into the parser's buffers.
        return parser.parse_into_document(doc, bytes, size, copy).get(root);
    }
    thread_local simdjson::dom::parser parser;
    return parser.parse_into_document(doc, bytes, size, copy).get(root);
}

// An empty document for an input of size bytes; a large one gets its memory
// up front. The sizes advised are the least simdjson allocates for it.
std::shared_ptr<simdjson::dom::document> newDocument(size_t size)
{
    auto doc = std::make_shared<simdjson::dom::document>();
    // A failed allocation is not an error yet: the document is still returned, and the parse tries
    // again and reports its own result. For 1,048,576 bytes the advice covers 8,388,632 bytes of
    // tape and 1,747,626 of strings.
    if (size >= kLargeInput && doc->allocate(size) == simdjson::SUCCESS) {
        adviseHugePages(doc->tape.get(), (size + 3) * sizeof(uint64_t));
        adviseHugePages(doc->string_buf.get(), 5 * size / 3);
    }
    return doc;
}

} // namespace

// JsonValue

bool JsonValue::isNull() const
{
    // A default-made value has no document, and its element must not be asked for its type. Such a
    // value is of no type at all, not even null.
    return m_doc && m_element.type() == element_type::NULL_VALUE;
}

bool JsonValue::isText() const
{
    return m_doc && m_element.type() == element_type::STRING;
}

bool JsonValue::isObject() const
{
    return m_doc && m_element.type() == element_type::OBJECT;
}

bool JsonValue::isArray() const
{
    return m_doc && m_element.type() == element_type::ARRAY;
}

bool JsonValue::isNumber() const
{
    if (!m_doc)
        return false;
    switch (m_element.type()) {
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return true;
    default:
        return false;
    }
}

bool JsonValue::isBoolean() const
{
    return m_doc && m_element.type() == element_type::BOOL;
}

std::optional<std::string_view> JsonValue::textView() const
{
    if (!isText())
        return std::nullopt;
    // The unchecked getter is valid only because isText() has just confirmed the type; the other
    // readers here follow the same order.
    return std::string_view(m_element.get_string().value_unsafe());
}

std::optional<QString> JsonValue::text() const
{
    if (auto view = textView())
        return toQString(*view);
    return std::nullopt;
}

std::optional<qint64> JsonValue::integer() const
{
    if (!m_doc)
        return std::nullopt;
    switch (m_element.type()) {
    case element_type::INT64:
        return qint64(m_element.get_int64().value_unsafe());
    case element_type::UINT64: {
        // simdjson only uses UINT64 for values above INT64_MAX.
        const uint64_t v = m_element.get_uint64().value_unsafe();
        // For example, 9223372036854775808 is one above the largest qint64 and reads as absent
        // instead of wrapping to a negative number.
        if (v <= uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(v);
        return std::nullopt;
    }
    default:
        // Doubles (anything written with a fraction or exponent) are not whole numbers.
        return std::nullopt;
    }
}

// Takes all three number forms, unlike integer(). Whole numbers beyond 2^53 may be rounded:
// 9007199254740993 reads as 9007199254740992.
std::optional<double> JsonValue::number() const
{
    if (!m_doc)
        return std::nullopt;
    switch (m_element.type()) {
    case element_type::INT64:
        return double(m_element.get_int64().value_unsafe());
    case element_type::UINT64:
        return double(m_element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return m_element.get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

std::optional<bool> JsonValue::boolean() const
{
    if (!isBoolean())
        return std::nullopt;
    return m_element.get_bool().value_unsafe();
}

std::optional<JsonObject> JsonValue::object() const
{
    if (!isObject())
        return std::nullopt;
    return JsonObject(m_doc, m_element.get_object().value_unsafe());
}

std::optional<QList<JsonObject>> JsonValue::objects() const
{
    if (!isArray())
        return std::nullopt;
    const auto array = m_element.get_array().value_unsafe();
    QList<JsonObject> result;
    result.reserve(qsizetype(array.size()));
    for (auto item : array) {
        // One element of another type makes the whole list absent, so [{}, 1] yields nothing
        // rather than one object. An empty array yields an empty list.
        if (item.type() != element_type::OBJECT)
            return std::nullopt;
        result.append(JsonObject(m_doc, item.get_object().value_unsafe()));
    }
    return result;
}

std::optional<QList<JsonValue>> JsonValue::array() const
{
    if (!isArray())
        return std::nullopt;
    const auto array = m_element.get_array().value_unsafe();
    QList<JsonValue> result;
    result.reserve(qsizetype(array.size()));
    for (auto item : array)
        result.append(JsonValue(m_doc, item));
    return result;
}

QByteArray JsonValue::toJson() const
{
    if (!m_doc)
        return {};
    const std::string text = simdjson::minify(m_element);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// JsonObject

bool JsonObject::isEmpty() const
{
    return size() == 0;
}

// Counts the upper members, then walks the lower layers for keys not hidden above: {"a":1,"b":2}
// over {"b":3,"c":4} gives 2 + 1 = 3. On an overlay this costs a key search per lower member.
qsizetype JsonObject::size() const
{
    qsizetype count = m_doc ? qsizetype(m_object.size()) : 0;
    if (m_under)
        forEachBelow([&count](std::string_view, const JsonValue &) { ++count; });
    return count;
}

bool JsonObject::ownsKey(std::string_view key) const
{
    simdjson::dom::element element;
    return m_doc && m_object.at_key(key).get(element) == simdjson::SUCCESS;
}

// Needs m_under to be set; callers check that first. The lower object's own forEach goes down into
// its further layers, so a stack of any depth is filtered once at each level.
void JsonObject::forEachBelow(const std::function<void(std::string_view, const JsonValue &)> &f) const
{
    m_under->forEach([this, &f](std::string_view key, const JsonValue &value) {
        if (!ownsKey(key))
            f(key, value);
    });
}

JsonObject JsonObject::overlay(const JsonObject &upper, const JsonObject &lower)
{
    // Returning the other side for an empty one keeps a rule toJson() relies on: an object with an
    // m_under also has a document of its own.
    if (upper.isEmpty())
        return lower;
    if (lower.isEmpty())
        return upper;
    JsonObject merged = upper;
    // The new lower object goes to the bottom of the stack: (a over b) over c becomes a over (b
    // over c). The layers are shared and const, so a new chain is built and existing holders of
    // upper see no change.
    merged.m_under = merged.m_under ? std::make_shared<const JsonObject>(overlay(*merged.m_under, lower))
                                    : std::make_shared<const JsonObject>(lower);
    return merged;
}

// Fills found[i] for keys[i]. Entries must come in empty, since an empty one is what marks a key
// as still to be sought below, and count may not exceed the 32 bits of the masks.
void JsonObject::readValues(const std::string_view *keys, std::optional<JsonValue> *found, size_t count) const
{
    // The keys sought by length (any from 64 on together), as bit sets: most
    // members are passed over on their length alone.
    constexpr size_t kLong = 64;
    std::array<uint32_t, kLong + 1> byLength {};
    for (size_t i = 0; i < count; ++i)
        byLength[std::min(keys[i].size(), kLong)] |= uint32_t(1) << i;
    // Bit i stands for keys[i], so three keys start as binary 111. Shifting a 32-bit value by 32
    // is undefined, hence the separate case.
    uint32_t missing = count == 32 ? ~uint32_t(0) : (uint32_t(1) << count) - 1;
    if (m_doc) {
        const auto end = m_object.end();
        for (auto field = m_object.begin(); field != end && missing; ++field) {
            const size_t size = field.key_length();
            uint32_t candidates = byLength[std::min(size, kLong)] & missing;
            if (!candidates)
                continue;
            const char *key = field.key_c_str();
            // Each round drops the lowest set bit: from binary 110, key 1 is tried, then 100
            // leaves key 2. The loop goes on after a match, so a key listed twice in keys gets its
            // value in both places.
            for (; candidates; candidates &= candidates - 1) {
                const int i = std::countr_zero(candidates);
                // Only the first of repeated keys counts, as with at_key.
                if (keys[i].size() == size && std::memcmp(keys[i].data(), key, size) == 0) {
                    found[i] = JsonValue(m_doc, field.value());
                    missing &= ~(uint32_t(1) << i);
                }
            }
        }
    }
    if (!m_under || !missing)
        return;
    // The keys the upper object lacks, read from the lower one in one pass too.
    QVarLengthArray<std::string_view, 16> rest;
    for (size_t i = 0; i < count; ++i) {
        if (!found[i])
            rest.append(keys[i]);
    }
    QVarLengthArray<std::optional<JsonValue>, 16> below(rest.size());
    m_under->readValues(rest.constData(), below.data(), size_t(rest.size()));
    qsizetype next = 0;
    // Walks in the same order as the loop that filled rest, so next stays in step: with keys a, b,
    // c and only b found above, below[0] goes to a and below[1] to c.
    for (size_t i = 0; i < count; ++i) {
        if (!found[i])
            found[i] = std::move(below[next++]);
    }
}

JsonObject JsonObject::withOwnCount() const
{
    JsonObject object = *this;
    if (m_doc) {
        // A counted pointer whose own count keeps the document's.
        auto holder = std::make_shared<std::shared_ptr<const simdjson::dom::document>>(m_doc);
        // The aliasing constructor points at the same document but counts on holder's new control
        // block. When the last such copy goes, holder goes too and gives back its single count on
        // the document.
        object.m_doc = std::shared_ptr<const simdjson::dom::document>(holder, m_doc.get());
    }
    return object;
}

// A key whose value is null counts as contained.
bool JsonObject::contains(std::string_view key) const
{
    return value(key).has_value();
}

std::optional<JsonValue> JsonObject::value(std::string_view key) const
{
    simdjson::dom::element element;
    // A hit in the upper layer ends the search, even if its value is null; only a missing key goes
    // on to the lower one.
    if (m_doc && m_object.at_key(key).get(element) == simdjson::SUCCESS)
        return JsonValue(m_doc, element);
    if (m_under)
        return m_under->value(key);
    return std::nullopt;
}

std::optional<QString> JsonObject::text(std::string_view key) const
{
    // The type is judged after the layer is chosen: with {"a":null} over {"a":"x"}, text("a") is
    // absent and does not fall back to "x". The other typed look-ups work alike.
    if (auto v = value(key))
        return v->text();
    return std::nullopt;
}

std::optional<std::string_view> JsonObject::textView(std::string_view key) const
{
    // The view outlives the temporary v, because its bytes lie in a document that this object or
    // one of its lower layers still holds.
    if (auto v = value(key))
        return v->textView();
    return std::nullopt;
}

std::optional<qint64> JsonObject::integer(std::string_view key) const
{
    if (auto v = value(key))
        return v->integer();
    return std::nullopt;
}

std::optional<double> JsonObject::number(std::string_view key) const
{
    if (auto v = value(key))
        return v->number();
    return std::nullopt;
}

std::optional<bool> JsonObject::boolean(std::string_view key) const
{
    if (auto v = value(key))
        return v->boolean();
    return std::nullopt;
}

std::optional<JsonObject> JsonObject::object(std::string_view key) const
{
    if (auto v = value(key))
        return v->object();
    return std::nullopt;
}

std::optional<QList<JsonObject>> JsonObject::objects(std::string_view key) const
{
    if (auto v = value(key))
        return v->objects();
    return std::nullopt;
}

QByteArray JsonObject::toJson() const
{
    if (!m_doc)
        return QByteArrayLiteral("{}");
    if (!m_under) {
        const std::string text = simdjson::minify(m_object);
        return QByteArray(text.data(), qsizetype(text.size()));
    }
    // simdjson knows only the upper object, so an overlay is written member by member. Keys arrive
    // unescaped and have to be escaped again.
    QByteArray out = "{";
    forEach([&out](std::string_view key, const JsonValue &value) {
        // Anything beyond the opening brace means a member has been written already.
        if (out.size() > 1)
            out.append(',');
        appendJsonString(out, key);
        out.append(':');
        out.append(value.toJson());
    });
    out.append('}');
    return out;
}

// Member order and number form matter: {"a":1,"b":2} differs from {"b":2,"a":1}, and 1 from 1.0.
// Both sides are serialised in full on every comparison.
bool operator==(const JsonObject &a, const JsonObject &b)
{
    return a.toJson() == b.toJson();
}

// Json

std::optional<JsonValue> Json::parse(std::string_view bytes)
{
    auto doc = newDocument(bytes.size());
    simdjson::dom::element root;
    // Copying is asked for because the caller's bytes need not have readable padding after them.
    if (parseInto(*doc, bytes.data(), bytes.size(), true, root) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(std::move(doc), root);
}

std::optional<JsonValue> Json::parseReusing(
    std::string_view bytes, std::shared_ptr<simdjson::dom::document> &scratch)
{
    // A document someone still reads from is left to them.
    if (!scratch || scratch.use_count() > 1)
        scratch = std::make_shared<simdjson::dom::document>();
    simdjson::dom::element root;
    if (parseInto(*scratch, bytes.data(), bytes.size(), true, root) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(scratch, root);
}

std::optional<JsonValue> Json::parseFile(const QString &path, const std::atomic<bool> *stop)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    QFile file;
    if (!RegularFile::open(file, path, RegularFile::Links::refuse))
        return std::nullopt;
    const qint64 size = file.size();
    // An empty file is refused here, as is one too large for simdjson to address.
    if (size <= 0 || quint64(size) > simdjson::SIMDJSON_MAXSIZE_BYTES)
        return std::nullopt;
    // The parser's padding goes after the bytes, so that it reads them where
    // they are instead of copying them first.
    QByteArray buffer(size + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
    // Comes before the read, which is the first to touch the buffer's memory.
    if (size_t(size) >= kLargeInput)
        adviseHugePages(buffer.data(), size_t(size));
    // Read in parts, so that a stop is seen between them.
    constexpr qint64 kPart = qint64(1) << 20;
    // A file of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    for (qint64 at = 0; at < size; at += kPart) {
        if (stopped())
            return std::nullopt;
        const qint64 part = std::min(kPart, size - at);
        // A short read, as from a file that shrank after its size was taken, makes the whole
        // result absent.
        if (file.read(buffer.data() + at, part) != part)
            return std::nullopt;
    }
    // A file that changes while being read is not taken.
    if (!file.atEnd() || stopped())
        return std::nullopt;
    // The buffer was left uninitialised, so the padding the parser may look at is cleared first.
    std::memset(buffer.data() + size, 0, simdjson::SIMDJSON_PADDING);
    // The buffer can be freed on return, since the document keeps its own copy of the strings and
    // numbers.
    return parsePadded(std::string_view(buffer.constData(), size_t(size)));
}

std::optional<JsonValue> Json::parsePadded(std::string_view bytes)
{
    auto doc = newDocument(bytes.size());
    simdjson::dom::element root;
    if (parseInto(*doc, bytes.data(), bytes.size(), false, root) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(std::move(doc), root);
}

std::optional<JsonObject> Json::parseObject(std::string_view bytes)
{
    if (auto value = parse(bytes))
        return value->object();
    return std::nullopt;
}

// Writing

void appendJsonString(QByteArray &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Plain bytes are only passed over here and copied later as one run. The unsigned type
        // matters: as a signed char, UTF-8 bytes from 0x80 on would be negative and taken for
        // control characters.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Writes the run before the special byte and starts the next one after it: for a"b that is
        // a, then the escaped quote, and b is left to the append after the loop.
        out.append(text.data() + start, qsizetype(i - start));
        start = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text.data() + start, qsizetype(text.size() - start));
    out.append('"');
}

void appendJsonString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendJsonString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace zephlow
