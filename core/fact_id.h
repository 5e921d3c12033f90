// A fact's id: its event's id, "#" and the fact's position among that
// event's facts. The facts made from an event keep a share of the event's id
// and their position, not characters of their own: there is an id for every
// fact, and the event's id is held by the event already. Any other id is kept
// whole. Reads as the text it stands for.
#pragma once

#include "core/compact_text.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <QtGlobal>
#include <compare>
#include <string>

namespace zephlow {

class IdText;

class FactId {
public:
    // Where the characters of an id are spelled out when it has none of its own.
    using Spelling = QVarLengthArray<char16_t, 64>;

    FactId() = default;
    FactId(const QString &text)
        : m_text(text)
    {
    }
    FactId(QStringView text)
        : m_text(text)
    {
    }
    FactId(QLatin1StringView text)
        : m_text(text)
    {
    }
    FactId(const char16_t *text)
        : m_text(text)
    {
    }
    // UTF-8, as QString reads it.
    FactId(const char *text)
        : m_text(text)
    {
    }
    FactId(const IdText &text);

    // The id of the fact at position among the facts of the event whose id
    // is eventId; it shares eventId's characters.
    [[nodiscard]] static FactId of(CompactText eventId, qsizetype position);

    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool isEmpty() const { return size() == 0; }

    // The characters, spelled out in spelling unless the id keeps them whole.
    [[nodiscard]] QStringView view(Spelling &spelling) const;
    // A QString of the same characters; an id kept whole shares its block.
    [[nodiscard]] QString toString() const;
    operator QString() const { return toString(); }
    [[nodiscard]] std::string toStdString() const { return toString().toStdString(); }
    [[nodiscard]] QByteArray toUtf8() const;
    // Appends the characters as UTF-8.
    void appendUtf8(QByteArray &out) const;

    template<typename Prefix>
    [[nodiscard]] bool startsWith(const Prefix &prefix) const
    {
        Spelling spelling;
        return view(spelling).startsWith(prefix);
    }
    template<typename Suffix>
    [[nodiscard]] bool endsWith(const Suffix &suffix) const
    {
        Spelling spelling;
        return view(spelling).endsWith(suffix);
    }

    friend bool operator==(const FactId &a, const FactId &b);
    friend bool operator==(const FactId &a, QStringView b)
    {
        Spelling spelling;
        return a.view(spelling) == b;
    }
    friend bool operator==(const FactId &a, const QString &b) { return a == QStringView(b); }
    friend bool operator==(const FactId &a, QLatin1StringView b)
    {
        Spelling spelling;
        return a.view(spelling) == b;
    }
    friend bool operator==(const FactId &a, const char16_t *b) { return a == QStringView(b); }
    friend bool operator==(const FactId &a, const char *b) { return a == QString::fromUtf8(b); }
    friend bool operator==(const FactId &a, const IdText &b);
    friend std::strong_ordering operator<=>(const FactId &a, const FactId &b);

private:
    // The position of an id kept whole.
    static constexpr quint16 kWhole = 0xFFFF;

    [[nodiscard]] bool isWhole() const { return m_position == kWhole; }

    // The event's id, or the whole id.
    CompactText m_text;
    // The room after it is not this type's: a Fact lays its next fields there.
    quint16 m_position = kWhole;
};

size_t qHash(const FactId &id, size_t seed = 0) noexcept;

} // namespace zephlow
