// Small pieces of English sentence building.
#pragma once

#include <QString>
#include <QStringList>

namespace zephlow {

struct Sentence {
    // "a", "a and b", "a, b and c": no comma before "and"; no phrases give "".
    [[nodiscard]] static QString join(const QStringList &phrases);
    // The text with its first user-perceived character in upper case (full
    // mapping, so "ß" becomes "SS"; independent of the locale) and the rest
    // unchanged.
    [[nodiscard]] static QString upperFirst(const QString &text);
};

} // namespace zephlow
