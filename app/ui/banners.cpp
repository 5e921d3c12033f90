/*
 * Builds the error banner, the hint rows and the two entry fields as horizontal rows of child
 * widgets; banner and fields paint a rounded background beneath them. A field passes on what the
 * user types but stays silent when its owner sets the text, so an owner can write a value back
 * from its handler without a loop. Both fields name themselves as the focus target of their edit,
 * which puts the ring around the whole field.
 */
#include "ui/banners.h"

#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "ui/text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

const QString kKeyPlaceholder = QStringLiteral("rk_live_\u2026");

// The edit draws neither frame nor macOS focus ring, because the field around it paints the border
// and has its own ring.
QLineEdit *plainEdit(const QFont &font, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setFont(font);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    followScheme(edit, Palette::primary());
    return edit;
}

} // namespace

// SymbolLabel

SymbolLabel::SymbolLabel(const QString &symbol, qreal size, const ThemeColor &color, qreal frameWidth,
                         QFont::Weight weight, QWidget *parent)
    : PaintedWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
    , m_frameWidth(frameWidth)
    , m_weight(weight)
{
    // Fixed both ways, so a layout gives the label its size hint and the spare width goes to the
    // text beside it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A frame width of 0 means as wide as the symbol. Sizes are rounded up to whole pixels, so a
// fraction is not cut off.
QSize SymbolLabel::sizeHint() const
{
    const qreal extent = Symbols::extent(m_size);
    return {int(std::ceil(m_frameWidth > 0 ? m_frameWidth : extent)), int(std::ceil(extent))};
}

void SymbolLabel::paint(QPainter &p, const PaintContext &context)
{
    Symbols::draw(p, m_symbol, QRectF(rect()).center(), m_size, m_weight, context.color(m_color));
}

// ErrorBanner

ErrorBanner::ErrorBanner(const QString &message, std::function<void()> retry, QWidget *parent)
    : PaintedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    const int pad = qRound(m_style.padding);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(qRound(m_style.spacing));
    // Aligned to the top, so the symbol stays beside the first line when the message wraps.
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), m_style.symbolSize,
                                   Palette::orange(), 0, QFont::Normal, this),
                   0, Qt::AlignTop);
    // The message is the program's English sentence, read left to right
    // whatever name it holds: a text the user can select takes its
    // direction from the first strong letter, even one inside an isolate.
    // A path or key in it breaks where it must; the banner grows to hold
    // every line.
    m_message = new SelectableText(message, Fonts::system(m_style.textSize), Palette::primary(),
        QTextOption::WrapAtWordBoundaryOrAnywhere, Qt::LeftToRight, this);
    row->addWidget(m_message, 1, Qt::AlignTop);
    // An empty function tests false; then there is no button and retryButton() returns null.
    if (retry) {
        m_retry = new TextButton(tr("Retry"), Palette::orange(), this);
        connect(m_retry, &QAbstractButton::clicked, this, [run = std::move(retry)] { run(); });
        row->addWidget(m_retry, 0, Qt::AlignTop);
    }
}

void ErrorBanner::paint(QPainter &p, const PaintContext &context)
{
    p.fillPath(Shapes::rounded(rect(), m_style.radius), context.color(Palette::orange(), m_style.fillOpacity));
}

// HintRow

HintRow::HintRow(const QString &symbol, const QString &text, std::optional<Action> action, QWidget *parent)
    : QWidget(parent)
{
    const Style st;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(st.spacing));
    row->addWidget(new SymbolLabel(symbol, st.symbolSize, Palette::secondary(), st.symbolFrame, QFont::Normal, this),
                   0, Qt::AlignTop);
    m_text = new TextBlock({text, Fonts::system(st.textSize), Palette::secondary(), false, Qt::AlignLeft | Qt::AlignTop},
                           this);
    row->addWidget(m_text, 1, Qt::AlignTop);
    if (action) {
        m_action = new TextButton(action->title, Palette::accent(), this);
        // The title is read before run is moved out. An action with an empty run still gets its
        // button, and the check keeps a click from throwing std::bad_function_call.
        connect(m_action, &QAbstractButton::clicked, this, [run = std::move(action->run)] {
            if (run)
                run();
        });
        row->addWidget(m_action, 0, Qt::AlignTop);
    }
}

