#include "ui/fitted_line.h"

#include "ui/fonts.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace zephlow {

namespace {

// Each further try takes at least this part of the full size off: the font
// engine rounds sizes, so a try can land where the last one did.
constexpr qreal kShrinkStep = 0.01;

const QString kEllipsis(QChar(0x2026));

qreal measure(const QFont &font, const QString &text, bool tabular)
{
    return tabular ? TabularText::width(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

FittedLine FittedLine::fit(const QString &text, const std::function<QFont(qreal)> &fontAt, qreal size,
    qreal least, qreal maxWidth, bool tabular)
{
    FittedLine l { size, text, measure(fontAt(size), text, tabular) };
    if (l.width <= maxWidth)
        return l;
    // One proportional shrink can miss, as the engine rounds the size: each
    // try starts from the width the last one measured.
    const qreal floor = size * least;
    while (l.width > maxWidth && l.size > floor) {
        l.size = std::max(floor, std::min(l.size * maxWidth / l.width, l.size - size * kShrinkStep));
        l.width = measure(fontAt(l.size), text, tabular);
    }
    if (l.width <= maxWidth)
        return l;
    // At the floor: whole characters go from the end until the rest and
    // the ellipsis fit.
    const QFont font = fontAt(l.size);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    qsizetype end = text.size();
    do {
        end = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
        l.text = text.left(end).trimmed() + kEllipsis;
        l.width = measure(font, l.text, tabular);
    } while (l.width > maxWidth && end > 0);
    if (l.width > maxWidth) {
        l.text.clear();
        l.width = 0;
    }
    return l;
}

} // namespace zephlow
