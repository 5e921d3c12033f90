// Reading raw Stripe objects.
//
// Every Stripe answer and cache file is parsed once with simdjson's DOM. The
// values handed out share ownership of the parsed document, so a JsonObject can
// be stored in a value type (a StripeEvent keeps its data.object) and outlive
// the parse that made it.
//
// One reading rule holds everywhere: a key counts only when it is present and
// its value has the JSON type asked for. A missing key, a null and a value of
// any other type read as absent, never as an error. In particular a boolean is
// never a number, and a whole number is a number written without fraction or
// exponent that fits a signed 64-bit integer ("1.0" and "1e2" are not).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <simdjson.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zephlow {

class JsonObject;

class JsonValue {
public:
    JsonValue() = default;

    [[nodiscard]] bool isNull() const;
    [[nodiscard]] bool isText() const;
    [[nodiscard]] bool isObject() const;
    [[nodiscard]] bool isArray() const;
    [[nodiscard]] bool isNumber() const;
    [[nodiscard]] bool isBoolean() const;

    [[nodiscard]] std::optional<QString> text() const;
    // The text without a copy; valid while this value (or any value of its
    // document) lives.
    [[nodiscard]] std::optional<std::string_view> textView() const;
    [[nodiscard]] std::optional<qint64> integer() const;
    [[nodiscard]] std::optional<double> number() const;
    [[nodiscard]] std::optional<bool> boolean() const;
    [[nodiscard]] std::optional<JsonObject> object() const;
    // An array counts only when every element is an object.
    [[nodiscard]] std::optional<QList<JsonObject>> objects() const;
    // Any array, its elements as they are.
    [[nodiscard]] std::optional<QList<JsonValue>> array() const;

    // Compact JSON text of this value.
    [[nodiscard]] QByteArray toJson() const;

    [[nodiscard]] const simdjson::dom::element &element() const { return m_element; }

private:
    friend class Json;
    friend class JsonObject;
    JsonValue(std::shared_ptr<const simdjson::dom::document> doc, simdjson::dom::element element)
        : m_doc(std::move(doc)), m_element(element)
    {
    }

    std::shared_ptr<const simdjson::dom::document> m_doc;
    simdjson::dom::element m_element;
};

// A JSON object. The default value is the empty object.
class JsonObject {
public:
    JsonObject() = default;

    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool contains(std::string_view key) const;

    // The value under key whatever its type (null included), or absent.
    [[nodiscard]] std::optional<JsonValue> value(std::string_view key) const;

    [[nodiscard]] std::optional<QString> text(std::string_view key) const;
    [[nodiscard]] std::optional<std::string_view> textView(std::string_view key) const;
    [[nodiscard]] std::optional<qint64> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> number(std::string_view key) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] std::optional<JsonObject> object(std::string_view key) const;
    [[nodiscard]] std::optional<QList<JsonObject>> objects(std::string_view key) const;

    // value() of each key, read in one pass over the members: on a large
    // object much cheaper than a look-up per key, which scans the members
    // from the start every time.
    template<size_t N>
    [[nodiscard]] std::array<std::optional<JsonValue>, N> values(const std::string_view (&keys)[N]) const
    {
        static_assert(N <= 32, "read at most 32 keys at once");
        std::array<std::optional<JsonValue>, N> found;
        readValues(keys, found.data(), N);
        return found;
    }

    // Calls f(std::string_view key, const JsonValue &value) for every member,
    // in document order; for an overlay, the upper object's members and then
    // those of the lower one whose key the upper one lacks.
    template<typename F>
    void forEach(F &&f) const
    {
        if (m_doc) {
            for (auto field : m_object)
                f(field.key, JsonValue(m_doc, field.value));
        }
        if (m_under)
            forEachBelow(f);
    }

    // upper laid over lower, neither copied: a key of upper reads as its
    // value there (null included), any other key as in lower. Only the top
    // level is merged; an object under a key is the one of the layer it
    // comes from.
    [[nodiscard]] static JsonObject overlay(const JsonObject &upper, const JsonObject &lower);

    // The same object through a handle of its own: what is read from it
    // counts its holders apart from the rest of the document, so threads
    // that each read other objects of one document share no counter.
    [[nodiscard]] JsonObject withOwnCount() const;

    [[nodiscard]] QByteArray toJson() const;

    // Equal when both serialise to the same compact text.
    friend bool operator==(const JsonObject &a, const JsonObject &b);

    // The parsed object; for an overlay, its upper object only.
    [[nodiscard]] const simdjson::dom::object &dom() const { return m_object; }

private:
    friend class Json;
    friend class JsonValue;
    JsonObject(std::shared_ptr<const simdjson::dom::document> doc, simdjson::dom::object object)
        : m_doc(std::move(doc)), m_object(object)
    {
    }

    [[nodiscard]] bool ownsKey(std::string_view key) const;
    void readValues(const std::string_view *keys, std::optional<JsonValue> *found, size_t count) const;
    // The lower members of an overlay that the upper object lacks. Not a
    // template: forEach would otherwise instantiate itself without end.
    void forEachBelow(const std::function<void(std::string_view, const JsonValue &)> &f) const;

    std::shared_ptr<const simdjson::dom::document> m_doc;
    simdjson::dom::object m_object;
    std::shared_ptr<const JsonObject> m_under; // the lower object of an overlay
};

class Json {
public:
    // The parsed value, or absent when the bytes are not JSON.
    [[nodiscard]] static std::optional<JsonValue> parse(std::string_view bytes);
    [[nodiscard]] static std::optional<JsonValue> parse(const QByteArray &bytes)
    {
        return parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    }

    // The top-level object, or absent when the bytes are not JSON or hold
    // something else than an object.
    [[nodiscard]] static std::optional<JsonObject> parseObject(std::string_view bytes);
    [[nodiscard]] static std::optional<JsonObject> parseObject(const QByteArray &bytes)
    {
        return parseObject(std::string_view(bytes.constData(), size_t(bytes.size())));
    }

    // parse() of bytes followed by at least simdjson::SIMDJSON_PADDING more
    // that may be read: parsed where they are, not copied first.
    [[nodiscard]] static std::optional<JsonValue> parsePadded(std::string_view bytes);

    // parse() into scratch: many small texts parsed one after another reuse
    // one document's memory. While a value of the last parse is still held,
    // scratch is left to it and made afresh.
    [[nodiscard]] static std::optional<JsonValue> parseReusing(
        std::string_view bytes, std::shared_ptr<simdjson::dom::document> &scratch);

    // The parsed content of a file, or absent when it cannot be read whole,
    // is not JSON, or is no regular file (a link in its place included).
    // Once stop is set, absent too: it is looked at between the parts of a
    // big file's read and before its parse.
    [[nodiscard]] static std::optional<JsonValue> parseFile(
        const QString &path, const std::atomic<bool> *stop = nullptr);
};

// Writes a string as a JSON string literal (with quotes), escaping as needed.
void appendJsonString(QByteArray &out, std::string_view text);
void appendJsonString(QByteArray &out, const QString &text);

} // namespace zephlow
