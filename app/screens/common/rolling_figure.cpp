/*
 * Paints a figure part of the way from an old text to a new one. rollingPlaces picks the
 * characters that move, tabularAdvances gives their places, and paintFigureRoll draws the new
 * characters first and the leaving ones after. Texts with right-to-left parts skip the places and
 * move whole.
 */
#include "screens/common/rolling_figure.h"

#include "core/bidi_text.h"
#include "ui/fonts.h"

#include <QPainter>

#include <algorithm>

namespace zephlow {

QList<bool> rollingPlaces(const QString &from, const QString &to)
{
    const bool aligned = from.size() == to.size();
    QList<bool> places(to.size(), true);
    // From "1,234" to "1,334" only the third place rolls; from "99" to "100" the lengths differ
    // and all three stay true.
    for (qsizetype i = 0; aligned && i < to.size(); ++i)
        places[i] = from[i] != to[i];
    return places;
}

QList<qreal> tabularAdvances(const QFont &font, const QString &text)
{
    QList<qreal> xs;
    xs.reserve(text.size() + 1);
    // Runs one past the last character: "12" gives 0, the width of "1" and the width of "12".
    for (qsizetype i = 0; i <= text.size(); ++i)
        xs << TabularText::width(font, QStringView(text).left(i));
    return xs;
}

void paintFigureRoll(QPainter &p, const QRectF &figure, qreal baseline, const QFont &font, const QString &to,
                     const QList<qreal> &toAdvances, const FigureRoll &roll)
{
    // The spring's overshoot is kept up to a fifth: with a figure 20 high, travel is 12 and the
    // new text rises at most 2.4 above its baseline. Opacities are capped at 1 separately.
    const qreal t = std::clamp<qreal>(roll.progress, 0, 1.2);
    const qreal travel = figure.height() * 0.6;
    const QList<bool> rolls = rollingPlaces(roll.from, to);
    p.save();
    // Cuts at the figure's top and bottom, with a whole extra width on the right for an old text
    // that was longer.
    p.setClipRect(figure.adjusted(-2, 0, figure.width(), 0));
    // A figure with right-to-left parts is not seen in the order of its
    // characters: it rolls as a whole.
    if (!BidiText::leftToRightOnly(to) || !BidiText::leftToRightOnly(roll.from)) {
        p.setOpacity(std::min<qreal>(1, t));
        TabularText::draw(p, QPointF(figure.left(), baseline + travel * (1 - t)), font, to);
        if (t < 1) {
            p.setOpacity(1 - t);
            TabularText::draw(p, QPointF(figure.left(), baseline - travel * t), font, roll.from);
        }
        p.restore();
        return;
    }
    const auto glyph = [&](const QString &text, const QList<qreal> &xs, qsizetype i, qreal dy, qreal opacity) {
        // A character needs its start and the entry after it, so advances shorter than the text
        // leave out its tail instead of reading past the list.
        if (opacity <= 0 || i + 1 >= xs.size())
            return;
        p.setOpacity(std::min<qreal>(1, opacity));
        TabularText::draw(p, QPointF(figure.left() + xs[i], baseline + dy), font, QStringView(text).mid(i, 1));
    };
    for (qsizetype i = 0; i < to.size(); ++i)
        glyph(to, toAdvances, i, rolls[i] ? travel * (1 - t) : 0, rolls[i] ? t : 1);
    for (qsizetype i = 0; i < roll.from.size(); ++i) {
        // An unchanged character was already drawn in full by the loop above. Places beyond the
        // new text have no entry in rolls and always leave.
        if (i < rolls.size() && !rolls[i])
            continue;
        glyph(roll.from, roll.fromAdvances, i, -travel * t, 1 - t);
    }
    p.restore();
}

} // namespace zephlow
