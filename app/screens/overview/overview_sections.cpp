/*
 * Lays out and paints the headline figure with its subtitle and comparison row, and the chart
 * block with its strips. Layout functions turn a model and a width into rectangles and fitted
 * text, and the paint functions draw from those. The two views hold the models and draw in one of
 * two ways: from a cached picture at rest, or afresh on each frame while a spring runs. A hover
 * leaves ChartView as a signal and takes effect only when setHovered() is called.
 */
#include "screens/overview/overview_sections.h"

#include "core/piece_separator.h"
#include "screens/common/chart_axis.h"
#include "screens/common/motion.h"
#include "screens/overview/wave_strip.h"
#include "ui/badges.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/elided_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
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
    p.fillPath(Shapes::rounded(r, std::min<qreal>(4, r.height() / 2)), ctx.color(Palette::primary(), st.redactedOpacity));
}


} // namespace

HeroLayout HeroLayout::of(const HeroModel &m, qreal width, const HeroStyle &st)
{
    HeroLayout l;
    const QFontMetricsF sfm(subtitleFont(st));
    const qreal subH = sfm.height();
    l.subtitle = QRectF(0, 0, width, subH);
    qreal x = 0;
    // Places one piece and moves x past it. paintHero() pairs these boxes with its texts by index,
    // so both must add pieces in the same order: churn without payments gives label, mark, churn.
    const auto piece = [&](const QString &text) {
        const qreal w = sfm.horizontalAdvance(text);
        l.subtitlePieces << QRectF(x, 0, w, subH);
        x += w + st.spacing;
    };
    l.subtitleMark = PieceSeparator::mark();
    piece(m.label);
    if (m.payments) {
        piece(l.subtitleMark);
        piece(*m.payments);
    }
    if (m.churn) {
        piece(l.subtitleMark);
        piece(*m.churn);
    }

    const FittedLine figure = FittedLine::fit(
        m.figure, figureFont, st.figureSize, st.figureMinScale, width, true, m.figureShort);
    l.figureSize = figure.size;
    l.figureShown = figure.text;
    // The row's height comes from the unshrunk font, so a long figure fitted at a smaller size
    // does not move the comparison below it. The baseline then centres the smaller font in that
    // row.
    const qreal figH = QFontMetricsF(figureFont(st.figureSize)).height();
    l.figure = QRectF(0, l.subtitle.bottom() + st.spacing, width, figH);
    const QFont ff = figureFont(l.figureSize);
    const QFontMetricsF ffm(ff);
    l.figureBaseline = l.figure.top() + (l.figure.height() - ffm.height()) / 2 + ffm.ascent();
    l.figureWidth = figure.width;
    l.figureAdvances = tabularAdvances(ff, l.figureShown);

    l.comparison = QRectF(0, l.figure.bottom() + st.spacing, width, st.comparisonHeight);
    const QRectF row = l.comparison;
    // Where the text starts: 12 + 6 = 18 with the default spinner, the pill's width + 6 with a
    // visible pill, otherwise 0. comparisonVisible is not read here, so hiding the row keeps the
    // height.
    qreal cx = 0;
    if (m.comparison == HeroModel::Comparison::loading) {
        l.spinner = QRectF(0, row.center().y() - st.spinner / 2, st.spinner, st.spinner);
        cx += st.spinner + st.comparisonSpacing;
    } else if (m.comparison == HeroModel::Comparison::trend) {
        const TrendPill pill{m.change};
        if (pill.visible()) {
            const QSizeF ps = pill.sizeHint();
            l.pill = QPointF(0, row.center().y() - ps.height() / 2);
            cx += ps.width() + st.comparisonSpacing;
        }
    }
    const qreal room = std::max<qreal>(0, row.width() - cx);
    l.comparisonText = QRectF(cx, row.top(), room, row.height());
    l.comparisonShown
        = ElidedText::line(m.comparisonText, QFontMetricsF(Fonts::system(st.comparisonSize)), room);
    l.height = l.comparison.bottom();
    l.size = QSizeF(width, l.height);
    return l;
}

namespace {

// Decides both whether the ring is painted and, through HeroView::setModel(), whether it is
// wanted, so the two cannot disagree.
bool showsRing(const HeroModel &m, bool redacted)
{
    return m.comparison == HeroModel::Comparison::loading && m.comparisonVisible && !redacted;
}

} // namespace

void paintHeroRing(QPainter &p, const HeroModel &m, const HeroLayout &l, const PaintContext &ctx, bool redacted,
                   qreal angle)
{
    if (showsRing(m, redacted))
        paintLoadingRing(p, l.spinner, ctx.color(Palette::secondary()), angle);
}

