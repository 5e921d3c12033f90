/*
 * Handles input and painting for the kit's buttons. The base class filters mouse and key events
 * before QAbstractButton sees them and keeps a hover flag that state() combines with isDown().
 * Each paintEvent then hands that state, the scheme and the style to a static paint(), which needs
 * only a painter and a rectangle, so the same look can be drawn without a widget.
 */
#include "ui/buttons.h"

#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/painted_widget.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

// Shared by measure() and paint(), so that the text is drawn in the font its width was computed
// with.
QFont textButtonFont(const TextButtonStyle &st)
{
    return Fonts::system(st.fontSize, QFont::Medium);
}

} // namespace

KitButton::KitButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::instance();
    // Colours are looked up at paint time, so a repaint is enough. With this as context the
    // connection ends with the button.
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

Scheme KitButton::scheme() const
{
    return PaintContext::of(this).scheme;
}

bool KitButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Accepted here, the press neither sets the button down nor travels on to the parent
        // widget.
        if (m_held) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void KitButton::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // Ends a press in progress: a Space let go after the hold is over finds the button up and
    // doesn't click.
    setDown(false);
    update();
}

namespace {

bool presses(const QKeyEvent *event)
{
    return event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space);
}

bool arrow(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

void KitButton::keyPressEvent(QKeyEvent *event)
{
    // The arrows stay on the button: a button that opens a menu opens it
    // with Up or Down, as a combo box does; they never walk to another
    // control.
    if (arrow(event) && event->modifiers() == Qt::NoModifier) {
        // Other arrows, and Up and Down when the button can't act, reach the return below with the
        // event still accepted, so no parent sees them.
        if (m_menuByArrows && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && engaged() && active())
            click();
        return;
    }
    // Tested before the hold, so a held button that isn't engaged also passes the key on to its
    // parent.
    if (presses(event) && !engaged()) {
        event->ignore();
        return;
    }
    // Taken, so that it reaches no one else, and dropped.
    if (presses(event) && m_held)
        return;
    // Return and Enter click on the press. Space goes to QAbstractButton, which sets the button
    // down now and clicks on release.
    if (presses(event) && event->key() != Qt::Key_Space) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::keyReleaseEvent(QKeyEvent *event)
{
    if (arrow(event) && event->modifiers() == Qt::NoModifier)
        return;
    // Mirrors keyPressEvent, so that a key's press and release go the same way.
    if (presses(event) && !engaged()) {
        event->ignore();
        return;
    }
    if (presses(event) && m_held)
        return;
    QAbstractButton::keyReleaseEvent(event);
}

FocusShape KitButton::focusShape() const
{
    return {QRectF(rect()), 6};
}

void KitButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (m_hover)
        return;
    // Tracked during a hold too, where state() masks it: the highlight is right again as soon as
    // the hold ends.
    m_hover = true;
    update();
}

void KitButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (!m_hover)
        return;
    m_hover = false;
    update();
}

// IconButton

IconButton::IconButton(const QString &symbol, const Style &st, QWidget *parent)
    : KitButton(parent)
    , m_symbol(symbol)
    , m_style(st)
{
    setFixedSize(sizeHint());
}

void IconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::setRotation(qreal degrees)
{
    if (degrees == m_rotation)
        return;
    m_rotation = degrees;
    update();
}

QSize IconButton::sizeHint() const
{
    return ceilSize({m_style.size, m_style.size});
}

