/*
 * Lists recent stories under day titles and opens the one that is pressed. A change in the store
 * or settings calls rebuild(), which makes a fresh ActivityModel and, if it or the list's width
 * differs, passes new rows to the list through setRows(). The list then calls back by index to
 * paint a row or shape its focus, and by key when one is pressed. Model, rows and m_layouts share
 * the same indexes, so each new model must be followed by setRows().
 */
#include "screens/activity/activity_screen.h"

#include "screens/activity/activity_groups.h"
#include "screens/activity/check_box.h"
#include "screens/common/screen_text.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/keyed_list.h"
#include "ui/scroll_memory.h"
#include "ui/text.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zephlow {

namespace {

const QString kMemory = QStringLiteral("activity");
// Keys of items that are not stories; story ids never start this way.
const QString kTitleKey = QStringLiteral("\u00a7day:");
const QString kEmptyKey = QStringLiteral("\u00a7empty");
const QString kEndKey = QStringLiteral("\u00a7end");

const Face &titleFace()
{
    static const Face f(Fonts::system(ActivityStyle().captionSize, QFont::DemiBold));
    return f;
}

const Face &emptyFace()
{
    static const Face f(Fonts::system(ActivityStyle().emptySize));
    return f;
}

} // namespace

// Everything a row shows is copied into the model up front, so two models can be compared to tell
// whether a refresh changed anything. Without groups the model is a single message item.
ActivityModel ActivityModel::make(const Store &store)
{
    ActivityModel m;
    m.showPayments = store.showPayments();
    const qint64 now = store.now().toSecsSinceEpoch();
    const bool emails = store.settings().showEmails();
    const StoryList &stories = store.data().stories;
    const QList<ActivityDay> groups = ActivityGroups::group(stories);
    if (groups.isEmpty()) {
        m.items.append({ActivityItem::Kind::empty, kEmptyKey,
                        ActivityGroups::emptyMessage(store.lastUpdated(), store.errors()), {}});
        return m;
    }
    for (const ActivityDay &group : groups) {
        // The key carries the day, not the words, so the row keeps its identity when "Today"
        // becomes "Yesterday".
        m.items.append({ActivityItem::Kind::title, kTitleKey + QString::number(group.day),
                        ActivityGroups::title(group.day, now), {}});
        for (const qsizetype i : group.stories)
            m.items.append({ActivityItem::Kind::story, stories[i].id, {},
                            StoryRowModel::make(store, stories[i], false, now, emails)});
    }
    return m;
}

ActivityScreen::ActivityScreen(Store &store, std::function<void(const Route &)> go, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_go(std::move(go))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(int(m_style.headerPaddingX), int(m_style.headerPaddingY), int(m_style.headerPaddingX),
                            int(m_style.headerPaddingY));
    row->addWidget(new TextLine(
        {QStringLiteral("Last 30 days"), Fonts::system(m_style.captionSize, QFont::DemiBold), Palette::secondary()},
        header));
    row->addStretch(1);
    m_payments = new CheckBox(QStringLiteral("Show payments"), header);
    row->addWidget(m_payments);
    layout->addWidget(header);
    // The box only writes to the store; the list changes when the observer below hears of
    // showPayments and rebuilds.
    connect(m_payments, &CheckBox::toggled, this, [this](bool on) { m_store.setShowPayments(on); });

    m_list = new KeyedList(
        [this](QPainter &p, qsizetype i, const QRectF &r, ButtonState s, const PaintContext &c) {
            paintItem(p, i, r, s, c);
        },
        [this](const QString &key) {
            for (const ActivityItem &item : std::as_const(m_model.items))
                if (item.kind == ActivityItem::Kind::story && item.key == key) {
                    // Remembered before navigating, so that the screen built on the way back finds
                    // the key. Returning straight after m_go also ends the loop, whatever
                    // navigation did to the model.
                    ScrollMemory::rows().insert(kMemory, key);
                    return m_go(Route::story(key));
                }
        });
    m_list->setRowShape([this](qsizetype index, const QRectF &rect) {
        // The list's last row is bottom padding with no item behind it, so its index equals the
        // item count and must not reach rowLayout().
        const QSizeF size = index < m_model.items.size() ? rowLayout(index).size : rect.size();
        return FocusShape{QRectF(rect.topLeft() + QPointF(m_style.rowPaddingX, 0), size), RowButtonStyle().radius};
    });
    m_list->installEventFilter(this);
    m_scroll = new CappedScroll(m_style.cap, kMemory, true, m_list, this);
    layout->addWidget(m_scroll, 1);

    using F = Store::Field;
    observe(store, this,
            {F::data, F::showPayments, F::lastUpdated, F::errors, F::accounts, F::selection, F::highlightedEventIds,
             F::display},
            [this] { rebuild(); });
    // The email switch lives in the settings, not among the store's fields observed above, so it
    // needs its own connection.
    connect(&store.settings(), &Settings::changed, this, [this](const QString &key) {
        if (key == SettingKeys::showEmails.key)
            rebuild();
    });
    // The rows must exist before a current key can be set on them.
    rebuild();
    // Back from a story, on its row; from another tab, at the top.
    m_list->setCurrentKey(ScrollMemory::rows().value(kMemory));
}

