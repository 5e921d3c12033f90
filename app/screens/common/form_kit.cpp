/*
 * Implements form widgets that measure their own text for a size hint and paint from the state
 * they hold. Whatever changes that state must ask for a repaint, and for a new layout where the
 * size depends on it. In the switch, the segmented picker and the pop-up, a user's choice goes
 * through one function that stores the value, repaints and then emits, while the setters stay
 * silent. The push button also runs a timer, started and stopped in one place from its busy flag
 * and its visibility. Colours are resolved while painting, so nothing holds on to those of an
 * earlier scheme.
 */
#include "screens/common/form_kit.h"

#include "ui/appearance.h"
#include "ui/choice_menu.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"
#include "ui/text.h"
#include "ui/elided_text.h"
#include "ui/wrapped_text.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <memory>

namespace zephlow {

namespace {

// Integer division makes this 33 ms. The spinner's step is worked out from the same constant, so
// changing it alters the smoothness but not the speed.
constexpr int kSpinIntervalMs = 1000 / 30;

} // namespace

// Without a parent the caller owns the label.
QLabel *textLabel(
    const QString &text, qreal px, const ThemeColor &color, QFont::Weight weight, bool wraps, QWidget *parent)
{
    // A wrapped text may hold a path or a name without spaces.
    QLabel *label = wraps ? new WrappedLabel(text, parent) : new QLabel(text, parent);
    // QLabel guesses the format by default; plain text shows a name holding markup characters just
    // as it is.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(px, weight));
    label->setWordWrap(wraps);
    followScheme(label, color);
    return label;
}

// ElidedLabel

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_shown(text)
    , m_color(color)
{
    // Set on the widget itself, since measuring, cutting and painting all read font() and must
    // agree.
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Measured from the full text, not the cut one, so a label that was squeezed still asks for
    // the room to show everything.
    return ceilSize({ fm.horizontalAdvance(m_text), fm.height() });
}

QSize ElidedLabel::minimumSizeHint() const
{
    // No minimum width: a layout may shrink the label as far as it needs, and the cut takes up the
    // difference. The height stays that of a full line.
    return { 0, sizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Painting only draws what is worked out here. Until the first resize m_shown holds the whole
    // text.
    m_shown = ElidedText::line(m_text, QFontMetricsF(font()), width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(PaintContext::of(this).color(m_color));
    p.setFont(font());
    // Names, such as an account's, in their own direction: cut, a
    // right-to-left one has its "…" at its left.
    drawInOwnDirection(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, m_shown);
}

// Divider

Divider::Divider(qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_inset(inset)
{
    // Widget heights are whole numbers, so a fractional line width is rounded up to keep the line
    // from being clipped.
    setFixedHeight(int(std::ceil(m_style.width)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor color = PaintContext::of(this).color(Palette::primary(), m_style.opacity);
    p.fillRect(QRectF(m_inset, 0, width() - m_inset, m_style.width), color);
}

// CardFrame

CardFrame::CardFrame(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Scheme scheme = PaintContext::of(this).scheme;
    // A scope object: it has to live across both paint calls below, so that the pictures they make
    // are kept in m_pictures.
    const Stamp::Keeping keeping(m_pictures);
    CardBackground::paintFill(p, rect(), m_radius, scheme);
    CardBackground::paintHairline(p, rect(), m_radius, scheme);
}

void CardFrame::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden card holds no pictures; the next paint after it shows makes them again.
    m_pictures.clear();
}

// PushButton

PushButton::PushButton(const QString &title, Kind kind, const QString &symbol, QWidget *parent)
    : KitButton(parent)
    , m_kind(kind)
    , m_symbol(symbol)
{
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A child of the button, deleted with it. It is created stopped, and followSpin() alone starts
    // it.
    m_spin = new QTimer(this);
    m_spin->setInterval(kSpinIntervalMs);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // One full turn a second: each tick adds 360 * 33 / 1000 = 11.88 degrees. The remainder
        // keeps the angle below 360 however long the button stays busy.
        m_turn = std::fmod(m_turn + 360.0 * kSpinIntervalMs / 1000.0, 360.0);
        update();
    });
}

void PushButton::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    update();
}

void PushButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The flag must be stored first, as followSpin() reads it. On a hidden button the timer stays
    // off until showEvent() asks again.
    followSpin();
    update();
}

bool PushButton::spinning() const
{
    return m_spin->isActive();
}

void PushButton::showEvent(QShowEvent *event)
{
    KitButton::showEvent(event);
    followSpin();
}

void PushButton::hideEvent(QHideEvent *event)
{
    KitButton::hideEvent(event);
    followSpin();
}

// Run on each change of the busy flag and on show and hide events. The angle isn't reset, so the
// arc goes on from where it stopped.
void PushButton::followSpin()
{
    // The spinner turns only while it shows: a closed panel wakes no one.
    if (m_busy && isVisible())
        m_spin->start();
    else
        m_spin->stop();
}

QSize PushButton::sizeHint() const
{
    const QFontMetricsF fm(Fonts::system(m_style.fontSize, QFont::Medium));
    // The padding on each side equals the button's height, so at the default style a title gets 2
    // * 30 = 60 more pixels of width.
    qreal w = fm.horizontalAdvance(text()) + 2 * m_style.height;
    if (!m_symbol.isEmpty())
        w += m_style.spacing + Symbols::extent(m_style.symbolSize);
    return ceilSize({ w, m_style.height });
}

void PushButton::changeEvent(QEvent *event)
{
    KitButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void PushButton::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A held button is busy with its work: it gives up its accent like a
    // disabled one, but its title and spinner stay fully legible.
    if (!isEnabled())
        p.setOpacity(st.disabledOpacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const ButtonState bs = state();
    QColor fg;
    // A disabled prominent button gives up its accent, so that it reads as
    // unavailable in the dark scheme too, where a dimmed accent still glows.
    if (m_kind == Kind::prominent && active()) {
        QColor fill = Palette::accent().at(s);
        if (bs.pressed)
            fill = fill.darker(int(100 + 100 * st.pressedDarken));
        p.fillPath(Shapes::rounded(r, st.radius), fill);
        fg = Qt::white;
    } else {
        // Pressed wins over hover. At the default style the opacity is 0.07 at rest, 0.12 under
        // the pointer and 0.17 when pressed.
        const qreal fill = st.fillOpacity + (bs.pressed ? st.hoverFill : bs.hover ? st.hoverFill / 2 : 0);
        p.fillPath(Shapes::rounded(r, st.radius), Palette::primary().at(s, fill));
        Shapes::strokeInside(p, r, 1, Palette::primary().at(s, st.borderOpacity),
            [&](const QRectF &in) { return Shapes::rounded(in, st.radius); });
        fg = Palette::primary().at(s);
    }

    const QFont font = Fonts::system(st.fontSize, QFont::Medium);
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(text());
    // The spinner and the symbol share one slot of the same size. A button with a symbol therefore
    // keeps its title in place when it turns busy; without one, the title moves right by half of
    // this.
    const qreal extra = (m_busy || !m_symbol.isEmpty()) ? st.spacing + Symbols::extent(st.symbolSize) : 0;
    const qreal left = r.center().x() - (textWidth + extra) / 2;
    const qreal midY = r.center().y();
    qreal x = left;
    // A label's symbol leads its title; the spinner takes its place while busy.
    if (m_busy) {
        // A small spinner: an arc turning, in the text's colour.
        const qreal d = Symbols::extent(st.symbolSize) * 0.8;
        // The arc is smaller than a symbol, so it is centred within the symbol's slot.
        const QRectF arc(x + (Symbols::extent(st.symbolSize) - d) / 2, midY - d / 2, d, d);
        QPen pen(fg, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the minus sign
        // makes the arc turn clockwise. Its span of 270 degrees leaves a quarter open, without
        // which no motion would be seen.
        p.drawArc(arc, int(-m_turn * 16), 270 * 16);
    } else if (!m_symbol.isEmpty()) {
        Symbols::draw(p, m_symbol, { x + Symbols::extent(st.symbolSize) / 2, midY }, st.symbolSize, QFont::Medium, fg);
    }
    if (extra > 0)
        x += extra;
    p.setFont(font);
    p.setPen(fg);
    // This overload takes the baseline, not a box. With an ascent of 12 and a descent of 4 the
    // baseline lies 4 below the middle, and the line reaches 8 to either side of it.
    p.drawText(QPointF(x, midY + (fm.ascent() - fm.descent()) / 2), text());
}

// MiniSwitch

MiniSwitch::MiniSwitch(bool on, QWidget *parent)
    : KitButton(parent)
    , m_on(on)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MiniSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize MiniSwitch::sizeHint() const
{
    return ceilSize(m_style.size);
}

// QAbstractButton calls this on a click, before it emits clicked(). The override keeps the state
// in m_on instead of the base class's checked flag. The new state is stored before the signal goes
// out, so a receiver that reads isOn() sees it.
void MiniSwitch::nextCheckState()
{
    m_on = !m_on;
    update();
    Q_EMIT turned(m_on);
}

void MiniSwitch::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!active())
        p.setOpacity(0.5);
    // The track keeps its style size and sits in the middle, even if a layout gives the widget
    // more room. focusShape() works out the same rectangle, so change the two together.
    const QRectF track(QPointF((width() - st.size.width()) / 2, (height() - st.size.height()) / 2), st.size);
    p.fillPath(Shapes::capsule(track),
        m_on ? Palette::accent().at(s)
             : Palette::primary().at(s, st.offOpacity * (state().pressed ? 1.6 : 1)));
    // At the default style the knob is 15 - 2 * 1.5 = 12 across. Its left edge lies 1.5 from the
    // track's left when off and 26 - 1.5 - 12 = 12.5 when on.
    const qreal d = track.height() - 2 * st.knobInset;
    const qreal x = m_on ? track.right() - st.knobInset - d : track.left() + st.knobInset;
    const QRectF knob(x, track.top() + st.knobInset, d, d);
    // Drawn before the knob, which then covers all but the shadow's rim.
    Shapes::shadow(p, Shapes::circle(knob), QColor(0, 0, 0, int(255 * st.knobShadow)), 1, { 0, 0.5 });
    p.fillPath(Shapes::circle(knob), Qt::white);
}

// Segmented

Segmented::Segmented(const QStringList &titles, int selected, bool stretches, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
    , m_selected(selected)
    , m_stretches(stretches)
{
    setSizePolicy(stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // The result is dropped: the call is there so that the shared ring exists before this widget
    // can take the focus.
    FocusRing::instance();
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

// The index isn't checked against the titles: one outside them, such as -1, leaves no segment
// marked as selected.
void Segmented::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QSize Segmented::sizeHint() const
{
    const QFontMetricsF fm(Fonts::system(m_style.fontSize, QFont::Medium));
    qreal widest = 0;
    for (const QString &t : m_titles)
        widest = std::max(widest, fm.horizontalAdvance(t));
    // All segments are as wide as the widest title needs. Three titles, the widest 40, give 3 *
    // (40 + 2 * 10) + 2 * 2 = 184.
    return ceilSize(
        { m_titles.size() * (widest + 2 * m_style.paddingX) + 2 * m_style.inset, m_style.height });
}

QRectF Segmented::segmentRect(int index) const
{
    const qreal inner = width() - 2 * m_style.inset;
    // Painting and hit testing both use this rectangle, so a click lands on the segment that is
    // seen. At a width of 184 with three titles each segment is 180 / 3 = 60 wide, and index 1
    // starts at 62. The test for no titles avoids a division by zero.
    const qreal w = m_titles.isEmpty() ? 0 : inner / m_titles.size();
    return { m_style.inset + index * w, m_style.inset, w, height() - 2 * m_style.inset };
}

void Segmented::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        // The place of the release decides, not that of the press. A release in the inset around
        // the segments picks nothing.
        if (segmentRect(i).contains(event->position())) {
            pick(i);
            return;
        }
    }
}

void Segmented::pick(int index)
{
    // Both the mouse and the arrow keys come through here. The range check stops an arrow key at
    // either end, without wrapping round, and picking the selected segment again emits nothing.
    if (index == m_selected || index < 0 || index >= m_titles.size())
        return;
    m_selected = index;
    update();
    Q_EMIT picked(index);
}

void Segmented::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || !FocusRing::engaged(this)) {
        // The base class ignores the key, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    pick(m_selected + (layoutDirection() == Qt::RightToLeft ? -step : step));
}

FocusShape Segmented::focusShape() const
{
    return {QRectF(rect()), m_style.radius};
}

void Segmented::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = PaintContext::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(rect(), st.radius), Palette::primary().at(s, st.trackOpacity));
    const QFont font = Fonts::system(st.fontSize, QFont::Medium);
    p.setFont(font);
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF r = segmentRect(i);
        if (i == m_selected) {
            // Opaque, as the period bar's thumb: a translucent material
            // vanishes into the dark track.
            const QPainterPath thumb = Shapes::rounded(r, st.radius - st.inset);
            // The shadow goes first so that the thumb covers its middle. The thumb's corner radius
            // is the track's less the inset, 7 - 2 = 5, which keeps the two curves parallel.
            Shapes::shadow(p, thumb, QColor(0, 0, 0, qRound(255 * st.thumbShadowOpacity)), st.thumbShadowRadius,
                { 0, st.thumbShadowOffset });
            p.fillPath(thumb, Palette::periodSelection().at(s));
        } else if (i > 0 && i - 1 != m_selected) {
            // A divider stands at the left edge of a segment and only between two unselected ones.
            // With four segments and index 1 selected, just the one between 2 and 3 is drawn.
            p.fillRect(QRectF(r.left() - 0.5, r.top() + 4, 1, r.height() - 8),
                Palette::primary().at(s, st.dividerOpacity));
        }
        p.setPen((i == m_selected ? Palette::primary() : Palette::secondary()).at(s));
        p.drawText(r, Qt::AlignCenter, m_titles[i]);
    }
}

