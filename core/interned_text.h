// A text of a small set, such as a currency code or a ledger category, kept
// as a two-byte code into one table for the whole process. A big ledger
// repeats a handful of such texts on each of its hundred thousand entries; a
// code costs a quarter of a pointer, and two texts compare by their codes.
//
// The table only grows: a text once made stays until the process ends, so a
// view of one never dangles. It holds at most kCapacity texts; past that,
// tryMake() answers none, and readers of outside data refuse what they cannot
// keep instead of keeping something else.
#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <optional>
#include <string>
#include <string_view>

namespace zephlow {

class InternedText {
public:
    // Code 0 is the empty text; the last code is kept for OptionalInternedText.
    static constexpr qsizetype kCapacity = 0xFFFE;

    InternedText() = default;
    InternedText(QStringView text);
    InternedText(const QString &text)
        : InternedText(QStringView(text))
    {
    }
    InternedText(QLatin1StringView text)
        : InternedText(QString(text))
    {
    }
    InternedText(const char16_t *text)
        : InternedText(QStringView(text))
    {
    }
    // UTF-8, as QString reads it.
    InternedText(const char *text)
        : InternedText(QString::fromUtf8(text))
    {
    }

    // The text, or none once the table is full and does not hold it yet.
    [[nodiscard]] static std::optional<InternedText> tryMake(QStringView text);
    [[nodiscard]] static std::optional<InternedText> tryFromUtf8(std::string_view utf8);
    // How many texts the table holds.
    [[nodiscard]] static qsizetype count();

    [[nodiscard]] quint16 code() const { return m_code; }
    [[nodiscard]] const QString &text() const { return *s_texts[m_code]; }
    [[nodiscard]] QStringView view() const { return text(); }
    operator QStringView() const { return view(); }
    [[nodiscard]] QString toString() const { return text(); }
    operator QString() const { return text(); }
    [[nodiscard]] qsizetype size() const { return text().size(); }
    [[nodiscard]] bool isEmpty() const { return m_code == 0 || m_code == kNoneCode; }
    [[nodiscard]] std::string toStdString() const { return text().toStdString(); }
    [[nodiscard]] QByteArray toUtf8() const { return text().toUtf8(); }
    [[nodiscard]] QString toLower() const { return text().toLower(); }
    [[nodiscard]] QString toUpper() const { return text().toUpper(); }
    [[nodiscard]] QStringView mid(qsizetype at, qsizetype count = -1) const { return view().mid(at, count); }
    template<typename Prefix>
    [[nodiscard]] bool startsWith(const Prefix &prefix) const
    {
        return text().startsWith(prefix);
    }
    template<typename Suffix>
    [[nodiscard]] bool endsWith(const Suffix &suffix) const
    {
        return text().endsWith(suffix);
    }

    // One code per text, so equal texts have equal codes.
    friend bool operator==(InternedText a, InternedText b) { return a.m_code == b.m_code; }
    friend bool operator==(InternedText a, QStringView b) { return a.view() == b; }
    friend bool operator==(InternedText a, const QString &b) { return a.view() == QStringView(b); }
    friend bool operator==(InternedText a, QLatin1StringView b) { return a.view() == b; }
    friend bool operator==(InternedText a, const char16_t *b) { return a.view() == QStringView(b); }
    friend bool operator==(InternedText a, const char *b)
    {
        return QAnyStringView::equal(a.view(), QUtf8StringView(b));
    }
    friend auto operator<=>(InternedText a, InternedText b) { return a.view().compare(b.view()) <=> 0; }

private:
    friend class OptionalInternedText;
    static constexpr quint16 kNoneCode = 0xFFFF;
    static const QString *s_texts[0x10000];
    static const bool s_noneReadsEmpty;

    quint16 m_code = 0;
};

size_t qHash(InternedText text, size_t seed = 0) noexcept;

// An InternedText or none, in the same two bytes: reads as
// std::optional<InternedText> does. An empty text is told apart from none.
class OptionalInternedText {
public:
    OptionalInternedText() = default;
    OptionalInternedText(std::nullopt_t) { }
    OptionalInternedText(InternedText text)
        : m_text(text)
    {
    }
    OptionalInternedText(const QString &text)
        : m_text(text)
    {
    }
    OptionalInternedText(QStringView text)
        : m_text(text)
    {
    }
    OptionalInternedText(QLatin1StringView text)
        : m_text(text)
    {
    }
    OptionalInternedText(const char16_t *text)
        : m_text(text)
    {
    }
    OptionalInternedText(const char *text)
        : m_text(text)
    {
    }
    OptionalInternedText(const std::optional<QString> &text)
    {
        if (text)
            m_text = InternedText(*text);
    }

    [[nodiscard]] bool has_value() const { return m_text.m_code != InternedText::kNoneCode; }
    explicit operator bool() const { return has_value(); }
    void reset() { m_text = none(); }
    const InternedText &operator*() const { return m_text; }
    const InternedText *operator->() const { return &m_text; }
    [[nodiscard]] const InternedText &value() const { return m_text; }

    template<typename Default>
    [[nodiscard]] auto value_or(Default &&fallback) const
    {
        using Result = std::conditional_t<std::is_same_v<std::decay_t<Default>, InternedText>, InternedText, QString>;
        return has_value() ? Result(m_text) : Result(std::forward<Default>(fallback));
    }

    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(m_text.toString()) : std::nullopt;
    }

    friend bool operator==(OptionalInternedText a, OptionalInternedText b) { return a.m_text == b.m_text; }
    friend bool operator==(OptionalInternedText a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(OptionalInternedText a, InternedText b) { return a.m_text == b; }
    friend bool operator==(OptionalInternedText a, QStringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(OptionalInternedText a, const QString &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(OptionalInternedText a, QLatin1StringView b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(OptionalInternedText a, const char16_t *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(OptionalInternedText a, const char *b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(OptionalInternedText a, const std::optional<QString> &b)
    {
        return b ? a == *b : !a.has_value();
    }

private:
    static InternedText none()
    {
        InternedText text;
        text.m_code = InternedText::kNoneCode;
        return text;
    }

    InternedText m_text = none();
};

} // namespace zephlow
