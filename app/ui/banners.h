// Messages and text entry: the error banner, hint rows, and the key and
// plain fields on their shared field background.
#pragma once

#include "ui/focus_ring.h"
#include "ui/painted_widget.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/wrapped_text.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMimeData;

namespace zephlow {

class TextButton;

// One symbol, centred in a frame of a fixed width.
class SymbolLabel : public PaintedWidget
{
public:
    SymbolLabel(const QString &symbol, qreal size, const ThemeColor &color, qreal frameWidth = 0,
                QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paint(QPainter &p, const PaintContext &context) override;

private:
    QString m_symbol;
    qreal m_size;
    ThemeColor m_color;
    qreal m_frameWidth;
    QFont::Weight m_weight;
};

struct ErrorBannerStyle {
    qreal spacing = 8;
    qreal padding = 10;
    qreal radius = 10;
    qreal symbolSize = 12;
    qreal textSize = 11;
    qreal fillOpacity = 0.12;
};

class ErrorBanner : public PaintedWidget
{
public:
    using Style = ErrorBannerStyle;

    // Without retry there is no "Retry" button.
    explicit ErrorBanner(const QString &message, std::function<void()> retry = {}, QWidget *parent = nullptr);
    [[nodiscard]] SelectableText *messageLabel() const { return m_message; }
    [[nodiscard]] TextButton *retryButton() const { return m_retry; }

protected:
    void paint(QPainter &p, const PaintContext &context) override;

private:
    Style m_style;
    SelectableText *m_message = nullptr;
    TextButton *m_retry = nullptr;
};

struct HintRowStyle {
    qreal spacing = 7;
    qreal symbolSize = 11;
    qreal symbolFrame = 14;
    qreal textSize = 11;
};

class HintRow : public QWidget
{
public:
    using Style = HintRowStyle;
    struct Action {
        QString title;
        std::function<void()> run;
    };

    HintRow(const QString &symbol, const QString &text, std::optional<Action> action = {}, QWidget *parent = nullptr);
    [[nodiscard]] TextBlock *textLabel() const { return m_text; }
    [[nodiscard]] TextButton *actionButton() const { return m_action; }

private:
    TextBlock *m_text = nullptr;
    TextButton *m_action = nullptr;
};

struct FieldStyle {
    qreal height = 32;
    qreal radius = 8;
    qreal spacing = 8;
    qreal symbolSize = 11;
    qreal textSize = 12;
    qreal fillOpacity = 0.75;
    qreal borderOpacity = 0.12;
    qreal borderWidth = 1;
};

// The rounded, bordered background both fields wear.
class FieldBackground : public PaintedWidget, public FocusShaped
{
public:
    using Style = FieldStyle;

    explicit FieldBackground(QWidget *parent = nullptr);
    static void paint(QPainter &p, const QRectF &r, Scheme scheme, const Style &st = {});
    // The ring of the field's edit goes around the whole field.
    FocusShape focusShape() const override;

protected:
    void paint(QPainter &p, const PaintContext &context) override;
};

// The masked entry of a Stripe key, with a "Paste" button. The caller owns
// the key: it sets it with setKey and hears edits through keyChanged.
class KeyField : public FieldBackground
{
    Q_OBJECT

public:
    explicit KeyField(QWidget *parent = nullptr);

    [[nodiscard]] QString key() const;
    void setKey(const QString &key);
    [[nodiscard]] QLineEdit *edit() const { return m_edit; }
    [[nodiscard]] TextButton *pasteButton() const { return m_paste; }

    // The key a clipboard's contents give: its text without white space at
    // either end; none when it holds no text.
    [[nodiscard]] static std::optional<QString> pastedKey(const QMimeData *data);

public Q_SLOTS:
    void paste();

Q_SIGNALS:
    void keyChanged(const QString &key);
    void submitted();

private:
    QLineEdit *m_edit = nullptr;
    TextButton *m_paste = nullptr;
};

// A one-line text field; without a symbol, the text alone.
class PlainField : public FieldBackground
{
    Q_OBJECT

public:
    PlainField(const QString &placeholder, const QString &symbol, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] QLineEdit *edit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

private:
    QLineEdit *m_edit = nullptr;
};

} // namespace zephlow
