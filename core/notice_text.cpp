#include "core/notice_text.h"

#include "core/bidi_text.h"

namespace zephlow {

namespace {

constexpr char16_t kLeftToRightMark = 0x200e;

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
    out.m_text = std::move(text);
    return out;
}

} // namespace zephlow
