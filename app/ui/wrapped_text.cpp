#include "ui/wrapped_text.h"

#include "ui/appearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zephlow {

namespace {

// The least width a wrapped text asks for: its words' as a label's would,
// but no more than a few words' worth, since a longer one breaks anyway.
constexpr int kLeastChars = 10;

} // namespace

// WrappedLabel

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QRect WrappedLabel::textRect() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

int WrappedLabel::flags() const
{
    // As a label aligns its text: by the text's own direction.
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return int(QStyle::visualAlignment(direction, alignment())) | Qt::TextWordWrap;
}

int WrappedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int extraX = m.left() + m.right() + 2 * margin();
    const int extraY = m.top() + m.bottom() + 2 * margin();
    const QSizeF size = ShapedBlock::wrappedSize(text(), font(), std::max(0, width - extraX));
    return int(std::ceil(size.height())) + extraY;
}

QSize WrappedLabel::sizeHint() const
{
    // A label's own width for its text, but never that of a long word.
    const QMargins m = contentsMargins();
    const int extraX = m.left() + m.right() + 2 * margin();
    const QFontMetricsF fm(font());
    const int width = std::min(QLabel::sizeHint().width(), int(std::ceil(fm.averageCharWidth() * 80)) + extraX);
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int least = int(std::ceil(QFontMetricsF(font()).averageCharWidth() * kLeastChars)) + m.left() + m.right()
        + 2 * margin();
    return {std::min(base.width(), least), base.height()};
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect box = textRect();
    const int f = flags();
    p.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    p.setFont(font());
    if (!m_shaped.fits(text(), font(), f, box.size(), p.layoutDirection()))
        m_shaped = ShapedBlock::make(text(), font(), f, box.size(), p.layoutDirection());
    m_shaped.draw(p, box);
}

// SelectableText

SelectableText::SelectableText(const QString &text, const QFont &font, const ThemeColor &color,
    QTextOption::WrapMode wrap, Qt::LayoutDirection direction, QWidget *parent)
    : QTextEdit(parent)
{
    setFont(font);
    document()->setDefaultFont(font);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wrap);
    option.setTextDirection(direction);
    document()->setDefaultTextOption(option);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    followScheme(this, color);
    // As a wrapping label's: its height comes from its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlainText(text);
}

void SelectableText::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const
{
    const std::unique_ptr<QTextDocument> laid(document()->clone());
    laid->setDefaultFont(font());
    laid->setTextWidth(std::max(0, width));
    return int(std::ceil(laid->size().height()));
}

QSize SelectableText::sizeHint() const
{
    // The text on one line where it is short, else the width a label takes.
    const std::unique_ptr<QTextDocument> laid(document()->clone());
    laid->setDefaultFont(font());
    const int width = int(std::ceil(
        std::min(laid->idealWidth(), QFontMetricsF(font()).averageCharWidth() * 80)));
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const
{
    // As a label's: its height on the widest line; layouts that know height
    // for width give it the height its width needs.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (height() != heightForWidth(width()))
        updateGeometry();
}

} // namespace zephlow