void ActivityScreen::rebuild()
{
    ActivityModel model = ActivityModel::make(m_store);
    {
        // Setting the box from the store would otherwise emit toggled and write the same value
        // back to the store.
        const QSignalBlocker blocker(m_payments);
        m_payments->setChecked(model.showPayments);
    }
    // An unchanged refresh stops here and keeps the measured layouts. The width counts too,
    // because row heights depend on it.
    if (model == m_model && m_rowsWidth == m_list->width())
        return;
    m_model = std::move(model);
    setRows();
}

qreal ActivityScreen::rowHeight(const StoryRowModel &row, qreal width)
{
    // Measuring a summary is most of a refresh's work, and summaries rarely
    // change between refreshes: heights are kept by what decides them.
    constexpr qsizetype kMaxHeights = 2000;
    // The separators keep a summary "ab" with chip "c" apart from "a" with "bc". The last
    // character packs three flags: unread with a tag but no email is 1 + 4, giving "5". The width
    // is not in the key, which is why setRows() empties the cache when it changes. Anything new
    // that affects a row's height must be added here.
    const QString key = row.summary + QChar(0x1f) + (row.chip ? row.chip->label() : QString()) + QChar(0x1f) +
                        QChar(u'0' + (row.unread ? 1 : 0) + (row.email ? 2 : 0) + (row.tag ? 4 : 0));
    if (const auto it = m_heights.constFind(key); it != m_heights.cend())
        return *it;
    // Dropping everything at the limit bounds the memory; heights still needed are measured again
    // as they are asked for.
    if (m_heights.size() >= kMaxHeights)
        m_heights.clear();
    return *m_heights.insert(key, storyRowHeight(row, width));
}

void ActivityScreen::setRows()
{
    // Layouts are kept by index, so a new model makes them stale even at the same width. Heights
    // are kept by content and outlive it.
    m_layouts.clear();
    // Compare before m_rowsWidth is updated below, or a change of width would go unnoticed and old
    // heights would be reused.
    if (m_rowsWidth != m_list->width())
        m_heights.clear();
    m_rowsWidth = m_list->width();
    const qreal rowWidth = m_rowsWidth - 2 * m_style.rowPaddingX;
    QList<KeyedRow> rows;
    rows.reserve(m_model.items.size() + 1);
    for (qsizetype i = 0; i < m_model.items.size(); ++i) {
        const ActivityItem &item = m_model.items[i];
        // Each item but the last carries the stack's spacing below it.
        const qreal gap = i + 1 < m_model.items.size() ? m_style.itemSpacing : 0;
        switch (item.kind) {
        case ActivityItem::Kind::title:
            // These parts must match the offsets paintItem() uses for a title, just as the
            // message's padding and line height below must match its own case there.
            rows.append({item.key, m_style.titleTop + titleFace().height() + m_style.titleBottom + gap, true});
            break;
        case ActivityItem::Kind::empty: {
            const qreal w = m_rowsWidth - 2 * m_style.emptyPadding;
            // At least one line is reserved, even if wrapping returns none.
            const qsizetype lines = std::max<qsizetype>(1, wrapLines(item.text, emptyFace(), w).size());
            rows.append({item.key, 2 * m_style.emptyPadding + lines * emptyFace().lineHeight() + gap, true});
            break;
        }
        case ActivityItem::Kind::story:
            rows.append({item.key, rowHeight(item.row, rowWidth) + gap, false});
            break;
        }
    }
    rows.append({kEndKey, m_style.bottomPadding, true});
    m_list->setRows(std::move(rows));
    m_list->update();
}

