/*
 * Turns a period window, an ordered run of time buckets, into what a chart needs along its axis:
 * where now falls, which buckets are still to come, and the texts that name them. The ChartAxis
 * functions work from the window and the moment they are handed and keep nothing between calls.
 * AxisLabelRow then takes a list of texts, measures and spreads them over a width in layout(), and
 * draws them in paint(). Both use the same font(), so the boxes fit the drawn texts.
 */
#include "screens/common/chart_axis.h"

#include "core/bidi_text.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/palette.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zephlow {

namespace {

qint64 seconds(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

} // namespace

std::optional<double> ChartAxis::nowPosition(const PeriodWindow &window, const QDateTime &now)
{
    const auto &buckets = window.buckets;
    for (qsizetype i = 0; i < buckets.size(); ++i) {
        const DateRange &b = buckets[i];
        // The end is exclusive, so a moment on the border of two adjoining buckets belongs to the
        // later one. A match also proves that the end lies after the start, so the division by
        // span below can't be by zero.
        if (b.start <= now && now < b.end) {
            const double span = double(b.start.msecsTo(b.end));
            const double into = double(b.start.msecsTo(now));
            // Every bucket takes an equal share of the width, however long it lasts, as months
            // differ. With 24 hourly buckets and now 30 minutes into index 6, this gives (6 + 0.5)
            // / 24, about 0.27.
            return (double(i) + into / span) / double(buckets.size());
        }
    }
    return std::nullopt;
}

QList<bool> ChartAxis::futureFlags(const PeriodWindow &window, const QDateTime &now)
{
    QList<bool> flags;
    flags.reserve(window.buckets.size());
    for (const DateRange &b : window.buckets)
        flags.append(b.start > now);
    return flags;
}

QStringList ChartAxis::axisLabels(const PeriodWindow &window, const QDateTime &now, const Calendar &calendar)
{
    const auto &buckets = window.buckets;
    if (buckets.isEmpty())
        return {};
    const DateRange &first = buckets.first();
    const DateRange &last = buckets.last();
    // With 7 buckets this is index 3, the exact centre; with 24 it is index 12, just right of it.
    const DateRange &middle = buckets[buckets.size() / 2];
    switch (window.bucket) {
    case Period::Bucket::hour:
        return {Fmt::hour(seconds(first.start)), Fmt::hour(seconds(middle.start)), Fmt::hour(seconds(last.start))};
    case Period::Bucket::year:
        return {Fmt::year(seconds(first.start)), Fmt::year(seconds(middle.start)), Fmt::year(seconds(last.start))};
    case Period::Bucket::day:
        return {Fmt::day(seconds(first.start)), Fmt::day(seconds(middle.start)),
                last.contains(now) ? QStringLiteral("Today") : Fmt::day(seconds(last.start))};
    case Period::Bucket::month: {
        // The year is shown only when the window's first and last months lie in different years of
        // the given calendar.
        const bool sameYear = calendar.startOfYear(first.start) == calendar.startOfYear(last.start);
        const auto f = [sameYear](const QDateTime &t) {
            return sameYear ? Fmt::month(seconds(t)) : Fmt::shortMonthYear(seconds(t));
        };
        // With two buckets the middle index is 2 / 2 = 1, the last one, and its name would appear
        // twice. Short windows therefore get one text per bucket.
        if (buckets.size() <= 2) {
            QStringList labels;
            for (const DateRange &b : buckets)
                labels << f(b.start);
            return labels;
        }
        // The middle text leaves out the year even when the outer two carry it.
        return {f(first.start), Fmt::month(seconds(middle.start)), f(last.start)};
    }
    }
    return {};
}

QString ChartAxis::bucketLabel(const PeriodWindow &window, qsizetype index)
{
    if (index < 0 || index >= window.buckets.size())
        return {};
    const DateRange &b = window.buckets[index];
    switch (window.bucket) {
    case Period::Bucket::hour:
        // An hour is named by both its ends, the longer buckets by their start alone.
        return BidiText::isolated(Fmt::hour(seconds(b.start))) + QStringLiteral(" \u2013 ")
            + BidiText::isolated(Fmt::hour(seconds(b.end)));
    case Period::Bucket::day:
        return Fmt::weekday(seconds(b.start));
    case Period::Bucket::month:
        return Fmt::monthYear(seconds(b.start));
    case Period::Bucket::year:
        return Fmt::year(seconds(b.start));
    }
    return {};
}

QFont AxisLabelRow::font(const Style &st)
{
    return Fonts::system(st.fontSize);
}

QList<QRectF> AxisLabelRow::layout(qreal width, const Style &st) const
{
    const QFontMetricsF fm(font(st));
    QList<qreal> widths;
    qreal total = 0;
    for (const QString &t : texts) {
        widths << fm.horizontalAdvance(t);
        total += widths.last();
    }
    // Equal flexible gaps between consecutive texts, none after the last.
    const qsizetype gaps = texts.size() - 1;
    // For a width of 100 and texts 20, 30 and 10 wide, the gap is (100 - 60) / 2 = 20 and the
    // boxes start at 0, 40 and 90. Texts too wide for the row get no gap and run past its right
    // edge.
    const qreal gap = gaps > 0 ? std::max<qreal>(0, (width - total) / qreal(gaps)) : 0;
    QList<QRectF> boxes;
    // A text alone has no gap to push it to an edge: the row is centred.
    qreal x = gaps == 0 ? std::max<qreal>(0, (width - total) / 2) : 0;
    for (qreal w : widths) {
        boxes << QRectF(x, 0, w, st.height);
        x += w + gap;
    }
    return boxes;
}

void AxisLabelRow::paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st) const
{
    const QList<QRectF> boxes = layout(r.width(), st);
    p.save();
    p.setFont(font(st));
    p.setPen(ctx.color(Palette::faint()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        p.drawText(boxes[i].translated(r.topLeft()), Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    p.restore();
}

} // namespace zephlow
