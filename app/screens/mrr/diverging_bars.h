// MRR gained and lost per chart bucket: green bars standing on a middle
// baseline, red bars hanging from it, on one scale; a line at now with the
// time still ahead shaded. The pointer over the chart selects a bucket.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

namespace zephlow {

struct PaintContext;

struct DivergingBarsStyle {
    qreal fewFactor = 0.62; // of the slot, up to 12 buckets
    qreal manyFactor = 0.56;
    qreal fewRadius = 4;
    qreal manyRadius = 2.5;
    qreal minBar = 2;
    qreal headroom = 2; // between the longest bar and the chart's edge
    qreal baselineOpacity = 0.14;
    qreal baseline = 1;
    qreal dimmed = 0.35;
};

struct DivergingBars {
    using Style = DivergingBarsStyle;

    // Per bucket, oldest first: gains 0 or more, losses 0 or less. A loss
    // entry missing at the end counts as 0.
    QList<qint64> gains;
    QList<qint64> losses;
    // Where now lies as a fraction of the width; none outside the buckets.
    std::optional<double> now;

    struct Geometry {
        qsizetype n = 1; // buckets, at least 1
        qreal slot = 0;
        double scale = 1;
        qreal barWidth = 2;
        qreal radius = 1;
        qreal mid = 0;
        qreal room = 0;

        bool operator==(const Geometry &) const = default;
    };
    struct Column {
        std::optional<QRectF> gain;
        std::optional<QRectF> loss;

        bool operator==(const Column &) const = default;
    };

    [[nodiscard]] qint64 loss(qsizetype i) const { return i < losses.size() ? losses[i] : 0; }
    [[nodiscard]] Geometry geometry(QSizeF size, const Style &st = {}) const;
    // One column per bucket with its bars, in the chart's coordinates.
    [[nodiscard]] QList<Column> columns(QSizeF size, const Style &st = {}) const;
    // The bucket under x; none without buckets.
    [[nodiscard]] std::optional<qsizetype> bucketAt(qreal x, qreal width) const;
    // grow (0 to 1) is how far the bars have risen from the baseline.
    void paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
        qreal grow = 1, const Style &st = {}) const;

    bool operator==(const DivergingBars &) const = default;
};

class SpringMotion;

// The chart with room above and below it for the now line and the shading,
// which reach past its edges: the chart itself lies `overhang()` below the
// widget's top, and its owner places the widget that much higher.
class DivergingBarsView : public QWidget {
    Q_OBJECT

public:
    explicit DivergingBarsView(QWidget *parent = nullptr);

    [[nodiscard]] static qreal overhang();
    // The chart's own box in the widget.
    [[nodiscard]] QRectF chartRect() const;

    [[nodiscard]] const DivergingBars &chart() const { return m_chart; }
    // With animate, the new bars rise from the baseline with a spring (a new
    // period).
    void setChart(DivergingBars chart, bool animate = false);
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }
    [[nodiscard]] qreal grow() const { return m_grow; }
    [[nodiscard]] std::optional<qsizetype> hovered() const { return m_hovered; }
    // Repaints only; the screen owns the state and hands it back.
    void setHovered(std::optional<qsizetype> hovered);

    QSize sizeHint() const override;

Q_SIGNALS:
    // Every pointer move over the chart, also within the same bucket.
    void pointed(std::optional<qsizetype> bucket);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    DivergingBars m_chart;
    std::optional<qsizetype> m_hovered;
    SpringMotion *m_motion = nullptr;
    qreal m_grow = 1;
};

} // namespace zephlow
