/*
 * Paints the change from one figure to another glyph by glyph: new glyphs rise into place while
 * the old ones rise out of it and fade, at x offsets measured beforehand.
 */
#include "screens/rolling_figure.h"

#include "ui/fonts.h"

#include <QPainter>

#include <algorithm>

namespace zephlow {

// The widths of the growing prefixes, one more than there are characters: "$42" gives four, from 0
// to the full width.
QList<qreal> tabularAdvances(const QFont &font, const QString &text)
{
    QList<qreal> xs;
    xs.reserve(text.size() + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        xs << TabularText::width(font, QStringView(text).left(i));
    return xs;
}

void paintFigureRoll(QPainter &p, const QRectF &figure, qreal baseline, const QFont &font, const QString &to,
                     const QList<qreal> &toAdvances, const FigureRoll &roll)
{
    // Progress may overshoot to 1.2: at 1.1 with a travel of 24, a new glyph stands 2.4 above its
    // baseline, and the old one's opacity is below 0, so it is skipped.
    const qreal t = std::clamp<qreal>(roll.progress, 0, 1.2);
    const qreal travel = figure.height() * 0.6;
    // Glyphs match by position, so shared ones stand still only between texts of equal length:
    // "$41" to "$42" rolls one glyph, "$99" to "$100" all of them.
    const bool aligned = roll.from.size() == to.size();
    p.save();
    p.setClipRect(figure.adjusted(-2, 0, figure.width(), 0));
    const auto glyph = [&](const QString &text, const QList<qreal> &xs, qsizetype i, qreal dy, qreal opacity) {
        if (opacity <= 0 || i + 1 >= xs.size())
            return;
        p.setOpacity(std::min<qreal>(1, opacity));
        TabularText::draw(p, QPointF(figure.left() + xs[i], baseline + dy), font, QStringView(text).mid(i, 1));
    };
    for (qsizetype i = 0; i < to.size(); ++i) {
        const bool same = aligned && roll.from[i] == to[i];
        glyph(to, toAdvances, i, same ? 0 : travel * (1 - t), same ? 1 : t);
    }
    for (qsizetype i = 0; i < roll.from.size(); ++i) {
        if (aligned && roll.from[i] == to[i])
            continue;
        glyph(roll.from, roll.fromAdvances, i, -travel * t, 1 - t);
    }
    p.restore();
}

} // namespace zephlow
