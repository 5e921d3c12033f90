/*
 * Keeps the full text apart from the label's own text, which is the part that fits the current
 * width. A new text and a resize both lead to the same eliding step. The copy shortcut and the
 * context menu both take their text from one place, so they put the same thing on the clipboard.
 */
#include "screens/activity/selectable_line.h"

#include "ui/appearance.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include "ui/focus_ring.h"

#include <QMenu>

namespace zephlow {

SelectableLine::SelectableLine(const QFont &font, const ThemeColor &color, QWidget *parent)
    : QLabel(parent)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    followScheme(this, color);
}

void SelectableLine::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    elide();
}

QString SelectableLine::copiedText() const
{
    const QString selected = selectedText();
    // Selecting everything shown stands for the full text; a smaller selection is copied as it is
    // shown.
    return selected == text() ? m_full : selected;
}

void SelectableLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void SelectableLine::elide()
{
    const QString shown = QFontMetricsF(font()).elidedText(m_full, Qt::ElideMiddle, width());
    // A changed text drops the selection, so a resize that leaves the cut as it was keeps it.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

void SelectableLine::keyPressEvent(QKeyEvent *event)
{
    // Handled before QLabel sees the key, since its own copy would take the shortened text.
    if (event == QKeySequence::Copy && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(copiedText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SelectableLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"));
    copy->setEnabled(hasSelectedText());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(copiedText()); });
    QAction *all = menu.addAction(tr("Select All"));
    connect(all, &QAction::triggered, this, [this] { setSelection(0, int(text().size())); });
    FocusRing::exec(menu, this, event->globalPos());
}

} // namespace zephlow
