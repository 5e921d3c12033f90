/*
 * Measures and paints a card of title, figure and optional detail line, and puts it on screen as a
 * widget. The layout fits the figure and the detail to a width once, and painting places what it
 * holds, so a layout belongs to one tile, width and style. The widget keeps the three in step: a
 * new tile or size renews the layout and drops the cached image. A rolling figure is painted
 * directly, frame by frame, until its motion ends.
 */
#include "screens/common/stat_tile.h"

#include "screens/common/motion.h"
#include "ui/figure_lines.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/stamp.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zephlow {

QFont StatTile::titleFont(const Style &st)
{
    return Fonts::system(st.titleSize, QFont::Medium);
}

QFont StatTile::valueFont(qreal size, const Style &)
{
    return Fonts::rounded(size, QFont::DemiBold);
}

// A detail colour also changes the weight, so measuring and painting must both take the font from
// here, or a line found to fit could run over.
QFont StatTile::detailFont(const Style &st) const
{
    return Fonts::system(st.detailSize, detailColor ? QFont::Medium : QFont::Normal);
}

// Stacks the parts downwards, with y as the top of the next one. In the default style a width of
// 200 leaves 200 - 2 * 10 = 180 for the figure and the detail.
StatTile::Layout StatTile::layout(qreal width, const Style &st) const
{
    Layout l;
    const qreal inner = std::max<qreal>(0, width - 2 * st.paddingX);
    qreal y = st.paddingY;
    const qreal titleH = QFontMetricsF(titleFont(st)).height();
    const qreal chevronW = chevron ? Symbols::extent(st.chevronSize) : 0;
    l.title = QRectF(st.paddingX, y, std::max<qreal>(0, inner - (chevron ? chevronW + st.spacing : 0)), titleH);
    if (chevron)
        l.chevron = QRectF(width - st.paddingX - chevronW, y, chevronW, titleH);
    y += titleH + st.spacing;

    // The smallest scale is a share of the size: 16 * 0.6 puts the default floor at 9.6.
    const FittedLine figure = FittedLine::fit(
        value, [&](qreal size) { return valueFont(size, st); }, st.valueSize, st.valueMinScale, inner, true,
        valueShort);
    l.valueFontSize = figure.size;
    l.valueText = figure.text;
    l.valueWidth = figure.width;
    l.valueAdvances = tabularAdvances(valueFont(figure.size, st), figure.text);
    // Taken from the full-size font even when the figure shrank, so the amount shown never changes
    // the tile's height.
    const qreal valueH = QFontMetricsF(valueFont(st.valueSize, st)).height();
    l.value = QRectF(st.paddingX, y, inner, valueH);
    y += valueH;

    if (!details.isEmpty()) {
        const QFontMetricsF fm(detailFont(st));
        // The last alternative stands when none fits; otherwise the first that fits wins, so the
        // order matters. With 180 to fill and alternatives 210, 150 and 90 wide, the one of 150 is
        // taken.
        l.detailText = details.last();
        for (const QString &d : details)
            if (fm.horizontalAdvance(d) <= inner) {
                l.detailText = d;
                break;
            }
        l.detailShown = FigureLines::fit(
            l.detailText, inner, [&](const QString &text) { return fm.horizontalAdvance(text); });
        y += st.spacing;
        l.detail = QRectF(st.paddingX, y, inner, fm.height());
        y += fm.height();
    }
    l.height = y + st.paddingY;
    return l;
}

// Any width would do: the height comes from the fonts, the spacings and whether there are details.
qreal StatTile::height(const Style &st) const
{
    return layout(200, st).height;
}