// PopUpButton

PopUpButton::PopUpButton(QWidget *parent)
    : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenuByArrows(true);
    connect(this, &QAbstractButton::clicked, this, &PopUpButton::openMenu);
}

void PopUpButton::setEntries(const QList<Entry> &entries, const QVariant &chosen)
{
    // Setting the same content again costs neither a layout nor a repaint.
    if (entries == m_entries && chosen == m_chosen)
        return;
    m_entries = entries;
    m_chosen = chosen;
    // The width follows the chosen title, so a repaint alone would leave the button at its old
    // size.
    updateGeometry();
    update();
}

QString PopUpButton::shownTitle() const
{
    // The first match wins when two entries share a value. Separators are passed over, since one
    // without a value would equal an unset choice.
    for (const Entry &e : m_entries)
        if (!e.title.isEmpty() && e.value == m_chosen)
            return e.title;
    return {};
}

// The value isn't compared with the current one: choosing the entry already marked emits picked()
// again.
void PopUpButton::choose(const QVariant &value)
{
    m_chosen = value;
    updateGeometry();
    update();
    Q_EMIT picked(value);
}

QSize PopUpButton::sizeHint() const
{
    const QFontMetricsF fm(Fonts::system(m_style.fontSize));
    // Sized to fit the chosen entry, as the menu pickers of the design are.
    const qreal text = fm.horizontalAdvance(shownTitle());
    return ceilSize({ text + 2 * m_style.paddingX + m_style.spacing + Symbols::extent(m_style.chevronSize),
        m_style.height });
}

