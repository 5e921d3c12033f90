/*
 * Lays out and paints subscriptions as horizontal bars over a common time axis, one lane each,
 * with a price or state at the left and dates below. layout first finds the time range across the
 * whole list, then maps times to x, and only then places bars and marks, because each position
 * depends on the final range. Bars, marks and today's position are kept relative to the chart
 * area, and paint adds the area's or axis's offset. Labels are matched to subscriptions by index.
 */
#include "screens/activity/subscription_spans.h"

#include "core/amounts_in_text.h"
#include "core/rate_book.h"
#include "screens/activity/subscription_status.h"
#include "screens/common/screen_text.h"
#include "ui/figure_lines.h"
#include "ui/fitted_line.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace zephlow {

namespace {

// Spans in seconds, 30 and 7 days of 86400, used directly with the timestamps. The month is how
// far back the axis starts when no creation date is known; the week is the least range the
// right-hand padding is taken from.
constexpr double kMonth = 2592000;
constexpr double kWeek = 604800;

const QString kPerMonth = QStringLiteral("/mo");

// A label shrinks to three quarters of its size, then its price takes its
// short form ("$1,975,309M/mo"), shrunk the same way and on; only then does
// the price lose digits, keeping its currency, suffix and "/mo". Measured as it
// is drawn, with digits in cells of equal width, so it never reaches into
// the bars.
void fitLabel(SpansBar &bar, const SpansStyle &st)
{
    // paint builds the same font from labelSize; a different face or weight there would make the
    // measured width wrong.
    const auto fontAt = [](qreal size) { return Fonts::rounded(size, QFont::DemiBold); };
    const QString shortForm = FigureText::of(bar.label).shortened().text;
    const FittedLine fitted = FittedLine::fit(bar.label, fontAt, st.labelSize, st.labelMinScale, st.labelWidth, true,
        shortForm, st.labelShortMinScale);
    bar.labelSize = fitted.size;
    bar.shownLabel = fitted.text;
    const QFont shown = fontAt(bar.labelSize);
    // Runs only when even the short form had to lose characters. "$1,975,309M/mo" is split into
    // "$1,975,309M", which is cut, and "/mo", whose width is set aside first.
    if (fitted.cut(bar.label) && fitted.text != shortForm && shortForm.endsWith(kPerMonth)) {
        // The interval stays whole: the price is cut in the room beside it.
        const QString price = shortForm.chopped(kPerMonth.size());
        const QString cut = FigureLines::cut(price, st.labelWidth - TabularText::width(shown, kPerMonth),
            [&](const QString &text) { return TabularText::width(shown, text); }, true);
        // If no part of the price fits, the label is left blank rather than showing a bare "/mo".
        bar.shownLabel = cut.isEmpty() ? QString() : cut + kPerMonth;
    }
    const QFontMetricsF fm(shown);
    bar.labelWidth = std::min(st.labelWidth, TabularText::width(shown, bar.shownLabel));
    // Centres the text in its lane: a lane of 20 with ascent 11 and descent 3 puts the baseline at
    // 14, leaving 3 above and 3 below.
    bar.labelBaseline = (st.lane + fm.ascent() - fm.descent()) / 2;
}

} // namespace

// The price comes first, so an ended subscription that still has one shows it instead of "Ended".
QString SubscriptionSpans::label(const SubSnapshot &sub, const RateBook &rates, const QString &display, qint64 now)
{
    if (sub.mrr > 0)
        if (const auto price = SubStatus::price(sub, rates, display, now, true))
            return *price;
    // A value no price can be made of reads as its state.
    if (SubStatus::isEnded(sub))
        return QStringLiteral("Ended");
    // A paid subscription whose price can't be made stays blank, as "Free" would be untrue.
    return sub.mrr > 0 ? QString() : QStringLiteral("Free");
}