bool IconButton::hitButton(const QPoint &pos) const
{
    // Measures from the pixel's centre. At size 28 the pixel (0, 14) is 13.5 and 0.5 off, 182.5
    // against 196, and hits; the corner (0, 0) gives 364.5 and misses.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal radius = m_style.size / 2;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void IconButton::paint(QPainter &p, const QRectF &r, const QString &symbol, ButtonState state, Scheme scheme,
                       const Style &st, qreal rotation)
{
    // The style sets the circle's size; r only says where its centre is.
    const QRectF square(r.center().x() - st.size / 2, r.center().y() - st.size / 2, st.size, st.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (const qreal opacity = st.highlight.at(state); opacity > 0)
        p.fillPath(Shapes::circle(square), Palette::primary().at(scheme, opacity));
    // Follows hover alone: a button pressed from the keyboard without the pointer over it keeps
    // the secondary colour.
    const QColor fg = state.hover ? Palette::primary().at(scheme) : Palette::secondary().at(scheme);
    // With the origin at the centre, the rotation turns the symbol in place and it is drawn at (0,
    // 0).
    p.translate(square.center());
    p.rotate(rotation);
    Symbols::draw(p, symbol, {0, 0}, st.symbolSize, st.symbolWeight, fg);
    p.restore();
}

FocusShape IconButton::focusShape() const
{
    const QRectF square(QRectF(rect()).center() - QPointF(m_style.size / 2, m_style.size / 2),
        QSizeF(m_style.size, m_style.size));
    return {square, m_style.size / 2};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_symbol, state(), scheme(), m_style, m_rotation);
}

// TextButton

TextButton::TextButton(const QString &title, const ThemeColor &tint, QWidget *parent)
    : KitButton(parent)
    , m_tint(tint)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setTrailingSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // The symbol changes sizeHint(), so the layout has to ask again; a new tint only repaints.
    updateGeometry();
    update();
}

void TextButton::setTint(const ThemeColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QSizeF TextButton::measure(const QString &title, const QString &symbol, const Style &st)
{
    const QFontMetricsF fm(textButtonFont(st));
    qreal w = fm.horizontalAdvance(title);
    // Spacing counts only with a symbol. By the default style a title 40 wide needs 40 + 2 * 7 =
    // 54 without one.
    if (!symbol.isEmpty())
        w += st.symbolSpacing + Symbols::extent(st.symbolSize);
    return {w + 2 * st.paddingX, fm.height() + 2 * st.paddingY};
}

QSize TextButton::sizeHint() const
{
    return ceilSize(measure(text(), m_symbol, m_style));
}

FocusShape TextButton::focusShape() const
{
    return {QRectF(rect()), height() / 2.0};
}

bool TextButton::hitButton(const QPoint &pos) const
{
    return Shapes::capsule(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TextButton::paint(QPainter &p, const QRectF &r, const QString &title, const QString &symbol,
                       const QColor &tint, ButtonState state, Scheme scheme, const Style &st)
{
    const QFont font = textButtonFont(st);
    const QFontMetricsF fm(font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (const qreal opacity = st.highlight.at(state); opacity > 0)
        p.fillPath(Shapes::capsule(r), Palette::primary().at(scheme, opacity));
    // Taking the padding off again leaves title and symbol as one block, centred in r whatever its
    // width.
    const QSizeF content = measure(title, symbol, st) - QSizeF(2 * st.paddingX, 2 * st.paddingY);
    const qreal left = r.center().x() - content.width() / 2;
    // Centres the line's ascent and descent together: with 10 and 3 the baseline lies 3.5 below
    // the centre, and the text reaches 6.5 either way.
    const qreal baseline = r.center().y() + (fm.ascent() - fm.descent()) / 2;
    p.setFont(font);
    p.setPen(tint);
    p.drawText(QPointF(left, baseline), title);
    if (!symbol.isEmpty()) {
        const qreal extent = Symbols::extent(st.symbolSize);
        Symbols::draw(p, symbol,
                      {left + fm.horizontalAdvance(title) + st.symbolSpacing + extent / 2, r.center().y()},
                      st.symbolSize, QFont::Bold, tint);
    }
    p.restore();
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), text(), m_symbol, m_tint.at(scheme()), state(), scheme(), m_style);
}

// RowButton

RowButton::RowButton(QWidget *parent)
    : KitButton(parent)
{
}

void RowButton::childEvent(QChildEvent *event)
{
    KitButton::childEvent(event);
    // The child may still be under construction here, so nothing beyond its QWidget part is
    // touched. Layouts and other plain objects are passed over.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowButton::paint(QPainter &p, const QRectF &r, ButtonState state, Scheme scheme, const Style &st)
{
    const qreal opacity = st.highlight.at(state);
    if (opacity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(r, st.radius), Palette::primary().at(scheme, opacity));
    p.restore();
}

FocusShape RowButton::focusShape() const
{
    return {QRectF(rect()), m_style.radius};
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), state(), scheme(), m_style);
}

} // namespace zephlow
