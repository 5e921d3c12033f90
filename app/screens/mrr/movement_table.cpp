/*
 * Turns an MRR movement into a painted table of four kinds with the net below. The movement
 * becomes a model of finished strings, model and width become rectangles, both together become
 * shaped text, and painting draws that text with icons and dividers. Model, layout and texts hold
 * their rows in arrays matched by index, so a row keeps its index from step to step. Measuring and
 * shaping use one shared set of fonts, so that text fits the boxes made for it.
 */
#include "screens/mrr/movement_table.h"

#include "core/money.h"
#include "screens/common/icon_cache.h"
#include "screens/common/screen_text.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QPainter>

namespace zephlow {

namespace {

// Sizes come from a default-made style, so a style passed to the layout moves the boxes but leaves
// these fonts as they are.
struct TableFaces {
    Face title { Fonts::system(MovementTableStyle {}.titleSize) };
    Face count { Fonts::system(MovementTableStyle {}.countSize) };
    Face amount { Fonts::rounded(MovementTableStyle {}.amountSize, QFont::Medium) };
    Face total { Fonts::system(MovementTableStyle {}.titleSize, QFont::DemiBold) };
};

const TableFaces &tableFaces()
{
    // Made at the first call, since Qt fonts need the application object, which does not exist yet
    // while namespace-scope statics are set up.
    static const TableFaces f;
    return f;
}

const ThemeColor &toneColor(AmountTone tone)
{
    switch (tone) {
    case AmountTone::gain:
        return Palette::green();
    case AmountTone::loss:
        return Palette::red();
    case AmountTone::none:
        break;
    }
    return Palette::secondary();
}

// Shared by layout and shaping, so the width measured is that of the string drawn.
const QString &totalTitle()
{
    static const QString title = QStringLiteral("Net new MRR");
    return title;
}

} // namespace

AmountTone MovementTableModel::toneOf(qint64 amount)
{
    return amount > 0 ? AmountTone::gain : amount < 0 ? AmountTone::loss : AmountTone::none;
}

MovementTableModel MovementTableModel::make(const MRRMovement &m, const QString &currency)
{
    // The sign is kept as it arrives: contraction and churn must already be negative to read as
    // losses. Count and amount are independent, so a kind with two changes that sum to 0 still
    // shows its count.
    const auto row = [&](FactKind kind, const QString &title, qint64 amount, qint64 count) {
        Row r { kind, title, std::nullopt,
            amount == 0 ? Money::format(0, currency, false, true)
                        : Money::signedText(amount, currency, false),
            toneOf(amount) };
        if (count > 0)
            r.count = QString::number(count);
        return r;
    };
    MovementTableModel model;
    model.rows = { row(FactKind::signup, QStringLiteral("New"), m.new_, m.newCount),
        row(FactKind::upgrade, QStringLiteral("Expansion"), m.expansion, m.expansionCount),
        row(FactKind::downgrade, QStringLiteral("Contraction"), m.contraction, m.contractionCount),
        row(FactKind::canceled, QStringLiteral("Churn"), m.churn, m.churnCount) };
    const qint64 net = m.net();
    // A net of 0 makes a positive chip, while a row with 0 takes the neutral tone.
    model.net = MRRChip { Money::signedOrZero(net, currency, true), net >= 0, QStringLiteral("/mo") };
    return model;
}

MovementTableLayout layoutMovementTable(
    const MovementTableModel &model, qreal width, const MovementTableStyle &st)
{
    const TableFaces &f = tableFaces();
    MovementTableLayout l;
    qreal y = 0;
    // With the default style a row takes 34 plus 1 for its divider: rows start at 0, 35, 70 and
    // 105, and the total runs from 140 to 176.
    for (size_t i = 0; i < model.rows.size(); ++i) {
        const MovementTableModel::Row &row = model.rows[i];
        MovementTableLayout::Row &out = l.rows[i];
        out.box = QRectF(0, y, width, st.rowHeight);
        const qreal mid = y + st.rowHeight / 2;
        qreal x = st.paddingX;
        out.icon = QRectF(x, mid - st.icon / 2, st.icon, st.icon);
        x += st.icon + st.spacing;
        // Measured first because the amount is right-aligned: its left edge follows from its
        // width.
        const qreal amountW = TabularText::width(f.amount.font, row.amount);
        out.amount
            = QRectF(width - st.paddingX - amountW, mid - f.amount.height() / 2, amountW, f.amount.height());
        const qreal titleW = f.title.width(row.title);
        out.title = QRectF(x, mid - f.title.height() / 2, titleW, f.title.height());
        if (row.count) {
            const qreal countX = out.title.right() + st.spacing;
            out.count
                = QRectF(countX, mid - f.count.height() / 2, f.count.width(*row.count), f.count.height());
        }
        y += st.rowHeight;
        // Runs from the inset to the right edge; the max keeps the width from going negative in a
        // view narrower than the inset.
        l.dividers[i] = QRectF(st.dividerInset, y, std::max<qreal>(0, width - st.dividerInset), st.divider);
        y += st.divider;
    }
    l.total = QRectF(0, y, width, st.totalHeight);
    const qreal mid = y + st.totalHeight / 2;
    l.totalTitle = QRectF(st.paddingX, mid - f.total.height() / 2,
        f.total.width(totalTitle()), f.total.height());
    const QSizeF chip = model.net.sizeHint();
    l.chip = QPointF(width - st.paddingX - chip.width(), mid - chip.height() / 2);
    l.size = QSizeF(width, l.total.bottom());
    return l;
}

// The layout must come from this same model, as a count's box is filled only for rows that have a
// count.
MovementTableTexts shapeMovementTable(const MovementTableModel &model, const MovementTableLayout &l)
{
    const TableFaces &f = tableFaces();
    MovementTableTexts out;
    for (size_t i = 0; i < model.rows.size(); ++i) {
        const MovementTableModel::Row &row = model.rows[i];
        const MovementTableLayout::Row &box = l.rows[i];
        MovementTableTexts::Row &texts = out.rows[i];
        texts.title = placeLine(box.title, f.title, row.title, Palette::primary());
        if (row.count)
            texts.count = placeLine(box.count, f.count, *row.count, Palette::faint());
        // Tabular text is placed by its baseline, hence the ascent added to the box's top.
        texts.amount = placeTabular(QPointF(box.amount.left(), box.amount.top() + f.amount.metrics.ascent()),
            f.amount.font, row.amount, toneColor(row.tone));
    }
    out.total = placeLine(l.totalTitle, f.total, totalTitle(), Palette::primary());
    out.net = model.net.shape();
    return out;
}

// Pass the style the layout was made with: the icon's position comes from the layout, but its size
// from the style.
void paintMovementTable(QPainter &p, const MovementTableModel &model, const MovementTableLayout &l,
    const MovementTableTexts &texts, const PaintContext &ctx, const MovementTableStyle &st)
{
    for (size_t i = 0; i < model.rows.size(); ++i) {
        const MovementTableModel::Row &row = model.rows[i];
        const MovementTableLayout::Row &box = l.rows[i];
        const MovementTableTexts::Row &text = texts.rows[i];
        IconCache::paintFactIcon(p, row.kind, st.icon, box.icon.topLeft(), ctx);
        text.title.draw(p, ctx);
        if (text.count)
            text.count->draw(p, ctx);
        text.amount.draw(p, ctx);
        p.fillRect(l.dividers[i], ctx.color(Palette::primary(), st.dividerOpacity));
    }
    texts.total.draw(p, ctx);
    MRRChip::paint(p, l.chip, ctx.scheme, texts.net);
}

// Starts from an empty movement, as a default-made model would have blank titles and the same kind
// in all four rows.
MovementTableView::MovementTableView(QWidget *parent)
    : ModelView(MovementTableModel::make({}, QStringLiteral("usd")), parent)
{
    setSizePolicy(heightForWidthPolicy());
}

MovementTableLayout MovementTableView::makeLayout(const MovementTableModel &model, qreal width) const
{
    return layoutMovementTable(model, width);
}

void MovementTableView::paint(QPainter &p, const MovementTableLayout &layout, const PaintContext &context)
{
    // Reshaped when the layout count changes, so a new model shows its texts only once it has led
    // to a new layout.
    const MovementTableTexts &texts
        = m_texts.get(layoutCount(), [&] { return shapeMovementTable(model(), layout); });
    paintMovementTable(p, model(), layout, texts, context);
}

} // namespace zephlow
