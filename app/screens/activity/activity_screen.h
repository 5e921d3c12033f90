// The activity tab: the selected accounts' stories of the last 30 days,
// newest first under one heading per day, below a header row with the
// "Show payments" switch. Rows are kept by story id in the keyed list, so
// hover and the scroll position survive the store's periodic refresh; only
// rows in view are laid out in full and painted.
#pragma once

#include "panel/route.h"
#include "screens/common/story_row.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

namespace zephlow {

class CappedScroll;
class CheckBox;
class KeyedList;
class Store;

struct ActivityStyle {
    qreal headerPaddingX = 16;
    qreal headerPaddingY = 4;
    qreal captionSize = 11;
    qreal cap = 640;
    qreal itemSpacing = 1;
    qreal bottomPadding = 8;
    qreal titleLeading = 16;
    qreal titleTop = 12;
    qreal titleBottom = 3;
    qreal rowPaddingX = 8;
    qreal emptyPadding = 16;
    qreal emptySize = 11;
};

// One item of the list, as the model holds it.
struct ActivityItem {
    enum class Kind { title, story, empty };
    Kind kind = Kind::story;
    // The keyed list's key: the story id for stories.
    QString key;
    // The day title or the empty-state message.
    QString text;
    StoryRowModel row;

    bool operator==(const ActivityItem &) const = default;
};

struct ActivityModel {
    QList<ActivityItem> items;
    bool showPayments = false;

    // From the store's stories, titled as seen at the store's now.
    [[nodiscard]] static ActivityModel make(const Store &store);

    bool operator==(const ActivityModel &) const = default;
};

class ActivityScreen : public QWidget
{
    Q_OBJECT

public:
    using Style = ActivityStyle;

    ActivityScreen(Store &store, std::function<void(const Route &)> go, QWidget *parent = nullptr);

    [[nodiscard]] const ActivityModel &model() const { return m_model; }
    [[nodiscard]] KeyedList *list() const { return m_list; }
    [[nodiscard]] CappedScroll *scroll() const { return m_scroll; }
    [[nodiscard]] CheckBox *paymentsSwitch() const { return m_payments; }

    // The full layout of a story item, made when it first comes into view.
    [[nodiscard]] const StoryRowLayout &rowLayout(qsizetype index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void setRows();
    [[nodiscard]] qreal rowHeight(const StoryRowModel &row, qreal width);
    void paintItem(QPainter &p, qsizetype index, const QRectF &rect, ButtonState state, const PaintContext &c) const;

    Store &m_store;
    std::function<void(const Route &)> m_go;
    Style m_style;
    ActivityModel m_model;
    CheckBox *m_payments = nullptr;
    KeyedList *m_list = nullptr;
    CappedScroll *m_scroll = nullptr;
    int m_rowsWidth = -1;
    mutable QHash<qsizetype, StoryRowLayout> m_layouts;
    // Story row heights at m_rowsWidth.
    QHash<QString, qreal> m_heights;
};

} // namespace zephlow
