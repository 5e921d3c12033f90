// MRR movement by kind: new, expansion, contraction and churn, each with the
// icon of a typical fact, its count and signed sum, then the net in a chip.
// Shown on the MRR tab's "Last 30 days" card and on the movement screen.
#pragma once

#include "core/fact.h"
#include "core/summarizer.h"
#include "screens/common/screen_text.h"
#include "ui/badges.h"
#include "ui/painted_widget.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>

namespace zephlow {

// Which colour an amount takes from its sign.
enum class AmountTone { gain, loss, none };

struct MovementTableStyle {
    qreal paddingX = 12;
    qreal rowHeight = 34;
    qreal totalHeight = 36;
    qreal spacing = 10;
    qreal totalSpacing = 8; // the platform's gap between neighbours
    qreal icon = 20;
    qreal titleSize = 12;
    qreal countSize = 11;
    qreal amountSize = 12;
    qreal divider = 1;
    qreal dividerInset = 12;
    qreal dividerOpacity = 0.1;
};

struct MovementTableModel {
    struct Row {
        FactKind kind = FactKind::signup;
        QString title;
        // None for a kind without changes.
        std::optional<QString> count;
        QString amount;
        AmountTone tone = AmountTone::none;

        bool operator==(const Row &) const = default;
    };

    std::array<Row, 4> rows;
    MRRChip net;

    [[nodiscard]] static MovementTableModel make(const MRRMovement &movement, const QString &currency);
    [[nodiscard]] static AmountTone toneOf(qint64 amount);

    bool operator==(const MovementTableModel &) const = default;
};

struct MovementTableLayout {
    struct Row {
        QRectF box;
        QRectF icon;
        QRectF title;
        QRectF count;
        QRectF amount;
    };
    QSizeF size;
    std::array<Row, 4> rows;
    std::array<QRectF, 4> dividers;
    QRectF total;
    QRectF totalTitle;
    QPointF chip;
};

// The texts of a layout shaped and placed, drawn by every paint after.
struct MovementTableTexts {
    struct Row {
        PlacedText title;
        std::optional<PlacedText> count;
        PlacedText amount;
    };
    std::array<Row, 4> rows;
    PlacedText total;
    MRRChip::Shaped net;
};

[[nodiscard]] MovementTableLayout layoutMovementTable(
    const MovementTableModel &model, qreal width, const MovementTableStyle &st = {});
[[nodiscard]] MovementTableTexts shapeMovementTable(const MovementTableModel &model, const MovementTableLayout &layout);
void paintMovementTable(QPainter &p, const MovementTableModel &model, const MovementTableLayout &layout,
    const MovementTableTexts &texts, const PaintContext &ctx, const MovementTableStyle &st = {});

class MovementTableView : public ModelView<MovementTableModel, MovementTableLayout> {
public:
    explicit MovementTableView(QWidget *parent = nullptr);

protected:
    MovementTableLayout makeLayout(const MovementTableModel &model, qreal width) const override;
    void paint(QPainter &p, const MovementTableLayout &layout, const PaintContext &context) override;

private:
    PerLayout<MovementTableTexts> m_texts;
};

} // namespace zephlow
