/*
 * Turns a month's movement amounts into positioned texts, dots and bars, then paints them, either
 * as a list or as a row of tiles. Both layouts start from the same rows and period label, append
 * the net amount themselves and return finished geometry, so the static paint functions need no
 * share data. Layout has to come first, and the list's paint should get the same style, since the
 * bar's minimum width is read there. Only the list's bars depend on progress, and they are
 * measured against the largest amount in the month.
 */
#include "share/movement_views.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "share/card_badges.h"
#include "share/card_palette.h"
#include "share/share_card.h"
#include "ui/fmt.h"
#include "ui/shapes.h"

#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

// The breakdown design always uses the light palette.
constexpr bool kDark = false;

// A net of exactly zero counts as a gain and comes out green.
QColor netColor(qint64 net)
{
    return net >= 0 ? Stripe::green() : Stripe::red();
}

// A title at the left and a period at the right of a line, centred on it;
// gives the line's bottom.
qreal headerLine(CardText &title, CardText &period, QPointF topLeft, qreal width)
{
    // The taller text sets the line's height. With heights of 24 and 18 at y 100 the middle is
    // 112, so the period starts at 103 and the returned bottom is 124.
    const qreal height = std::max(title.rect.height(), period.rect.height());
    const qreal middle = topLeft.y() + height / 2;
    title.moveTo(QPointF(topLeft.x(), middle - title.rect.height() / 2));
    period.moveTo(QPointF(topLeft.x() + width - period.rect.width(), middle - period.rect.height() / 2));
    return topLeft.y() + height;
}

} // namespace

QList<MovementRow> Movement::rows(const MRRMovement &movement)
{
    QList<MovementRow> rows {
        {QStringLiteral("New"), movement.new_, Stripe::green()},
        {QStringLiteral("Expansion"), movement.expansion, Stripe::purple()},
    };
    // New, expansion and churn stay in the list even at zero, so callers get three or four rows
    // and must not rely on a fixed index for churn.
    if (movement.contraction != 0)
        rows.append({QStringLiteral("Contraction"), movement.contraction, CardColors::contraction()});
    rows.append({QStringLiteral("Churn"), movement.churn, Stripe::red()});
    return rows;
}

qint64 Movement::barScale(const QList<MovementRow> &rows)
{
    // Starting at 1 keeps the division by this scale valid in a month where every amount is zero.
    // Amounts of 500, 0 and -200 give 500.
    qint64 scale = 1;
    for (const MovementRow &row : rows)
        scale = std::max(scale, row.amount < 0 ? -row.amount : row.amount);
    return scale;
}

QString Movement::periodLabel(const ShareData &data)
{
    // The end is taken one unit back before formatting, so an end that falls exactly on the start
    // of a day names the day before it. Each date is isolated on its own, apart from the word
    // between them.
    return BidiText::isolated(Fmt::shortMonthDay(data.monthStart)) + QStringLiteral(" to ")
        + BidiText::isolated(Fmt::shortMonthDay(data.monthEnd - 1));
}

