// A text that differs on every ledger entry, such as its id, kept in one
// pointer as CompactText is, but in one byte per character whenever every
// character is Latin-1 (ids always are), and after a four-byte record. Such
// texts are most of what a big ledger keeps of its own, and nearly none of
// them is ever shown: they are compared, hashed and written back.
//
// The characters stand in a reference-counted block of TextBlocks or of
// their own, after a record of their size, their kind, and where the block
// starts. Which kind a text is kept in depends only on its characters, so
// equal texts are kept alike.
#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class QByteArray;

namespace zephlow {

class IdText {
public:
    using Block = QTypedArrayData<char16_t>;

    // The record before a text's characters.
    struct Record {
        quint16 offset; // bytes from the block's header to this record
        quint16 size; // kWide for UTF-16, and the size, or kLong
    };
    static constexpr quint16 kWide = 0x8000;
    // A size that does not fit stands in the eight bytes before the record.
    static constexpr quint16 kLong = 0x7FFF;

    IdText() = default;
    IdText(QStringView text) { assign(text); }
    IdText(const QString &text) { assign(QStringView(text)); }
    IdText(QLatin1StringView text) { assign(text); }
    IdText(const char16_t *text)
        : IdText(QStringView(text))
    {
    }
    // UTF-8, as QString reads it.
    IdText(const char *text)
        : IdText(fromUtf8(text))
    {
    }
    IdText(const IdText &other)
        : m_data(other.m_data)
    {
        hold();
    }
    IdText(IdText &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
    {
    }
    IdText &operator=(const IdText &other)
    {
        IdText copy(other);
        std::swap(m_data, copy.m_data);
        return *this;
    }
    IdText &operator=(IdText &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~IdText() { release(); }

    // From valid UTF-8, as QString::fromUtf8 reads it.
    [[nodiscard]] static IdText fromUtf8(std::string_view utf8);

    [[nodiscard]] qsizetype size() const { return holds() ? sizeOf(m_data) : 0; }
    [[nodiscard]] bool isEmpty() const { return !holds(); }
    // Whether the characters are kept one byte each; the empty text is.
    [[nodiscard]] bool isLatin1() const { return !holds() || !(recordOf(m_data).size & kWide); }
    // The characters of a Latin-1 text; of another, latin1() is empty.
    [[nodiscard]] QLatin1StringView latin1() const
    {
        return isLatin1() ? QLatin1StringView(m_data, size()) : QLatin1StringView();
    }
    // The characters of a text that is not Latin-1; of another, empty.
    [[nodiscard]] QStringView utf16() const
    {
        return isLatin1() ? QStringView() : QStringView(reinterpret_cast<const char16_t *>(m_data), size());
    }
    // The characters as they are kept, for Qt's functions that take either.
    [[nodiscard]] QAnyStringView view() const
    {
        return isLatin1() ? QAnyStringView(latin1()) : QAnyStringView(utf16());
    }
    operator QAnyStringView() const { return view(); }
    // A QString of the same characters: a copy, for the screens.
    [[nodiscard]] QString toString() const;
    operator QString() const { return toString(); }
    [[nodiscard]] std::string toStdString() const { return toString().toStdString(); }
    [[nodiscard]] QByteArray toUtf8() const;

    // A copy of part of the text.
    [[nodiscard]] QString mid(qsizetype at, qsizetype count = -1) const { return toString().mid(at, count); }

    // Changes make a new text.
    template<typename Other>
    IdText &append(const Other &other)
    {
        return *this = toString().append(other);
    }
    template<typename Other>
    IdText &prepend(const Other &other)
    {
        return *this = toString().prepend(other);
    }
    template<typename Other>
    IdText &replace(qsizetype at, qsizetype count, const Other &other)
    {
        return *this = toString().replace(at, count, other);
    }

    template<typename Prefix>
    [[nodiscard]] bool startsWith(const Prefix &prefix) const
    {
        return isLatin1() ? latin1().startsWith(prefix) : utf16().startsWith(prefix);
    }
    template<typename Suffix>
    [[nodiscard]] bool endsWith(const Suffix &suffix) const
    {
        return isLatin1() ? latin1().endsWith(suffix) : utf16().endsWith(suffix);
    }

    friend bool operator==(const IdText &a, const IdText &b)
    {
        if (a.m_data == b.m_data)
            return true;
        // Kept alike when equal, so texts of two kinds differ.
        const qsizetype size = a.size();
        return size == b.size() && a.isLatin1() == b.isLatin1()
            && std::memcmp(a.bytes(), b.bytes(), size_t(size) * (a.isLatin1() ? 1 : 2)) == 0;
    }
    friend bool operator==(const IdText &a, QStringView b) { return QAnyStringView::equal(a.view(), b); }
    friend bool operator==(const IdText &a, const QString &b) { return a == QStringView(b); }
    friend bool operator==(const IdText &a, QLatin1StringView b) { return QAnyStringView::equal(a.view(), b); }
    friend bool operator==(const IdText &a, const char16_t *b) { return a == QStringView(b); }
    friend bool operator==(const IdText &a, const char *b)
    {
        return QAnyStringView::equal(a.view(), QUtf8StringView(b));
    }
    friend auto operator<=>(const IdText &a, const IdText &b)
    {
        return QAnyStringView::compare(a.view(), b.view()) <=> 0;
    }

    // For makers of many texts at once (TextBlocks): the text whose
    // characters stand at data, after their record, taking over one holder of
    // their block that the caller has counted.
    [[nodiscard]] static IdText adopt(const char *data)
    {
        IdText text;
        text.m_data = data;
        return text;
    }
    // Where the characters stand in their block; null for the empty text.
    [[nodiscard]] const char *data() const { return holds() ? m_data : nullptr; }
    // Records are packed without padding, so they are read by copying.
    [[nodiscard]] static Record recordOf(const char *data)
    {
        Record record;
        std::memcpy(&record, data - sizeof record, sizeof record);
        return record;
    }
    [[nodiscard]] static qsizetype sizeOf(const char *data)
    {
        const quint16 size = recordOf(data).size & ~kWide;
        if (size != kLong) [[likely]]
            return size;
        quint64 longSize;
        std::memcpy(&longSize, data - sizeof(Record) - sizeof longSize, sizeof longSize);
        return qsizetype(longSize);
    }
    [[nodiscard]] static Block *blockOf(const char *data)
    {
        const char *record = data - sizeof(Record);
        return reinterpret_cast<Block *>(const_cast<char *>(record) - recordOf(data).offset);
    }

private:
    friend class OptionalIdText;

    // Below this, m_data marks a text without characters: null for the empty
    // text, one above it for none in an OptionalIdText.
    static constexpr quintptr kMarks = 2;

    [[nodiscard]] bool holds() const { return quintptr(m_data) >= kMarks; }
    [[nodiscard]] const char *bytes() const { return holds() ? m_data : ""; }
    void assign(QStringView text);
    void assign(QLatin1StringView text);
    void hold() const
    {
        if (holds())
            blockOf(m_data)->ref();
    }
    void release()
    {
        if (holds()) {
            Block *block = blockOf(m_data);
            if (!block->deref())
                Block::deallocate(block);
        }
    }

    const char *m_data = nullptr;
};

size_t qHash(const IdText &text, size_t seed = 0) noexcept;

// Appends the text as a JSON string, as appendJsonString() does a QString.
void appendJsonString(QByteArray &out, const IdText &text);

// An IdText or none, in the same pointer: reads as std::optional<IdText>
// does. An empty text is told apart from none.
class OptionalIdText {
public:
    OptionalIdText() = default;
    OptionalIdText(std::nullopt_t) { }
    OptionalIdText(IdText text)
        : m_text(std::move(text))
    {
    }
    OptionalIdText(const QString &text)
        : m_text(text)
    {
    }
    OptionalIdText(QStringView text)
        : m_text(text)
    {
    }
    OptionalIdText(QLatin1StringView text)
        : m_text(text)
    {
    }
    OptionalIdText(const char16_t *text)
        : m_text(text)
    {
    }
    OptionalIdText(const char *text)
        : m_text(text)
    {
    }
    OptionalIdText(const std::optional<QString> &text)
    {
        if (text)
            m_text = IdText(*text);
    }

    [[nodiscard]] bool has_value() const { return m_text.m_data != kNone(); }
    explicit operator bool() const { return has_value(); }
    void reset() { m_text = none(); }
    const IdText &operator*() const { return m_text; }
    const IdText *operator->() const { return &m_text; }
    [[nodiscard]] const IdText &value() const { return m_text; }

    template<typename Default>
    [[nodiscard]] auto value_or(Default &&fallback) const
    {
        using Result = std::conditional_t<std::is_same_v<std::decay_t<Default>, IdText>, IdText, QString>;
        return has_value() ? Result(m_text) : Result(std::forward<Default>(fallback));
    }

    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(m_text.toString()) : std::nullopt;
    }

    friend bool operator==(const OptionalIdText &a, const OptionalIdText &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_text == b.m_text);
    }
    friend bool operator==(const OptionalIdText &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const OptionalIdText &a, const IdText &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, QStringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, const QString &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, QLatin1StringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, const char16_t *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, const char *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalIdText &a, const std::optional<QString> &b)
    {
        return b ? a == *b : !a.has_value();
    }

private:
    // None is a text whose characters stand where no text can.
    static const char *kNone() { return reinterpret_cast<const char *>(quintptr(1)); }
    static IdText none()
    {
        IdText text;
        text.m_data = kNone();
        return text;
    }

    IdText m_text = none();
};

} // namespace zephlow
