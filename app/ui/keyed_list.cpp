/*
 * Lays rows out by running totals of their heights and turns mouse and keyboard input into three
 * remembered keys: hovered, pressed and current. State is held by key and looked up as an index
 * when needed, so it survives new rows; setRows() rebuilds the index and the offsets together, and
 * geometry, painting and input all read them. Painting goes from paintEvent(), which notes the
 * exposed band, to paint(), which hands each row that meets it to the caller's function.
 * Activation, by click or by key, ends in the caller's other function.
 */
#include "ui/keyed_list.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zephlow {

KeyedList::KeyedList(PaintRow paintRow, Activate activate, QWidget *parent)
    : PaintedWidget(parent)
    , m_paintRow(std::move(paintRow))
    , m_activate(std::move(activate))
{
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The height comes from sizeHint() alone, which is why setRows() calls updateGeometry().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_activate) {
        setFocusPolicy(Qt::StrongFocus);
        FocusRing::instance();
    }
}

void KeyedList::setRows(QList<KeyedRow> rows)
{
    // Compares key, height and section only. A row whose painted content changed while these
    // stayed the same is not repainted from here.
    if (rows == m_rows)
        return;
    // Where the view's top row sits now, to put it back there.
    QScrollArea *area = scrollArea();
    std::optional<std::pair<QString, qreal>> anchor;
    // A list at its very top stays there: rows put above the first show.
    if (area && area->verticalScrollBar()->value() > 0) {
        // Taken before the rows are replaced, as rowAt() reads the old offsets. With rows 40 high
        // and a scroll of 100, the anchor is row 2, 20 down; a new row above moves its top from 80
        // to 120, and the scroll becomes 140.
        const qreal top = area->verticalScrollBar()->value();
        if (const qsizetype i = rowAt(top); i >= 0)
            anchor.emplace(m_rows[i].key, top - m_offsets[i]);
    }

    m_rows = std::move(rows);
    m_index.clear();
    m_index.reserve(m_rows.size());
    // Keys are expected to be unique: with a duplicate, the last row's index wins.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].key, i);
    m_offsets.resize(m_rows.size() + 1);
    m_offsets[0] = 0;
    // Negative heights count as zero, so the offsets never fall, which the binary searches rely
    // on.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_offsets[i + 1] = m_offsets[i] + std::max<qreal>(0, m_rows[i].height);
    if (m_hovered && indexOf(*m_hovered) < 0)
        m_hovered.reset();
    // A row that goes away while held down is forgotten, so the release activates nothing.
    if (m_pressed && indexOf(*m_pressed) < 0)
        m_pressed.reset();
    if (m_current && indexOf(*m_current) < 0)
        m_current.reset();

    updateGeometry();
    if (area) {
        // The area resizes its content on a later turn; the offset must be
        // reachable now.
        resize(width(), int(std::ceil(contentHeight())));
        if (anchor) {
            const qsizetype i = indexOf(anchor->first);
            if (i >= 0)
                area->verticalScrollBar()->setValue(int(std::lround(m_offsets[i] + anchor->second)));
        }
    }
    update();
    FocusRing::reshape(this);
}

QRectF KeyedList::rowRect(qsizetype index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    return QRectF(0, m_offsets[index], width(), m_offsets[index + 1] - m_offsets[index]);
}

qsizetype KeyedList::rowAt(qreal y) const
{
    if (m_rows.isEmpty() || y < 0 || y >= contentHeight())
        return -1;
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, y);
    // The total is left out of the search. With offsets 0, 40, 100, a y of 39 gives row 0 and a y
    // of 40 gives row 1. Of rows sharing a top, the last wins, so a row of no height is passed
    // over.
    return std::max<qsizetype>(0, (it - m_offsets.cbegin()) - 1);
}

