/*
 * Lays out equal tabs on a glass capsule and slides a highlight between them. The bar paints the
 * glass and the highlight, and its child buttons paint symbol, title and dot on top. A click just
 * calls the select callback; the highlight moves when setSelected() is called. That call stores
 * where the highlight is now, the animation then advances m_progress, and highlightRect() blends
 * from the stored place to the selected tab. finishSlide() returns the bar to rest.
 */
#include "ui/tab_bar.h"

#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

// Shared by TabItemLayout::make() and TabButton::paint(), so the title is drawn in the font it was
// measured with.
QFont titleFont(const TabItemStyle &st)
{
    return Fonts::system(st.titleSize, QFont::Medium);
}

} // namespace

TabBarLayout TabBarLayout::make(QSizeF size, qsizetype count, const TabBarStyle &st)
{
    TabBarLayout layout;
    const qreal height = st.item.height + 2 * st.padding;
    layout.surface = QRectF(st.margins.left(), st.margins.top(),
                            std::max<qreal>(0, size.width() - st.margins.left() - st.margins.right()), height);
    const QRectF inner = layout.surface.adjusted(st.padding, st.padding, -st.padding, -st.padding);
    // An inner width of 372 with four tabs gives 93 each. With no tabs the division is skipped and
    // the list stays empty.
    const qreal width = count > 0 ? inner.width() / qreal(count) : 0;
    for (qsizetype i = 0; i < count; ++i)
        layout.items << QRectF(inner.left() + width * qreal(i), inner.top(), width, st.item.height);
    return layout;
}

TabItemLayout TabItemLayout::make(const QRectF &item, const TabItem &tab, const TabItemStyle &st)
{
    const QFontMetricsF fm(titleFont(st));
    // Centres the stack of symbol frame, gap and title line on the tab: 20, 2 and 12 around a
    // centre at 25 start at 8.
    const qreal top = item.center().y() - (st.symbolFrame + st.spacing + fm.height()) / 2;
    const qreal cx = item.center().x();
    TabItemLayout layout;
    layout.symbolCenter = QPointF(cx, top + st.symbolFrame / 2);
    // The origin is a baseline, as drawText() expects, so the ascent is added to the top of the
    // title line.
    layout.titleOrigin = QPointF(cx - fm.horizontalAdvance(tab.title) / 2,
                                 top + st.symbolFrame + st.spacing + fm.ascent());
    const qreal symbolRight = cx + Symbols::extent(st.symbolSize) / 2;
    // The horizontal offset places the dot's right edge relative to the symbol's right edge, hence
    // the dot's own size taken off.
    layout.dot = QRectF(symbolRight + st.dotOffset.x() - st.dotSize, top + st.dotOffset.y(), st.dotSize, st.dotSize);
    return layout;
}

// TabButton

TabButton::TabButton(int index, TabItem item, const TabItemStyle &st, QWidget *parent)
    : KitButton(parent)
    , m_index(index)
    , m_item(std::move(item))
    , m_style(st)
{
}

void TabButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void TabButton::setDot(bool dot)
{
    if (dot == m_dot)
        return;
    m_dot = dot;
    update();
}

FocusShape TabButton::focusShape() const
{
    return {QRectF(rect()), height() / 2.0};
}

void TabButton::resizeEvent(QResizeEvent *event)
{
    KitButton::resizeEvent(event);
    // Measured on resize, so paintEvent() needs no font metrics.
    m_layout = TabItemLayout::make(rect(), m_item, m_style);
}

void TabButton::paint(QPainter &p, const QRectF &r, const TabItemLayout &layout, const TabItem &tab, bool selected,
                      bool dot, ButtonState state, Scheme scheme, const TabItemStyle &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The bar paints the capsule under a selected tab, so a second highlight here would darken it
    // twice.
    if (!selected) {
        if (const qreal opacity = st.highlight.at(state); opacity > 0)
            p.fillPath(Shapes::capsule(r), Palette::primary().at(scheme, opacity));
    }
    const QColor fg = selected ? Palette::accent().at(scheme)
                      : state.hover ? Palette::primary().at(scheme)
                                    : Palette::secondary().at(scheme);
    Symbols::draw(p, tab.symbol, layout.symbolCenter, st.symbolSize, st.symbolWeight, fg);
    if (dot)
        p.fillPath(Shapes::circle(layout.dot), SystemColors::blue().at(scheme));
    p.setFont(titleFont(st));
    p.setPen(fg);
    p.drawText(layout.titleOrigin, tab.title);
    p.restore();
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_layout, m_item, m_selected, m_dot, state(), scheme(), m_style);
}

