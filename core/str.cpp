#include "core/str.h"

#include <QTextBoundaryFinder>

namespace zephlow {

std::optional<QString> Str::nonEmpty(const std::optional<JsonValue> &value)
{
    if (!value)
        return std::nullopt;
    if (auto text = value->textView()) {
        if (!text->empty())
            return QString::fromUtf8(text->data(), qsizetype(text->size()));
        return std::nullopt;
    }
    if (auto object = value->object())
        return object->text("id");
    return std::nullopt;
}

QString Str::cut(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // Only the start is looked at: a boundary depends on the characters
    // before it and the one after, and the finder reads all it is given.
    const QString start = text.left(maxLength + 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, start);
    finder.setPosition(maxLength);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return start.left(std::max<qsizetype>(finder.position(), 0));
}

} // namespace zephlow
