/*
 * Lays out, paints and operates the period picker. PeriodBar derives titles, boxes and text looks
 * from its period alone, while PeriodBarView adds input, focus and the sliding thumb. Clicks and
 * keys end in activate(), which only emits chosen or opens the menu; the bar itself changes when
 * setPeriod is called. That call records where the thumb and texts stand, switches the period and
 * starts the motion, whose frames ask for repaints that read the progress back.
 */
#include "screens/common/period_bar.h"

#include "screens/common/motion.h"
#include "ui/buttons.h"
#include "ui/choice_menu.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/stamp.h"
#include "ui/symbols.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zephlow {

QList<PeriodBar::Segment> PeriodBar::segments() const
{
    QList<Segment> result;
    for (Period p : direct)
        result.append({p.title(), period == p, false});
    // A period from the menu lends its title to the fifth segment, which otherwise reads "More"
    // and is not selected.
    const bool inMenu = std::find(menu.begin(), menu.end(), period) != menu.end();
    result.append({inMenu ? period.title() : QStringLiteral("More"), inMenu, true});
    return result;
}

QList<PeriodBar::MenuItem> PeriodBar::menuItems() const
{
    QList<MenuItem> result;
    for (Period p : menu)
        result.append({p, p.longTitle(), p == period});
    return result;
}

int PeriodBar::selectedSegment() const
{
    const auto it = std::find(direct.begin(), direct.end(), period);
    // Last7 gives 2. A period that is not among the direct ones gives 4, the menu's segment, so
    // the result is always a valid index into the five boxes.
    return it != direct.end() ? int(it - direct.begin()) : int(direct.size());
}

QFont PeriodBar::font(bool selected, const Style &st)
{
    return Fonts::system(st.fontSize, selected ? QFont::DemiBold : QFont::Medium);
}

QList<qreal> PeriodBar::emphasis() const
{
    QList<qreal> result(direct.size() + 1, 0);
    result[selectedSegment()] = 1;
    return result;
}

QList<qreal> PeriodBar::emphasis(const QList<qreal> &from, int to, qreal progress)
{
    // A spring passes its end a little; the looks stop at theirs.
    const qreal t = std::clamp<qreal>(progress, 0, 1);
    QList<qreal> result = from;
    // From 1, 0, 0, 0, 0 towards segment 2, a quarter of the way gives 0.75, 0, 0.25, 0, 0. If the
    // slide is then redirected to segment 3, half-way there gives 0.375, 0, 0.125, 0.5, 0, so no
    // text jumps.
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = i == to ? result[i] + (1 - result[i]) * t : result[i] * (1 - t);
    return result;
}

QFont PeriodBar::textFont(qreal emphasis, const Style &st)
{
    return font(emphasis >= 0.5, st);
}

QColor PeriodBar::textColor(qreal emphasis, const PaintContext &ctx)
{
    const QColor a = ctx.color(Palette::secondary());
    const QColor b = ctx.color(Palette::primary());
    const float t = float(std::clamp<qreal>(emphasis, 0, 1));
    const auto mix = [t](float x, float y) { return x + (y - x) * t; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QList<QRectF> PeriodBar::layout(qreal width, const Style &st)
{
    constexpr int count = 5;
    // At width 368 the insets take 6 and the gaps 8, leaving 354, or 70.8 for each segment. A bar
    // narrower than 14 gets boxes of no width instead of negative ones.
    const qreal inner = std::max<qreal>(0, width - 2 * st.inset - (count - 1) * st.spacing);
    const qreal w = inner / count;
    QList<QRectF> boxes;
    for (int i = 0; i < count; ++i)
        boxes << QRectF(st.inset + i * (w + st.spacing), st.inset, w, st.segmentHeight);
    return boxes;
}

int PeriodBar::segmentAt(const QPointF &point, qreal width, const Style &st)
{
    const QList<QRectF> boxes = layout(width, st);
    // Each box is widened by half a gap and by the inset above and below, so neighbouring areas
    // meet and the gaps can be clicked. On a shared edge the left segment wins, as it is tested
    // first.
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i].adjusted(-st.spacing / 2, -st.inset, st.spacing / 2, st.inset).contains(point))
            return i;
    return -1;
}

