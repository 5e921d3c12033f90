// Buttons of the kit: round icon buttons, small text buttons and whole-row
// buttons. Each highlights with the primary colour at an opacity that
// depends on its state, pressed winning over hover, and changes at once.
// Tab reaches every one of them and rings it; Return or Space presses it.
#pragma once

#include "ui/focus_ring.h"
#include "ui/palette.h"

#include <QAbstractButton>
#include <QFont>
#include <QPainterPath>

namespace zephlow {

struct ButtonState {
    bool pressed = false;
    bool hover = false;

    bool operator==(const ButtonState &) const = default;
};

// Opacities of a highlight by state; idle is invisible.
struct Highlight {
    qreal pressed = 0;
    qreal hover = 0;

    [[nodiscard]] qreal at(ButtonState s) const { return s.pressed ? pressed : s.hover ? hover : 0; }
};

// A button that tracks the pointer in its own hover flag, and takes the
// keyboard focus from Tab and from a click. Focus from the keyboard shows
// a ring; a click gives the focus without one. Only a button the user gave
// the focus answers Return or Space: a window that hands its first button
// the focus as it opens shows no ring, and Tab moves on from it as from any.
// The arrows never take the focus elsewhere. A held button looks disabled and takes no press,
// but keeps the focus: a button busy with its work does not hand the next
// key press to whatever control follows it.
class KitButton : public QAbstractButton, public FocusShaped
{
    Q_OBJECT

public:
    explicit KitButton(QWidget *parent = nullptr);
    [[nodiscard]] ButtonState state() const { return {isDown() && !m_held, m_hover && !m_held}; }
    [[nodiscard]] Scheme scheme() const;
    [[nodiscard]] bool ringed() const { return FocusRing::ringed(this); }
    [[nodiscard]] bool engaged() const { return FocusRing::engaged(this); }
    // Up and Down press the button, which opens a menu.
    void setMenuByArrows(bool on) { m_menuByArrows = on; }
    void setHeld(bool held);
    [[nodiscard]] bool held() const { return m_held; }
    // Enabled and not held.
    [[nodiscard]] bool active() const { return isEnabled() && !m_held; }
    // The ring follows the rounded widget by default.
    [[nodiscard]] FocusShape focusShape() const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
    bool m_held = false;
    bool m_menuByArrows = false;
};

struct IconButtonStyle {
    qreal size = 28;
    qreal symbolSize = 12;
    QFont::Weight symbolWeight = QFont::DemiBold;
    Highlight highlight{0.14, 0.08};
};

class IconButton : public KitButton
{
    Q_OBJECT

public:
    using Style = IconButtonStyle;

    explicit IconButton(const QString &symbol, const Style &st = {}, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    [[nodiscard]] const QString &symbol() const { return m_symbol; }
    // Turns the symbol about its centre, in degrees clockwise.
    void setRotation(qreal degrees);
    [[nodiscard]] qreal rotation() const { return m_rotation; }

    QSize sizeHint() const override;
    static void paint(QPainter &p, const QRectF &r, const QString &symbol, ButtonState state, Scheme scheme,
                      const Style &st = {}, qreal rotation = 0);

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

public:
    FocusShape focusShape() const override;

private:
    QString m_symbol;
    Style m_style;
    qreal m_rotation = 0;
};

struct TextButtonStyle {
    qreal fontSize = 11;
    qreal paddingX = 7;
    qreal paddingY = 4;
    qreal symbolSize = 8;
    qreal symbolSpacing = 3;
    Highlight highlight{0.12, 0.07};
};

// A text button tinted with a theme colour, optionally followed by a small
// symbol ("Stripe ↗").
class TextButton : public KitButton
{
    Q_OBJECT

public:
    using Style = TextButtonStyle;

    TextButton(const QString &title, const ThemeColor &tint, QWidget *parent = nullptr);

    void setTrailingSymbol(const QString &symbol);
    void setTint(const ThemeColor &tint);

    QSize sizeHint() const override;
    FocusShape focusShape() const override;
    [[nodiscard]] static QSizeF measure(const QString &title, const QString &symbol, const Style &st = {});
    static void paint(QPainter &p, const QRectF &r, const QString &title, const QString &symbol,
                      const QColor &tint, ButtonState state, Scheme scheme, const Style &st = {});

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
    QString m_symbol;
    Style m_style;
};

struct RowButtonStyle {
    qreal radius = 9;
    Highlight highlight{0.1, 0.055};
};

// A button whose label is a row of child widgets laid out by the caller;
// the children take no clicks, so the whole row reacts.
class RowButton : public KitButton
{
    Q_OBJECT

public:
    using Style = RowButtonStyle;

    explicit RowButton(QWidget *parent = nullptr);
    static void paint(QPainter &p, const QRectF &r, ButtonState state, Scheme scheme, const Style &st = {});
    FocusShape focusShape() const override;

protected:
    void childEvent(QChildEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

} // namespace zephlow
