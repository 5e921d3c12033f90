#include "screens/common/screen_text.h"

#include "core/bidi_text.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/elided_text.h"
#include "ui/figure_lines.h"

#include <QPainter>
#include <QTextLayout>

namespace zephlow {

namespace {

// Where a line of that width starts on its baseline, vertically centred in box.
QPointF lineOrigin(const QRectF &box, const Face &face, qreal width, Qt::Alignment alignment)
{
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - width / 2;
    return {x, box.center().y() + (face.metrics.ascent() - face.metrics.descent()) / 2};
}

} // namespace

void drawLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
              Qt::Alignment alignment)
{
    p.setFont(face.font);
    p.setPen(color);
    // In the text's own direction, as a prepared line is laid out, not in
    // the widget's: a right-to-left name cut at its end then has its "…"
    // where it was cut, at its left.
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::LayoutDirectionAuto);
    p.drawText(lineOrigin(box, face, face.width(text), alignment), text);
    p.setLayoutDirection(direction);
}

qreal tabularWidth(const Face &face, const QString &text)
{
    return TabularText::width(face.font, text);
}

void drawTabularLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
                     Qt::Alignment alignment)
{
    p.setPen(color);
    TabularText::draw(p, lineOrigin(box, face, tabularWidth(face, text), alignment), face.font, text);
}

QStaticText staticLine(const QString &text, const Face &face)
{
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), face.font);
    return line;
}

void drawLine(QPainter &p, const QRectF &box, const Face &face, const QStaticText &text, const QColor &color,
              Qt::Alignment alignment)
{
    p.setFont(face.font);
    p.setPen(color);
    p.drawStaticText(lineOrigin(box, face, text.size().width(), alignment) - QPointF(0, face.metrics.ascent()), text);
}

void PlacedText::draw(QPainter &p, const PaintContext &context) const
{
    p.setPen(context.color(color));
    text.draw(p, origin);
}

PlacedText placeLine(const QRectF &box, const Face &face, const QString &text, const ThemeColor &color,
                     Qt::Alignment alignment)
{
    ShapedText shaped = ShapedText::line(text, face.font);
    const QPointF origin = lineOrigin(box, face, shaped.width(), alignment);
    return {std::move(shaped), origin, color};
}

PlacedText placeTabular(const QPointF &origin, const QFont &font, const QString &text, const ThemeColor &color)
{
    return {ShapedText::tabular(text, font), origin, color};
}

QStringList wrapLines(const QString &text, const Face &face, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    if (face.width(text) <= width)
        return {text};
    QTextLayout layout(text, face.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The rest of the text on one last line, cut when too long.
            const QString rest = BidiText::line(text, line.textStart(), text.size() - line.textStart());
            lines << ElidedText::line(rest, face.metrics, width);
            break;
        }
        // A line broken inside an isolated name keeps the name isolated, so
        // that it does not lay its line out right to left.
        lines << BidiText::line(text, line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QStringList wrapFigureLines(const QString &text, const Face &face, qreal width, int maxLines)
{
    return FigureLines::wrap(
        text, std::max<qreal>(1, width), [&](const QString &s) { return face.width(s); }, maxLines);
}

} // namespace zephlow
