/*
 * Turns one subscription into a painted row in three steps. make reads the snapshot, catalog and
 * rates into plain texts, a tint and flags; layoutRow turns that model and a width into boxes, cut
 * names and wrapped note lines; paint fills and writes them. The layout's item lists run parallel
 * to the model's items, so paint needs a layout made from the model it is drawing. Measuring and
 * drawing share one set of faces, so a text fills the box that was measured for it.
 */
#include "screens/activity/subscription_row.h"

#include "screens/activity/subscription_status.h"
#include "screens/common/screen_text.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/elided_text.h"

#include <QPainter>

namespace zephlow {

namespace {

// The sizes come from a default style, so a Style handed to layoutRow changes its distances but
// not its fonts.
struct SubscriptionFaces {
    Face status{Fonts::system(SubscriptionRowStyle().statusSize, QFont::DemiBold)};
    Face badge{Fonts::system(SubscriptionRowStyle().badgeSize, QFont::DemiBold)};
    Face price{Fonts::rounded(SubscriptionRowStyle().priceSize, QFont::DemiBold)};
    Face itemName{Fonts::system(SubscriptionRowStyle().itemNameSize)};
    Face itemPrice{Fonts::system(SubscriptionRowStyle().itemPriceSize)};
    Face note{Fonts::system(SubscriptionRowStyle().noteSize)};
};

const SubscriptionFaces &subscriptionFaces()
{
    // Built on the first call rather than at program start, since Qt fonts need the application
    // object to exist.
    static const SubscriptionFaces f;
    return f;
}

// The item's name cut to width, with its count kept whole after it.
QString shownItemName(const SubscriptionItemText &item, const QFontMetricsF &metrics, qreal width)
{
    // Each trial cut is measured together with the count, so the name gives way and "×N" stays
    // readable.
    const QString name = ElidedText::fit(item.name, width, [&](const QString &shown) {
        return metrics.horizontalAdvance(SubStatus::itemLine(shown, item.count));
    });
    // Not even "…" and the count: cut the line as a whole.
    if (name.isEmpty())
        return ElidedText::line(SubStatus::itemLine(item.name, item.count), metrics, width);
    return SubStatus::itemLine(name, item.count);
}

} // namespace

SubscriptionRowModel SubscriptionRowModel::make(const SubSnapshot &sub, const Catalog &catalog, const RateBook &rates,
                                                const QString &display, qint64 now, bool newest)
{
    SubscriptionRowModel m;
    m.tint = SubStatus::tint(sub);
    m.ended = SubStatus::isEnded(sub);
    m.status = SubStatus::statusText(sub);
    m.newest = newest;
    // Stays empty when no price can be made; the layout and paint then both leave the price out.
    m.price = SubStatus::price(sub, rates, display, now);
    for (const SubItem &item : sub.items)
        m.items.append({SubStatus::itemName(item, catalog), SubStatus::itemCount(item), catalog.price(item)});
    m.note = SubStatus::dateNote(sub);
    return m;
}

SubscriptionRowLayout SubscriptionRow::layoutRow(const SubscriptionRowModel &m, qreal width, const Style &st)
{
    // y runs down the row as the bottom of what is placed so far; each later line first adds
    // lineSpacing, so a missing note leaves no gap.
    const SubscriptionFaces &f = subscriptionFaces();
    SubscriptionRowLayout l;
    const qreal left = st.padding + st.capsule + st.spacing;
    const qreal right = width - st.padding;
    qreal y = st.padding;

    // Status, badge and price share the height of the tallest, and the badge counts only when it
    // is shown. A badge 15 high in a line of 19 sits 2 below the line's top.
    const qreal firstH = std::max({f.status.height(), m.newest ? st.badgeHeight : 0.0, f.price.height()});
    const qreal statusW = f.status.width(m.status);
    l.status = QRectF(left, y, statusW, firstH);
    qreal x = l.status.right();
    if (m.newest) {
        const qreal w = f.badge.width(QStringLiteral("Newest")) + 2 * st.badgePadding;
        l.badge = QRectF(x + st.itemSpacing, y + (firstH - st.badgeHeight) / 2, w, st.badgeHeight);
    }
    if (m.price) {
        const qreal w = tabularWidth(f.price, *m.price);
        l.price = QRectF(right - w, y, w, firstH);
    }
    y += firstH;

    for (const SubscriptionItemText &item : m.items) {
        y += st.lineSpacing;
        const qreal h = std::max(f.itemName.height(), f.itemPrice.height());
        const qreal priceW = tabularWidth(f.itemPrice, item.price);
        const QRectF price(right - priceW, y, priceW, h);
        l.itemPrices << price;
        // The price keeps its full width and the name takes what remains. At width 300 with a
        // price 50 wide, the price starts at 238 and the name runs from 25 to 234, 209 wide. A
        // price that leaves no room gives a width of 0, not a negative one.
        const QRectF name(left, y, std::max<qreal>(0, price.left() - st.minGap - left), h);
        l.itemNames << name;
        l.shownItemNames << shownItemName(item, f.itemName.metrics, name.width());
        y += h;
    }
    if (!m.note.isEmpty()) {
        y += st.lineSpacing;
        l.noteLines = wrapLines(m.note, f.note, right - left);
        // Line tops are one lineHeight apart and the last line adds only its own height; paint
        // steps by the same distance.
        const qreal h = qreal(l.noteLines.size() - 1) * f.note.lineHeight() + f.note.height();
        l.note = QRectF(left, y, right - left, h);
        y += h;
    }
    l.size = QSizeF(width, y + st.padding);
    // y still stands at the bottom of the content, so the capsule spans the content without either
    // padding.
    l.capsule = QRectF(st.padding, st.padding, st.capsule, y - st.padding);
    return l;
}

SubscriptionRow::SubscriptionRow(SubscriptionRowModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    // The note wraps, so the row's height depends on the width it is given.
    setSizePolicy(heightForWidthPolicy());
}

SubscriptionRowLayout SubscriptionRow::makeLayout(const SubscriptionRowModel &model, qreal width) const
{
    return layoutRow(model, width);
}

void SubscriptionRow::paint(QPainter &p, const SubscriptionRowLayout &l, const PaintContext &c)
{
    const SubscriptionFaces &f = subscriptionFaces();
    const SubscriptionRowModel &m = model();
    // An ended subscription fades only its capsule; the status words keep the full tint.
    p.fillPath(Shapes::capsule(l.capsule), c.color(m.tint, m.ended ? 0.4 : 0.9));
    drawLine(p, l.status, f.status, m.status, c.color(m.tint));
    if (!l.badge.isEmpty()) {
        p.fillPath(Shapes::capsule(l.badge), c.color(Palette::primary(), SubscriptionRowStyle().badgeOpacity));
        drawLine(p, l.badge, f.badge, QStringLiteral("Newest"), c.color(Palette::secondary()), Qt::AlignHCenter);
    }
    if (m.price)
        drawTabularLine(p, l.price, f.price, *m.price, c.color(Palette::primary()));
    for (qsizetype i = 0; i < m.items.size(); ++i) {
        const QRectF &name = l.itemNames[i];
        drawLine(p, name, f.itemName, l.shownItemNames[i], c.color(Palette::primary()));
        drawTabularLine(p, l.itemPrices[i], f.itemPrice, m.items[i].price, c.color(Palette::secondary()));
    }
    for (qsizetype i = 0; i < l.noteLines.size(); ++i) {
        const QRectF line(l.note.left(), l.note.top() + qreal(i) * f.note.lineHeight(), l.note.width(),
                          f.note.height());
        drawLine(p, line, f.note, l.noteLines[i], c.color(Palette::secondary()));
    }
}

} // namespace zephlow