// FieldBackground

FieldBackground::FieldBackground(QWidget *parent)
    : PaintedWidget(parent)
{
    setFixedHeight(qRound(Style{}.height));
    // The result is not used; the call makes sure the ring exists once there is a field.
    FocusRing::instance();
}

// Static and free of widget state, so the same background can be painted in any rectangle.
void FieldBackground::paint(QPainter &p, const QRectF &r, Scheme scheme, const Style &st)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(r, st.radius), Palette::textBackground().at(scheme, st.fillOpacity));
    Shapes::strokeInside(p, r, st.borderWidth, Palette::primary().at(scheme, st.borderOpacity),
                         [&st](const QRectF &inner) {
                             // The middle of the border line lies half its width inside the edge.
                             // A radius of 8 with a border of 1 gives 7.5 there, which keeps the
                             // outer corner at 8.
                             return Shapes::rounded(inner, st.radius - st.borderWidth / 2);
                         });
    p.restore();
}

// Uses the default style's radius, as the background does, so that ring and border stay parallel.
FocusShape FieldBackground::focusShape() const
{
    return {QRectF(rect()), Style{}.radius};
}

void FieldBackground::paint(QPainter &p, const PaintContext &context)
{
    paint(p, rect(), context.scheme);
}

// KeyField

KeyField::KeyField(QWidget *parent)
    : FieldBackground(parent)
{
    const Style st;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(qRound(st.spacing));
    row->addWidget(new SymbolLabel(QStringLiteral("key.fill"), st.symbolSize, Palette::faint(), 0, QFont::Normal, this));
    m_edit = plainEdit(Fonts::monospaced(st.textSize), this);
    // Masks only the display: text() still returns the characters themselves, which key() relies
    // on.
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setPlaceholderText(kKeyPlaceholder);
    FocusRing::setTarget(m_edit, this);
    row->addWidget(m_edit, 1);
    m_paste = new TextButton(tr("Paste"), Palette::accent(), this);
    row->addWidget(m_paste);
    // textEdited, unlike textChanged, is not raised by setText, which keeps setKey() silent.
    connect(m_edit, &QLineEdit::textEdited, this, &KeyField::keyChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &KeyField::submitted);
    connect(m_paste, &QAbstractButton::clicked, this, &KeyField::paste);
}

QString KeyField::key() const
{
    return m_edit->text();
}

// Setting equal text would still move the cursor to the end and drop the undo history, which would
// disturb typing when the owner hands back the key it just heard.
void KeyField::setKey(const QString &key)
{
    if (key == m_edit->text())
        return;
    m_edit->setText(key);
}

// Text of white space alone gives an empty key, not none, so pasting it clears the field.
std::optional<QString> KeyField::pastedKey(const QMimeData *data)
{
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text().trimmed();
}

void KeyField::paste()
{
    const auto key = pastedKey(QGuiApplication::clipboard()->mimeData());
    if (!key || *key == m_edit->text())
        return;
    // setText raises no textEdited, so the signal is sent by hand, and only after the edit holds
    // the new key, so that key() agrees with it in a handler.
    m_edit->setText(*key);
    Q_EMIT keyChanged(*key);
}

// PlainField

PlainField::PlainField(const QString &placeholder, const QString &symbol, QWidget *parent)
    : FieldBackground(parent)
{
    const Style st;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(qRound(st.spacing));
    if (!symbol.isEmpty())
        row->addWidget(new SymbolLabel(symbol, st.symbolSize, Palette::faint(), 0, QFont::Normal, this));
    m_edit = plainEdit(Fonts::system(st.textSize), this);
    m_edit->setPlaceholderText(placeholder);
    FocusRing::setTarget(m_edit, this);
    row->addWidget(m_edit, 1);
    // Despite its name, the field's textChanged follows the user's edits only; setText() does not
    // raise it.
    connect(m_edit, &QLineEdit::textEdited, this, &PlainField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &PlainField::submitted);
}

QString PlainField::text() const
{
    return m_edit->text();
}

// Returns early on equal text for the same reason as KeyField::setKey(): the cursor must stay
// where the user is typing.
void PlainField::setText(const QString &text)
{
    if (text == m_edit->text())
        return;
    m_edit->setText(text);
}

} // namespace zephlow
