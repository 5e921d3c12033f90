/*
 * Draws gains up and losses down from a middle baseline and reports which bucket the pointer is
 * over. geometry() derives the shared scale and bar sizes, columns() turns them into rectangles at
 * full height, and paint() scales those by grow and adds the marks of now. The view does not
 * change its own selection: mouse events emit pointed(), and the owner answers with setHovered(),
 * which repaints. A spring drives m_grow when setChart() is asked to animate.
 */
#include "screens/mrr/diverging_bars.h"

#include "screens/common/motion.h"
#include "screens/common/strip_geometry.h"
#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

constexpr qreal kHeight = 84;

QLinearGradient verticalGradient(const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

} // namespace

DivergingBars::Geometry DivergingBars::geometry(QSizeF size, const Style &st) const
{
    Geometry g;
    const qsizetype count = gains.size();
    g.n = std::max<qsizetype>(1, count);
    g.slot = size.width() / qreal(g.n);
    qint64 peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max({ peak, gains[i], -loss(i) });
    // At least 1, so a chart of zeros does not divide by zero. Gains and losses share this scale:
    // with a peak gain of 500 and a loss of -200 on a height of 84, room is 40 and the bars are 40
    // and 16 long.
    g.scale = std::max(1.0, double(peak));
    const bool few = count <= 12;
    g.barWidth = std::max(st.minBar, (few ? st.fewFactor : st.manyFactor) * g.slot);
    g.radius = std::min(few ? st.fewRadius : st.manyRadius, g.barWidth / 2);
    g.mid = size.height() / 2;
    g.room = g.mid - st.headroom;
    return g;
}

QList<DivergingBars::Column> DivergingBars::columns(QSizeF size, const Style &st) const
{
    const Geometry g = geometry(size, st);
    QList<Column> out;
    out.reserve(gains.size());
    for (qsizetype i = 0; i < gains.size(); ++i) {
        Column c;
        const qreal x = (qreal(i) + 0.5) * g.slot - g.barWidth / 2;
        if (gains[i] > 0) {
            // A small amount still gets a visible bar of minBar; an amount of 0 gets none, and its
            // optional stays empty.
            const qreal h = std::max(st.minBar, double(gains[i]) / g.scale * g.room);
            c.gain = QRectF(x, g.mid - h, g.barWidth, h);
        }
        if (const qint64 l = loss(i); l < 0) {
            const qreal h = std::max(st.minBar, -double(l) / g.scale * g.room);
            c.loss = QRectF(x, g.mid, g.barWidth, h);
        }
        out << c;
    }
    return out;
}

std::optional<qsizetype> DivergingBars::bucketAt(qreal x, qreal width) const
{
    // Without buckets the chart has no area to point at.
    if (gains.isEmpty() || width <= 0 || x < 0 || x > width)
        return std::nullopt;
    const qreal slot = width / qreal(gains.size());
    // An x equal to width is let through above and truncates to one past the end; the clamp puts
    // it in the last bucket.
    return std::clamp<qsizetype>(qsizetype(std::trunc(x / slot)), 0, gains.size() - 1);
}

void DivergingBars::paint(QPainter &p, QSizeF size, const PaintContext &ctx, std::optional<qsizetype> hovered,
    qreal grow, const Style &st) const
{
    const StripMarksStyle marks;
    if (const std::optional<QRectF> shade = StripMarks::shading(now, size, true, marks))
        p.fillPath(Shapes::rounded(*shade, marks.shadingRadius),
            ctx.color(Palette::primary(), marks.shadingOpacity));

    const Geometry g = geometry(size, st);
    p.fillRect(QRectF(0, g.mid - st.baseline / 2, size.width(), st.baseline),
        ctx.color(Palette::primary(), st.baselineOpacity));

    const Palette::Hue &green = Palette::greenHue();
    const Palette::Hue &red = Palette::redHue();
    const QList<Column> cols = columns(size, st);
    // Only the lower end is cut: a spring may pass 1 and stretch the bars a little, but a negative
    // value would flip them over the baseline.
    const qreal rise = std::max<qreal>(0, grow);
    for (qsizetype i = 0; i < cols.size(); ++i) {
        p.save();
        p.setOpacity(!hovered || *hovered == i ? 1.0 : st.dimmed);
        if (auto r = cols[i].gain) {
            // Moving only the top keeps the foot on the baseline. The gradient is built after
            // this, so its colours span the bar's current height.
            r->setTop(g.mid - r->height() * rise);
            p.fillPath(Shapes::roundedEnd(*r, g.radius, true), verticalGradient(*r, ctx.color(green.top), ctx.color(green.bottom)));
        }
        if (auto r = cols[i].loss) {
            r->setHeight(r->height() * rise);
            p.fillPath(Shapes::roundedEnd(*r, g.radius, false), verticalGradient(*r, ctx.color(red.top), ctx.color(red.bottom)));
        }
        p.restore();
    }

    // The now line, without the overview's dot.
    if (const std::optional<qreal> x = StripMarks::markerX(now, size.width())) {
        const QRectF line(*x - marks.markerWidth / 2, -marks.markerOverhang, marks.markerWidth,
            size.height() + 2 * marks.markerOverhang);
        p.fillPath(Shapes::capsule(line), ctx.color(Palette::primary(), marks.markerOpacity));
    }
}

DivergingBarsView::DivergingBarsView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 84 for the chart and 4 on either side for the marks make 92.
    setFixedHeight(int(std::ceil(kHeight + 2 * overhang())));
    m_motion = new SpringMotion(this, Spring { 0.3, 0.85 }, [this](qreal progress) {
        m_grow = progress;
        update();
    });
}

void DivergingBarsView::setChart(DivergingBars chart, bool animate)
{
    // An equal chart leaves a running spring alone instead of restarting it.
    if (chart == m_chart)
        return;
    m_chart = std::move(chart);
    if (animate)
        m_motion->start();
    update();
}

void DivergingBarsView::setHovered(std::optional<qsizetype> hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

qreal DivergingBarsView::overhang()
{
    const StripMarksStyle marks;
    return std::max(marks.markerOverhang, marks.shadingOverhang);
}

QRectF DivergingBarsView::chartRect() const
{
    return { 0, overhang(), qreal(width()), kHeight };
}

QSize DivergingBarsView::sizeHint() const
{
    return { 368, int(std::ceil(kHeight + 2 * overhang())) };
}

void DivergingBarsView::mouseMoveEvent(QMouseEvent *event)
{
    // Above or below the chart, where only the marks reach, is off it.
    const QRectF chart = chartRect();
    const QPointF at = event->position();
    if (at.y() < chart.top() || at.y() >= chart.bottom()) {
        // m_hovered is what the owner last set, so leaving the chart's band is reported only while
        // a bucket is still selected.
        if (m_hovered)
            Q_EMIT pointed(std::nullopt);
        return;
    }
    if (const std::optional<qsizetype> bucket = m_chart.bucketAt(at.x(), width()))
        Q_EMIT pointed(bucket);
}

void DivergingBarsView::leaveEvent(QEvent *)
{
    Q_EMIT pointed(std::nullopt);
}

void DivergingBarsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF chart = chartRect();
    p.translate(chart.topLeft());
    // The origin now sits at the chart's corner, so marks drawn at negative y land in the room
    // above it. At rest the bars stand at full height whatever the last progress was.
    m_chart.paint(p, chart.size(), PaintContext::of(this), m_hovered, m_motion->running() ? m_grow : 1);
}

} // namespace zephlow
