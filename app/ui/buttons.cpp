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

QFont textButtonFont(const TextButtonStyle &st)
{
    return Fonts::system(st.fontSize, QFont::Medium);
}

} // namespace

KitButton::KitButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

Scheme KitButton::scheme() const
{
    return PaintContext::of(this).scheme;
}

void FocusRingStyle::paint(QPainter &p, const QPainterPath &shape, Scheme scheme) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::accent().at(scheme, opacity), width));
    p.drawPath(shape);
    p.restore();
}

bool KitButton::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_ringed) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            setRinged(true);
            return true;
        }
    }
    const bool handled = QAbstractButton::event(event);
    // Over whatever the button's own painting drew.
    if (event->type() == QEvent::Paint && m_ringed && hasFocus()) {
        QPainter p(this);
        FocusRingStyle().paint(p, focusShape(), scheme());
    }
    return handled;
}

namespace {

bool presses(const QKeyEvent *event)
{
    return event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space);
}

} // namespace

void KitButton::keyPressEvent(QKeyEvent *event)
{
    if (presses(event) && !m_ringed) {
        event->ignore();
        return;
    }
    if (presses(event) && event->key() != Qt::Key_Space) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::keyReleaseEvent(QKeyEvent *event)
{
    if (presses(event) && !m_ringed) {
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void KitButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    setRinged(FocusRingStyle::shows(event->reason()));
}

void KitButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    setRinged(false);
}

void KitButton::setRinged(bool ringed)
{
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

QPainterPath KitButton::focusShape() const
{
    const FocusRingStyle st;
    const qreal half = st.width / 2;
    return Shapes::rounded(QRectF(rect()).adjusted(half, half, -half, -half), st.radius);
}

void KitButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (m_hover)
        return;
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
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal radius = m_style.size / 2;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void IconButton::paint(QPainter &p, const QRectF &r, const QString &symbol, ButtonState state, Scheme scheme,
                       const Style &st, qreal rotation)
{
    const QRectF square(r.center().x() - st.size / 2, r.center().y() - st.size / 2, st.size, st.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (const qreal opacity = st.highlight.at(state); opacity > 0)
        p.fillPath(Shapes::circle(square), Palette::primary().at(scheme, opacity));
    const QColor fg = state.hover ? Palette::primary().at(scheme) : Palette::secondary().at(scheme);
    p.translate(square.center());
    p.rotate(rotation);
    Symbols::draw(p, symbol, {0, 0}, st.symbolSize, st.symbolWeight, fg);
    p.restore();
}

QPainterPath IconButton::focusShape() const
{
    const qreal half = FocusRingStyle().width / 2;
    const QRectF square(QRectF(rect()).center() - QPointF(m_style.size / 2, m_style.size / 2),
        QSizeF(m_style.size, m_style.size));
    return Shapes::circle(square.adjusted(half, half, -half, -half));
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
    if (!symbol.isEmpty())
        w += st.symbolSpacing + Symbols::extent(st.symbolSize);
    return {w + 2 * st.paddingX, fm.height() + 2 * st.paddingY};
}

QSize TextButton::sizeHint() const
{
    return ceilSize(measure(text(), m_symbol, m_style));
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
    const QSizeF content = measure(title, symbol, st) - QSizeF(2 * st.paddingX, 2 * st.paddingY);
    const qreal left = r.center().x() - content.width() / 2;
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

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), state(), scheme(), m_style);
}

} // namespace zephlow
