// One-line texts of the cards, measured when the card is laid out and drawn
// later exactly where the layout put them.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace zephlow {

// The card font at a size in points: unhinted, so that what the layout
// measured is what any pixel scale draws.
[[nodiscard]] QFont cardFont(qreal px, QFont::Weight weight = QFont::Normal);

// Width of a one-line text, with tabular digits when asked.
[[nodiscard]] qreal textWidth(const QFont &font, const QString &text, bool tabular = false);

// The lines of one paragraph wrapped at width: at words, or anywhere for a
// word longer than the line, an amount never broken (FigureLines::wrap). An
// empty paragraph is one empty line.
[[nodiscard]] QStringList wrappedLines(const QString &paragraph, const QFont &font, qreal width);

struct CardText {
    QString text; // as drawn: already cut to its room when it had to be
    QFont font;
    QColor color;
    bool tabular = false;
    // The line box: from the font's ascent above the baseline to its descent
    // below, as wide as the text.
    QRectF rect;
    qreal ascent = 0;

    // Measures text at the origin; place it with moveTo() and friends.
    [[nodiscard]] static CardText make(
        const QString &text, const QFont &font, const QColor &color, bool tabular = false);
    // The same, cut with an ellipsis to at most maxWidth.
    [[nodiscard]] static CardText fitted(
        const QString &text, const QFont &font, const QColor &color, qreal maxWidth);

    // Fitted as the panel fits its figures (FittedLine): shrunk, down to
    // minScale of its size, until it fits maxWidth, then in its short form
    // when one is given, and only then cut with an ellipsis; its line box
    // keeps the full size's height, the smaller text centred in it.
    // shortMinScale: how far the short form may shrink before it loses
    // digits, when further than minScale.
    [[nodiscard]] static CardText shrunk(const QString &text, const QFont &font, const QColor &color,
        bool tabular, qreal maxWidth, qreal minScale, const QString &shortForm = QString(),
        qreal shortMinScale = 0);

    [[nodiscard]] qreal baseline() const { return rect.top() + ascent; }
    [[nodiscard]] qreal descent() const { return rect.height() - ascent; }
    void moveTo(QPointF topLeft) { rect.moveTopLeft(topLeft); }
    void moveBaselineTo(qreal x, qreal baseline) { rect.moveTopLeft(QPointF(x, baseline - ascent)); }

    void paint(QPainter &p) const { paint(p, text); }
    // Another text in this one's place and look: the counting figure.
    void paint(QPainter &p, const QString &other) const;

    bool operator==(const CardText &) const = default;
};

// A text wrapped onto as many lines as its width needs, each line a
// CardText, one under the other at the font's line spacing.
struct CardLines {
    QList<CardText> lines;
    QRectF rect; // around every line; as tall as one line when empty

    [[nodiscard]] static CardLines wrapped(
        const QString &text, const QFont &font, const QColor &color, qreal maxWidth);

    // The lines' texts, joined with a space.
    [[nodiscard]] QString text() const;
    void moveTo(QPointF topLeft);
    void paint(QPainter &p) const;

    bool operator==(const CardLines &) const = default;
};

// What a paint call draws: everything, only what no progress changes (kept
// as one image across the frames of a video), or only what moves.
enum class Layers { all, still, moving };
[[nodiscard]] inline bool drawsStill(Layers layers)
{
    return layers != Layers::moving;
}
[[nodiscard]] inline bool drawsMoving(Layers layers)
{
    return layers != Layers::still;
}

// The card easing: an in-out cubic of an animation value from 0 to 1.
[[nodiscard]] qreal cardEasing(qreal p);

// Unix seconds of a date days calendar days after t, in the current zone.
[[nodiscard]] qint64 addingDays(qint64 t, int days);
[[nodiscard]] qint64 addingMonths(qint64 t, int months);

} // namespace zephlow
