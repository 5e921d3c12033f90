/*
 * Lays out and paints the headline figure and the chart block, and wraps each of them in a widget.
 * Painting and size hints go through the same static layout functions, and the chart's hit test
 * does too, so a rectangle changed there moves all of them together. The paint functions need a
 * painter, a model and a rectangle, not the widgets. A pointer move doesn't change the highlight
 * directly: it emits hoverChanged, and the chart repaints once the owner hands the bucket back
 * through setHovered.
 */
#include "screens/overview_sections.h"

#include "screens/chart_axis.h"
#include "screens/wave_strip.h"
#include "ui/badges.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

QFont subtitleFont(const HeroStyle &st)
{
    return Fonts::system(st.subtitleSize, QFont::Medium);
}

QFont figureFont(qreal size)
{
    return Fonts::rounded(size, QFont::DemiBold);
}

// A neutral block where a text would be, for the placeholder look.
void block(QPainter &p, const QRectF &r, const PaintContext &ctx, const HeroStyle &st)
{
    // Half the height caps the radius, so a low block ends in half circles: 6 high gives a radius
    // of 3, 18 high gives 4.
    p.fillPath(Shapes::rounded(r, std::min<qreal>(4, r.height() / 2)), ctx.color(Palette::primary(), st.redactedOpacity));
}

} // namespace

// Stacks the three rows with the style's spacing. The model changes the figure's font size but no
// row's height, so the total height is the same for each model and width.
HeroLayout HeroLayout::of(const HeroModel &m, qreal width, const HeroStyle &st)
{
    HeroLayout l;
    const qreal subH = QFontMetricsF(subtitleFont(st)).height();
    l.subtitle = QRectF(0, 0, width, subH);
    const qreal natural = TabularText::width(figureFont(st.figureSize), m.figure);
    // A figure too wide for the row shrinks in proportion, down to the minimum scale. At width 368
    // a natural width of 460 gives 34 * 368 / 460 = 27.2; one of 920 would give 13.6 but stops at
    // 17, and then runs past the row.
    l.figureSize = natural > width && natural > 0
        ? std::max(st.figureSize * st.figureMinScale, st.figureSize * width / natural)
        : st.figureSize;
    // Measured at the full size, not the shrunk one, so a long figure doesn't pull the comparison
    // row up.
    const qreal figH = QFontMetricsF(figureFont(st.figureSize)).height();
    l.figure = QRectF(0, l.subtitle.bottom() + st.spacing, width, figH);
    l.comparison = QRectF(0, l.figure.bottom() + st.spacing, width, st.comparisonHeight);
    l.height = l.comparison.bottom();
    return l;
}

