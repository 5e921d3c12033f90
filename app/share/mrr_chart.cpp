/*
 * Lays out and paints a month's values as a stepped line over a filled area, with the previous
 * month as a dashed line behind it. Layout fixes the axis row first, gives the remaining height to
 * the plot, and derives three ticks from all values so that both months share one scale. Painting
 * is split into a still part and a part that depends on progress. The layout carries its own scale
 * factor and palette choice, so the static paint functions need nothing from the chart object.
 */
#include "share/mrr_chart.h"

#include "core/money.h"
#include "core/saturated.h"
#include "share/card_palette.h"
#include "ui/fmt.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

// Qt measures dashes in pen widths; the chart gives them in points.
QList<qreal> dashes(qreal on, qreal off, qreal width)
{
    // A dash of 3 and a gap of 4 with a pen 2 wide become 1.5 and 2. The width must not be zero.
    return {on / width, off / width};
}

// The first part of a polyline, length long.
QPainterPath trimmed(const QPolygonF &line, qreal length)
{
    QPainterPath path;
    if (line.size() < 2 || length <= 0)
        return path;
    path.moveTo(line.first());
    qreal left = length;
    for (qsizetype i = 1; i < line.size() && left > 0; ++i) {
        const QLineF segment(line[i - 1], line[i]);
        const qreal l = segment.length();
        // With segments of 10, 5 and 20 and a length of 18, the first two are drawn whole and the
        // third up to 3/20 of its way. A segment of no length takes the first branch, so there is
        // no division by zero.
        path.lineTo(l <= left ? line[i] : segment.pointAt(left / l));
        left -= l;
    }
    return path;
}

qreal lengthOf(const QPolygonF &line)
{
    qreal total = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        total += QLineF(line[i - 1], line[i]).length();
    return total;
}

QPainterPath pathOf(const QPolygonF &line)
{
    QPainterPath path;
    if (line.size() >= 2)
        path.addPolygon(line);
    return path;
}

} // namespace

qreal ChartScale::x(int day, int count) const
{
    // Day 1 sits at 0 and the last day at the full width: day 16 of 31 on a width of 300 is at
    // 150. The maximum keeps a count of 1 from dividing by zero.
    return qreal(day - 1) / std::max(count - 1, 1) * width;
}

qreal ChartScale::y(qint64 value) const
{
    // Subtracted from the height because y points down, so lo lands on the bottom edge and hi on
    // the top.
    return height - (qreal(value) - lo) / std::max(hi - lo, qreal(1)) * height;
}

// Gives three evenly spaced values that enclose all the data. The arithmetic is done in double,
// where the difference of two far-apart amounts can't overflow as it could in qint64.
QList<qint64> MRRChart::ticks(const QList<qint64> &values)
{
    if (values.isEmpty())
        return {0, 100, 200};
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    const double lo = double(*min);
    const double hi = double(*max);
    // A floor of 100 minor units keeps a flat or tiny chart from a zero step.
    const double top = hi > 100 ? hi : 100;
    // Leaves 15 percent of headroom, or 1.5 percent of the top value when the data is nearly flat.
    // Values from 4200 to 9800 give a span of 6440 and a rough step of 3220, so the step becomes
    // 5000 and the ticks 0, 5000 and 10000.
    const double span = std::max(1.15 * (hi - lo), 0.015 * top);
    const double rough = span * 0.5;
    // The smallest round step of at least rough whose three ticks, from the
    // step below lo, reach hi. Moving the ticks up a step instead would
    // leave lo under the lowest one, and the line under the chart.
    double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (;; magnitude *= 10) {
        for (const double f : {1.0, 2.0, 2.5, 5.0}) {
            const double step = f * magnitude;
            if (step < rough)
                continue;
            // A step can be large enough and still miss hi. For 190 to 360 the step 100 starts at
            // 100 and ends at 300, so 200 is tried next and gives 0, 200 and 400. Larger steps
            // follow until one fits.
            const double base = std::floor(lo / step) * step;
            if (hi <= base + 2 * step)
                return {Saturated::truncated(base), Saturated::truncated(base + step),
                    Saturated::truncated(base + 2 * step)};
        }
    }
}

// Each value holds until the day of the next point and then jumps, so every later point adds two
// corners. Values of 100 on day 1 and 150 on day 3 give corners at (1, 100), (3, 100) and (3,
// 150), before scaling. A single point gives a single corner.
QPolygonF MRRChart::line(const QList<ShareData::Point> &points, int count, const ChartScale &scale)
{
    QPolygonF corners;
    if (points.isEmpty())
        return corners;
    corners << QPointF(scale.x(points.first().day, count), scale.y(points.first().value));
    for (qsizetype i = 1; i < points.size(); ++i) {
        const qreal x = scale.x(points[i].day, count);
        corners << QPointF(x, scale.y(points[i - 1].value)) << QPointF(x, scale.y(points[i].value));
    }
    return corners;
}

