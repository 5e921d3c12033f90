/*
 * Paints card backgrounds and the glass surface onto the caller's painter. A card takes two calls,
 * the fill before its content and the hairline after, and the fill goes through Stamp so that a
 * kept picture can be copied. The glass paints shadow, material and outline in one call.
 */
#include "ui/surfaces.h"

#include "ui/shapes.h"
#include "ui/stamp.h"

#include <QPainter>

namespace zephlow {

void CardBackground::paintFill(QPainter &p, const QRectF &r, qreal radius, Scheme scheme, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::rounded(r, radius), Palette::primary().at(scheme, st.fillOpacity));
    p.restore();
}

void CardBackground::paintHairline(QPainter &p, const QRectF &r, qreal radius, Scheme scheme, const Style &st)
{
    // The corner keeps its radius on the inset outline, so the hairline
    // follows the fill's edge.
    Shapes::strokeInside(p, r, st.hairlineWidth, Palette::primary().at(scheme, st.hairlineOpacity),
                         [radius, &st](const QRectF &inner) {
                             // A radius of 12 with a hairline of 1 gives 11.5; the clamp keeps a
                             // radius under half the hairline from going negative.
                             return Shapes::rounded(inner, std::max<qreal>(0, radius - st.hairlineWidth / 2));
                         });
}

void GlassSurface::paint(QPainter &p, const QPainterPath &shape, Scheme scheme, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Shapes::shadow(p, shape, QColor(0, 0, 0, qRound(255 * st.shadowOpacity)), st.shadowRadius,
                   {0, st.shadowOffset});
    p.fillPath(shape, Palette::material().at(scheme));
    strokePath(p, shape, st.hairlineWidth, Palette::primary().at(scheme, st.hairlineOpacity));
    p.restore();
}

} // namespace zephlow