void StatTile::paint(QPainter &p, const QRectF &r, const Layout &l, const PaintContext &ctx, bool hover,
                     bool redacted, const Style &st, const FigureRoll *roll) const
{
    CardBackground::paintFill(p, r, st.radius, ctx.scheme);
    // This branch leaves before the painter is saved and moved, so bar shifts each box to r
    // itself.
    if (redacted) {
        const QColor block = ctx.color(Palette::primary(), 0.1);
        const auto bar = [&](const QRectF &box, qreal width) {
            const QRectF b(box.left(), box.top() + 2, std::min(width, box.width()), box.height() - 4);
            p.fillPath(Shapes::rounded(b.translated(r.topLeft()), std::min<qreal>(4, b.height() / 2)), block);
        };
        bar(l.title, QFontMetricsF(titleFont(st)).horizontalAdvance(title));
        bar(l.value, l.valueWidth);
        if (!l.detailText.trimmed().isEmpty())
            bar(l.detail, QFontMetricsF(detailFont(st)).horizontalAdvance(l.detailText));
        CardBackground::paintHairline(p, r, st.radius, ctx.scheme);
        return;
    }
    p.save();
    p.translate(r.topLeft());
    p.setFont(titleFont(st));
    p.setPen(ctx.color(Palette::secondary()));
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont(st)).elidedText(title, Qt::ElideRight, l.title.width()));
    if (chevron)
        Symbols::draw(p, QStringLiteral("chevron.right"), l.chevron.center(), st.chevronSize, QFont::Bold,
                      ctx.color(Palette::faint()));

    const QFont vf = valueFont(l.valueFontSize, st);
    const QFontMetricsF vfm(vf);
    p.setPen(ctx.color(valueColor.value_or(Palette::primary())));
    // Centres a shrunken font in the full-size box: a box 20 high and a font 14 high with an
    // ascent of 11 put the baseline 3 + 11 = 14 below the box's top.
    const qreal baseline = l.value.top() + (l.value.height() - vfm.height()) / 2 + vfm.ascent();
    if (roll && roll->progress < 1)
        paintFigureRoll(p, l.value, baseline, vf, l.valueText, l.valueAdvances, *roll);
    else
        TabularText::draw(p, QPointF(l.value.left(), baseline), vf, l.valueText);

    if (!l.detailText.isEmpty()) {
        const QFont df = detailFont(st);
        p.setFont(df);
        p.setPen(ctx.color(detailColor.value_or(Palette::faint())));
        p.drawText(l.detail, Qt::AlignLeft | Qt::AlignVCenter, l.detailShown);
    }
    p.restore();
    CardBackground::paintHairline(p, r, st.radius, ctx.scheme);
    // Comes after the hairline, so that the highlight tints the edge too.
    if (chevron && hover)
        Stamp::fill(p, Shapes::rounded(r, st.radius), ctx.color(Palette::primary(), st.hoverOpacity));
}

StatTileView::StatTileView(StatTile tile, QWidget *parent)
    : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same spring as the headline's figure, so that both roll together.
    m_motion = new SpringMotion(this, Spring{0.25, 0.85}, [this](qreal progress) {
        m_roll.progress = progress;
        update();
    });
    // Must follow the making of the motion, which setTile asks whether it is running.
    setTile(std::move(tile));
}

void StatTileView::setTile(StatTile tile, bool roll)
{
    if (tile == m_tile)
        return;
    // Compared while m_tile is still the old tile; a detail line coming or going changes the
    // height the parent layout must know.
    const bool resized = tile.details.isEmpty() != m_tile.details.isEmpty();
    // A placeholder shows no digits to roll from.
    if (roll && !m_redacted && !m_tile.value.isEmpty() && tile.value != m_tile.value) {
        // Saved before the layout is replaced below: the digits roll from the text as it was
        // drawn, shortened or cut.
        m_roll.from = m_layout.valueText;
        m_roll.fromAdvances = m_layout.valueAdvances;
    } else {
        roll = false;
    }
    m_tile = std::move(tile);
    m_layout = m_tile.layout(width());
    // A change that does not roll ends a roll still under way, whose starting digits no longer
    // belong to the new figure.
    if (roll)
        m_motion->start();
    else if (m_motion->running())
        m_motion->finish();
    m_cache.invalidate();
    setCursor(m_tile.chevron ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A tile that opens nothing is no stop for Tab.
    setFocusPolicy(m_tile.chevron ? Qt::StrongFocus : Qt::NoFocus);
    if (resized)
        updateGeometry();
    update();
}

FocusShape StatTileView::focusShape() const
{
    return {QRectF(rect()), StatTile::Style().radius};
}

QSize StatTileView::sizeHint() const
{
    return {120, int(std::ceil(m_tile.height()))};
}

QSize StatTileView::minimumSizeHint() const
{
    return {40, int(std::ceil(m_tile.height()))};
}

void StatTileView::setRedacted(bool redacted)
{
    if (redacted == m_redacted)
        return;
    m_redacted = redacted;
    // Blocks show no digits, so a roll has nothing left to animate.
    if (redacted && m_motion->running())
        m_motion->finish();
    m_cache.invalidate();
    update();
}

void StatTileView::resizeEvent(QResizeEvent *event)
{
    KitButton::resizeEvent(event);
    m_layout = m_tile.layout(width());
    m_cache.invalidate();
}

void StatTileView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool hover = state().hover;
    // Each frame of a roll differs, so caching it would gain nothing.
    if (m_motion->running()) {
        p.setRenderHint(QPainter::Antialiasing);
        m_tile.paint(p, QRectF(rect()), m_layout, PaintContext::of(this), hover, m_redacted, {}, &m_roll);
        return;
    }
    m_cache.paint(p, this, hover ? 1 : 0, [&](QPainter &q, const PaintContext &ctx) {
        m_tile.paint(q, QRectF(rect()), m_layout, ctx, hover, m_redacted);
    });
}

} // namespace zephlow
