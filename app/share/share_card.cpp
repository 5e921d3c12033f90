/*
 * Draws the share card in two steps. layout() turns the month's data and a rectangle into placed
 * parts: it sets the movement's room aside first, then stacks header, figure, comparison line and
 * chart down the column that remains. paint() draws from that result without going back to the
 * ShareData, so one layout serves many progress values. The two meet in the figure: layout()
 * settles its font and its room from the wider of the two end values, and paint() checks each
 * counted value against that room.
 */
#include "share/share_card.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/saturated.h"
#include "share/card_palette.h"
#include "share/soft_image.h"
#include "ui/fmt.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

const QString kInfoGlyph = QStringLiteral("info.circle");

// The figure's text: the wider of the start and end values decides its size,
// so that counting from one to the other never outgrows the room.
CardText figureText(const ShareData &data, const QFont &font, const QColor &color, qreal maxWidth,
    qreal minScale, qreal &room)
{
    const QString endText = Money::format(data.end, data.currency, false, true);
    const QString endShort = Money::shortText(data.end, data.currency, true);
    QString widest = endText;
    QString widestShort = endShort;
    if (data.start) {
        const QString startText = Money::format(*data.start, data.currency, false, true);
        // Both widths are taken at the full font. When MRR falls from $12,000.00 to $900.00, the
        // start is wider and sets the size; on a tie the end value stays.
        if (textWidth(font, startText, true) > textWidth(font, widest, true)) {
            widest = startText;
            widestShort = Money::shortText(*data.start, data.currency, true);
        }
    }
    // The wider text settles the font and the room. The end text is then made in that font with a
    // minimum scale of 1, so it is not shrunk a second time.
    const CardText sized = CardText::shrunk(widest, font, color, true, maxWidth, minScale, widestShort);
    room = sized.rect.width();
    CardText figure = CardText::shrunk(endText, sized.font, color, true, maxWidth, 1, endShort);
    // The row keeps the full size's height, the smaller text centred in it.
    const CardText full = CardText::make(endText, font, color, true);
    // The ascent moves by half of the height lost: a 40 high figure in a 60 high row gets 10 more,
    // which centres the smaller text.
    figure.ascent += (full.rect.height() - figure.rect.height()) / 2;
    figure.rect.setHeight(full.rect.height());
    return figure;
}

} // namespace

qint64 ShareCard::animatedValue(std::optional<qint64> start, qint64 end, qreal progress)
{
    // Full progress returns the end itself, so the finished card does not depend on rounding in
    // double.
    if (progress >= 1 || !start)
        return end;
    const qreal e = cardEasing(std::max<qreal>(progress, 0));
    // Wide: the two ends of an absurd card lie further apart than 64 bits
    // hold; the step, at most that distance, fits 128.
    const double step = std::trunc(e * double(__int128(end) - *start));
    // The step is cut towards zero, so the count does not run ahead of the easing in either
    // direction. From 100 to 50 with e at 0.25, the step of -12.5 becomes -12 and the figure 88.
    return Saturated::clamp(__int128(*start) + __int128(step));
}

QString ShareCard::previousLine(const ShareData &data)
{
    if (data.start)
        return BidiText::amount(Money::format(*data.start, data.currency, false, true))
            + QStringLiteral(" previous period");
    // Neither a start nor a daily value leaves nothing to compare with, and the line stays empty.
    if (data.points.isEmpty())
        return {};
    const ShareData::Point &first = data.points.first();
    // Days count from 1 and monthStart is already day 1, so day 5 lies 4 days after it.
    return BidiText::amount(Money::format(first.value, data.currency, false, true)) + QStringLiteral(" on ")
        + BidiText::isolated(Fmt::shortMonthDay(addingDays(data.monthStart, first.day - 1)));
}

std::optional<double> ShareCard::growth(const ShareData &data)
{
    // A start of zero would divide by zero, and a negative one would turn the sign round. Without
    // a growth, layout() makes no pill. From 1000 to 1200 the result is 0.2, a fraction and not a
    // percentage.
    if (!data.start || data.start->whole() <= 0)
        return std::nullopt;
    // From the wholes: the true growth of a month past 64 bits.
    const double start = double(data.start->whole());
    return (double(data.end.whole()) - start) / start;
}

