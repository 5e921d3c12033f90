// The overview's middle group: the headline figure with its comparison and
// the chart block with its strips and axis labels. Each paints from its
// model; the pointer over the chart only moves the hovered bucket.
#pragma once

#include "screens/overview_model.h"

#include <QWidget>

#include <optional>

namespace zephlow {

struct PaintContext;

struct HeroStyle {
    qreal spacing = 5;
    qreal subtitleSize = 11;
    qreal figureSize = 34;
    qreal figureMinScale = 0.5;
    qreal comparisonHeight = 18;
    qreal comparisonSize = 11;
    qreal comparisonSpacing = 6;
    qreal spinner = 12;
    qreal redactedOpacity = 0.1;
};

struct HeroLayout {
    QRectF subtitle;
    QRectF figure;
    qreal figureSize = 34;
    QRectF comparison;
    qreal height = 0;

    [[nodiscard]] static HeroLayout of(const HeroModel &m, qreal width, const HeroStyle &st = {});
};

void paintHero(QPainter &p, const HeroModel &m, const QRectF &r, const PaintContext &ctx, bool redacted,
               const HeroStyle &st = {});

class HeroView : public QWidget
{
public:
    explicit HeroView(QWidget *parent = nullptr);
    [[nodiscard]] const HeroModel &model() const { return m_model; }
    void setModel(HeroModel model, bool redacted);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HeroModel m_model;
    bool m_redacted = false;
};

struct ChartBlockStyle {
    // Room above the strips for the now marker's dot, taken from the space
    // above the block.
    qreal overhang = 6;
    qreal stripHeight = 64;
    qreal churnHeight = 20;
    qreal spacing = 6;
    qreal labelsHeight = 13;
};

struct ChartBlockLayout {
    QRectF main;
    std::optional<QRectF> churn;
    QRectF labels;
    qreal height = 0;

    [[nodiscard]] static ChartBlockLayout of(const ChartModel &m, qreal width, const ChartBlockStyle &st = {});
};

void paintChart(QPainter &p, const ChartModel &m, const QRectF &r, const PaintContext &ctx,
                std::optional<qsizetype> hovered, const ChartBlockStyle &st = {});

class ChartView : public QWidget
{
    Q_OBJECT

public:
    explicit ChartView(QWidget *parent = nullptr);
    [[nodiscard]] const ChartModel &model() const { return m_model; }
    void setModel(ChartModel model);
    [[nodiscard]] std::optional<qsizetype> hovered() const { return m_hovered; }
    // Repaints only; the screen owns the state and hands it back.
    void setHovered(std::optional<qsizetype> hovered);
    // The bucket a pointer at this point selects, or none off the strips.
    [[nodiscard]] std::optional<qsizetype> bucketAt(const QPointF &point) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(std::optional<qsizetype> bucket);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChartModel m_model;
    std::optional<qsizetype> m_hovered;
};

} // namespace zephlow