// Works downwards with y as a running cursor: header, rows, divider, net line and, in landscape,
// the growth line. Each block starts from the bottom of the one before, so a change in any height
// moves everything below it and ends up in the bounds.
MovementList::Layout MovementList::layout(
    const ShareData &data, QPointF topLeft, qreal width, const Style &st) const
{
    const QColor text = Stripe::text(kDark);
    const QColor muted = Stripe::muted(kDark);
    const qreal x = topLeft.x();
    Layout l;
    qreal y = topLeft.y();

    if (landscape) {
        l.title = CardText::make(
            QStringLiteral("MRR movement"), cardFont(st.titleSize * k, QFont::DemiBold), text);
        l.title.moveTo(QPointF(x, y));
        // On its own line the period has the whole width to itself, and is fitted to it. In the
        // other branch it shares the line with the title.
        l.period = CardText::fitted(Movement::periodLabel(data), cardFont(st.periodSize * k), muted, width);
        l.period.moveTo(QPointF(x, l.title.rect.bottom() + st.periodTop * k));
        y = l.period.rect.bottom() + st.headerBottom * k;
    } else {
        l.title = CardText::make(
            QStringLiteral("MRR movement"), cardFont(st.titleSizeScaled * k, QFont::DemiBold), text);
        l.period = CardText::make(Movement::periodLabel(data), cardFont(st.periodSize * k), muted);
        y = headerLine(l.title, l.period, QPointF(x, y), width) + st.headerBottomScaled * k;
    }

    const QList<MovementRow> rows = Movement::rows(data.movement);
    const qreal scale = qreal(Movement::barScale(rows));
    const QFont rowFont = cardFont(st.rowSize * k);
    const QFont amountFont = cardFont(st.rowSize * k, QFont::DemiBold);
    for (const MovementRow &row : rows) {
        Row r;
        r.color = row.color;
        r.label = CardText::make(row.label, rowFont, text);
        // Worked out ahead of the label's final move, so it must match the placement a few lines
        // below. With k 1, a width of 300, a dot of 8, gaps of 8 and a label of 70, the label ends
        // at 86 and the amount may take 300 - 86 - 8 = 206.
        const qreal labelRight = x + st.dot * k + st.spacing + r.label.rect.width();
        r.amount = CardText::shrunk(Money::signedText(row.amount, data.currency, true), amountFont, text,
            true, x + width - labelRight - st.spacing, st.minScale, Money::signedShortText(row.amount, data.currency));
        const qreal line = std::max({st.dot * k, r.label.rect.height(), r.amount.rect.height()});
        const qreal middle = y + line / 2;
        r.dot = QRectF(x, middle - st.dot * k / 2, st.dot * k, st.dot * k);
        r.label.moveTo(QPointF(r.dot.right() + st.spacing, middle - r.label.rect.height() / 2));
        r.amount.moveTo(QPointF(x + width - r.amount.rect.width(), middle - r.amount.rect.height() / 2));
        y += line + st.rowSpacing * k;
        r.track = QRectF(x, y, width, st.bar * k);
        // The sign is dropped because losses fill their track from the left just as gains do.
        // Against a scale of 500, an amount of -200 has a share of 0.4, and the largest amount has
        // 1.
        r.share = std::abs(qreal(row.amount)) / scale;
        y = r.track.bottom() + st.rowBottom * k;
        l.rows << r;
    }

    l.divider = QRectF(x, y, width, st.divider);
    y = l.divider.bottom() + st.dividerBottom * k;

    const qint64 net = data.movement.net();
    l.netLabel
        = CardText::make(QStringLiteral("Net new MRR"), cardFont(st.netLabelSize * k, QFont::DemiBold), text);
    // The label is measured first because the net amount gets only the width it leaves, less one
    // gap.
    l.net = CardText::shrunk(Money::signedText(net, data.currency, true),
        cardFont(st.netSize * k, QFont::DemiBold), netColor(net), true,
        width - l.netLabel.rect.width() - st.spacing, st.minScale, Money::signedShortText(net, data.currency));
    // The two texts share a baseline.
    const qreal baseline = y + std::max(l.netLabel.ascent, l.net.ascent);
    l.netLabel.moveBaselineTo(x, baseline);
    l.net.moveBaselineTo(x + width - l.net.rect.width(), baseline);
    // Texts of different sizes on one baseline end at different depths, so the lower bottom is the
    // one to continue from.
    y = std::max(l.netLabel.rect.bottom(), l.net.rect.bottom());

    // Growth is added only in landscape and only when it can be given. Otherwise the optional
    // stays empty, and paint skips it.
    if (const std::optional<double> growth = ShareCard::growth(data); landscape && growth) {
        CardText line = CardText::fitted(GrowthPill::text(*growth) + QStringLiteral(" month over month"),
            cardFont(st.growthSize * k), muted, width);
        line.moveTo(QPointF(x, y + st.growthTop * k));
        y = line.rect.bottom();
        l.growth = line;
    }
    l.bounds = QRectF(topLeft, QSizeF(width, y - topLeft.y()));
    return l;
}

qreal MovementList::barWidth(qreal track, qreal share, qreal progress, const Style &st)
{
    if (share <= 0)
        return 0;
    // With a track of 300, a share of 0.4 and a progress of 0.5 the bar is 60 wide. At progress 0
    // it is barMinimum, which is also the least width at the end, so a tiny share may be drawn
    // wider than its proportion.
    return std::max(track * share * std::clamp<qreal>(progress, 0, 1), st.barMinimum);
}

void MovementList::paint(QPainter &p, const Layout &l, qreal progress, Layers layers, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The tracks belong to the still part and the coloured bars to the moving part, so when both
    // are asked for the still part must be painted first or the tracks would cover the bars.
    if (drawsStill(layers)) {
        l.title.paint(p);
        l.period.paint(p);
        for (const Row &r : l.rows) {
            p.setPen(Qt::NoPen);
            p.setBrush(r.color);
            p.drawEllipse(r.dot);
            r.label.paint(p);
            r.amount.paint(p);
            p.fillPath(Shapes::capsule(r.track), CardColors::track());
        }
        p.fillRect(l.divider, CardColors::track());
        l.netLabel.paint(p);
        l.net.paint(p);
        if (l.growth)
            l.growth->paint(p);
    }
    if (drawsMoving(layers)) {
        for (const Row &r : l.rows) {
            if (const qreal w = barWidth(r.track.width(), r.share, progress, st); w > 0)
                p.fillPath(Shapes::capsule(QRectF(r.track.topLeft(), QSizeF(w, r.track.height()))), r.color);
        }
    }
    p.restore();
}

