#include "ui/fitted_line.h"

#include "ui/figure_lines.h"
#include "ui/fonts.h"

#include <QFontMetricsF>

#include <algorithm>

namespace zephlow {

namespace {

// Each further try takes at least this part of the full size off: the font
// engine rounds sizes, so a try can land where the last one did.
constexpr qreal kShrinkStep = 0.01;

qreal measure(const QFont &font, const QString &text, bool tabular)
{
    return tabular ? TabularText::width(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

// The text shrunk from size down to floor until it fits maxWidth.
FittedLine shrunk(const QString &text, const std::function<QFont(qreal)> &fontAt, qreal size, qreal floor,
    qreal maxWidth, bool tabular)
{
    FittedLine l { size, text, measure(fontAt(size), text, tabular) };
    // One proportional shrink can miss, as the engine rounds the size: each
    // try starts from the width the last one measured.
    while (l.width > maxWidth && l.size > floor) {
        l.size = std::max(floor, std::min(l.size * maxWidth / l.width, l.size - size * kShrinkStep));
        l.width = measure(fontAt(l.size), text, tabular);
    }
    return l;
}

} // namespace

FittedLine FittedLine::fit(const QString &text, const std::function<QFont(qreal)> &fontAt, qreal size,
    qreal least, qreal maxWidth, bool tabular, const QString &shortForm, qreal shortLeast)
{
    const qreal floor = size * least;
    FittedLine l = shrunk(text, fontAt, size, floor, maxWidth, tabular);
    if (l.width <= maxWidth)
        return l;
    if (!shortForm.isEmpty() && shortForm != text) {
        l = shrunk(shortForm, fontAt, size, floor, maxWidth, tabular);
        if (l.width <= maxWidth)
            return l;
        // A smaller figure still reads as what it is; a cut one does not.
        if (shortLeast > 0 && shortLeast < least) {
            l = shrunk(shortForm, fontAt, l.size, size * shortLeast, maxWidth, tabular);
            if (l.width <= maxWidth)
                return l;
        }
    }
    // At the floor: cut in reading order, the words after an amount first,
    // the amount keeping its sign, currency, leading digits and suffix.
    const QFont font = fontAt(l.size);
    l.text = FigureLines::cut(
        l.text, maxWidth, [&](const QString &s) { return measure(font, s, tabular); }, true);
    l.width = l.text.isEmpty() ? 0 : measure(font, l.text, tabular);
    return l;
}

} // namespace zephlow
