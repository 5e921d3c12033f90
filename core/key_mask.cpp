#include "core/key_mask.h"

#include <QRegularExpression>

namespace zephlow {

QString KeyMask::hint(const QString &key)
{
    return key.left(8) + QChar(0x2026) + key.right(4);
}

QString KeyMask::masked(const QString &text)
{
    static const QRegularExpression key(QStringLiteral("(?<![A-Za-z0-9])[srp]k_(?:live|test)_[A-Za-z0-9]+"));
    QString safe;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = key.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        safe += QStringView(text).mid(from, match.capturedStart() - from);
        safe += hint(match.captured());
        from = match.capturedEnd();
    }
    if (from == 0)
        return text;
    safe += QStringView(text).mid(from);
    return safe;
}

} // namespace zephlow
