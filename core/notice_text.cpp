#include "core/notice_text.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"

namespace zephlow {

namespace {

constexpr char16_t kLeftToRightMark = 0x200e;
constexpr char16_t kWordJoiner = 0x2060;
constexpr char16_t kNoBreakSpace = 0x00a0;

// Whether text[at] ends an amount: its last digit, the end of its isolate,
// a currency sign written after it, or a short form's suffix.
bool endsAmount(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isDigit() || c == QChar(BidiText::popDirectionalIsolate) || c.category() == QChar::Symbol_Currency)
        return true;
    return (c == u'k' || c == u'M') && at > 0 && text[at - 1].isDigit();
}

// A notification server breaks a body's lines where it likes: after the
// "/" of "$99/mo", between the words of "$20.03 every 2 wk". A word joiner
// after the "/" and no-break spaces in the interval keep a price with its
// interval on one line. Names and words around are left as they are.
void keepPricesWhole(QString &text)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (!endsAmount(text, i - 1))
            continue;
        if (text[i] == u'/' && text[i + 1].isLetter()) {
            text.insert(i + 1, QChar(kWordJoiner));
            ++i;
            continue;
        }
        const std::optional<qsizetype> end = intervalCountEnd(text, i);
        if (!end)
            continue;
        // The spaces of " every 2 wk": before, after "every", after the count.
        text[i] = text[i + 6] = text[*end] = QChar(kNoBreakSpace);
        i = *end;
    }
}

} // namespace

NoticeText::Part NoticeText::Part::text(const QString &text)
{
    return Part(BidiText::isolated(text));
}

NoticeText::Part NoticeText::Part::amount(const QString &amount)
{
    return Part(BidiText::amount(amount));
}

NoticeText::Part NoticeText::Part::phrase(const QString &phrase)
{
    if (BidiText::leftToRightOnly(phrase))
        return Part(phrase);
    // English words: left to right, whatever their first strong letter is.
    return Part(QChar(BidiText::leftToRightIsolate) + phrase + QChar(BidiText::popDirectionalIsolate));
}

NoticeText NoticeText::of(QStringView words, const QList<Part> &parts)
{
    NoticeText out;
    if (words.isEmpty())
        return out;
    QString text{QChar(kLeftToRightMark)};
    text.reserve(words.size() + 1);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == u'%' && i + 1 < words.size()) {
            const int n = words[i + 1].digitValue();
            if (n >= 1 && n <= parts.size()) {
                text += parts[n - 1].m_text;
                ++i;
                continue;
            }
        }
        text += words[i];
    }
    keepPricesWhole(text);
    out.m_text = std::move(text);
    return out;
}

} // namespace zephlow
