// One fact of a customer's story as an entry of a vertical timeline: its
// icon with a line down to the next entry, the kind's title and the time,
// the fact's sentence (or a foreign payment with its converted value), its
// MRR change and a button that opens it in Stripe.
#pragma once

#include "core/fact.h"
#include "ui/badges.h"
#include "ui/painted_widget.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace zephlow {

class IconButton;
class RateBook;
class Store;

struct TimelineStyle {
    qreal paddingX = 12;
    qreal paddingY = 4;
    qreal columnSpacing = 10;
    qreal icon = 22;
    qreal lineWidth = 1.5;
    qreal lineInset = 3;
    qreal lineOpacity = 0.1;
    qreal textBottom = 10; // below the text of every entry but the last
    qreal lineSpacing = 2;
    qreal itemSpacing = 6;
    qreal minGap = 4;
    qreal button = 18;
    qreal titleSize = 12;
    qreal timeSize = 10.5;
    qreal detailSize = 11;
};

struct TimelineRowModel {
    FactKind kind = FactKind::payment;
    QString title;
    QString time;
    QString detail;
    std::optional<MRRChip> chip;
    std::optional<QUrl> url;
    bool isLast = false;

    [[nodiscard]] static TimelineRowModel make(const Store &store, const Fact &fact, bool isLast);
    // "Paid €49.00 (≈ $53.90)" for a payment or refund in another currency
    // than display with a known rate; none otherwise.
    [[nodiscard]] static std::optional<QString> amountText(const Fact &fact, const QString &display,
                                                           const RateBook &rates);

    bool operator==(const TimelineRowModel &) const = default;
};

struct TimelineRowLayout {
    QSizeF size;
    QRectF icon;
    QRectF line; // empty for the last entry
    QRectF title;
    QRectF time;
    QRectF detail;
    QStringList detailLines;
    // The chip as drawn: in short form when the detail's price would not
    // fit whole beside it.
    std::optional<MRRChip> chipShown;
    QPointF chip;
    QRectF button; // empty without a web address
};

class TimelineRow : public ModelView<TimelineRowModel, TimelineRowLayout>
{
public:
    using Style = TimelineStyle;

    explicit TimelineRow(TimelineRowModel model, QWidget *parent = nullptr);
    void setRowModel(TimelineRowModel model);
    // Null without a web address.
    [[nodiscard]] IconButton *stripeButton() const { return m_button; }

    [[nodiscard]] static TimelineRowLayout layoutRow(const TimelineRowModel &model, qreal width,
                                                     const Style &st = {});

protected:
    TimelineRowLayout makeLayout(const TimelineRowModel &model, qreal width) const override;
    void paint(QPainter &p, const TimelineRowLayout &layout, const PaintContext &context) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButton();

    IconButton *m_button = nullptr;
};

} // namespace zephlow
