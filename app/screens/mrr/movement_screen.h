// The MRR movement screen: for the store's period, the net change with what
// was gained and lost, gains and losses per bucket on a diverging chart,
// the split by kind and the customer stories behind it. Hovering the chart
// shows one bucket in the headline; the store's period is the overview's.
#pragma once

#include "core/period.h"
#include "core/story.h"
#include "core/story_list.h"
#include "screens/common/story_row.h"
#include "panel/screen_table.h"
#include "ui/buttons.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zephlow {

class CappedScroll;
class DivergingBarsView;
class MovementHeroView;
class MovementTableView;
class PeriodBarView;
class TextBlock;
class TextLine;

struct MovementTexts {
    static constexpr qsizetype kMaxChanges = 40;

    // The stories, in the store's order, with a fact inside range that moved
    // MRR; at most kMaxChanges of them.
    [[nodiscard]] static QList<Story> changed(const StoryList &stories, const DateRange &range);
    // How cancellations are counted, and where to change it.
    [[nodiscard]] static QString note(bool churnOnSchedule);
    // The card shown without movement: loading, or the period has none.
    [[nodiscard]] static QString unavailableTitle(bool hasSummary, Period period);
    [[nodiscard]] static QString unavailableText();
};

// A customer story as a compact, clickable row.
class MovementScreen : public QWidget {
    Q_OBJECT

public:
    MovementScreen(Store &store, std::function<void()> onBack, std::function<void(const Route &)> go,
        QWidget *parent = nullptr);

    void rebuild();
    [[nodiscard]] std::optional<qsizetype> hovered() const { return m_hovered; }
    // What the chart reports as the pointer moves; none when it leaves.
    void setHovered(std::optional<qsizetype> bucket);

    [[nodiscard]] PeriodBarView *periodBar() const { return m_periodBar; }
    [[nodiscard]] MovementHeroView *hero() const { return m_hero; }
    [[nodiscard]] DivergingBarsView *chart() const { return m_chart; }
    [[nodiscard]] MovementTableView *table() const { return m_table; }
    // The movement's blocks; hidden while the unavailable card shows.
    [[nodiscard]] QWidget *body() const { return m_body; }
    [[nodiscard]] QWidget *unavailable() const { return m_unavailable; }
    [[nodiscard]] TextLine *unavailableTitle() const { return m_unavailableTitle; }
    [[nodiscard]] const QList<StoryRowView *> &rows() const { return m_rows; }
    [[nodiscard]] QWidget *emptyText() const { return m_empty; }
    [[nodiscard]] TextBlock *note() const { return m_note; }
    [[nodiscard]] CappedScroll *scroll() const { return m_scroll; }

private:
    void rebuildHero();
    void rebuildRows(const QList<Story> &stories);

    Store &m_store;
    std::function<void()> m_onBack;
    std::function<void(const Route &)> m_go;
    Period m_period;
    std::optional<qsizetype> m_hovered;
    QList<QString> m_rowIds;
    // What changed: the heading and the rows.
    QWidget *m_changes = nullptr;

    PeriodBarView *m_periodBar = nullptr;
    QWidget *m_body = nullptr;
    MovementHeroView *m_hero = nullptr;
    DivergingBarsView *m_chart = nullptr;
    QWidget *m_axis = nullptr;
    MovementTableView *m_table = nullptr;
    QWidget *m_empty = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<StoryRowView *> m_rows;
    TextBlock *m_note = nullptr;
    QWidget *m_unavailable = nullptr;
    TextLine *m_unavailableTitle = nullptr;
    CappedScroll *m_scroll = nullptr;
};

} // namespace zephlow
