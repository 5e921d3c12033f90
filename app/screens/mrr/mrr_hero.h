// The MRR tab's headline: the title, the figure, the change chip with the
// annual run rate and the MRR per paying customer, and the lines on the
// Stripe currency and on accounts left out.
#pragma once

#include "screens/common/screen_text.h"
#include "screens/mrr/mrr_texts.h"
#include "ui/painted_widget.h"

#include <QRectF>
#include <QStringList>

namespace zephlow {

struct MrrHeroStyle {
    qreal spacing = 5;
    qreal titleSize = 11;
    qreal figureMinScale = 0.5;
    qreal detailSize = 11;
    qreal detailHeight = 18; // the chip's height
    qreal detailSpacing = 6;
    qreal detailMinScale = 0.8;
    // How far the row in short forms shrinks on before its words are cut.
    qreal detailShortMinScale = 0.65;
    qreal lineSize = 11;
};

struct MrrHeroLayout {
    QSizeF size;
    QRectF title;
    QRectF figure;
    qreal figureScale = 1;
    // The figure as drawn: shrunk to fit, cut with "…" only at the floor.
    QString figureShown;
    QRectF detail;
    qreal detailScale = 1;
    // The chip as drawn: its text whole, short or cut; none when left out.
    std::optional<MRRChip> chipShown;
    QPointF chip;
    QRectF arr;
    QRectF dot;
    QRectF perPaying;
    // The detail row's texts as drawn, fitted as one row (FigureRow): empty
    // for a piece left out.
    QString arrShown;
    QString dotShown;
    QString perPayingShown;
    QRectF stripe;
    qreal stripeScale = 1;
    QString stripeShown;
    QRectF missing;
    QStringList missingLines;
};

[[nodiscard]] MrrHeroLayout layoutMrrHero(const MrrHero &hero, qreal width, const MrrHeroStyle &st = {});

class MrrHeroView : public ModelView<MrrHero, MrrHeroLayout> {
public:
    explicit MrrHeroView(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    MrrHeroLayout makeLayout(const MrrHero &model, qreal width) const override;
    void paint(QPainter &p, const MrrHeroLayout &layout, const PaintContext &context) override;

private:
    // The layout's texts, shaped when it is made and drawn every frame after.
    struct Shaped {
        QList<PlacedText> aboveChip;
        std::optional<MRRChip::Shaped> chip;
        QList<PlacedText> belowChip;
    };
    [[nodiscard]] static Shaped shape(const MrrHero &hero, const MrrHeroLayout &layout);

    PerLayout<Shaped> m_shaped;
};

} // namespace zephlow
