/*
 * Measures and paints a one-line section label, taking the font from one function so that measured
 * sizes match the drawn text.
 */
#include "screens/overview/section_title.h"

#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zephlow {

QFont SectionTitle::font(const Style &st)
{
    return Fonts::system(st.fontSize, st.weight);
}

qreal SectionTitle::width(const Style &st) const
{
    return QFontMetricsF(font(st)).horizontalAdvance(text);
}

qreal SectionTitle::height(const Style &st)
{
    return QFontMetricsF(font(st)).height();
}

void SectionTitle::paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st) const
{
    // Saved and restored so the caller keeps its own font and pen.
    p.save();
    p.setFont(font(st));
    p.setPen(ctx.color(Palette::secondary()));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

} // namespace zephlow
