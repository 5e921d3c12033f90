// The lines of the MRR tab's cards: a title with an optional note at the
// left, the amount at the right, hairlines between lines. The breakdown,
// subscriptions and by-account cards all draw their lines with it.
#pragma once

#include "screens/common/screen_text.h"
#include "screens/mrr/mrr_texts.h"
#include "ui/painted_widget.h"

#include <QList>
#include <QRectF>
#include <QStringList>

namespace zephlow {

struct MrrLinesStyle {
    qreal paddingX = 12;
    qreal paddingY = 8;
    qreal minHeight = 34;
    qreal spacing = 6; // between the label column and the amount
    qreal noteSpacing = 1;
    qreal dotSpacing = 8;
    qreal titleSize = 12;
    qreal noteSize = 10.5;
    qreal valueSize = 12;
    qreal strongValueSize = 13;
    qreal dividerInset = 12;
    qreal divider = 1;
    qreal dividerOpacity = 0.1;
    qreal strikeWidth = 1;
};

struct MrrLinesModel {
    QList<MrrLine> lines;

    bool operator==(const MrrLinesModel &) const = default;
};

struct MrrLinesLayout {
    struct Line {
        QRectF box;
        QRectF dot;
        QRectF title;
        // The title cut to its room: a long account name gives way to the
        // amount, which stays whole.
        QString shownTitle;
        QRectF note;
        QStringList noteLines;
        QRectF value;
        // Where the strike-through runs, when the line has one.
        QRectF strike;
    };
    QSizeF size;
    QList<Line> lines;
    // Hairlines between the lines.
    QList<QRectF> dividers;
};

// The texts of a layout shaped and placed, drawn by every paint after.
struct MrrLinesTexts {
    struct Line {
        PlacedText title;
        QList<PlacedText> notes;
        PlacedText value;
    };
    QList<Line> lines;
};

[[nodiscard]] MrrLinesLayout layoutMrrLines(
    const MrrLinesModel &model, qreal width, const MrrLinesStyle &st = {});
[[nodiscard]] MrrLinesTexts shapeMrrLines(
    const MrrLinesModel &model, const MrrLinesLayout &layout, const MrrLinesStyle &st = {});
void paintMrrLines(QPainter &p, const MrrLinesModel &model, const MrrLinesLayout &layout,
    const MrrLinesTexts &texts, const PaintContext &ctx, const MrrLinesStyle &st = {});

class MrrLinesView : public ModelView<MrrLinesModel, MrrLinesLayout> {
public:
    explicit MrrLinesView(QWidget *parent = nullptr);

protected:
    MrrLinesLayout makeLayout(const MrrLinesModel &model, qreal width) const override;
    void paint(QPainter &p, const MrrLinesLayout &layout, const PaintContext &context) override;

private:
    PerLayout<MrrLinesTexts> m_texts;
};

} // namespace zephlow
