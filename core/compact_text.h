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

#include "core/block_text.h"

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

class CompactText : public BlockText<CompactText, char16_t> {
public:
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

    // From valid UTF-8, as QString::fromUtf8 reads it.
    [[nodiscard]] static CompactText fromUtf8(std::string_view utf8);

    [[nodiscard]] qsizetype size() const { return holds() ? qsizetype(recordOf(m_data).size) : 0; }
    [[nodiscard]] const char16_t *utf16() const { return holds() ? m_data : u""; }
    [[nodiscard]] QStringView view() const { return QStringView(utf16(), size()); }
    operator QStringView() const { return view(); }
    // A QString sharing the characters' block.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QByteArray toUtf8() const { return view().toUtf8(); }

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

private:
    template<typename T>
    static constexpr bool kByQString = std::is_convertible_v<const T &, const char *> || std::is_same_v<T, char>;

    void assign(QStringView text);
};

size_t qHash(const CompactText &text, size_t seed = 0) noexcept;

// A CompactText or none, in the same pointer.
using OptionalText = OptionalBlockText<CompactText>;

} // namespace zephlow
