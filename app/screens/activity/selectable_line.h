// One line of text the user can select and copy, cut in the middle when it
// does not fit. Copying the whole shown line copies the whole text, never
// the ellipsis.
#pragma once

#include "ui/palette.h"

#include <QLabel>

namespace zephlow {

class SelectableLine : public QLabel
{
public:
    SelectableLine(const QFont &font, const ThemeColor &color, QWidget *parent = nullptr);

    [[nodiscard]] const QString &fullText() const { return m_full; }
    void setFullText(const QString &text);
    // What a copy of the current selection puts on the clipboard.
    [[nodiscard]] QString copiedText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void elide();

    QString m_full;
};

} // namespace zephlow
