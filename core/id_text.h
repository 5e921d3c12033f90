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

#include "core/block_text.h"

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

class IdText : public BlockText<IdText, char> {
public:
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

    // From valid UTF-8, as QString::fromUtf8 reads it.
    [[nodiscard]] static IdText fromUtf8(std::string_view utf8);

    [[nodiscard]] qsizetype size() const { return holds() ? sizeOf(m_data) : 0; }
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
    [[nodiscard]] QByteArray toUtf8() const;

    // A copy of part of the text.
    [[nodiscard]] QString mid(qsizetype at, qsizetype count = -1) const { return toString().mid(at, count); }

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

    [[nodiscard]] static qsizetype sizeOf(const char *data)
    {
        const quint16 size = recordOf(data).size & ~kWide;
        if (size != kLong) [[likely]]
            return size;
        quint64 longSize;
        std::memcpy(&longSize, data - sizeof(Record) - sizeof longSize, sizeof longSize);
        return qsizetype(longSize);
    }

private:
    [[nodiscard]] const char *bytes() const { return holds() ? m_data : ""; }
    void assign(QStringView text);
    void assign(QLatin1StringView text);
};

size_t qHash(const IdText &text, size_t seed = 0) noexcept;

// Appends the text as a JSON string, as appendJsonString() does a QString.
void appendJsonString(QByteArray &out, const IdText &text);

// An IdText or none, in the same pointer.
using OptionalIdText = OptionalBlockText<IdText>;

} // namespace zephlow
