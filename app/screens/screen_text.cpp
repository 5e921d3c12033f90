/*
 * Places single lines of text in boxes by working out x and the baseline by hand, and breaks
 * longer text into lines. The drawing functions share one vertical rule, so plain, tabular and
 * static text of the same face lie on one baseline in the same box. They don't shorten text to the
 * box; a caller with too much of it cuts it first, as wrapLines does.
 */
#include "screens/screen_text.h"

#include "ui/fonts.h"

#include <QPainter>
#include <QTextLayout>

namespace zephlow {

void drawLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
              Qt::Alignment alignment)
{
    const qreal w = face.width(text);
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    // Centres ascent and descent together on the box: with a centre at 20, an ascent of 11 and a
    // descent of 3, the baseline is 24 and the line spans 13 to 27.
    const qreal baseline = box.center().y() + (face.metrics.ascent() - face.metrics.descent()) / 2;
    p.setFont(face.font);
    p.setPen(color);
    p.drawText(QPointF(x, baseline), text);
}

qreal tabularWidth(const Face &face, const QString &text)
{
    return TabularText::width(face.font, text);
}

void drawTabularLine(QPainter &p, const QRectF &box, const Face &face, const QString &text, const QColor &color,
                     Qt::Alignment alignment)
{
    // Measured with the tabular width, as the plain width could differ and shift right-aligned or
    // centred figures.
    const qreal w = tabularWidth(face, text);
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    const qreal baseline = box.center().y() + (face.metrics.ascent() - face.metrics.descent()) / 2;
    p.setPen(color);
    TabularText::draw(p, QPointF(x, baseline), face.font, text);
}

QStaticText staticLine(const QString &text, const Face &face)
{
    QStaticText line(text);
    // Otherwise Qt guesses the format, and text that looks like markup would be drawn as rich
    // text.
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), face.font);
    return line;
}

void drawLine(QPainter &p, const QRectF &box, const Face &face, const QStaticText &text, const QColor &color,
              Qt::Alignment alignment)
{
    // The size comes from the layout staticLine prepared, so the text has to be prepared with the
    // same face it is drawn in.
    const qreal w = text.size().width();
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    const qreal baseline = box.center().y() + (face.metrics.ascent() - face.metrics.descent()) / 2;
    p.setFont(face.font);
    p.setPen(color);
    // drawStaticText takes the top left corner, not the baseline, hence the ascent taken off.
    p.drawStaticText(QPointF(x, baseline - face.metrics.ascent()), text);
}

// Empty text gives no lines, and text that fits comes back whole and untrimmed. A maxLines of 0 or
// less sets no limit.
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
        // With maxLines 2, the first line is kept as wrapped; at the second, lines.size() is 1,
        // and all that remains goes into it.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The rest of the text on one last line, cut when too long.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << face.metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace zephlow
