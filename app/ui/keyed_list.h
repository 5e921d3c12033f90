// A vertical list of painted rows for the panel's scroll area. Rows are known
// by key: a refresh that inserts, removes or reorders rows keeps the hovered
// and pressed row and keeps the row at the top of the view where it was.
// Only the rows in view are painted; finding them is a binary search over
// the rows' offsets, so a list of thousands costs what its visible rows do.
#pragma once

#include "ui/buttons.h"
#include "ui/painted_widget.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;

namespace zephlow {

struct KeyedRow {
    QString key;
    // At the list's width; the screen's model works it out.
    qreal height = 0;
    // A section header: painted like any row, never hovered or pressed.
    bool section = false;

    bool operator==(const KeyedRow &) const = default;
};

// With an activate action the list is one Tab stop of the keyboard: it keeps
// a current row, which the arrow keys move over the rows that are not
// sections (Home, End, Page Up and Page Down too), and Return or Space
// activates it. Tab and Backtab leave the list
// at once and come back to that row. The focus ring goes around it.
class KeyedList : public PaintedWidget, public FocusShaped
{
public:
    // Paints row index into rect (in the list's coordinates).
    using PaintRow =
        std::function<void(QPainter &, qsizetype index, const QRectF &rect, ButtonState state, const PaintContext &)>;
    using Activate = std::function<void(const QString &key)>;

    // Where the ring goes around a row, given the row's rect.
    using RowShape = std::function<FocusShape(qsizetype index, const QRectF &rect)>;

    explicit KeyedList(PaintRow paintRow, Activate activate = {}, QWidget *parent = nullptr);
    void setRowShape(RowShape shape) { m_rowShape = std::move(shape); }

    // The row the keyboard is on; none before the list first has the focus.
    [[nodiscard]] const std::optional<QString> &currentKey() const { return m_current; }
    // Puts the keyboard on that row, if it is one that can be activated.
    void setCurrentKey(const QString &key);
    FocusShape focusShape() const override;

    [[nodiscard]] const QList<KeyedRow> &rows() const { return m_rows; }
    // Takes new rows. Hover and press stay with their keys, and the row at
    // the top of the enclosing scroll area stays at the same place in view.
    void setRows(QList<KeyedRow> rows);

    [[nodiscard]] qreal contentHeight() const { return m_offsets.isEmpty() ? 0 : m_offsets.last(); }
    [[nodiscard]] QRectF rowRect(qsizetype index) const;
    // The row at y, or -1 below the last and above the first.
    [[nodiscard]] qsizetype rowAt(qreal y) const;
    // The rows that meet the band from top to bottom: [first, last), empty
    // when none does.
    [[nodiscard]] std::pair<qsizetype, qsizetype> rowsIn(qreal top, qreal bottom) const;
    [[nodiscard]] qsizetype indexOf(const QString &key) const;

    [[nodiscard]] const std::optional<QString> &hoveredKey() const { return m_hovered; }
    [[nodiscard]] const std::optional<QString> &pressedKey() const { return m_pressed; }

    QSize sizeHint() const override;

protected:
    void paint(QPainter &p, const PaintContext &context) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // The next row from index in that direction that can be activated, or -1.
    [[nodiscard]] qsizetype step(qsizetype index, int direction) const;
    void moveCurrent(qsizetype index);
    // The row about a view's height from index in that direction that can be
    // activated; the last one in that direction near the end.
    [[nodiscard]] qsizetype pageFrom(qsizetype index, int direction) const;
    [[nodiscard]] QScrollArea *scrollArea() const;
    [[nodiscard]] std::optional<QString> keyAt(QPointF pos) const;
    void setHovered(const std::optional<QString> &key);
    void repaintRow(const std::optional<QString> &key);

    PaintRow m_paintRow;
    Activate m_activate;
    QList<KeyedRow> m_rows;
    QHash<QString, qsizetype> m_index;
    // m_offsets[i] is the top of row i; one more entry holds the total.
    QList<qreal> m_offsets{0};
    std::optional<QString> m_hovered;
    std::optional<QString> m_pressed;
    std::optional<QString> m_current;
    RowShape m_rowShape;
    // The band being painted, set by paintEvent.
    QRectF m_exposed;
};

} // namespace zephlow
