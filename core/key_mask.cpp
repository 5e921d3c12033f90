#include "core/key_mask.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace zephlow {

namespace {

// The text with every match of the pattern in its hint form.
QString hinted(const QString &text, const QRegularExpression &pattern)
{
    QString safe;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        safe += QStringView(text).mid(from, match.capturedStart() - from);
        safe += KeyMask::hint(match.captured());
        from = match.capturedEnd();
    }
    if (from == 0)
        return text;
    safe += QStringView(text).mid(from);
    return safe;
}

// One character of a key, in the forms it may take in a text: itself in
// either case, or its UTF-8 bytes percent-encoded.
struct KeyChar {
    char32_t folded;
    QByteArray bytes;
};

QList<KeyChar> keyChars(const QString &key)
{
    QList<KeyChar> chars;
    for (const char32_t c : key.toUcs4())
        chars.append({QChar::toCaseFolded(c), QString::fromUcs4(&c, 1).toUtf8()});
    return chars;
}

// Where the character as itself, in either case, ends in text from at, or -1.
qsizetype plainEnd(QStringView text, qsizetype at, const KeyChar &c)
{
    if (at >= text.size())
        return -1;
    char32_t here = text[at].unicode();
    qsizetype size = 1;
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        here = QChar::surrogateToUcs4(text[at], text[at + 1]);
        size = 2;
    }
    return QChar::toCaseFolded(here) == c.folded ? at + size : -1;
}

// The value of a hexadecimal digit, or -1.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Where the character percent-encoded, in either case, ends in text from at,
// or -1.
qsizetype encodedEnd(QStringView text, qsizetype at, const KeyChar &c)
{
    for (const char byte : c.bytes) {
        if (at + 3 > text.size() || text[at] != u'%')
            return -1;
        const int high = hexDigit(text[at + 1]);
        const int low = hexDigit(text[at + 2]);
        if (high < 0 || low < 0 || high * 16 + low != uchar(byte))
            return -1;
        at += 3;
    }
    return at;
}

// Where the longest form of the key that starts at from ends in text, or -1.
// Its characters are matched one by one, never through a pattern made from
// the key: a pattern too large to compile would be printed with its error.
qsizetype formEnd(QStringView text, qsizetype from, const QList<KeyChar> &key)
{
    // Every place the characters so far may end: both forms fit only for a
    // "%" of the key, so there are few.
    QList<qsizetype> ends{from};
    for (const KeyChar &c : key) {
        QList<qsizetype> next;
        for (const qsizetype at : std::as_const(ends))
            for (const qsizetype end : {plainEnd(text, at, c), encodedEnd(text, at, c)})
                if (end >= 0 && !next.contains(end))
                    next.append(end);
        if (next.isEmpty())
            return -1;
        ends = std::move(next);
    }
    return *std::max_element(ends.cbegin(), ends.cend());
}

} // namespace

QString KeyMask::hint(const QString &key)
{
    return key.left(8) + QChar(0x2026) + key.right(4);
}

QString KeyMask::masked(const QString &text)
{
    // Anywhere, glued to a word or not, in any case, its underscores maybe
    // percent-encoded; then every character a key may hold, up to a space,
    // a control character, a quote, a bracket or a separator, and not the
    // full stop of a sentence.
    static const QRegularExpression key(
        QStringLiteral(R"re([srp]k(?:_|%5f)(?:live|test)(?:_|%5f))re"
                       R"re([^\s\p{C}"'`<>()\[\]{},;&]*[^\s\p{C}"'`<>()\[\]{},;&.:!?])re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return hinted(text, key);
}

QString KeyMask::masked(const QString &text, const QString &key)
{
    const QString own = key.trimmed();
    if (own.size() < 4)
        return masked(text);
    const QList<KeyChar> chars = keyChars(own);
    const QString given = hint(own);
    QString safe;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = formEnd(text, at, chars);
        if (end < 0) {
            ++at;
            continue;
        }
        safe += QStringView(text).mid(from, at - from);
        safe += given;
        from = at = end;
    }
    safe += QStringView(text).mid(from);
    return masked(safe);
}

} // namespace zephlow
