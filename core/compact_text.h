// A text kept in one pointer, for values held by the hundred thousand, such
// as the ids of ledger entries. A QString takes three words and a
// std::optional<QString> four, even when empty; here the characters stand in
// a reference-counted Qt block, right after a small record of their size and
// where the block starts, so that one pointer finds them all. Many texts may
// share one block (see TextBlocks); the last one to let go frees it.
//
// The characters are UTF-16, as in a QString: reading one as a QStringView
// costs nothing, and toString() shares the block instead of copying.
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QAnyStringView>
#include <QUtf8StringView>

#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace zephlow {

class CompactText {
public:
    using Block = QTypedArrayData<char16_t>;

    // The record before a text's characters, in four UTF-16 units so that
    // the characters after it stay aligned as the record is.
    struct Record {
        quint32 offset; // bytes from the block's header to this record
        quint32 size; // UTF-16 units
    };
    static constexpr qsizetype kRecordUnits = sizeof(Record) / sizeof(char16_t);

    CompactText() = default;
    CompactText(const QString &text) { assign(QStringView(text)); }
    CompactText(QStringView text) { assign(text); }
    CompactText(QLatin1StringView text);
    CompactText(const char16_t *text)
        : CompactText(QStringView(text))
    {
    }
    // UTF-8, as QString reads it.
    CompactText(const char *text)
        : CompactText(fromUtf8(text))
    {
    }
    CompactText(const CompactText &other)
        : m_data(other.m_data)
    {
        hold();
    }
    CompactText(CompactText &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
    {
    }
    CompactText &operator=(const CompactText &other)
    {
        CompactText copy(other);
        std::swap(m_data, copy.m_data);
        return *this;
    }
    CompactText &operator=(CompactText &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~CompactText() { release(); }

    // From valid UTF-8, as QString::fromUtf8 reads it.
    [[nodiscard]] static CompactText fromUtf8(std::string_view utf8);

    [[nodiscard]] qsizetype size() const { return holds() ? qsizetype(record().size) : 0; }
    [[nodiscard]] bool isEmpty() const { return !holds(); }
    [[nodiscard]] const char16_t *utf16() const { return holds() ? m_data : u""; }
    [[nodiscard]] QStringView view() const { return QStringView(utf16(), size()); }
    operator QStringView() const { return view(); }
    // A QString sharing the characters' block.
    [[nodiscard]] QString toString() const;
    operator QString() const { return toString(); }
    [[nodiscard]] std::string toStdString() const { return toString().toStdString(); }
    [[nodiscard]] QByteArray toUtf8() const { return view().toUtf8(); }

    // Changes make a new text: the characters may share a block.
    template<typename Other>
    CompactText &append(const Other &other)
    {
        return *this = toString().append(other);
    }
    template<typename Other>
    CompactText &prepend(const Other &other)
    {
        return *this = toString().prepend(other);
    }
    template<typename Other>
    CompactText &replace(qsizetype at, qsizetype count, const Other &other)
    {
        return *this = toString().replace(at, count, other);
    }

    void clear() { *this = CompactText(); }

    [[nodiscard]] QStringView mid(qsizetype at, qsizetype count = -1) const { return view().mid(at, count); }
    // A view cannot take a C string or a char: those are read through the
    // QString that shares the characters, as a QString holder reads them.
    template<typename Part>
    [[nodiscard]] bool contains(const Part &part) const
    {
        if constexpr (kByQString<Part>)
            return toString().contains(part);
        else
            return view().contains(part);
    }
    template<typename Suffix>
    [[nodiscard]] bool endsWith(const Suffix &suffix) const
    {
        if constexpr (kByQString<Suffix>)
            return toString().endsWith(suffix);
        else
            return view().endsWith(suffix);
    }
    template<typename Prefix>
    [[nodiscard]] bool startsWith(const Prefix &prefix) const
    {
        if constexpr (kByQString<Prefix>)
            return toString().startsWith(prefix);
        else
            return view().startsWith(prefix);
    }

    friend bool operator==(const CompactText &a, const CompactText &b)
    {
        return a.m_data == b.m_data || a.view() == b.view();
    }
    friend bool operator==(const CompactText &a, QStringView b) { return a.view() == b; }
    friend bool operator==(const CompactText &a, const QString &b) { return a.view() == QStringView(b); }
    friend bool operator==(const CompactText &a, QLatin1StringView b) { return a.view() == b; }
    friend bool operator==(const CompactText &a, const char16_t *b) { return a.view() == QStringView(b); }
    friend bool operator==(const CompactText &a, const char *b) { return QAnyStringView::equal(a.view(), QUtf8StringView(b)); }
    friend auto operator<=>(const CompactText &a, const CompactText &b)
    {
        return a.view().compare(b.view()) <=> 0;
    }

    // For makers of many texts at once (TextBlocks): the text whose
    // characters stand at data, after their record, taking over one holder of
    // their block that the caller has counted.
    [[nodiscard]] static CompactText adopt(const char16_t *data)
    {
        CompactText text;
        text.m_data = data;
        return text;
    }
    // Where the characters stand in their block; null for the empty text.
    [[nodiscard]] const char16_t *data() const { return holds() ? m_data : nullptr; }
    // Records are packed without padding, so they are read by copying.
    [[nodiscard]] static Record recordOf(const char16_t *data)
    {
        Record record;
        std::memcpy(&record, data - kRecordUnits, sizeof record);
        return record;
    }
    [[nodiscard]] static Block *blockOf(const char16_t *data)
    {
        const char *record = reinterpret_cast<const char *>(data - kRecordUnits);
        return reinterpret_cast<Block *>(const_cast<char *>(record) - recordOf(data).offset);
    }

private:
    friend class OptionalText;

    template<typename T>
    static constexpr bool kByQString = std::is_convertible_v<const T &, const char *> || std::is_same_v<T, char>;

    // Below this, m_data marks a text without characters: null for the empty
    // text, one step above it for none in an OptionalText.
    static constexpr quintptr kMarks = 2 * sizeof(char16_t);

    [[nodiscard]] bool holds() const { return quintptr(m_data) >= kMarks; }
    [[nodiscard]] Record record() const { return recordOf(m_data); }
    void assign(QStringView text);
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

    const char16_t *m_data = nullptr;
};

size_t qHash(const CompactText &text, size_t seed = 0) noexcept;

// A CompactText or none, in the same pointer: reads as
// std::optional<CompactText> does. An empty text is told apart from none.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) { }
    OptionalText(CompactText text) { set(std::move(text)); }
    OptionalText(const QString &text)
        : OptionalText(CompactText(text))
    {
    }
    OptionalText(QStringView text)
        : OptionalText(CompactText(text))
    {
    }
    OptionalText(QLatin1StringView text)
        : OptionalText(CompactText(text))
    {
    }
    OptionalText(const char16_t *text)
        : OptionalText(CompactText(text))
    {
    }
    OptionalText(const char *text)
        : OptionalText(CompactText(text))
    {
    }
    OptionalText(const std::optional<QString> &text)
    {
        if (text)
            set(CompactText(*text));
    }
    OptionalText(const OptionalText &other)
        : m_text(other.m_text)
    {
    }
    OptionalText(OptionalText &&other) noexcept = default;
    OptionalText &operator=(const OptionalText &other) = default;
    OptionalText &operator=(OptionalText &&other) noexcept = default;

    [[nodiscard]] bool has_value() const { return m_text.m_data != kNone(); }
    explicit operator bool() const { return has_value(); }
    void reset() { m_text = none(); }
    const CompactText &operator*() const { return m_text; }
    CompactText &operator*() { return m_text; }
    const CompactText *operator->() const { return &m_text; }
    CompactText *operator->() { return &m_text; }
    [[nodiscard]] const CompactText &value() const { return m_text; }

    template<typename Default>
    [[nodiscard]] auto value_or(Default &&fallback) const
    {
        using Result = std::conditional_t<std::is_same_v<std::decay_t<Default>, CompactText>, CompactText, QString>;
        return has_value() ? Result(m_text) : Result(std::forward<Default>(fallback));
    }

    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(m_text.toString()) : std::nullopt;
    }

    friend bool operator==(const OptionalText &a, const OptionalText &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_text == b.m_text);
    }
    friend bool operator==(const OptionalText &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const OptionalText &a, QStringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const QString &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const CompactText &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, QLatin1StringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const char16_t *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const char *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b)
    {
        return b ? a == *b : !a.has_value();
    }

private:
    // None is a text whose characters stand where no text can.
    static const char16_t *kNone() { return reinterpret_cast<const char16_t *>(sizeof(char16_t)); }
    static CompactText none()
    {
        CompactText text;
        text.m_data = kNone();
        return text;
    }
    void set(CompactText text)
    {
        // The empty text keeps its null, so none needs a mark of its own.
        m_text = std::move(text);
    }

    CompactText m_text = none();
};

} // namespace zephlow
