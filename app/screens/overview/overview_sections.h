// The overview's middle group: the headline figure with its comparison and
// the chart block with its strips and axis labels. Each paints from its
// model; the pointer over the chart only moves the hovered bucket.
#pragma once

#include "screens/common/loading_ring.h"
#include "screens/common/rolling_figure.h"
#include "screens/common/strip_morph.h"
#include "screens/overview/overview_model.h"
#include "ui/paint_cache.h"
#include "ui/painted_widget.h"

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
    QSizeF size;
    QRectF subtitle;
    QRectF figure;
    qreal figureSize = 34;
    qreal height = 0;
    QRectF comparison;
    // Measured once, read by every paint.
    QList<QRectF> subtitlePieces;
    QString subtitleMark; // between the subtitle's pieces
    // The figure as drawn: shrunk to fit, cut with "…" only at the floor.
    QString figureShown;
    qreal figureBaseline = 0;
    qreal figureWidth = 0;
    // Where each character of the figure starts, for rolling digits.
    QList<qreal> figureAdvances;
    QRectF spinner;
    QPointF pill;
    QRectF comparisonText;
    QString comparisonShown;

    [[nodiscard]] static HeroLayout of(const HeroModel &m, qreal width, const HeroStyle &st = {});
};

// The figure's digits while they roll from one value to the next.
using HeroRoll = FigureRoll;

// ring: where the loading ring's gap has turned to; none leaves the ring
// out, for a painter that draws it over a cached picture of the rest.
void paintHero(QPainter &p, const HeroModel &m, const HeroLayout &l, const PaintContext &ctx, bool redacted,
               const HeroRoll *roll = nullptr, std::optional<qreal> ring = 0.0, const HeroStyle &st = {});
// The loading ring alone, when the comparison row shows it.
void paintHeroRing(QPainter &p, const HeroModel &m, const HeroLayout &l, const PaintContext &ctx, bool redacted,
                   qreal angle);

struct HeroState {
    HeroModel model;
    bool redacted = false;

    bool operator==(const HeroState &) const = default;
};

class SpringMotion;

class HeroView : public ModelView<HeroState, HeroLayout>
{
public:
    explicit HeroView(QWidget *parent = nullptr);
    [[nodiscard]] const HeroModel &heroModel() const { return model().model; }
    // A new figure rolls its digits in.
    void setModel(HeroModel model, bool redacted);
    [[nodiscard]] const HeroRoll &roll() const { return m_roll; }
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }
    // The ring before "Loading older history from Stripe…" turns while shown.
    [[nodiscard]] const RingTurn &ring() const { return *m_ring; }
    QSize sizeHint() const override { return {368, heightForWidth(368)}; }

protected:
    HeroLayout makeLayout(const HeroState &state, qreal width) const override;
    void paint(QPainter &p, const HeroLayout &layout, const PaintContext &context) override;

private:
    HeroRoll m_roll;
    SpringMotion *m_motion = nullptr;
    RingTurn *m_ring = nullptr;
    PaintCache m_cache;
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

// The strips on their way from the last period's buckets to these.
struct ChartMorph {
    StripMorph main;
    StripMorph churn;

    // Starts where the chart m stands in a block of that width: at rest, or
    // part of the way along `current`.
    [[nodiscard]] static ChartMorph from(const ChartModel &m, qreal width,
                                         const ChartMorph *current = nullptr, const ChartBlockStyle &st = {});
    void setProgress(qreal progress) { main.progress = churn.progress = progress; }

    bool operator==(const ChartMorph &) const = default;
};

void paintChart(QPainter &p, const ChartModel &m, const QRectF &r, const PaintContext &ctx,
                std::optional<qsizetype> hovered, const ChartBlockStyle &st = {},
                const ChartMorph *morph = nullptr);

class ChartView : public QWidget
{
    Q_OBJECT

public:
    explicit ChartView(QWidget *parent = nullptr);
    [[nodiscard]] const ChartModel &model() const { return m_model; }
    // With animate (another period), the strips spring from what they showed.
    void setModel(ChartModel model, bool animate = false);
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }
    [[nodiscard]] const ChartMorph &morph() const { return m_morph; }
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
    ChartMorph m_morph;
    SpringMotion *m_motion = nullptr;
    PaintCache m_cache;
};

} // namespace zephlow
