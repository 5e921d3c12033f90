// Helpers the screens' painters share: a font with its metrics made once,
// lines placed in a box, text broken into a few lines, and the size policy
// of painted parts whose height follows their width.
#pragma once

#include "ui/palette.h"
#include "ui/shaped_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QSizePolicy>
#include <QStaticText>
#include <QStringList>

class QColor;
class QPainter;

namespace zephlow {

struct PaintContext;

struct Face {
    QFont font;
    QFontMetricsF metrics;

    explicit Face(const QFont &f)
        : font(f)
        , metrics(f)
    {
    }
    [[nodiscard]] qreal height() const { return metrics.ascent() + metrics.descent(); }
    [[nodiscard]] qreal lineHeight() const { return metrics.lineSpacing(); }
    [[nodiscard]] qreal width(const QString &text) const { return metrics.horizontalAdvance(text); }
};

// Draws one line vertically centred in box, at its left, centre or right,
// laid out in its own direction (that of its first strong letter).
void drawLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft);

// Figures with tabular digits, so amounts in a column line up: as wide as
// drawTabularLine draws text, and drawn as drawLine would place it.
[[nodiscard]] qreal tabularWidth(const Face &face, const QString &text);
void drawTabularLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
                     Qt::Alignment alignment = Qt::AlignLeft);

// A line whose glyphs are laid out once, for texts painted every frame.
[[nodiscard]] QStaticText staticLine(const QString &text, const Face &face);
// Draws a prepared line vertically centred in box, as drawLine would.
void drawLine(QPainter &p, const QRectF &box, const Face &face, const QStaticText &text, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft);

// A line shaped and placed once, drawn in its colour's shade of the scheme.
struct PlacedText {
    ShapedText text;
    QPointF origin; // the start of its baseline
    ThemeColor color;

    void draw(QPainter &p, const PaintContext &context) const;
};

// The line drawLine would draw in box.
[[nodiscard]] PlacedText placeLine(const QRectF &box, const Face &face, const QString &text, const ThemeColor &color,
                                   Qt::Alignment alignment = Qt::AlignLeft);
// The figure TabularText::draw would draw from origin.
[[nodiscard]] PlacedText placeTabular(const QPointF &origin, const QFont &font, const QString &text,
                                      const ThemeColor &color);

// text broken at word boundaries into lines of at most width; the last of
// maxLines lines ends with an ellipsis when text goes on (maxLines 0: any
// number of lines).
[[nodiscard]] QStringList wrapLines(const QString &text, const Face &face, qreal width, int maxLines = 0);
// wrapLines for a text with amounts in it (FigureLines::wrap): broken only
// between words, an amount never broken nor cut inside, and written in its
// short form where the whole does not fit.
[[nodiscard]] QStringList wrapFigureLines(const QString &text, const Face &face, qreal width, int maxLines = 0);

// For painted parts stacked in a layout: as tall as their width makes them.
[[nodiscard]] inline QSizePolicy heightForWidthPolicy()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace zephlow
