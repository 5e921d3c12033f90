// How the activity tab cuts the store's stories into days, names the days
// and words an empty list; and the "how long ago" text of a story row.
#pragma once

#include "core/story.h"
#include "core/story_list.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zephlow {

struct ActivityDay {
    // The start of a local calendar day, Unix seconds.
    qint64 day = 0;
    // Indexes into the stories the groups were cut from, in their order.
    QList<qsizetype> stories;

    bool operator==(const ActivityDay &) const = default;
};

struct ActivityGroups {
    // More are never listed.
    static constexpr qsizetype kMaxStories = 300;

    // The first kMaxStories stories, cut into runs of the same local day of
    // their end; only the last group is compared, so input order holds.
    [[nodiscard]] static QList<ActivityDay> group(const StoryList &stories);
    // "Today", "Yesterday" or the weekday form, as seen at now.
    [[nodiscard]] static QString title(qint64 day, qint64 now);
    // What the list says while it has no groups.
    [[nodiscard]] static QString emptyMessage(const std::optional<QDateTime> &lastUpdated,
                                              const QMap<QString, QString> &errors);
    // "now" under a minute (and for an end in the future), else the short
    // relative text.
    [[nodiscard]] static QString timeText(qint64 end, qint64 now);
};

} // namespace zephlow
