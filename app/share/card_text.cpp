/*
 * Measures texts into boxes and later draws them from those boxes. CardText::make() does the basic
 * measuring; fitted() and shrunk() first reduce the text or its size to the room given, then build
 * on make(), and CardLines stacks fitted lines. Placing a text changes only its rect, and paint()
 * finds the baseline from it, so measuring and drawing must use the same font and the same tabular
 * setting. The easing and calendar helpers at the end stand apart from this.
 */
#include "share/card_text.h"

#include "core/bidi_text.h"
#include "core/calendar.h"
#include "ui/fonts.h"
#include "ui/elided_text.h"
#include "ui/figure_lines.h"
#include "ui/fitted_line.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zephlow {

QFont cardFont(qreal px, QFont::Weight weight)
{
    QFont f = Fonts::system(px, weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Must measure the way paint() draws: tabular text goes through TabularText in both places.
qreal textWidth(const QFont &font, const QString &text, bool tabular)
{
    return tabular ? TabularText::width(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

QStringList wrappedLines(const QString &paragraph, const QFont &font, qreal width)
{
    // Broken between words only, an amount never inside; each line keeps
    // the paragraph's isolates, so that one broken inside a right-to-left
    // name still reads left to right.
    const QFontMetricsF fm(font);
    QStringList lines = FigureLines::wrap(
        paragraph, width, [&](const QString &text) { return fm.horizontalAdvance(text); });
    // Keeps at least one line, so that an empty text still gets a box with a height.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

CardText CardText::make(const QString &text, const QFont &font, const QColor &color, bool tabular)
{
    const QFontMetricsF fm(font);
    CardText t;
    t.text = text;
    t.font = font;
    t.color = color;
    t.tabular = tabular;
    t.ascent = fm.ascent();
    t.rect = QRectF(0, 0, textWidth(font, text, tabular), fm.ascent() + fm.descent());
    return t;
}

CardText CardText::fitted(const QString &text, const QFont &font, const QColor &color, qreal maxWidth)
{
    const QFontMetricsF fm(font);
    const QString shown = fm.horizontalAdvance(text) <= maxWidth
        ? text
        : ElidedText::line(text, fm, std::max<qreal>(maxWidth, 0));
    CardText t = make(shown, font, color);
    // The cut text can still be wider than a very small room, so the box is held to maxWidth, with
    // negative room counting as zero.
    t.rect.setWidth(std::min(t.rect.width(), std::max<qreal>(maxWidth, 0)));
    return t;
}

CardText CardText::shrunk(const QString &text, const QFont &font, const QColor &color, bool tabular,
    qreal maxWidth, qreal minScale, const QString &shortForm, qreal shortMinScale)
{
    const CardText full = make(text, font, color, tabular);
    if (full.rect.width() <= maxWidth)
        return full;
    // Works in point sizes: pointSizeF() is -1 for a font set in pixels, so the font passed in
    // needs a point size.
    const auto fontAt = [&](qreal size) {
        QFont f = font;
        f.setPointSizeF(size);
        return f;
    };
    const FittedLine fitted = FittedLine::fit(text, fontAt, font.pointSizeF(), minScale,
        std::max<qreal>(maxWidth, 0), tabular, shortForm, shortMinScale);
    CardText t = make(fitted.text, fontAt(fitted.size), color, tabular);
    const qreal middle = full.rect.height() / 2;
    // Moves the baseline so that the smaller text sits in the middle of the full height. With a
    // full height of 20 and a shrunk text 12 high with ascent 9, the ascent becomes 10 - 6 + 9 =
    // 13, and the text fills 4 to 16.
    t.ascent = middle - t.rect.height() / 2 + t.ascent;
    t.rect.setHeight(full.rect.height());
    return t;
}

void CardText::paint(QPainter &p, const QString &other) const
{
    if (other.isEmpty())
        return;
    p.save();
    p.setPen(color);
    p.setFont(font);
    if (tabular) {
        TabularText::draw(p, QPointF(rect.left(), baseline()), font, other);
    } else {
        // Drawn into its box so that a right-to-left text keeps its own
        // order inside the place the layout gave it.
        const QFontMetricsF fm(font);
        // Starts at the font's own ascent above the baseline, not at rect.top(), which lies higher
        // for a shrunk text. The width grows when the other text is wider than the measured one.
        const QRectF box(rect.left(), baseline() - fm.ascent(),
            std::max(rect.width(), textWidth(font, other)), fm.ascent() + fm.descent());
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, other);
    }
    p.restore();
}

CardLines CardLines::wrapped(const QString &text, const QFont &font, const QColor &color, qreal maxWidth)
{
    const qreal spacing = QFontMetricsF(font).lineSpacing();
    CardLines l;
    qreal y = 0;
    for (const QString &line : wrappedLines(text, font, std::max<qreal>(maxWidth, 0))) {
        CardText t = CardText::fitted(line, font, color, maxWidth);
        t.moveTo(QPointF(0, y));
        // The first union starts from a null rectangle, which QRectF leaves out. An empty line has
        // no width but does have a height, so it still counts.
        l.rect |= t.rect;
        l.lines << t;
        y += spacing;
    }
    return l;
}

QString CardLines::text() const
{
    QStringList texts;
    for (const CardText &line : lines)
        texts << line.text;
    return texts.join(u' ');
}

void CardLines::moveTo(QPointF topLeft)
{
    // Every line shifts by the same difference, which keeps the spacing; moving again replaces the
    // earlier place.
    const QPointF by = topLeft - rect.topLeft();
    rect.translate(by);
    for (CardText &line : lines)
        line.rect.translate(by);
}

void CardLines::paint(QPainter &p) const
{
    for (const CardText &line : lines)
        line.paint(p);
}

// Both halves meet at 0.5: 0.25 gives 4 * 0.015625 = 0.0625, and 0.75 gives q = 0.5 and 0.9375.
// The input is not clamped, so 1.5 gives 1.5.
qreal cardEasing(qreal p)
{
    if (p < 0.5)
        return 4 * p * p * p;
    const qreal q = 2 - 2 * p;
    return 1 - q * q * q / 2;
}

// Goes through the calendar because a day is not always 86400 seconds: a clock change makes it
// shorter or longer.
qint64 addingDays(qint64 t, int days)
{
    return Calendar::current()
        .adding(Calendar::Unit::day, days, QDateTime::fromSecsSinceEpoch(t))
        .toSecsSinceEpoch();
}

qint64 addingMonths(qint64 t, int months)
{
    return Calendar::current()
        .adding(Calendar::Unit::month, months, QDateTime::fromSecsSinceEpoch(t))
        .toSecsSinceEpoch();
}

} // namespace zephlow
