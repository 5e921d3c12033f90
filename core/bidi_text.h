// Localized texts inside the program's own English lines. An amount or a
// date in a right-to-left locale starts with a right-to-left mark or letter;
// put into a line as it is, it turns the whole line right to left and mixes
// its own order with the line's.
#pragma once

#include <QString>
#include <QStringView>

namespace zephlow {

struct BidiText {
    // The text between FSI and PDI when it holds right-to-left letters,
    // Arabic digits or bidi controls outside an isolate: it then keeps its
    // own order and leaves the line's direction to the line's English words.
    // Any other text reads the same either way and is returned as it is.
    [[nodiscard]] static QString isolated(const QString &text);
    // Whether every character reads left to right as it is written: no
    // right-to-left letters, no Arabic digits, no bidi controls or marks
    // other than the left-to-right mark.
    [[nodiscard]] static bool leftToRightOnly(QStringView text);
};

} // namespace zephlow
