// Texts shaped once and drawn from their glyphs afterwards. Shaping (font
// matching, HarfBuzz, bidi, line breaking) is most of what drawing a short
// text costs, and a screen that repaints draws the same texts every frame.
// Drawn, a shaped text comes out pixel for pixel as QPainter's own drawing
// of the same text would: the glyphs and their places are the ones that
// drawing makes, and where the painter differs from what the text was shaped
// for (another layout direction, another box), it is drawn the plain way.
// The one difference is a wrapped word too wide for a line of its own, which
// QPainter lets run past the box and ShapedBlock breaks.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

namespace zephlow {

class ShapedText
{
public:
    ShapedText() = default;

    // As p.drawText(origin, text) draws it in font, laid out in its own
    // direction whatever the painter's.
    [[nodiscard]] static ShapedText line(const QString &text, const QFont &font);
    // As TabularText::draw draws it.
    [[nodiscard]] static ShapedText tabular(const QString &text, const QFont &font);

    // The width the text's own measure gives: QFontMetricsF's advance, or
    // TabularText::width.
    [[nodiscard]] qreal width() const { return m_width; }
    [[nodiscard]] const QString &text() const { return m_text; }

    // The baseline starts at origin; in the painter's pen.
    void draw(QPainter &p, const QPointF &origin) const;

private:
    // A part drawn on its own: one run of text, or one tabular digit.
    struct Piece {
        QString text;
        qreal before = 0; // from the pen's place to where it is drawn
        qreal advance = 0; // how far the pen moves after it
        QList<QGlyphRun> runs; // placed from the baseline's start
    };

    QString m_text;
    QFont m_font;
    bool m_tabular = false;
    qreal m_width = 0;
    QList<Piece> m_pieces;
};

// A text in a box, as p.drawText(box, flags, text) draws it: aligned,
// clipped to the box when it spills over. A wrapped one (Qt::TextWordWrap)
// breaks at word boundaries as drawText does, but a word too wide for a line
// of its own (a long path, a key) is broken anywhere instead of running past
// the box's edge.
class ShapedBlock
{
public:
    ShapedBlock() = default;

    // direction: the painter's it is drawn with; for another, or another
    // box, it is laid out again.
    [[nodiscard]] static ShapedBlock make(const QString &text, const QFont &font, int flags, const QSizeF &box,
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
    // The size of text wrapped at width: its widest line and the height of
    // all its lines.
    [[nodiscard]] static QSizeF wrappedSize(const QString &text, const QFont &font, qreal width);

    // Whether it was shaped for these.
    [[nodiscard]] bool fits(const QString &text, const QFont &font, int flags, const QSizeF &box,
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto) const;
    void draw(QPainter &p, const QRectF &box) const;

private:
    QString m_text;
    QFont m_font;
    int m_flags = 0;
    QSizeF m_box;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
    // Laid out like QPainter lays out a text in a box, its glyphs kept.
    std::shared_ptr<QTextLayout> m_layout;
    QSizeF m_size;
};

} // namespace zephlow
