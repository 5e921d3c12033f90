// Texts of the desktop's widgets that wrap as the kit's painted blocks do: at
// word boundaries, and a word too wide for a line of its own (a path, a key,
// a name without spaces) anywhere. Qt's labels would let such a word run
// past their edge, where it is cut, and take it as their least width.
#pragma once

#include "ui/palette.h"
#include "ui/shaped_text.h"

#include <QLabel>
#include <QTextEdit>
#include <QTextOption>

namespace zephlow {

// A plain-text label that wraps.
class WrappedLabel : public QLabel
{
public:
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QRect textRect() const;
    [[nodiscard]] int flags() const;

    mutable ShapedBlock m_shaped;
};

// A text the user can select and copy, as tall as its wrapped lines; what
// is copied is the text itself, without the wraps.
class SelectableText : public QTextEdit
{
public:
    // direction: the text's base direction; an English sentence holding a
    // name reads left to right whatever the name's first letter.
    SelectableText(const QString &text, const QFont &font, const ThemeColor &color,
        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere,
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return toPlainText(); }
    void setText(const QString &text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace zephlow
