// A small time chart of a customer's subscriptions: one lane per
// subscription with a bar from its start to its end, a label column with its
// monthly price or state, a line at the current time, and an axis with the
// start date, "Today" and the dates scheduled cancellations take effect.
#pragma once

#include "sync/customer_detail.h"
#include "ui/palette.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace zephlow {

class RateBook;
struct PaintContext;

struct SpansStyle {
    qreal lane = 16;
    qreal gap = 8;
    qreal labelWidth = 76;
    qreal columnSpacing = 8;
    qreal axisSpacing = 5;
    qreal axisHeight = 12;
    qreal minBar = 6;
    qreal radius = 4;
    qreal todayWidth = 1.5;
    qreal todayOverhang = 4;
    qreal markWidth = 50;
    qreal markClearToday = 44;
    qreal markClearStart = 50;
    qreal labelSize = 10.5;
    qreal labelMinScale = 0.75;
    // How far a price's short form shrinks on before it loses digits.
    qreal labelShortMinScale = 0.6;
    qreal axisSize = 9.5;
    // The axis runs on past the end by this share of the covered time, and
    // never by less than this share of a week.
    qreal padding = 0.12;
};

struct SpansBar {
    QString id;
    QRectF rect; // in the bars area
    bool open = false;
    qreal opacity = 0; // of a closed bar's fill
    ThemeColor tint;
    QString label;
    // The label as drawn: shrunk to fit its column, cut only below its
    // smallest size, set right-aligned.
    QString shownLabel;
    qreal labelSize = 0;
    qreal labelWidth = 0;
    qreal labelBaseline = 0; // from the lane's top

    bool operator==(const SpansBar &) const = default;
};

struct SpansMark {
    qreal x = 0; // left of its frame in the axis row
    QString text;

    bool operator==(const SpansMark &) const = default;
};

struct SpansLayout {
    QSizeF size;
    // The whole chart's parts, in its own coordinates. The today line
    // reaches above the first lane, so the lanes start below the top.
    QRectF labels;
    QRectF area;
    QRectF axis;
    double start = 0;
    double axisEnd = 0;
    qreal todayX = 0; // in the bars area
    QList<SpansBar> bars;
    QString startLabel;
    QList<SpansMark> marks;
    qreal todayLabelX = 0; // left of its frame in the axis row

    bool operator==(const SpansLayout &) const = default;
};

struct SubscriptionSpans {
    using Style = SpansStyle;

    // The label of a lane: price, "Ended" or "Free".
    [[nodiscard]] static QString label(const SubSnapshot &sub, const RateBook &rates, const QString &display,
                                       qint64 now);
    // Pure: the chart of subs with their lane labels at width, seen at now.
    [[nodiscard]] static SpansLayout layout(const QList<SubSnapshot> &subs, const QStringList &labels, qint64 now,
                                            qreal width, const Style &st = {});
    static void paint(QPainter &p, const SpansLayout &layout, const PaintContext &context, const Style &st = {});
};

} // namespace zephlow