ShareCard::Layout ShareCard::layout(const ShareData &data, const QRectF &rect, const Style &st) const
{
    const qreal k = ShareSizes::k(size);
    const bool dark = ShareDesigns::isDark(design);
    const QColor text = Stripe::text(dark);
    const QColor muted = Stripe::muted(dark);
    Layout l;
    l.rect = rect;
    l.radius = st.radius * k;
    l.dark = dark;
    l.start = data.start;
    l.end = data.end;
    l.currency = data.currency;

    const QRectF inner = rect.adjusted(st.padX * k, st.padY * k, -st.padX * k, -st.padY * k);
    const bool breakdown = design == ShareDesign::breakdown;
    const bool beside = breakdown && size == ShareSize::landscape;
    const bool tiles = breakdown && (size == ShareSize::fiveFour || size == ShareSize::square);
    const bool below = breakdown && size == ShareSize::portrait;

    // The movement first: the headline block takes what it leaves.
    l.headline = inner;
    if (beside) {
        // The list keeps its fixed width and the headline gets the rest: 900 points inside leave
        // 900 - 60 - 1 - 300 = 539. A card too narrow for both gives a width of 0, not a negative
        // one.
        l.headline.setWidth(
            std::max<qreal>(0, inner.width() - 2 * st.columnSpacing - st.divider - st.listWidth));
        l.divider = QRectF(l.headline.right() + st.columnSpacing, inner.top(), st.divider, inner.height());
        l.list = MovementList {k, true}.layout(
            data, QPointF(l.divider->right() + st.columnSpacing, inner.top()), st.listWidth);
    } else if (below) {
        const MovementList list {k, false};
        // Laid out once only for its height, then again at the place where its foot meets the
        // bottom of the inner area. The tiles below go the same way.
        const qreal height = list.layout(data, inner.topLeft(), inner.width()).bounds.height();
        l.list = list.layout(data, QPointF(inner.left(), inner.bottom() - height), inner.width());
        l.headline.setBottom(l.list->bounds.top() - st.movementSpacing * k);
    } else if (tiles) {
        const MovementTiles view {k};
        const qreal height = view.layout(data, inner.topLeft(), inner.width()).bounds.height();
        l.tiles = view.layout(data, QPointF(inner.left(), inner.bottom() - height), inner.width());
        l.headline.setBottom(l.tiles->bounds.top() - st.movementSpacing * k);
    }
    // A reference, taken once the movement has claimed its room: the headline must not change
    // after this.
    const QRectF &column = l.headline;
    const qreal x = column.left();

    // Header row: "MRR" and the info glyph, the badge at the far end, all
    // on the label's baseline.
    l.label = CardText::make(QStringLiteral("MRR"), cardFont(st.labelSize * k, QFont::DemiBold), text);
    l.glyphSize = st.glyphSize * k;
    const qreal glyph = Symbols::extent(l.glyphSize);
    const qreal leftWidth = l.label.rect.width() + st.labelSpacing * k + glyph;
    l.badge = ProductBadge {data.name, k, dark}.layout(column.width() - leftWidth - 2 * st.gap);
    const qreal leftHeight = std::max(l.label.rect.height(), glyph);
    const qreal labelBaseline = (leftHeight - l.label.rect.height()) / 2 + l.label.ascent;
    // The badge is still where its own layout put it. This is the shift that brings its name onto
    // the label's baseline.
    const qreal badgeShift = labelBaseline - l.badge.name.baseline();
    const qreal rowTop = std::min<qreal>(0, badgeShift + l.badge.bounds().top());
    // A badge rising above the row pushes the whole row down instead of leaving the column. With
    // the label's baseline at 20, the name's at 24 and the badge's top at 0, the shift is -4 and
    // the row starts 4 lower.
    const qreal top = column.top() - rowTop;
    l.label.moveTo(QPointF(x, top + (leftHeight - l.label.rect.height()) / 2));
    l.glyph = QPointF(l.label.rect.right() + st.labelSpacing * k + glyph / 2, top + leftHeight / 2);
    l.badge.translate(QPointF(column.right() - l.badge.bounds().right(), top + badgeShift));
    qreal y = std::max(top + leftHeight, l.badge.bounds().bottom());

    // Figure row, with the pill's room kept even while it is hidden.
    y += st.figureTop * k;
    qreal figureRoom = column.width();
    if (const auto g = growth(data)) {
        // The pill is measured before the figure because its width and spacing come off the
        // figure's room.
        l.pill = GrowthPill {*g, k, dark}.layout();
        figureRoom -= l.pill->rect.width() + st.figureSpacing * k;
    }
    // figureRoom is the limit going in; l.figureRoom comes back as the width of the wider value
    // once shrunk.
    l.figure = figureText(
        data, cardFont(st.figureSize * k, QFont::DemiBold), text, figureRoom, st.minScale, l.figureRoom);
    const qreal rowHeight = std::max(l.figure.rect.height(), l.pill ? l.pill->rect.height() : 0);
    l.figure.moveTo(QPointF(x, y + (rowHeight - l.figure.rect.height()) / 2));
    if (l.pill) {
        // Placed beside the end value, so the pill keeps its place while the figure counts.
        l.pill->translate(QPointF(
            l.figure.rect.right() + st.figureSpacing * k, y + (rowHeight - l.pill->rect.height()) / 2));
    }
    y += rowHeight;

    y += st.comparisonTop * k;
    l.comparison
        = CardLines::wrapped(previousLine(data), cardFont(st.comparisonSize * k), muted, column.width());
    l.comparison.moveTo(QPointF(x, y));
    y = l.comparison.rect.bottom() + st.chartTop * k;

    // The chart takes all the height that is left, down to 0 when the rows above have used it up.
    const QRectF chart(x, y, column.width(), std::max<qreal>(0, column.bottom() - y));
    l.chart = MRRChart {k, dark, !beside}.layout(data, chart);
    return l;
}