// TabBar

TabBar::TabBar(QList<TabItem> items, int selected, std::function<void(int)> select, QWidget *parent)
    : PaintedWidget(parent)
    , m_selected(selected)
    , m_select(std::move(select))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int index = 0; index < int(items.size()); ++index) {
        auto *button = new TabButton(index, items[index], m_style.item, this);
        button->setSelected(index == m_selected);
        m_buttons << button;
        // Leaves m_selected alone: whoever gets the callback decides whether to call
        // setSelected(). The index is captured by value, as the loop variable is gone by the time
        // of a click.
        const auto pick = [this, index] {
            if (m_select)
                m_select(index);
        };
        connect(button, &QAbstractButton::clicked, this, pick);
        // The selected capsule is the bar's and darkens while its tab is held.
        connect(button, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
        connect(button, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    }
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    // Rounded up to whole milliseconds so the slide isn't cut short; Spring's default values
    // settle in about 396.
    m_slide.setDuration(int(std::ceil(m_style.spring.settleTime() * 1000)));
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The animation's value runs linearly from 0 to 1, so value times duration is the elapsed
        // time: 0.5 of 400 ms is 0.2 s. Another easing curve on m_slide would distort the spring.
        m_progress = m_style.spring.progress(value.toReal() * m_slide.duration() / 1000.0);
        update();
    });
    connect(&m_slide, &QVariantAnimation::finished, this, &TabBar::finishSlide);
}

void TabBar::setSelected(int index)
{
    if (index == m_selected)
        return;
    // A new pick during a slide starts from where the capsule is now.
    m_slideFrom = highlightRect();
    // Changed after the start is taken, since highlightRect() depends on m_selected and
    // m_progress.
    m_selected = index;
    for (TabButton *button : m_buttons)
        button->setSelected(button->index() == index);
    m_progress = 0;
    // start() does nothing on a running animation, so a slide under way has to be stopped to begin
    // again from 0.
    m_slide.stop();
    if (isVisible())
        m_slide.start();
    else
        finishSlide();
    update();
}

void TabBar::setDots(const TabDots &dots)
{
    if (dots == m_dots)
        return;
    m_dots = dots;
    for (TabButton *button : m_buttons)
        button->setDot(dots.at(button->index()));
}

QRectF TabBar::highlightRect() const
{
    const QRectF target = layout().item(m_selected);
    // A null start means no slide. Progress of 1 or more, overshoot included, puts the capsule on
    // the target, which is worked out anew on each call and so follows a resize.
    if (m_progress >= 1 || m_slideFrom.isNull())
        return target;
    return Spring::interpolate(m_slideFrom, target, m_progress);
}

QSize TabBar::sizeHint() const
{
    const qreal height = m_style.margins.top() + m_style.item.height + 2 * m_style.padding + m_style.margins.bottom();
    return {400, int(std::ceil(height))};
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    PaintedWidget::resizeEvent(event);
    const TabBarLayout l = layout();
    // Rounds outward to whole pixels: a tab from 93.5 to 180.2 gets a button from 93 to 181.
    for (TabButton *button : m_buttons)
        button->setGeometry(l.item(button->index()).toAlignedRect());
}

void TabBar::hideEvent(QHideEvent *event)
{
    PaintedWidget::hideEvent(event);
    // Nothing moves while the panel is away.
    m_slide.stop();
    // Stopping an animation early doesn't emit finished, so the resting state is set here.
    finishSlide();
}

void TabBar::finishSlide()
{
    m_progress = 1;
    m_slideFrom = {};
    update();
}

void TabBar::paint(QPainter &p, const PaintContext &context)
{
    const Scheme scheme = context.scheme;
    GlassSurface::paint(p, Shapes::capsule(layout().surface), scheme, m_style.surface);
    // Painted before the child buttons, so the selected tab's symbol and title land on top of the
    // capsule.
    p.fillPath(Shapes::capsule(highlightRect()),
               Palette::primary().at(scheme, m_style.item.selected.at(button(m_selected)->isDown())));
}

} // namespace zephlow
