#include "core/key_mask.h"

#include <QRegularExpression>

namespace zephlow {

namespace {

// The text with every match of the pattern in its hint form, or in the one
// given.
QString hinted(const QString &text, const QRegularExpression &pattern, const QString &given = {})
{
    QString safe;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        safe += QStringView(text).mid(from, match.capturedStart() - from);
        safe += given.isEmpty() ? KeyMask::hint(match.captured()) : given;
        from = match.capturedEnd();
    }
    if (from == 0)
        return text;
    safe += QStringView(text).mid(from);
    return safe;
}

// Each character of the key as itself, in either case, or percent-encoded.
QString anyForm(const QString &key)
{
    QString pattern;
    for (const char32_t c : key.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        pattern += QStringLiteral("(?:") + QRegularExpression::escape(one) + u'|';
        for (const char byte : one.toUtf8())
            pattern += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
        pattern += u')';
    }
    return pattern;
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
    const QRegularExpression forms(anyForm(own), QRegularExpression::CaseInsensitiveOption);
    return masked(hinted(text, forms, hint(own)));
}

} // namespace zephlow