// The menu belongs to the given parent; without one the caller must delete it. It is a snapshot,
// so later changes to the entries or the choice don't reach it.
QMenu *PopUpButton::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QColor mark = PaintContext::of(this).color(Palette::primary());
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // Titles hold names, such as an account's.
        QAction *action = ChoiceMenu::add(*menu, menuText(e.title), e.value == m_chosen, mark);
        // The value is copied into the handler: a reference into m_entries would dangle if
        // setEntries() replaced the list while the menu exists.
        const QVariant value = e.value;
        connect(action, &QAction::triggered, this, [this, value] { choose(value); });
    }
    return menu;
}

void PopUpButton::openMenu()
{
    // Built afresh for each opening, so it shows the current entries, and deleted on return rather
    // than piling up as children of the button.
    const std::unique_ptr<QMenu> menu(makeMenu(this));
    // Opens on the chosen entry, so Return keeps it.
    FocusRing::exec(*menu, this, mapToGlobal(QPoint(0, height())), ChoiceMenu::chosen(*menu));
}

FocusShape PopUpButton::focusShape() const
{
    return {QRectF(rect()), m_style.radius};
}

FocusShape PushButton::focusShape() const
{
    return {QRectF(rect()), m_style.radius};
}

FocusShape MiniSwitch::focusShape() const
{
    // The ring follows the drawn track, not the widget's whole rectangle. Half the height as the
    // radius matches the capsule's round ends.
    const QRectF track(QPointF((width() - m_style.size.width()) / 2, (height() - m_style.size.height()) / 2),
        m_style.size);
    return {track, track.height() / 2};
}

void PopUpButton::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the default style this is 0.07 at rest, 0.1 under the pointer and 0.13 when pressed.
    const qreal fill = st.fillOpacity + (state().pressed ? 0.06 : state().hover ? 0.03 : 0);
    p.fillPath(Shapes::rounded(r, st.radius), Palette::primary().at(s, fill));
    Shapes::strokeInside(p, r, 1, Palette::primary().at(s, st.borderOpacity),
        [&](const QRectF &in) { return Shapes::rounded(in, st.radius); });
    const QFont font = Fonts::system(st.fontSize);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(Palette::primary().at(s));
    p.drawText(
        QPointF(r.left() + st.paddingX, r.center().y() + (fm.ascent() - fm.descent()) / 2), shownTitle());
    const qreal extent = Symbols::extent(st.chevronSize);
    // The symbol is placed by its centre. The added 2 lets it reach into the padding, so at the
    // default style its box ends 6 from the right edge, not 8.
    Symbols::draw(p, QStringLiteral("chevron.up.chevron.down"),
        { r.right() - st.paddingX - extent / 2 + 2, r.center().y() }, st.chevronSize, QFont::DemiBold,
        Palette::secondary().at(s));
}

} // namespace zephlow
