// Painted texts: one line cut with an ellipsis when squeezed, and a block
// that wraps at its width (height for width): at word boundaries, and a word
// too wide for a line of its own (a path) anywhere, never cut at the edge.
// Both measure once per layout and paint in the scheme of their context.
#pragma once

#include "ui/painted_widget.h"
#include "ui/palette.h"
#include "ui/shaped_text.h"

#include <QFont>
#include <QSizeF>
#include <QString>

namespace zephlow {

struct TextModel {
    QString text;
    QFont font;
    ThemeColor color;
    // Digits of equal width, for figures that change (one line only).
    bool tabular = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;

    bool operator==(const TextModel &) const = default;
};

struct TextLineLayout {
    QSizeF size; // the whole text's width, or the width given when squeezed
    QString shown; // the text, or its elided form
    qreal ascent = 0;
    qreal descent = 0;
};

struct TextBlockLayout {
    QSizeF size;
};

// The layouts as pure functions, for painters that place texts themselves.
[[nodiscard]] TextLineLayout layoutLine(const TextModel &model, qreal width);
[[nodiscard]] TextBlockLayout layoutBlock(const TextModel &model, qreal width);
// Draws in rect, vertically as the model's alignment says, in the text's own
// direction.
void paintLine(QPainter &p, const QRectF &rect, const TextModel &model, const TextLineLayout &layout,
               const PaintContext &context);
void paintBlock(QPainter &p, const QRectF &rect, const TextModel &model, const PaintContext &context);

// Draws as p.drawText(box, flags, text) does, but laid out in the text's own
// direction (that of its first strong letter) whatever the painter's, and on
// the side flags give it: a cut right-to-left name has its "…" at its left
// and stands where a left-to-right one would.
void drawInOwnDirection(QPainter &p, const QRectF &box, int flags, const QString &text);

// A text as a menu item or action shows it: menus read '&' as the mark of a
// shortcut letter, so a name such as "R&D Tools" keeps its '&' doubled.
[[nodiscard]] QString menuText(QString text);

class TextLine : public ModelView<TextModel, TextLineLayout>
{
public:
    explicit TextLine(TextModel model = {}, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return model().text; }
    void setText(const QString &text);
    // The text as painted now.
    [[nodiscard]] const QString &shownText() const { return layout().shown; }

    bool hasHeightForWidth() const override { return false; }
    QSize minimumSizeHint() const override;

protected:
    TextLineLayout makeLayout(const TextModel &model, qreal width) const override;
    void paint(QPainter &p, const TextLineLayout &layout, const PaintContext &context) override;

private:
    // The shown text shaped, for the layout it was shaped for.
    ShapedText m_tabular;
    quint64 m_tabularFor = 0;
    ShapedBlock m_plain;
};

class TextBlock : public ModelView<TextModel, TextBlockLayout>
{
public:
    explicit TextBlock(TextModel model = {}, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return model().text; }
    void setText(const QString &text);

protected:
    TextBlockLayout makeLayout(const TextModel &model, qreal width) const override;
    void paint(QPainter &p, const TextBlockLayout &layout, const PaintContext &context) override;

private:
    ShapedBlock m_shaped;
};

} // namespace zephlow