std::pair<qsizetype, qsizetype> KeyedList::rowsIn(qreal top, qreal bottom) const
{
    if (m_rows.isEmpty() || bottom <= top)
        return {0, 0};
    // First: the first row whose bottom is below top; last: the first whose
    // top is at or below bottom.
    const auto begin = m_offsets.cbegin();
    const qsizetype first = std::upper_bound(begin + 1, m_offsets.cend(), top) - (begin + 1);
    const qsizetype last = std::lower_bound(begin, m_offsets.cend() - 1, bottom) - begin;
    // With offsets 0, 40, 100, 140, the band from 40 to 100 gives [1, 2): rows that only touch its
    // edges are left out.
    return {std::min(first, last), last};
}

qsizetype KeyedList::indexOf(const QString &key) const
{
    return m_index.value(key, -1);
}

QSize KeyedList::sizeHint() const
{
    // Rounded up so that a fractional total does not cut the last row: 100.4 asks for 101.
    return {400, int(std::ceil(contentHeight()))};
}

void KeyedList::paintEvent(QPaintEvent *event)
{
    // Stored before the base class runs, since paint() is not given the event.
    m_exposed = QRectF(event->rect());
    PaintedWidget::paintEvent(event);
}

void KeyedList::paint(QPainter &p, const PaintContext &context)
{
    // The band is the bounding rectangle of the exposed region, so rows between two separate dirty
    // areas are painted too.
    const QRectF band = m_exposed.isNull() ? QRectF(rect()) : m_exposed;
    const auto [first, last] = rowsIn(band.top(), band.bottom());
    for (qsizetype i = first; i < last; ++i) {
        const KeyedRow &row = m_rows[i];
        ButtonState state;
        if (!row.section) {
            state.hover = m_hovered == row.key;
            state.pressed = m_pressed == row.key;
        }
        m_paintRow(p, i, rowRect(i), state, context);
    }
}

QScrollArea *KeyedList::scrollArea() const
{
    // The content of a scroll area sits in its viewport.
    QWidget *viewport = parentWidget();
    // Null unless the list is itself the area's content widget; callers then do without scrolling.
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

std::optional<QString> KeyedList::keyAt(QPointF pos) const
{
    // Only y is looked at, so a release past the side edge still counts as on the row. Sections
    // give no key, which keeps hover and press off them.
    const qsizetype i = rowAt(pos.y());
    if (i < 0 || m_rows[i].section)
        return std::nullopt;
    return m_rows[i].key;
}

void KeyedList::repaintRow(const std::optional<QString> &key)
{
    if (key)
        if (const qsizetype i = indexOf(*key); i >= 0)
            update(rowRect(i).toAlignedRect());
}

void KeyedList::setHovered(const std::optional<QString> &key)
{
    if (key == m_hovered)
        return;
    // Both rows need a repaint, and the old one must be asked for before its key is overwritten.
    repaintRow(m_hovered);
    m_hovered = key;
    repaintRow(m_hovered);
}

void KeyedList::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(keyAt(event->position()));
    PaintedWidget::mouseMoveEvent(event);
}

void KeyedList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedWidget::mousePressEvent(event);
    m_pressed = keyAt(event->position());
    repaintRow(m_pressed);
    // The keys go on from the row the user clicked.
    if (m_pressed && hasFocus())
        setCurrentKey(*m_pressed);
}

void KeyedList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedWidget::mouseReleaseEvent(event);
    // Cleared before the action runs, and the key is kept in a local, so the action may replace
    // the rows.
    const std::optional<QString> pressed = std::exchange(m_pressed, std::nullopt);
    repaintRow(pressed);
    // A click is a press and a release on the same row.
    if (pressed && keyAt(event->position()) == pressed && m_activate)
        m_activate(*pressed);
}

void KeyedList::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    PaintedWidget::leaveEvent(event);
}

qsizetype KeyedList::step(qsizetype index, int direction) const
{
    // The start itself is not tested and may lie just outside: -1 going down finds the first row
    // that is not a section, and the row count going up finds the last.
    for (qsizetype i = index + direction; i >= 0 && i < m_rows.size(); i += direction)
        if (!m_rows[i].section)
            return i;
    return -1;
}