MovementTiles::Layout MovementTiles::layout(
    const ShareData &data, QPointF topLeft, qreal width, const Style &st) const
{
    const QColor text = Stripe::text(kDark);
    const QColor muted = Stripe::muted(kDark);
    Layout l;
    l.radius = st.radius * k;
    l.title
        = CardText::make(QStringLiteral("MRR movement"), cardFont(st.titleSize * k, QFont::DemiBold), text);
    l.period = CardText::make(Movement::periodLabel(data), cardFont(st.periodSize * k), muted);
    const qreal top = headerLine(l.title, l.period, topLeft, width) + st.spacing * k;

    struct Entry {
        QString label;
        QString value;
        QString valueShort;
        QColor color;
        bool highlight;
    };
    // Rows and net are gathered into one list first because the tile width depends on how many
    // there are.
    QList<Entry> entries;
    for (const MovementRow &row : Movement::rows(data.movement))
        entries.append({row.label, Money::signedText(row.amount, data.currency, true),
            Money::signedShortText(row.amount, data.currency), row.color, false});
    const qint64 net = data.movement.net();
    entries.append({QStringLiteral("Net new"), Money::signedText(net, data.currency, true),
        Money::signedShortText(net, data.currency), netColor(net), true});

    const qreal gap = st.tileSpacing * k;
    // There are at least four entries, so the division is sound. With a width of 636 and gaps of
    // 12, four tiles are 150 wide each, and five are 117.6.
    const qreal tileWidth = (width - gap * (entries.size() - 1)) / entries.size();
    const qreal inset = st.inset * k;
    const qreal inner = tileWidth - 2 * inset;
    const QFont labelFont = cardFont(st.labelSize * k);
    const QFont valueFont = cardFont(st.valueSize * k, QFont::DemiBold);
    qreal bottom = top;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        Tile t;
        t.color = e.color;
        t.highlight = e.highlight;
        // This is the left edge of the tile's contents, with the inset already added, which is why
        // the tile's own rectangle takes the inset off again below.
        const qreal x = topLeft.x() + i * (tileWidth + gap) + inset;
        qreal y = top + inset;
        const qreal dot = st.dot * k;
        t.label = CardText::fitted(e.label, labelFont, muted, inner - dot - st.dotGap);
        const qreal line = std::max(dot, t.label.rect.height());
        t.dot = QRectF(x, y + (line - dot) / 2, dot, dot);
        t.label.moveTo(QPointF(t.dot.right() + st.dotGap, y + (line - t.label.rect.height()) / 2));
        y += line + st.innerSpacing * k;
        t.value
            = CardText::shrunk(e.value, valueFont, e.highlight ? e.color : text, true, inner, st.minScale,
                e.valueShort, st.shortMinScale);
        t.value.moveTo(QPointF(x, y));
        y = t.value.rect.bottom() + st.innerSpacing * k;
        // The bar is a colour accent of set width, not a measure of the amount. The minimum keeps
        // it within the contents of a narrow tile.
        t.bar = QRectF(x, y, std::min(st.barWidth * k, inner), st.barHeight * k);
        y = t.bar.bottom() + inset;
        t.rect = QRectF(x - inset, top, tileWidth, y - top);
        QColor fill = e.color;
        fill.setAlphaF(float(st.highlightOpacity));
        t.fill = e.highlight ? fill : CardColors::tileFill();
        // A value's height can differ from tile to tile once it has been shrunk, so the bounds
        // reach down to the lowest tile.
        bottom = std::max(bottom, t.rect.bottom());
        l.tiles << t;
    }
    l.bounds = QRectF(topLeft, QSizeF(width, bottom - topLeft.y()));
    return l;
}

void MovementTiles::paint(QPainter &p, const Layout &l)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    l.title.paint(p);
    l.period.paint(p);
    for (const Tile &t : l.tiles) {
        // The background goes down first, since everything else in the tile is drawn on top of it.
        p.fillPath(Shapes::rounded(t.rect, l.radius), t.fill);
        p.setPen(Qt::NoPen);
        p.setBrush(t.color);
        p.drawEllipse(t.dot);
        t.label.paint(p);
        t.value.paint(p);
        // The highlighted tile keeps its bar's room without showing it.
        if (!t.highlight)
            p.fillPath(Shapes::capsule(t.bar), t.color);
    }
    p.restore();
}

} // namespace zephlow
