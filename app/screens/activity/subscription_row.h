// One subscription on the customer screen: a status capsule, the status
// words with an optional "Newest" badge, the monthly price, one line per
// item and the date note. Not clickable.
#pragma once

#include "core/catalog.h"
#include "sync/customer_detail.h"
#include "ui/painted_widget.h"
#include "ui/palette.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

namespace zephlow {

class RateBook;

struct SubscriptionRowStyle {
    qreal padding = 12;
    qreal spacing = 10;
    qreal capsule = 3;
    qreal lineSpacing = 4;
    qreal itemSpacing = 6;
    qreal minGap = 4;
    qreal statusSize = 11;
    qreal badgeSize = 9.5;
    qreal badgePadding = 5;
    qreal badgeHeight = 15;
    qreal badgeOpacity = 0.07;
    qreal priceSize = 11.5;
    qreal itemNameSize = 12;
    qreal itemPriceSize = 11;
    qreal noteSize = 10.5;
};

struct SubscriptionItemText {
    QString name;
    QString count; // "×N", or empty
    QString price;

    bool operator==(const SubscriptionItemText &) const = default;
};

struct SubscriptionRowModel {
    ThemeColor tint;
    bool ended = false;
    QString status;
    bool newest = false;
    std::optional<QString> price;
    QList<SubscriptionItemText> items;
    QString note;

    [[nodiscard]] static SubscriptionRowModel make(const SubSnapshot &sub, const Catalog &catalog,
                                                   const RateBook &rates, const QString &display, qint64 now,
                                                   bool newest);

    bool operator==(const SubscriptionRowModel &) const = default;
};

struct SubscriptionRowLayout {
    QSizeF size;
    QRectF capsule;
    QRectF status;
    QRectF badge; // empty unless newest
    QRectF price;
    QList<QRectF> itemNames;
    QStringList shownItemNames; // cut to their boxes
    QList<QRectF> itemPrices;
    QRectF note;
    // The note broken to the row's width; it is never cut.
    QStringList noteLines;
};

class SubscriptionRow : public ModelView<SubscriptionRowModel, SubscriptionRowLayout>
{
public:
    using Style = SubscriptionRowStyle;

    explicit SubscriptionRow(SubscriptionRowModel model, QWidget *parent = nullptr);

    [[nodiscard]] static SubscriptionRowLayout layoutRow(const SubscriptionRowModel &model, qreal width,
                                                         const Style &st = {});

protected:
    SubscriptionRowLayout makeLayout(const SubscriptionRowModel &model, qreal width) const override;
    void paint(QPainter &p, const SubscriptionRowLayout &layout, const PaintContext &context) override;
};

} // namespace zephlow