qsizetype KeyedList::pageFrom(qsizetype index, int direction) const
{
    // A view's height on, less a row's worth, so the row left stays in view.
    const QScrollArea *area = scrollArea();
    const qreal page = area ? area->viewport()->height() : height();
    const QRectF from = rowRect(index);
    // With rows 40 high in a view of 200, row 5 (top 200) pages down to y 360, row 9, and up to y
    // 40, row 1. The limits keep y inside the range rowAt() accepts.
    const qreal y = direction > 0 ? std::min(from.top() + page - from.height(), contentHeight() - 1)
                                  : std::max<qreal>(from.top() - page + from.height(), 0);
    qsizetype to = rowAt(y);
    // A row taller than the view can put y on the wrong side of it, so at least one step is taken.
    // Landing on a section goes on in the same direction, or turns back when only sections follow.
    if (to < 0 || (direction > 0 ? to <= index : to >= index))
        to = step(index, direction);
    else if (m_rows[to].section)
        to = step(to, direction) >= 0 ? step(to, direction) : step(to, -direction);
    // At the end already: the last row that can be activated.
    if (to < 0)
        to = step(direction > 0 ? m_rows.size() : -1, -direction);
    return to;
}

void KeyedList::setCurrentKey(const QString &key)
{
    const qsizetype i = indexOf(key);
    if (i >= 0 && !m_rows[i].section)
        moveCurrent(i);
}

void KeyedList::moveCurrent(qsizetype index)
{
    // Lets callers pass on a -1 from step() or pageFrom() unchecked.
    if (index < 0 || index >= m_rows.size())
        return;
    m_current = m_rows[index].key;
    if (hasFocus())
        if (QScrollArea *area = scrollArea()) {
            // The row whole, its ring included.
            const QRectF r = rowRect(index);
            // ensureVisible() takes a point and margins, so the margin reaches from the row's
            // centre: a height of 40 and a reach of 3 give 24.
            const qreal reach = FocusRingStyle().reach();
            area->ensureVisible(int(r.center().x()), int(r.center().y()), 0, int(r.height() / 2 + reach) + 1);
        }
    FocusRing::reshape(this);
}

FocusShape KeyedList::focusShape() const
{
    // Without a current row the ring goes around the whole list.
    const qsizetype i = m_current ? indexOf(*m_current) : -1;
    if (i < 0)
        return {QRectF(rect()), 6};
    if (m_rowShape)
        return m_rowShape(i, rowRect(i));
    return {rowRect(i), 6};
}

void KeyedList::focusInEvent(QFocusEvent *event)
{
    PaintedWidget::focusInEvent(event);
    // A click puts the keys on the row it pressed, where the view is.
    if (event->reason() == Qt::MouseFocusReason)
        return;
    // Back on the row the keyboard was on, from either side.
    const qsizetype current = m_current ? indexOf(*m_current) : -1;
    // The remembered row may have become a section since; then the first row that is not one is
    // taken.
    moveCurrent(current >= 0 && !m_rows[current].section ? current : step(-1, 1));
}

void KeyedList::keyPressEvent(QKeyEvent *event)
{
    const qsizetype current = m_current ? indexOf(*m_current) : -1;
    if (event->modifiers() == Qt::NoModifier && current >= 0 && FocusRing::engaged(this)) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // At either end step() gives -1 and the row stays, but the key is still used up.
            if (const qsizetype i = step(current, event->key() == Qt::Key_Down ? 1 : -1); i >= 0)
                moveCurrent(i);
            return;
        case Qt::Key_Home:
        case Qt::Key_End: {
            const bool home = event->key() == Qt::Key_Home;
            // Moved first, because moveCurrent() scrolls just far enough to show the row; the
            // scroll bar is then set over that.
            moveCurrent(home ? step(-1, 1) : step(m_rows.size(), -1));
            // All the way, with the sections before the first row.
            if (QScrollArea *area = scrollArea())
                area->verticalScrollBar()->setValue(home ? 0 : area->verticalScrollBar()->maximum());
            return;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            moveCurrent(pageFrom(current, event->key() == Qt::Key_PageDown ? 1 : -1));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_activate)
                m_activate(m_rows[current].key);
            return;
        default:
            break;
        }
    }
    PaintedWidget::keyPressEvent(event);
}

} // namespace zephlow
