/*
 * Measures a capsule that holds an asterisk and one line of text, then paints it from those
 * measurements. The layout is made at the origin and can be moved as a whole before painting,
 * which takes the finished rectangles and works out no positions of its own. The asterisk draws
 * itself into whatever frame the layout gave it.
 */
#include "share/maker_mark.h"

#include "share/card_palette.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QPainter>

namespace zephlow {

// Takes a target, not an offset, so a second call with the same point changes nothing. All three
// parts shift by one difference, which keeps their relative places.
void MadeWithZephlow::Layout::moveTo(QPointF topLeft)
{
    const QPointF by = topLeft - capsule.topLeft();
    capsule.translate(by);
    asterisk.translate(by);
    text.rect.translate(by);
}

MadeWithZephlow::Layout MadeWithZephlow::layout(const Style &st) const
{
    Layout l;
    l.text = CardText::make(QStringLiteral("Made with Zephlow"), cardFont(st.fontSize * scale, QFont::Medium),
        MakerColors::text());
    const qreal glyph = st.asterisk * scale;
    // The taller of glyph and text sets the height and both are centred on it. At scale 1, a glyph
    // of 17 beside text 20 high gives a capsule of 34 and an asterisk top of 8.5.
    const qreal content = std::max(glyph, l.text.rect.height());
    l.capsule = QRectF(0, 0, 2 * st.insetX * scale + glyph + st.spacing * scale + l.text.rect.width(),
        2 * st.insetY * scale + content);
    const qreal middle = l.capsule.height() / 2;
    l.asterisk = QRectF(st.insetX * scale, middle - glyph / 2, glyph, glyph);
    l.text.moveTo(QPointF(l.asterisk.right() + st.spacing * scale, middle - l.text.rect.height() / 2));
    return l;
}

void MadeWithZephlow::paint(QPainter &p, const Layout &layout, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::capsule(layout.capsule), MakerColors::capsuleFill());
    Shapes::strokeInside(p, layout.capsule, st.borderWidth, MakerColors::capsuleBorder(),
        [](const QRectF &r) { return Shapes::capsule(r); });
    Asterisk::paint(p, layout.asterisk);
    layout.text.paint(p);
    p.restore();
}

void Asterisk::paint(QPainter &p, const QRectF &frame)
{
    const qreal s = std::min(frame.width(), frame.height());
    // Centred on the origin so that each rotation turns the bar about its middle.
    const QRectF bar(-kBarWidth * s / 2, -s / 2, kBarWidth * s, s);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, MakerColors::asteriskTop());
    shade.setColorAt(1, MakerColors::asteriskBottom());
    const QPainterPath shape = Shapes::rounded(bar, bar.width() / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.translate(frame.center());
    // Shaded before turning, so each bar runs yellow to orange along itself.
    for (const qreal angle : {0.0, 60.0, 120.0}) {
        p.save();
        p.rotate(angle); // clockwise on screen, y pointing down
        p.fillPath(shape, shade);
        p.restore();
    }
    p.restore();
}

} // namespace zephlow
