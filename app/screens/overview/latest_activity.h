// The bottom of the overview: the latest stories by day with each day's MRR
// gained and lost, the link to all activity (or to Stripe) and the hint for
// a missing key permission.
#pragma once

#include "core/fact.h"
#include "screens/common/story_row.h"
#include "screens/overview/overview_model.h"
#include "ui/buttons.h"
#include "ui/paint_cache.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zephlow {

struct PaintContext;

// One story as the activity tab's row draws it, in its compact form.
struct CompactStoryRow {
    QString storyId;
    StoryRowModel row;

    bool operator==(const CompactStoryRow &) const = default;
};

struct LatestActivityModel {
    struct Group {
        DayHeader header;
        // "Nothing yet today." or "Nothing happened." for a group without stories.
        std::optional<QString> emptyText;
        QList<CompactStoryRow> rows;
        std::optional<QString> more;
        bool operator==(const Group &) const = default;
    };

    // Without groups: the "Latest" label and this text.
    std::optional<QString> emptyText;
    QList<Group> groups;
    // "See all activity" when some stories are left out, else "Open Stripe".
    bool seeAll = false;
    bool permissionHint = false;

    bool operator==(const LatestActivityModel &) const = default;
};

struct DayHeaderStyle {
    qreal spacing = 5;
    qreal fontSize = 11;
    qreal insetX = 8;
    qreal bottom = 3;
};

// Paints a day's title at the leading edge and its figures at the trailing one.
void paintDayHeader(QPainter &p, const DayHeader &h, const QRectF &r, const PaintContext &ctx,
                    const DayHeaderStyle &st = {});

class TextButton;

// Rebuilds its rows only when its model changes.
class LatestActivityView : public QWidget
{
    Q_OBJECT

public:
    explicit LatestActivityView(QWidget *parent = nullptr);

    [[nodiscard]] const LatestActivityModel &model() const { return m_model; }
    void setModel(LatestActivityModel model);

    [[nodiscard]] QList<StoryRowView *> rows() const { return m_rows; }
    // The "N more …" buttons, one per group that has more.
    [[nodiscard]] QList<TextButton *> moreButtons() const { return m_more; }
    [[nodiscard]] TextButton *linkButton() const { return m_link; }
    [[nodiscard]] QWidget *hint() const { return m_hint; }

Q_SIGNALS:
    void storyOpened(const QString &storyId);
    void activityOpened();
    void stripeOpened();
    void keysOpened();

private:
    void rebuild();

    LatestActivityModel m_model;
    QVBoxLayout *m_layout = nullptr;
    QList<StoryRowView *> m_rows;
    QList<TextButton *> m_more;
    TextButton *m_link = nullptr;
    QWidget *m_hint = nullptr;
};

} // namespace zephlow