void paintHero(QPainter &p, const HeroModel &m, const HeroLayout &l, const PaintContext &ctx, bool redacted,
               const HeroRoll *roll, std::optional<qreal> ring, const HeroStyle &st)
{
    // Subtitle: label · payments · churn.
    p.setFont(subtitleFont(st));
    // Holds pointers into m and l, not copies, which works because both outlive the call.
    QList<std::pair<const QString *, QColor>> pieces{{&m.label, ctx.color(Palette::secondary())}};
    if (m.payments) {
        pieces.append({&l.subtitleMark, ctx.color(Palette::faint())});
        pieces.append({&*m.payments, ctx.color(Palette::secondary())});
    }
    if (m.churn) {
        pieces.append({&l.subtitleMark, ctx.color(Palette::faint())});
        pieces.append({&*m.churn, ctx.color(Palette::red())});
    }
    for (qsizetype i = 0; i < pieces.size() && i < l.subtitlePieces.size(); ++i) {
        const QRectF &box = l.subtitlePieces[i];
        if (redacted) {
            block(p, QRectF(box.left(), box.top() + 2, box.width(), box.height() - 4), ctx, st);
        } else {
            p.setPen(pieces[i].second);
            p.drawText(box.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       *pieces[i].first);
        }
    }

    // The figure.
    const QFont ff = figureFont(l.figureSize);
    if (redacted) {
        block(p, QRectF(0, l.figure.top() + 4, l.figureWidth, l.figure.height() - 8), ctx, st);
    } else {
        p.setPen(ctx.color(Palette::primary()));
        // At progress 1 or beyond the settled text is drawn, even if a roll is still passed in.
        if (roll && roll->progress < 1)
            paintFigureRoll(p, l.figure, l.figureBaseline, ff, l.figureShown, l.figureAdvances, *roll);
        else
            TabularText::draw(p, QPointF(0, l.figureBaseline), ff, l.figureShown);
    }

    // Comparison: kept in place, hidden while a bucket is hovered.
    if (m.comparisonVisible && !redacted) {
        if (m.comparison == HeroModel::Comparison::loading) {
            if (ring)
                paintHeroRing(p, m, l, ctx, redacted, *ring);
        } else if (m.comparison == HeroModel::Comparison::trend) {
            const TrendPill pill{m.change};
            if (pill.visible())
                pill.paint(p, l.pill, ctx.scheme);
        }
        p.setFont(Fonts::system(st.comparisonSize));
        p.setPen(ctx.color(Palette::secondary()));
        p.drawText(l.comparisonText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.comparisonShown);
    } else if (redacted) {
        // This placeholder ignores comparisonVisible; by default it is 160 wide and 18 - 6 = 12
        // high.
        block(p, QRectF(0, l.comparison.top() + 3, 160, l.comparison.height() - 6), ctx, st);
    }
}

HeroView::HeroView(QWidget *parent)
    : ModelView({}, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_motion = new SpringMotion(this, Spring{0.25, 0.85}, [this](qreal progress) {
        m_roll.progress = progress;
        update();
    });
    // Each turn repaints the ring over the cached rest.
    m_ring = new RingTurn(this, [this] { update(layout().spinner.toAlignedRect()); });
}

void HeroView::setModel(HeroModel model, bool redacted)
{
    // Copied before ModelView::setModel() replaces the state, because the roll starts from the
    // text and digit positions shown so far. Read afterwards, they would belong to the new figure.
    const QString from = heroModel().figure;
    const bool wasRedacted = this->model().redacted;
    const QString fromShown = layout().figureShown;
    const QList<qreal> fromAdvances = layout().figureAdvances;
    if (!ModelView::setModel(HeroState{std::move(model), redacted}))
        return;
    m_cache.invalidate();
    m_ring->setWanted(showsRing(heroModel(), redacted));
    // No roll when the figure is unchanged, or when the old or new state is a placeholder and
    // shows no digits.
    if (from == heroModel().figure || redacted || wasRedacted)
        return;
    m_roll.from = fromShown;
    m_roll.fromAdvances = fromAdvances;
    m_motion->start();
}

HeroLayout HeroView::makeLayout(const HeroState &state, qreal width) const
{
    return HeroLayout::of(state.model, width);
}

void HeroView::paint(QPainter &p, const HeroLayout &layout, const PaintContext &context)
{
    if (m_motion->running()) {
        paintHero(p, heroModel(), layout, context, model().redacted, &m_roll, m_ring->angle());
        return;
    }
    // The key stays 0 whatever the model, so setModel() has to invalidate the cache. The ring is
    // kept out of the picture because its angle changes while the rest stands still.
    m_cache.paint(p, this, 0, [&](QPainter &q, const PaintContext &ctx) {
        paintHero(q, heroModel(), layout, ctx, model().redacted, nullptr, std::nullopt);
    });
    paintHeroRing(p, heroModel(), layout, context, model().redacted, m_ring->angle());
}

