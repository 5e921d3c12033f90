// Localized texts inside the program's own English lines. An amount or a
// date in a right-to-left locale starts with a right-to-left mark or letter;
// put into a line as it is, it turns the whole line right to left and mixes
// its own order with the line's.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace zephlow {

struct BidiText {
    // The isolate controls: LRI, RLI and FSI open an isolate, PDI closes it.
    static constexpr char16_t leftToRightIsolate = 0x2066;
    static constexpr char16_t rightToLeftIsolate = 0x2067;
    static constexpr char16_t firstStrongIsolate = 0x2068;
    static constexpr char16_t popDirectionalIsolate = 0x2069;
    [[nodiscard]] static constexpr bool opensIsolate(QChar c)
    {
        return c.unicode() >= leftToRightIsolate && c.unicode() <= firstStrongIsolate;
    }
    [[nodiscard]] static constexpr bool isIsolateControl(QChar c)
    {
        return opensIsolate(c) || c.unicode() == popDirectionalIsolate;
    }
    // The PDI that closes the isolate opened at open, or -1 when it is left
    // open.
    [[nodiscard]] static qsizetype isolateClose(QStringView text, qsizetype open);

    // The text between FSI and PDI when it holds right-to-left letters,
    // Arabic digits or bidi controls outside an isolate: it then keeps its
    // own order and leaves the line's direction to the line's English words.
    // Any other text reads the same either way and is returned as it is.
    [[nodiscard]] static QString isolated(const QString &text);
    // An amount put into a line: isolated as isolated() does, and also when
    // its currency stands after its digits, so that a cut keeps it. Its
    // isolate opens with LRI or RLI (the direction FSI would take), which
    // marks it as an amount to cuts(); names and dates open with FSI.
    [[nodiscard]] static QString amount(const QString &text);
    // Whether every character reads left to right as it is written: no
    // right-to-left letters, no Arabic digits, no bidi controls or marks
    // other than the left-to-right mark.
    [[nodiscard]] static bool leftToRightOnly(QStringView text);

    // What may stand between two digits of one number: the group and
    // decimal separators the number formatter writes in any locale, the
    // spaces some locales group with, marks.
    [[nodiscard]] static bool joinsDigits(QChar c);

    // A shorter form of a text: its first keep characters, then tail.
    struct Cut {
        qsizetype keep = 0;
        QString tail;

        [[nodiscard]] QString of(QStringView text) const { return text.left(keep).toString() + tail; }
        bool operator==(const Cut &) const = default;
    };
    // The forms of text cut at its end, longest first, each with "…" where
    // text was left out. The text after an isolate goes before the isolate
    // is cut. An amount (an isolate made by amount(), or the whole text when
    // it is a figure: one number with its sign and currency) loses its last
    // digits first, keeps its sign and currency, and has its "…" right after
    // its digits whichever way it reads. Any other isolate (a name, a date)
    // is cut at its own end as text.
    [[nodiscard]] static QList<Cut> cuts(QStringView text, bool figure = false);

    // The part of text from start, length long, as a line of its own: without
    // the spaces at its ends, the isolates open at its start opened again in
    // front of it and the ones still open at its end closed, so that each
    // line of a wrapped paragraph keeps the paragraph's order and direction.
    [[nodiscard]] static QString line(QStringView text, qsizetype start, qsizetype length);
};

} // namespace zephlow