void ShareCard::paint(QPainter &p, const Layout &l, qreal progress, Layers layers, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (drawsStill(layers)) {
        const QPainterPath shape = Shapes::rounded(l.rect, l.radius);
        const QColor shadowColor = CardColors::shadow(l.dark);
        const qreal sigma = st.shadowRadius * SoftImages::sigmaPerRadius;
        const qreal scale = SoftImages::scaleOf(p);
        // The key names what the cached shadow is drawn from: colour, rectangle, corner radius and
        // resolution. A new input to the drawing below belongs in it too, or an older image would
        // be reused.
        const QString key = QStringLiteral("card-shadow/%1/%2,%3,%4,%5/%6/%7")
                                .arg(shadowColor.name(QColor::HexArgb), SoftImages::keyNumber(l.rect.x()),
                                    SoftImages::keyNumber(l.rect.y()), SoftImages::keyNumber(l.rect.width()),
                                    SoftImages::keyNumber(l.rect.height()), SoftImages::keyNumber(l.radius),
                                    SoftImages::keyNumber(SoftImages::resolution(sigma, scale)));
        SoftImage shadow = SoftImages::cached(key, [&] {
            return SoftImages::blurred(
                l.rect, sigma, scale, [&](QPainter &q) { q.fillPath(shape, shadowColor); });
        });
        // The offset is applied after the lookup, to this local value, and so has no part in the
        // key.
        shadow.rect.translate(0, st.shadowOffset);
        shadow.paint(p);

        p.fillPath(shape, CardColors::fill(l.dark));
        Shapes::strokeInside(p, l.rect, st.border, CardColors::border(l.dark),
            [&](const QRectF &r) { return Shapes::rounded(r, l.radius - st.border / 2); });
        l.label.paint(p);
        Symbols::draw(p, kInfoGlyph, l.glyph, l.glyphSize, QFont::Normal, Stripe::muted(l.dark));
        ProductBadge::paint(p, l.badge);
        l.comparison.paint(p);
        if (l.divider)
            p.fillRect(*l.divider, CardColors::track());
        if (l.tiles)
            MovementTiles::paint(p, *l.tiles);
    }
    // Drawn anew for each progress, so nothing here may move into the still part, which is kept
    // between frames.
    if (drawsMoving(layers)) {
        const qint64 value = animatedValue(l.start, l.end, progress);
        const QString figure = Money::format(value, l.currency, false, true);
        // A figure cut to its room shows as laid out.
        l.figure.paint(
            p, textWidth(l.figure.font, figure, true) <= l.figureRoom + 0.01 ? figure : l.figure.text);
        // The pill is passed on even before its time, with a flag that turns true at pillFrom,
        // 0.92 by default.
        if (l.pill)
            GrowthPill::paint(p, *l.pill, progress >= st.pillFrom);
    }
    // The chart and the list are given the layers and choose for themselves what to draw, so they
    // stand outside both branches.
    MRRChart::paint(p, l.chart, progress, layers);
    if (l.list)
        MovementList::paint(p, *l.list, progress, layers);
    p.restore();
}

} // namespace zephlow