ChartBlockLayout ChartBlockLayout::of(const ChartModel &m, qreal width, const ChartBlockStyle &st)
{
    // With the default style the main strip spans 6 to 70. Without churn the labels start at 76
    // and the height is 89; with churn that strip spans 76 to 96, the labels start at 102 and the
    // height is 115.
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

ChartMorph ChartMorph::from(const ChartModel &m, qreal width, const ChartMorph *current,
                            const ChartBlockStyle &st)
{
    const ChartBlockLayout l = ChartBlockLayout::of(m, width, st);
    ChartMorph morph;
    // The style of the chart being left picks the strip to measure, while paintChart() picks by
    // the new model. Both strips yield the same kind of profile, so a wave can spring into bars.
    const StripMorph *main = current ? &current->main : nullptr;
    if (m.style == ChartStyle::wave)
        morph.main.from = WaveStrip{m.series, m.future, m.peak, m.now}.profile(l.main.size(), main);
    else
        morph.main.from = BarStrip{m.series, m.future, m.peak, m.now}.profile(l.main.size(), main);
    morph.main.fromNow = main ? main->now(m.now).at : m.now;
    if (l.churn) {
        const StripMorph *churn = current ? &current->churn : nullptr;
        morph.churn.from = ChurnStrip{m.losses, m.future, m.now}.profile(l.churn->size(), churn);
    }
    // The churn strip takes the main strip's starting point, so the now marker sets out from the
    // same place in both.
    morph.churn.fromNow = morph.main.fromNow;
    morph.setProgress(0);
    return morph;
}

void paintChart(QPainter &p, const ChartModel &m, const QRectF &r, const PaintContext &ctx,
                std::optional<qsizetype> hovered, const ChartBlockStyle &st, const ChartMorph *morph)
{
    const ChartBlockLayout l = ChartBlockLayout::of(m, r.width(), st);
    // The outer save covers the move to the block's corner, the inner ones the move to each
    // strip's own origin. Labels take their rectangle in block coordinates, so a strip's offset
    // must be undone first.
    p.save();
    p.translate(r.topLeft());
    p.save();
    p.translate(l.main.topLeft());
    const StripMorph *main = morph ? &morph->main : nullptr;
    if (m.style == ChartStyle::wave) {
        WaveStrip{m.series, m.future, m.peak, m.now}.paint(p, l.main.size(), ctx, hovered, {}, main);
    } else {
        const auto color = [hovered](qsizetype i, qint64 v, bool future) {
            return Overview::barColor(i, v, future, hovered);
        };
        BarStrip{m.series, m.future, m.peak, m.now}.paint(p, l.main.size(), ctx, color, {}, main);
    }
    p.restore();
    if (l.churn) {
        p.save();
        p.translate(l.churn->topLeft());
        ChurnStrip{m.losses, m.future, m.now}.paint(p, l.churn->size(), ctx, hovered, {},
                                                    morph ? &morph->churn : nullptr);
        p.restore();
    }
    AxisLabelRow{m.labels}.paint(p, l.labels, ctx);
    p.restore();
}

ChartView::ChartView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_motion = new SpringMotion(this, Spring{0.3, 0.85}, [this](qreal progress) {
        m_morph.setProgress(progress);
        update();
    });
}

void ChartView::setModel(ChartModel model, bool animate)
{
    if (model == m_model)
        return;
    // This comparison and the morph below read the outgoing model, so both must come before the
    // move. A view with no width takes the new model without a spring.
    const bool resized = model.churn != m_model.churn;
    if (animate && width() > 0)
        // A change during a change starts from where the strips are now.
        m_morph = ChartMorph::from(m_model, width(), m_motion->running() ? &m_morph : nullptr);
    m_model = std::move(model);
    // A change without animation ends a spring still running; otherwise paintEvent() would go on
    // drawing the new buckets along the old morph.
    if (animate && width() > 0)
        m_motion->start();
    else if (m_motion->running())
        m_motion->finish();
    m_cache.invalidate();
    // The churn strip decides the height, 89 or 115 by default, so the parent layout has to ask
    // for the size again.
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
    // No signal goes out here, so handing a hover back cannot loop. The cache needs no
    // invalidation because its key in paintEvent() includes the bucket.
    m_hovered = hovered;
    update();
}

std::optional<qsizetype> ChartView::bucketAt(const QPointF &point) const
{
    const ChartBlockLayout l = ChartBlockLayout::of(m_model, width());
    // Bottom edges are excluded, and the gap between the strips selects nothing: by default y from
    // 70 to just under 76.
    const bool onMain = point.y() >= l.main.top() && point.y() < l.main.bottom();
    const bool onChurn = l.churn && point.y() >= l.churn->top() && point.y() < l.churn->bottom();
    if (!(onMain || onChurn) || point.x() < 0 || point.x() > width())
        return std::nullopt;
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
    // m_hovered is not set here; it changes when the owner answers with setHovered().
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
    if (m_motion->running()) {
        p.setRenderHint(QPainter::Antialiasing);
        paintChart(p, m_model, QRectF(rect()), PaintContext::of(this), m_hovered, {}, &m_morph);
        return;
    }
    // The key is the bucket plus one, so bucket 0 gives 1 and stays apart from 0, which means no
    // hover.
    m_cache.paint(p, this, m_hovered ? quint64(*m_hovered) + 1 : 0, [&](QPainter &q, const PaintContext &ctx) {
        paintChart(q, m_model, QRectF(rect()), ctx, m_hovered);
    });
}

} // namespace zephlow
