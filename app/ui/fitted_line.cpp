#include "ui/fitted_line.h"

#include "ui/elided_text.h"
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
    // At the floor: cut in reading order, the amount keeping its sign,
    // currency and leading digits.
    const QFont font = fontAt(l.size);
    l.text = ElidedText::fit(
        text, maxWidth, [&](const QString &s) { return measure(font, s, tabular); }, true);
    l.width = l.text.isEmpty() ? 0 : measure(font, l.text, tabular);
    return l;
}

} // namespace zephlow
