/*
 * Turns a list of stories into day groups and supplies the words shown with them. Days are
 * compared as the Unix second at which the local day starts, so group() and title() must both take
 * that start from the current calendar.
 */
#include "screens/activity/activity_groups.h"

#include "core/calendar.h"
#include "ui/fmt.h"

namespace zephlow {

namespace {

qint64 startOfDay(const Calendar &calendar, qint64 t)
{
    return calendar.startOfDay(QDateTime::fromSecsSinceEpoch(t, Qt::UTC)).toSecsSinceEpoch();
}

} // namespace

QList<ActivityDay> ActivityGroups::group(const StoryList &stories)
{
    const Calendar calendar = Calendar::current();
    QList<ActivityDay> groups;
    const qsizetype count = std::min(stories.size(), kMaxStories);
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 day = startOfDay(calendar, stories[i].end());
        // Ends on Tuesday, Tuesday, Monday give two groups; Tuesday, Monday, Tuesday would give
        // three, two of them with the same day.
        if (groups.isEmpty() || groups.last().day != day)
            groups.append(ActivityDay{day, {}});
        groups.last().stories.append(i);
    }
    return groups;
}

QString ActivityGroups::title(qint64 day, qint64 now)
{
    const Calendar calendar = Calendar::current();
    const QDateTime today = calendar.startOfDay(QDateTime::fromSecsSinceEpoch(now, Qt::UTC));
    if (day == today.toSecsSinceEpoch())
        return QStringLiteral("Today");
    // The day before today's start, whatever its length.
    const QDateTime yesterday = calendar.startOfDay(today.addSecs(-1));
    if (day == yesterday.toSecsSinceEpoch())
        return QStringLiteral("Yesterday");
    return Fmt::weekday(day);
}

QString ActivityGroups::emptyMessage(const std::optional<QDateTime> &lastUpdated, const QMap<QString, QString> &errors)
{
    // Errors outrank an earlier successful update: the quiet "No activity" text needs an update
    // and no errors at all.
    if (!lastUpdated && errors.isEmpty())
        return QStringLiteral("Loading activity from Stripe\u2026");
    if (errors.isEmpty())
        return QStringLiteral("No activity in the last 30 days.");
    return QStringLiteral("Couldn't load activity. Check the error on Overview.");
}

QString ActivityGroups::timeText(qint64 end, qint64 now)
{
    // An end 59 seconds ago reads "now"; at 60 the relative form takes over.
    if (now - end < 60)
        return QStringLiteral("now");
    return Fmt::relative(end, now);
}

} // namespace zephlow