void PeriodBar::paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st,
                      std::optional<QRectF> thumb, const QList<qreal> *emphasis) const
{
    // The track takes its height from the style and not from r, so it matches the boxes of
    // layout().
    const QRectF track(r.left(), r.top(), r.width(), height(st));
    Stamp::fill(p, Shapes::capsule(track), ctx.color(Palette::primary(), st.trackOpacity));
    const QList<QRectF> boxes = layout(r.width(), st);
    const QList<Segment> segs = segments();
    // The thumb first: sliding, it passes behind the texts of the segments
    // between the old and the new one.
    const QRectF thumbBox = thumb.value_or(boxes[selectedSegment()]).translated(r.topLeft());
    const QPainterPath capsule = Shapes::capsule(thumbBox);
    Shapes::shadow(p, capsule, QColor::fromRgbF(0, 0, 0, float(st.shadowOpacity)), st.shadowRadius,
                   QPointF(0, st.shadowOffset));
    Stamp::fill(p, capsule, ctx.color(Palette::periodSelection()));
    for (int i = 0; i < segs.size(); ++i) {
        const QRectF box = boxes[i].translated(r.topLeft());
        const Segment &s = segs[i];
        // Without a list, or with one that is too short, a segment falls back to its look at rest.
        const qreal look = emphasis && i < emphasis->size() ? emphasis->at(i) : (s.selected ? 1 : 0);
        const QFont f = textFont(look, st);
        const QFontMetricsF fm(f);
        const qreal textW = fm.horizontalAdvance(s.title);
        const qreal chevronW = s.chevron ? Symbols::extent(st.chevronSize) : 0;
        const qreal total = textW + (s.chevron ? st.chevronSpacing + chevronW : 0);
        // Title and chevron are centred together as one group, so the menu's title sits left of
        // the middle of its box.
        const qreal x = box.center().x() - total / 2;
        const QColor c = textColor(look, ctx);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(x, box.top(), textW + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, s.title);
        if (s.chevron) {
            QColor cc = c;
            cc.setAlphaF(float(cc.alphaF() * st.chevronOpacity));
            Symbols::draw(p, QStringLiteral("chevron.down"),
                          QPointF(x + textW + st.chevronSpacing + chevronW / 2, box.center().y()), st.chevronSize,
                          QFont::Bold, cc);
        }
    }
}

PeriodBarView::PeriodBarView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::instance();
    setCursor(Qt::PointingHandCursor);
    // The progress is ignored here: paintEvent fetches it through thumbRect() and textEmphasis().
    // The view owns the motion as its QObject parent.
    m_motion = new SpringMotion(this, Spring{0.28, 0.85}, [this](qreal) { update(); });
}

void PeriodBarView::setPeriod(Period period)
{
    if (m_bar.period == period)
        return;
    moveKeysTo(-1);
    // A new pick during a slide starts from where the thumb and the texts
    // are now.
    m_slideFrom = thumbRect();
    m_emphasisFrom = textEmphasis();
    // Changed only after both starting values are read, because they are worked out towards the
    // old period's segment. The cached picture shows the old period and has to go as well.
    m_bar.period = period;
    m_cache.invalidate();
    m_motion->start();
    update();
}

QRectF PeriodBarView::thumbRect() const
{
    const QRectF target = PeriodBar::layout(width()).at(m_bar.selectedSegment());
    // At rest the recorded start is stale and is not used. During a slide the progress may pass 1,
    // which carries the thumb a little beyond its target.
    if (!m_motion->running() || m_slideFrom.isNull())
        return target;
    return Spring::interpolate(m_slideFrom, target, m_motion->progress());
}

QList<qreal> PeriodBarView::textEmphasis() const
{
    if (!m_motion->running() || m_emphasisFrom.isEmpty())
        return m_bar.emphasis();
    return PeriodBar::emphasis(m_emphasisFrom, m_bar.selectedSegment(), m_motion->progress());
}