QString MRRChart::endLabel(const ShareData &data)
{
    if (data.partial)
        return QStringLiteral("Today");
    return Fmt::shortMonthDay(addingDays(data.monthStart, data.daysInMonth - 1));
}

MRRChart::Layout MRRChart::layout(const ShareData &data, const QRectF &rect, const Style &st) const
{
    Layout l;
    l.k = k;
    l.dark = dark;
    const QFont font = cardFont(st.fontSize * k);
    const QColor muted = Stripe::muted(dark);

    // The axis row under the chart area.
    l.firstDate = CardText::make(Fmt::shortMonthDay(data.monthStart), font, muted);
    l.endLabel = CardText::make(endLabel(data), font, muted);
    const qreal rowHeight = std::max(l.firstDate.rect.height(), st.sampleWidth * k);
    const qreal rowTop = rect.bottom() - rowHeight;
    const qreal rowMiddle = rowTop + rowHeight / 2;
    l.firstDate.moveTo(QPointF(rect.left(), rowMiddle - l.firstDate.rect.height() / 2));
    const qreal endRight = rect.right() - st.labelColumn * k;
    // The end label stops at the plot's right edge, leaving the column beyond it to the tick
    // labels.
    l.endLabel.moveTo(QPointF(endRight - l.endLabel.rect.width(), rowMiddle - l.endLabel.rect.height() / 2));

    if (legend) {
        auto item = [&](bool dotted, qint64 month) {
            LegendItem it;
            it.dotted = dotted;
            it.label = CardText::make(Fmt::shortMonthYearCompact(month), font, muted);
            return it;
        };
        l.legend << item(false, data.monthStart);
        // The same test decides below whether the previous line exists, so the legend doesn't name
        // a line that isn't drawn.
        if (data.previous.size() >= 2)
            l.legend << item(true, addingMonths(data.monthStart, -1));
        const qreal itemWidth = (st.sampleLength + st.legendItemSpacing) * k;
        qreal width = 0;
        for (const LegendItem &it : std::as_const(l.legend))
            width += itemWidth + it.label.rect.width();
        width += st.legendSpacing * k * (l.legend.size() - 1);
        // Equal spacers on both sides: midway between the two dates.
        const qreal from = l.firstDate.rect.right() + st.rowSpacing;
        const qreal to = l.endLabel.rect.left() - st.rowSpacing;
        // With 60 and 260 as limits and items 120 wide the legend starts at 100. Items too wide
        // for the room start right after the first date instead of running over it.
        qreal x = std::max(from, (from + to - width) / 2);
        for (LegendItem &it : l.legend) {
            it.sample = QLineF(x, rowMiddle, x + st.sampleLength * k, rowMiddle);
            it.label.moveTo(QPointF(x + itemWidth, rowMiddle - it.label.rect.height() / 2));
            x = it.label.rect.right() + st.legendSpacing * k;
        }
    }

    // The chart area above it.
    const qreal areaHeight = std::max<qreal>(0, rowTop - st.axisGap * k - rect.top());
    l.area = QRectF(rect.left(), rect.top(), rect.width(), areaHeight);
    l.plotWidth = std::max<qreal>(0, rect.width() - st.labelColumn * k);

    QList<qint64> values;
    for (const ShareData::Point &pt : data.points)
        values << pt.value;
    for (const ShareData::Point &pt : data.previous)
        values << pt.value;
    // The start value only widens the range of the ticks here, and adds no corner to the line.
    if (data.start)
        values << *data.start;
    l.ticks = ticks(values);

    // The outer ticks are the plot's edges, and they enclose every gathered value, so neither line
    // leaves the area.
    const ChartScale scale {qreal(l.ticks.first()), qreal(l.ticks.last()), l.plotWidth, areaHeight};
    const QPointF origin = l.area.topLeft();
    for (qint64 t : std::as_const(l.ticks)) {
        const qreal y = origin.y() + scale.y(t);
        l.grid << QLineF(origin.x(), y, origin.x() + l.plotWidth, y);
        // A label wider than the room right of the plot (a trillion's
        // ticks) shrinks toward it and ends at the card's edge, reaching
        // into the plot rather than past the card or losing digits.
        const qreal room = std::max<qreal>(0, rect.right() - origin.x() - l.plotWidth);
        const QString text = Money::shortText(t, data.currency, true);
        CardText label = CardText::make(text, font, muted);
        if (label.rect.width() > room) {
            QFont smaller = font;
            // A label of 50 in a room of 40 is scaled by 0.8. Below labelMinScale it shrinks no
            // further, so it can remain wider than the room.
            smaller.setPointSizeF(font.pointSizeF() * std::max(st.labelMinScale, room / label.rect.width()));
            label = CardText::make(text, smaller, muted);
        }
        const qreal centre = origin.x() + l.plotWidth + st.labelColumn * k / 2 + st.labelOffset;
        const qreal left = std::min(centre - label.rect.width() / 2, rect.right() - label.rect.width());
        label.moveTo(QPointF(left, y - label.rect.height() / 2));
        l.tickLabels << label;
    }

    // Last month spans the width by its count of points; a month with days
    // missing spans it by its last day, so that no day lands right of it.
    if (data.previous.size() >= 2) {
        // For example, 28 points ending on day 31 are spread over 31 days.
        const int count = std::max(int(data.previous.size()), data.previous.last().day);
        l.previous = line(data.previous, count, scale).translated(origin);
    }
    // Measured against the whole month, so a month still in progress ends short of the right edge.
    const QPolygonF current = line(data.points, data.daysInMonth, scale).translated(origin);
    if (current.size() >= 2) {
        l.current = current;
        QPolygonF under = current;
        // Goes from the last corner down to the bottom edge and back to below the first one, which
        // closes the outline under the line.
        under << QPointF(current.last().x(), origin.y() + areaHeight)
              << QPointF(current.first().x(), origin.y() + areaHeight);
        l.fill.addPolygon(under);
        l.fill.closeSubpath();
    }
    // Any point at all gives the line a corner, so last() is valid here. A single point shows its
    // dot although there is no line or fill.
    if (!data.points.isEmpty())
        l.endDot = current.last();
    return l;
}

