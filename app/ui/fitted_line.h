// A one-line figure fitted to a width: shrunk down to a floor of its size
// until it fits; then, when it has one, its short form ("KWD 19,753.1M"),
// shrunk the same way; and only then cut with an ellipsis in reading order
// (the words after an amount first; an amount keeps its sign, currency,
// leading digits and a short form's suffix), so that the line
// never shows a glyph cut through nor a figure that reads smaller than it
// is. Worked out when a layout is made; the panel and the cards share it.
#pragma once

#include <QFont>
#include <QString>

#include <functional>

namespace zephlow {

struct FittedLine {
    qreal size = 0; // the size the text is drawn at
    QString text; // as drawn: the whole text, or its cut form with "…"
    qreal width = 0; // its width at that size

    [[nodiscard]] bool cut(const QString &whole) const { return text != whole; }

    // fontAt: the font at a size; size: the full size; least: the smallest
    // part of it the text may shrink to. With tabular, digits are measured
    // in cells of equal width. shortForm: the figure's short form, or empty;
    // shortLeast: how far that may shrink before it loses digits, when
    // further than least. A line with words around its amounts is cut
    // between words first, never inside an amount (FigureLines::cut).
    [[nodiscard]] static FittedLine fit(const QString &text, const std::function<QFont(qreal)> &fontAt,
        qreal size, qreal least, qreal maxWidth, bool tabular = true, const QString &shortForm = QString(),
        qreal shortLeast = 0);
};

} // namespace zephlow