void PeriodBarView::activate(int segment)
{
    if (segment >= 0 && segment < int(PeriodBar::direct.size())) {
        Q_EMIT chosen(PeriodBar::direct[size_t(segment)]);
        return;
    }
    // Anything but the menu's segment is ignored here, including -1 for no segment.
    if (segment != int(PeriodBar::direct.size()))
        return;
    QMenu menu(this);
    fillMenu(menu);
    const QRectF box = PeriodBar::layout(width()).at(segment);
    // On the period shown, so Return keeps it.
    FocusRing::exec(menu, this, mapToGlobal(box.bottomLeft().toPoint()), ChoiceMenu::chosen(menu));
}

void PeriodBarView::fillMenu(QMenu &menu)
{
    const QColor mark = PaintContext::of(this).color(Palette::primary());
    for (const PeriodBar::MenuItem &item : m_bar.menuItems()) {
        QAction *action = ChoiceMenu::add(menu, item.title, item.checked, mark);
        // Copied for the lambda, since item refers into a list that lives only as long as the
        // loop.
        const Period period = item.period;
        connect(action, &QAction::triggered, this, [this, period] { Q_EMIT chosen(period); });
    }
}

QSize PeriodBarView::sizeHint() const
{
    return {368, int(std::ceil(PeriodBar::height()))};
}

void PeriodBarView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    moveKeysTo(-1);
    m_pressed = PeriodBar::segmentAt(event->position(), width());
}

void PeriodBarView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before activate(), which may open a menu, so the press is used up whatever happens
    // there.
    const int pressed = std::exchange(m_pressed, -1);
    // A press dragged off its segment is no click.
    if (pressed >= 0 && PeriodBar::segmentAt(event->position(), width()) == pressed)
        activate(pressed);
}

void PeriodBarView::keyPressEvent(QKeyEvent *event)
{
    // Without the ring, or with a modifier held, keys are left to the base class.
    if (!FocusRing::engaged(this) || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = keySegment();
    const int menuSegment = int(PeriodBar::direct.size());
    const bool back = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int next = at + ((event->key() == Qt::Key_Right) != back ? 1 : -1);
        // A step past either end is not taken; the key goes on to the base class below.
        if (next < 0 || next > menuSegment)
            break;
        // The menu's segment only takes the keys; a direct one is picked.
        if (next == menuSegment) {
            moveKeysTo(next);
        } else {
            // The keys reach the menu's segment from the last direct one, so stepping back picks
            // the period already selected. setPeriod returns early for that one and would leave
            // the ring on the menu.
            moveKeysTo(-1);
            activate(next);
        }
        return;
    }
    case Qt::Key_Down:
        // Down has a meaning on the menu's segment alone; elsewhere it is passed on.
        if (at != menuSegment)
            break;
        activate(at);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(at);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

int PeriodBarView::keySegment() const
{
    return m_keys >= 0 ? m_keys : m_bar.selectedSegment();
}

void PeriodBarView::moveKeysTo(int segment)
{
    // The selected segment is stored as -1, so m_keys is set only while the keys stand apart from
    // the selection, and focusShape() can tell the two cases by its sign.
    if (segment == m_bar.selectedSegment())
        segment = -1;
    if (segment == m_keys)
        return;
    m_keys = segment;
    FocusRing::reshape(this);
}

void PeriodBarView::focusOutEvent(QFocusEvent *event)
{
    // The menu it opens takes the focus for a while only.
    if (event->reason() != Qt::PopupFocusReason)
        moveKeysTo(-1);
    QWidget::focusOutEvent(event);
}

FocusShape PeriodBarView::focusShape() const
{
    // Around the segment the keys moved to without picking it, else the bar.
    if (m_keys >= 0) {
        const QRectF box = PeriodBar::layout(width()).at(m_keys);
        return {box, box.height() / 2};
    }
    return {QRectF(rect()), height() / 2.0};
}

void PeriodBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Each frame of a slide differs, so it is painted directly; at rest the picture comes through
    // the cache. Both use the default style, as segmentAt() does for clicks, so the boxes agree.
    if (m_motion->running()) {
        p.setRenderHint(QPainter::Antialiasing);
        const QList<qreal> looks = textEmphasis();
        m_bar.paint(p, QRectF(rect()), PaintContext::of(this), {}, thumbRect(), &looks);
    } else {
        m_cache.paint(
            p, this, 0, [&](QPainter &q, const PaintContext &ctx) { m_bar.paint(q, QRectF(rect()), ctx); });
    }
}

} // namespace zephlow