void MRRChart::paint(QPainter &p, const Layout &l, qreal progress, Layers layers, const Style &st)
{
    if (drawsStill(layers))
        paintStill(p, l, st);
    if (drawsMoving(layers))
        paintMoving(p, l, progress, st);
}

void MRRChart::paintStill(QPainter &p, const Layout &l, const Style &st)
{
    const qreal k = l.k;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    QPen grid(CardColors::gridLine(l.dark), st.gridWidth, Qt::CustomDashLine, Qt::FlatCap);
    grid.setDashPattern(dashes(st.gridDash, st.gridDash, st.gridWidth));
    for (qsizetype i = 0; i < l.grid.size(); ++i) {
        p.setPen(grid);
        p.drawLine(l.grid[i]);
        // Grid lines and tick labels were added in the same loop of layout, so one index serves
        // both.
        l.tickLabels[i].paint(p);
    }

    if (!l.previous.isEmpty()) {
        const qreal width = st.previousWidth * k;
        QPen pen(CardColors::previousLine(l.dark), width, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setDashPattern(dashes(st.previousDash * k, st.previousGap * k, width));
        p.setPen(pen);
        p.drawPath(pathOf(l.previous));
    }

    l.firstDate.paint(p);
    for (const LegendItem &it : l.legend) {
        const qreal width = st.sampleWidth * k;
        QPen pen(it.dotted ? Stripe::muted(l.dark) : Stripe::purple(), width, Qt::SolidLine, Qt::RoundCap);
        if (it.dotted) {
            pen.setStyle(Qt::CustomDashLine);
            pen.setDashPattern(dashes(st.sampleDash * k, st.sampleGap * k, width));
        }
        p.setPen(pen);
        p.drawLine(it.sample);
        it.label.paint(p);
    }
    l.endLabel.paint(p);
    p.restore();
}

void MRRChart::paintMoving(QPainter &p, const Layout &l, qreal progress, const Style &st)
{
    const qreal k = l.k;
    const qreal e = cardEasing(std::clamp<qreal>(progress, 0, 1));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    if (!l.fill.isEmpty() && e > 0) {
        QLinearGradient gradient(l.area.topLeft(), l.area.bottomLeft());
        gradient.setColorAt(0, CardColors::areaTop(l.dark));
        gradient.setColorAt(1, CardColors::areaBottom(l.dark));
        p.save();
        // The fill is uncovered from left to right by width, whereas the line below grows by its
        // own length, vertical jumps included. Intersecting keeps any clip the caller has set.
        p.setClipRect(QRectF(l.area.topLeft(), QSizeF(l.plotWidth * e, l.area.height())), Qt::IntersectClip);
        p.fillPath(l.fill, gradient);
        p.restore();
    }

    if (!l.current.isEmpty() && e > 0) {
        p.setPen(QPen(Stripe::purple(), st.lineWidth * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trimmed(l.current, e * lengthOf(l.current)));
    }

    // Compared with the plain progress, not the eased one used for the line and fill.
    if (l.endDot && progress >= st.dotFrom) {
        const qreal ring = st.ring * k;
        const qreal d = st.dot * k;
        const QRectF dot(*l.endDot - QPointF(d / 2, d / 2), QSizeF(d, d));
        p.setPen(Qt::NoPen);
        p.setBrush(CardColors::endDotFill(l.dark));
        p.drawEllipse(dot);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Stripe::purple(), ring));
        // Drawn half a ring width further in, because a pen straddles its path. With a dot of 10
        // and a ring of 2 the path is 8 across, and its outer edge meets the dot's.
        p.drawEllipse(dot.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
    p.restore();
}

} // namespace zephlow
