// What CompactText and IdText share: a text kept in one pointer to its
// characters, which stand in a reference-counted Qt block right after a
// record of where the block starts, so that the pointer alone finds and
// counts the block. The last holder to let go frees it.
//
// Derived names its Record, whose offset field counts the bytes from the
// block's header to the record; Char is what the pointer points to.
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zephlow {

template<typename Text>
class OptionalBlockText;

template<typename Derived, typename Char>
class BlockText {
public:
    using Block = QTypedArrayData<char16_t>;

    [[nodiscard]] bool isEmpty() const { return !holds(); }
    operator QString() const { return self().toString(); }
    [[nodiscard]] std::string toStdString() const { return self().toString().toStdString(); }

    // Changes make a new text.
    template<typename Other>
    Derived &append(const Other &other)
    {
        return self() = self().toString().append(other);
    }
    template<typename Other>
    Derived &prepend(const Other &other)
    {
        return self() = self().toString().prepend(other);
    }
    template<typename Other>
    Derived &replace(qsizetype at, qsizetype count, const Other &other)
    {
        return self() = self().toString().replace(at, count, other);
    }

    // For makers of many texts at once (TextBlocks): the text whose
    // characters stand at data, after their record, taking over one holder of
    // their block that the caller has counted.
    [[nodiscard]] static Derived adopt(const Char *data)
    {
        Derived text;
        text.m_data = data;
        return text;
    }
    // Where the characters stand in their block; null for the empty text.
    [[nodiscard]] const Char *data() const { return holds() ? m_data : nullptr; }
    // Records are packed without padding, so they are read by copying.
    [[nodiscard]] static auto recordOf(const Char *data)
    {
        typename Derived::Record record;
        std::memcpy(&record, reinterpret_cast<const char *>(data) - sizeof record, sizeof record);
        return record;
    }
    [[nodiscard]] static Block *blockOf(const Char *data)
    {
        const char *record = reinterpret_cast<const char *>(data) - sizeof(typename Derived::Record);
        return reinterpret_cast<Block *>(const_cast<char *>(record) - recordOf(data).offset);
    }

protected:
    BlockText() = default;
    BlockText(const BlockText &other)
        : m_data(other.m_data)
    {
        hold();
    }
    BlockText(BlockText &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
    {
    }
    BlockText &operator=(const BlockText &other)
    {
        BlockText copy(other);
        std::swap(m_data, copy.m_data);
        return *this;
    }
    BlockText &operator=(BlockText &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~BlockText() { release(); }

    [[nodiscard]] bool holds() const { return quintptr(m_data) >= kMarks; }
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

    const Char *m_data = nullptr;

private:
    friend class OptionalBlockText<Derived>;

    // Below this, m_data marks a text without characters: null for the empty
    // text, one character above it for none in an OptionalBlockText, where
    // no characters can stand.
    static constexpr quintptr kMarks = 2 * sizeof(Char);
    static const Char *noneMark() { return reinterpret_cast<const Char *>(quintptr(sizeof(Char))); }
    static Derived none()
    {
        Derived text;
        text.m_data = noneMark();
        return text;
    }
    [[nodiscard]] bool isNone() const { return m_data == noneMark(); }

    const Derived &self() const { return static_cast<const Derived &>(*this); }
    Derived &self() { return static_cast<Derived &>(*this); }
};

// A text or none, in the same pointer: reads as std::optional<Text> does. An
// empty text is told apart from none.
template<typename Text>
class OptionalBlockText {
public:
    OptionalBlockText() = default;
    OptionalBlockText(std::nullopt_t) { }
    OptionalBlockText(Text text)
        : m_text(std::move(text))
    {
    }
    OptionalBlockText(const QString &text)
        : m_text(text)
    {
    }
    OptionalBlockText(QStringView text)
        : m_text(text)
    {
    }
    OptionalBlockText(QLatin1StringView text)
        : m_text(text)
    {
    }
    OptionalBlockText(const char16_t *text)
        : m_text(text)
    {
    }
    OptionalBlockText(const char *text)
        : m_text(text)
    {
    }
    OptionalBlockText(const std::optional<QString> &text)
    {
        if (text)
            m_text = Text(*text);
    }

    [[nodiscard]] bool has_value() const { return !m_text.isNone(); }
    explicit operator bool() const { return has_value(); }
    void reset() { m_text = Text::none(); }
    const Text &operator*() const { return m_text; }
    Text &operator*() { return m_text; }
    const Text *operator->() const { return &m_text; }
    Text *operator->() { return &m_text; }
    [[nodiscard]] const Text &value() const { return m_text; }

    template<typename Default>
    [[nodiscard]] auto value_or(Default &&fallback) const
    {
        using Result = std::conditional_t<std::is_same_v<std::decay_t<Default>, Text>, Text, QString>;
        return has_value() ? Result(m_text) : Result(std::forward<Default>(fallback));
    }

    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(m_text.toString()) : std::nullopt;
    }

    friend bool operator==(const OptionalBlockText &a, const OptionalBlockText &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_text == b.m_text);
    }
    friend bool operator==(const OptionalBlockText &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const OptionalBlockText &a, const Text &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalBlockText &a, QStringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalBlockText &a, const QString &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalBlockText &a, QLatin1StringView b)
    {
        return a.has_value() && a.m_text == b;
    }
    friend bool operator==(const OptionalBlockText &a, const char16_t *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalBlockText &a, const char *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalBlockText &a, const std::optional<QString> &b)
    {
        return b ? a == *b : !a.has_value();
    }

private:
    Text m_text = Text::none();
};

} // namespace zephlow
