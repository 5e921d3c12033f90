// The movement screen's headline: the period (or the hovered bucket), its
// net MRR change, and what was gained and lost, with the MRR figure when no
// bucket is hovered.
#pragma once

#include "core/period.h"
#include "core/summarizer.h"
#include "screens/mrr/movement_table.h"
#include "screens/common/rolling_figure.h"
#include "ui/painted_widget.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephlow {

struct MovementHeroModel {
    QString label;
    QString amount;
    // Its short form, shown when the amount does not fit.
    QString amountShort;
    AmountTone tone = AmountTone::none;
    QString gained;
    QString gainedShort;
    AmountTone gainedTone = AmountTone::none;
    QString lost;
    QString lostShort;
    AmountTone lostTone = AmountTone::none;
    // "MRR $1,234"; left out while a bucket is hovered or MRR is unknown.
    std::optional<QString> mrr;
    QString mrrShort;

    // The hovered bucket when it lies within the summary's buckets, else none.
    [[nodiscard]] static std::optional<qsizetype> hoverIndex(
        const PeriodSummary &summary, std::optional<qsizetype> hovered);
    [[nodiscard]] static MovementHeroModel make(const PeriodSummary &summary, const MRRMovement &movement,
        std::optional<qsizetype> hovered, Period period, const QString &display, std::optional<qint64> mrr);

    bool operator==(const MovementHeroModel &) const = default;
};

struct MovementHeroStyle {
    qreal spacing = 5;
    qreal labelSize = 11;
    qreal figureMinScale = 0.5;
    qreal lineSize = 11;
    qreal lineSpacing = 6;
    qreal lineMinScale = 0.8;
    // How far the line in short forms shrinks on before its words are cut.
    qreal lineShortMinScale = 0.65;
};

struct MovementHeroLayout {
    QSizeF size;
    QRectF label;
    QString labelShown;
    QRectF figure;
    qreal figureScale = 1;
    // The amount as drawn: shrunk to fit, cut with "…" only at the floor.
    QString figureShown;
    qreal figureBaseline = 0;
    // Where each character of the amount starts, for rolling digits.
    QList<qreal> figureAdvances;
    QRectF line;
    qreal lineScale = 1;
    // The gained, lost and MRR texts and the dots between them as drawn,
    // fitted as one row (FigureRow; empty for a piece left out with its
    // dot), and where each goes.
    QStringList lineShown;
    QList<QRectF> lineBoxes;
};

class SpringMotion;

class MovementHeroView : public ModelView<MovementHeroModel, MovementHeroLayout> {
public:
    explicit MovementHeroView(QWidget *parent = nullptr);

    // A new amount rolls its digits in.
    void setHero(MovementHeroModel model);
    [[nodiscard]] const FigureRoll &roll() const { return m_roll; }
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }

protected:
    MovementHeroLayout makeLayout(const MovementHeroModel &model, qreal width) const override;
    void paint(QPainter &p, const MovementHeroLayout &layout, const PaintContext &context) override;

private:
    FigureRoll m_roll;
    SpringMotion *m_motion = nullptr;
};

} // namespace zephlow