const StoryRowLayout &ActivityScreen::rowLayout(qsizetype index) const
{
    // Laid out on first need, by painting, a focus shape or a tooltip, so rows never looked at
    // cost only their height. setRows() clears the cache, so don't hold the returned reference
    // across it.
    auto it = m_layouts.find(index);
    if (it == m_layouts.end())
        it = m_layouts.insert(index,
                              layoutStoryRow(m_model.items[index].row, m_rowsWidth - 2 * m_style.rowPaddingX));
    return *it;
}

void ActivityScreen::paintItem(QPainter &p, qsizetype index, const QRectF &rect, ButtonState state,
                               const PaintContext &c) const
{
    // Nothing is drawn for the padding row at the end.
    if (index >= m_model.items.size())
        return;
    const ActivityItem &item = m_model.items[index];
    switch (item.kind) {
    case ActivityItem::Kind::title: {
        const QRectF box(rect.left() + m_style.titleLeading, rect.top() + m_style.titleTop,
                         rect.width() - m_style.titleLeading, titleFace().height());
        drawLine(p, box, titleFace(), item.text, c.color(Palette::secondary()));
        break;
    }
    case ActivityItem::Kind::empty: {
        const qreal w = rect.width() - 2 * m_style.emptyPadding;
        const QStringList lines = wrapLines(item.text, emptyFace(), w);
        const qreal lineH = emptyFace().lineHeight();
        for (qsizetype i = 0; i < lines.size(); ++i)
            drawLine(p,
                     QRectF(rect.left() + m_style.emptyPadding, rect.top() + m_style.emptyPadding + i * lineH, w,
                            lineH),
                     emptyFace(), lines[i], c.color(Palette::secondary()));
        break;
    }
    case ActivityItem::Kind::story: {
        const StoryRowLayout &l = rowLayout(index);
        // Sized from the layout, not from rect, because rect also includes the spacing below the
        // row.
        const QRectF box(rect.left() + m_style.rowPaddingX, rect.top(), l.size.width(), l.size.height());
        paintStoryRow(p, box, item.row, l, state, c);
        break;
    }
    }
}

// Watches the list for two things: tooltips, which belong to the unread dot alone, and resizes,
// which need the rows measured again.
bool ActivityScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype i = m_list->rowAt(help->pos().y());
        if (i >= 0 && i < m_model.items.size() && m_model.items[i].kind == ActivityItem::Kind::story) {
            // The dot is tested in the row's own coordinates. With a padding of 8 and a row top of
            // 100, a pointer at (20, 112) becomes (12, 12).
            const QPointF inRow = QPointF(help->pos()) - QPointF(m_style.rowPaddingX, m_list->rowRect(i).top());
            if (onUnreadDot(rowLayout(i), inRow)) {
                QToolTip::showText(help->globalPos(), unreadText(), m_list);
                return true;
            }
        }
        // Anywhere off a dot, a tooltip left from one is taken down, and the event goes no
        // further.
        QToolTip::hideText();
        return true;
    }
    // Row heights follow the width the list is given.
    if (watched == m_list && event->type() == QEvent::Resize && m_list->width() != m_rowsWidth)
        setRows();
    return QWidget::eventFilter(watched, event);
}

} // namespace zephlow
