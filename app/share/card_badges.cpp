/*
 * Lays out and paints the two headline marks in separate steps. Each layout() scales its style's
 * sizes by k, measures the text and places everything from the origin; translate() can then move
 * the finished result. The static paint() works from that Layout, not from the badge or pill it
 * came from, so texts, sizes and the light or dark choice are settled before painting.
 */
#include "share/card_badges.h"

#include "core/bidi_text.h"
#include "core/icu_text.h"
#include "core/money.h"
#include "share/card_palette.h"
#include "ui/shapes.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <unicode/numberformatter.h>

#include <cmath>

namespace zephlow {

// Moving the rectangles moves the texts too, since a CardText derives its baseline from its rect.
void ProductBadge::Layout::translate(QPointF by)
{
    square.translate(by);
    initial.rect.translate(by);
    name.rect.translate(by);
}

QString ProductBadge::initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Z");
    // A character as people see it: an emoji with its modifiers, a letter
    // with its accents.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // toNextBoundary() gives -1 when it finds no boundary; the next line then takes a single code
    // unit.
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

ProductBadge::Layout ProductBadge::layout(qreal maxWidth, const Style &st) const
{
    Layout l;
    const qreal side = st.square * k;
    const qreal spacing = st.spacing * k;
    // The name gets what the square and the gap leave: at k = 1 with the default style and a
    // maxWidth of 200, that is 200 - 20 - 8 = 172.
    l.name = CardText::fitted(name, cardFont(st.nameSize * k), Stripe::text(dark), maxWidth - side - spacing);
    const qreal height = std::max(side, l.name.rect.height());
    l.square = QRectF(0, (height - side) / 2, side, side);
    l.radius = st.radius * k;
    l.initial = CardText::make(initial(name), cardFont(st.initialSize * k, QFont::Bold), Qt::white);
    l.initial.moveTo(l.square.center() - QPointF(l.initial.rect.width() / 2, l.initial.rect.height() / 2));
    l.name.moveTo(QPointF(l.square.right() + spacing, (height - l.name.rect.height()) / 2));
    return l;
}

void ProductBadge::paint(QPainter &p, const Layout &layout)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(layout.square, layout.radius), Stripe::purple());
    layout.initial.paint(p);
    layout.name.paint(p);
    p.restore();
}

void GrowthPill::Layout::translate(QPointF by)
{
    rect.translate(by);
    text.rect.translate(by);
}

QString GrowthPill::text(double growth)
{
    const QString sign = growth >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit adds only the symbol, so the scale has to multiply by 100: 0.083 becomes
    // 8.3.
    const auto formatter = icu::number::NumberFormatter::withLocale(Money::numberLocale())
                               .unit(icu::NoUnit::percent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::fixedFraction(1));
    // One status serves both calls: ICU functions return at once when it already holds an error,
    // so a single check afterwards covers them.
    const icu::UnicodeString figure = formatter.formatDouble(std::abs(growth), status).toString(status);
    if (U_FAILURE(status))
        return sign;
    return sign + BidiText::amount(fromIcu(figure));
}

GrowthPill::Layout GrowthPill::layout(const Style &st) const
{
    const bool up = growth >= 0;
    Layout l;
    l.text = CardText::make(
        text(growth), cardFont(st.fontSize * k, QFont::DemiBold), CardColors::pillText(up, dark), true);
    l.text.moveTo(QPointF(st.insetX * k, st.insetY * k));
    // The insets count on both sides: at k = 1 the default style adds 16 to the text's width and 6
    // to its height.
    l.rect = QRectF(0, 0, l.text.rect.width() + 2 * st.insetX * k, l.text.rect.height() + 2 * st.insetY * k);
    l.radius = st.radius * k;
    l.fill = CardColors::pillFill(up, dark);
    return l;
}

void GrowthPill::paint(QPainter &p, const Layout &layout, bool shown)
{
    if (!shown)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(layout.rect, layout.radius), layout.fill);
    layout.text.paint(p);
    p.restore();
}

} // namespace zephlow