SpansLayout SubscriptionSpans::layout(const QList<SubSnapshot> &subs, const QStringList &labels, qint64 now,
                                      qreal width, const Style &st)
{
    SpansLayout l;
    const qsizetype n = subs.size();
    // There is one gap fewer than lanes: three lanes of 20 with gaps of 6 make 72. An empty list
    // would give a negative height, hence the floor of 0.
    const qreal chartHeight = std::max<qreal>(0, n * (st.lane + st.gap) - st.gap);
    const qreal top = st.todayOverhang;
    l.labels = QRectF(0, top, st.labelWidth, chartHeight);
    const qreal chartLeft = st.labelWidth + st.columnSpacing;
    const qreal w = std::max<qreal>(0, width - chartLeft);
    l.area = QRectF(chartLeft, top, w, chartHeight);
    l.axis = QRectF(chartLeft, l.area.bottom() + st.axisSpacing, w, st.axisHeight);
    l.size = QSizeF(width, l.axis.bottom());

    const double nowT = double(now);
    std::optional<double> first;
    double end = nowT;
    QList<double> scheduled;
    for (const SubSnapshot &sub : subs) {
        if (sub.created)
            first = std::min(first.value_or(double(*sub.created)), double(*sub.created));
        // Only subscriptions that have not ended stretch the axis and get a date mark; the end of
        // an ended one shows just as the end of its bar.
        if (!SubStatus::isEnded(sub))
            if (const auto e = SubStatus::endDate(sub)) {
                scheduled << double(*e);
                end = std::max(end, double(*e));
            }
    }
    // A start after the end (a subscription made in the future) would turn
    // the axis around: it starts at the earlier of the two.
    const double start = std::min(first.value_or(nowT - kMonth), end);
    // With a padding of 0.1, a range of 100 days adds 10 days at the right. When start equals end
    // the week still adds 0.7 days, which keeps the division in x below from being by zero.
    const double axisEnd = end + st.padding * std::max(end - start, kWeek);
    l.start = start;
    l.axisEnd = axisEnd;
    const auto x = [&](double t) { return qreal((t - start) / (axisEnd - start) * w); };
    l.todayX = x(nowT);

    for (qsizetype i = 0; i < n; ++i) {
        const SubSnapshot &sub = subs[i];
        SpansBar bar;
        bar.id = sub.id;
        bar.tint = SubStatus::tint(sub);
        // value gives an empty string when there are fewer labels than subscriptions.
        bar.label = labels.value(i);
        fitLabel(bar, st);
        const qreal x0 = sub.created ? x(double(*sub.created)) : x(std::trunc(start));
        const std::optional<qint64> endDate = SubStatus::endDate(sub);
        bar.open = !endDate;
        // Without an end date the bar runs past today to the chart's right edge, and paint fades
        // it out there.
        const qreal x1 = endDate ? x(double(*endDate)) : w;
        bar.opacity = SubStatus::isEnded(sub) ? 0.2 : 0.5;
        // The minimum width keeps a very short span visible and the rectangle from turning
        // negative.
        bar.rect = QRectF(x0, i * (st.lane + st.gap), std::max(st.minBar, x1 - x0), st.lane);
        l.bars << bar;
    }

    l.startLabel = Fmt::day(qint64(start));
    for (const double d : scheduled) {
        const qreal xd = x(d);
        // A date too close to today's line or to the start label at the left is dropped, so the
        // axis texts don't overlap those two.
        if (std::abs(xd - l.todayX) > st.markClearToday && xd > st.markClearStart)
            l.marks << SpansMark{std::min(w - st.markWidth, xd - st.markWidth / 2), Fmt::day(qint64(d))};
    }
    // Centred on today's line but held inside the chart: in a chart 200 wide with labels of 40, a
    // line at 10 puts the label at 0 and a line at 195 puts it at 160.
    l.todayLabelX = std::min(w - st.markWidth, std::max<qreal>(0, l.todayX - st.markWidth / 2));
    return l;
}

void SubscriptionSpans::paint(QPainter &p, const SpansLayout &l, const PaintContext &c, const Style &st)
{
    static const Face axisFace(Fonts::system(SpansStyle().axisSize));
    static const Face todayFace(Fonts::system(SpansStyle().axisSize, QFont::DemiBold));

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < l.bars.size(); ++i) {
        const SpansBar &bar = l.bars[i];
        // Labels are right-aligned against the bars. labels and area share their top, so the bar's
        // own top places its label in the same lane.
        const QPointF origin(l.labels.right() - bar.labelWidth, l.labels.top() + bar.rect.top() + bar.labelBaseline);
        p.setPen(c.color(bar.tint));
        TabularText::draw(p, origin, Fonts::rounded(bar.labelSize, QFont::DemiBold), bar.shownLabel);

        const QRectF r = bar.rect.translated(l.area.topLeft());
        const QPainterPath shape = Shapes::rounded(r, st.radius);
        if (bar.open) {
            // The tint holds for about the first 55 percent of the bar, then fades nearly away
            // towards its right end. Open bars use these strengths in place of bar.opacity.
            QLinearGradient g(QPointF(r.left() + 0.55 * r.width(), r.top()), QPointF(r.right(), r.center().y()));
            g.setColorAt(0, c.color(bar.tint, 0.55));
            g.setColorAt(1, c.color(bar.tint, 0.06));
            p.fillPath(shape, g);
        } else {
            p.fillPath(shape, c.color(bar.tint, bar.opacity));
        }
    }
    // Drawn after the bars so that it crosses over them, reaching past the lanes by todayOverhang
    // above and below; layout moved the area down to make that room.
    p.fillRect(QRectF(l.area.left() + l.todayX - st.todayWidth / 2, l.area.top() - st.todayOverhang, st.todayWidth,
                      l.area.height() + 2 * st.todayOverhang),
               c.color(Palette::primary(), 0.8));

    const QColor secondary = c.color(Palette::secondary());
    drawLine(p, QRectF(l.axis.left(), l.axis.top(), axisFace.width(l.startLabel), l.axis.height()), axisFace,
             l.startLabel, secondary);
    for (const SpansMark &mark : l.marks)
        drawLine(p, QRectF(l.axis.left() + mark.x, l.axis.top(), st.markWidth, l.axis.height()), axisFace, mark.text,
                 secondary, Qt::AlignHCenter);
    drawLine(p, QRectF(l.axis.left() + l.todayLabelX, l.axis.top(), st.markWidth, l.axis.height()), todayFace,
             QStringLiteral("Today"), c.color(Palette::primary()), Qt::AlignHCenter);
    p.restore();
}

} // namespace zephlow