void paintHero(QPainter &p, const HeroModel &m, const QRectF &r, const PaintContext &ctx, bool redacted,
               const HeroStyle &st)
{
    const HeroLayout l = HeroLayout::of(m, r.width(), st);
    p.save();
    p.translate(r.topLeft());

    // Subtitle: label · payments · churn.
    const QFont sf = subtitleFont(st);
    const QFontMetricsF sfm(sf);
    p.setFont(sf);
    qreal x = 0;
    // Draws one piece of the subtitle and moves x past it. A redacted piece takes the width of its
    // real text, so the blocks stand where the words would. The extra unit of width keeps a
    // fraction lost in rounding from cutting the last glyph.
    const auto piece = [&](const QString &text, const QColor &color) {
        const qreal w = sfm.horizontalAdvance(text);
        if (redacted) {
            block(p, QRectF(x, l.subtitle.top() + 2, w, l.subtitle.height() - 4), ctx, st);
        } else {
            p.setPen(color);
            p.drawText(QRectF(x, l.subtitle.top(), w + 1, l.subtitle.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        x += w + st.spacing;
    };
    const QString dot = QStringLiteral("\u00b7");
    piece(m.label, ctx.color(Palette::secondary()));
    if (m.payments) {
        piece(dot, ctx.color(Palette::faint()));
        piece(*m.payments, ctx.color(Palette::secondary()));
    }
    if (m.churn) {
        piece(dot, ctx.color(Palette::faint()));
        piece(*m.churn, ctx.color(Palette::red()));
    }

    // The figure.
    const QFont ff = figureFont(l.figureSize);
    const QFontMetricsF ffm(ff);
    if (redacted) {
        block(p, QRectF(0, l.figure.top() + 4, TabularText::width(ff, m.figure), l.figure.height() - 8), ctx, st);
    } else {
        p.setPen(ctx.color(Palette::primary()));
        // Centres the font's line in the row, which matters once the figure has shrunk: in a row
        // 40 high, a font 32 high with an ascent of 25 gets its baseline at 4 + 25 = 29.
        const qreal baseline = l.figure.top() + (l.figure.height() - ffm.height()) / 2 + ffm.ascent();
        TabularText::draw(p, QPointF(0, baseline), ff, m.figure);
    }

    // Comparison: kept in place, hidden while a bucket is hovered.
    if (m.comparisonVisible && !redacted) {
        const QFont cf = Fonts::system(st.comparisonSize);
        p.setFont(cf);
        qreal cx = 0;
        const QRectF row = l.comparison;
        if (m.comparison == HeroModel::Comparison::loading) {
            const QRectF spin(0, row.center().y() - st.spinner / 2, st.spinner, st.spinner);
            QPen pen(ctx.color(Palette::secondary()), 1.5);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise: from
            // twelve o'clock round to nine, with the upper left quarter open. The inset of 1 keeps
            // the 1.5 wide stroke inside the spinner's square.
            p.drawArc(spin.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
            cx += st.spinner + st.comparisonSpacing;
        } else if (m.comparison == HeroModel::Comparison::trend) {
            const TrendPill pill{m.change};
            // Without a visible pill cx stays 0, and the text starts at the row's left edge.
            if (pill.visible()) {
                const QSizeF ps = pill.sizeHint();
                pill.paint(p, QPointF(0, row.center().y() - ps.height() / 2), ctx.scheme);
                cx += ps.width() + st.comparisonSpacing;
            }
        }
        // Set again, as the arc or the pill has used the painter since.
        p.setFont(cf);
        p.setPen(ctx.color(Palette::secondary()));
        p.drawText(QRectF(cx, row.top(), std::max<qreal>(0, row.width() - cx), row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(cf).elidedText(m.comparisonText, Qt::ElideRight, row.width() - cx));
    } else if (redacted) {
        // A fixed width, unlike the blocks above, so it tells nothing of the text's length; it is
        // drawn even when the comparison is hidden.
        block(p, QRectF(0, l.comparison.top() + 3, 160, l.comparison.height() - 6), ctx, st);
    }
    p.restore();
}

HeroView::HeroView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A repaint is enough here: the layout's height doesn't depend on the model, so the size hint
// stays the same.
void HeroView::setModel(HeroModel model, bool redacted)
{
    if (model == m_model && redacted == m_redacted)
        return;
    m_model = std::move(model);
    m_redacted = redacted;
    update();
}

QSize HeroView::sizeHint() const
{
    return {368, int(std::ceil(HeroLayout::of(m_model, 368).height))};
}

void HeroView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHero(p, m_model, QRectF(rect()), PaintContext::of(this), m_redacted);
}

// Places the strips from top to bottom. Without churn the main strip ends at 6 + 64 = 70, the
// labels start at 76 and the height is 89; with it the churn strip takes 76 to 96, the labels
// start at 102 and the height is 115.
ChartBlockLayout ChartBlockLayout::of(const ChartModel &m, qreal width, const ChartBlockStyle &st)
{
    ChartBlockLayout l;
    l.main = QRectF(0, st.overhang, width, st.stripHeight);
    qreal y = l.main.bottom();
    if (m.churn) {
        l.churn = QRectF(0, y + st.spacing, width, st.churnHeight);
        y = l.churn->bottom();
    }
    l.labels = QRectF(0, y + st.spacing, width, st.labelsHeight);
    l.height = l.labels.bottom();
    return l;
}

void paintChart(QPainter &p, const ChartModel &m, const QRectF &r, const PaintContext &ctx,
                std::optional<qsizetype> hovered, const ChartBlockStyle &st)
{
    const ChartBlockLayout l = ChartBlockLayout::of(m, r.width(), st);
    p.save();
    p.translate(r.topLeft());
    // The strips paint from their own origin, so each gets a translation of its own, undone before
    // the next. The axis labels take their rectangle in the block's coordinates instead.
    p.save();
    p.translate(l.main.topLeft());
    if (m.style == ChartStyle::wave) {
        WaveStrip{m.series, m.future, m.peak, m.now}.paint(p, l.main.size(), ctx, hovered);
    } else {
        BarStrip{m.series, m.future, m.peak, m.now}.paint(
            p, l.main.size(), ctx,
            [hovered](qsizetype i, qint64 v, bool future) { return Overview::barColor(i, v, future, hovered); });
    }
    p.restore();
    if (l.churn) {
        p.save();
        p.translate(l.churn->topLeft());
        ChurnStrip{m.losses, m.future, m.now}.paint(p, l.churn->size(), ctx, hovered);
        p.restore();
    }
    AxisLabelRow{m.labels}.paint(p, l.labels, ctx);
    p.restore();
}

ChartView::ChartView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChartView::setModel(ChartModel model)
{
    if (model == m_model)
        return;
    // The churn strip decides the block's height, 89 or 115, so the parent layout has to ask for
    // the hint again. The tooltip may belong to a strip that has just gone; the next pointer move
    // sets it anew.
    const bool resized = model.churn != m_model.churn;
    m_model = std::move(model);
    if (resized) {
        setToolTip({});
        updateGeometry();
    }
    update();
}

void ChartView::setHovered(std::optional<qsizetype> hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

// The strips' lower edges are exclusive, and the gap between them, y 70 to 76, selects nothing.
// Horizontally both edges of the widget count as inside.
std::optional<qsizetype> ChartView::bucketAt(const QPointF &point) const
{
    const ChartBlockLayout l = ChartBlockLayout::of(m_model, width());
    const bool onMain = point.y() >= l.main.top() && point.y() < l.main.bottom();
    const bool onChurn = l.churn && point.y() >= l.churn->top() && point.y() < l.churn->bottom();
    if (!(onMain || onChurn) || point.x() < 0 || point.x() > width())
        return std::nullopt;
    // Both strips have the same width, so the main strip's geometry also serves a point over the
    // churn strip.
    return StripGeometry::of(m_model.series.size(), l.main.size()).bucketAt(point.x());
}

QSize ChartView::sizeHint() const
{
    return {368, int(std::ceil(ChartBlockLayout::of(m_model, 368).height))};
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<qsizetype> bucket = bucketAt(event->position());
    const ChartBlockLayout l = ChartBlockLayout::of(m_model, width());
    setToolTip(l.churn && l.churn->contains(event->position())
                   ? QStringLiteral("MRR lost to cancellations and downgrades, on its own scale")
                   : QString());
    // Compared with the bucket last handed back through setHovered, so an owner that doesn't call
    // it gets the signal again with each move over that bucket.
    if (bucket != m_hovered)
        Q_EMIT hoverChanged(bucket);
}

void ChartView::leaveEvent(QEvent *)
{
    if (m_hovered)
        Q_EMIT hoverChanged(std::nullopt);
}

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChart(p, m_model, QRectF(rect()), PaintContext::of(this), m_hovered);
}

} // namespace zephlow
