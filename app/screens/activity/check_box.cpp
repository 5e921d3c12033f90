/*
 * Sizes and paints a checkable button as a small box with its label to the right. The size hint
 * and the painting use the same style and label font, so the two agree on where the text goes.
 * Whether it is checked, hovered or pressed is read from the button at each paint.
 */
#include "screens/activity/check_box.h"

#include "screens/common/screen_text.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

const Face &labelFace()
{
    // Made at the first use, not at program start, because Qt fonts need the application object.
    static const Face f(Fonts::system(CheckBoxStyle().fontSize));
    return f;
}

} // namespace

CheckBox::CheckBox(const QString &label, QWidget *parent)
    : KitButton(parent)
{
    setText(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckBox::sizeHint() const
{
    const qreal w = m_style.box + m_style.spacing + labelFace().width(text());
    const qreal h = std::max(m_style.box, labelFace().height());
    // Rounded up, so a fractional text width does not cost the label its last pixel.
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void CheckBox::paintEvent(QPaintEvent *)
{
    const PaintContext c = PaintContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - m_style.box) / 2, m_style.box, m_style.box);
    const ButtonState s = state();
    if (isChecked()) {
        p.fillPath(Shapes::rounded(box, m_style.radius), c.color(Palette::accent(), s.pressed ? 0.8 : 1));
        Symbols::draw(p, u"checkmark", box.center(), m_style.markSize, QFont::Bold, QColor(Qt::white));
    } else {
        p.fillPath(Shapes::rounded(box, m_style.radius), c.color(Palette::textBackground()));
        // Hovering raises the border's opacity from 0.3 to 0.45.
        Shapes::strokeInside(p, box, m_style.border,
                             c.color(Palette::primary(), m_style.borderOpacity + (s.hover ? 0.15 : 0)),
                             [&](const QRectF &r) { return Shapes::rounded(r, m_style.radius); });
    }
    drawLine(p, QRectF(box.right() + m_style.spacing, 0, width(), height()), labelFace(), text(),
             c.color(Palette::primary()));
}

} // namespace zephlow
