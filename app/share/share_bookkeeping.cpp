/*
 * Turns the store's current figures into two kinds of stored state: a nested map of selection, day
 * and text, and a flag per reminder already spent. recordMRRSnapshot() builds the day's text and
 * lets recorded() work out the new map without touching the settings itself.
 * checkMonthlyReminder() asks moment() whether the time calls for a reminder, spends its flag, and
 * only then looks for a card to announce.
 */
#include "share/share_bookkeeping.h"

#include "core/calendar.h"
#include "share/share_store.h"
#include "store/store.h"
#include "ui/fmt.h"

#include <QDateTime>

#include <algorithm>

namespace zephlow {

namespace {

constexpr int kLastDayHour = 18;
constexpr int kFirstDayHour = 10;

} // namespace

std::optional<QVariantMap> ShareBookkeeping::recorded(
    const std::optional<QVariantMap> &daily, const QString &selection, const QString &today, const QString &text)
{
    QVariantMap outer = daily.value_or(QVariantMap());
    QVariantMap days;
    const QVariant stored = outer.value(selection);
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap storedDays = stored.toMap();
        for (auto it = storedDays.begin(); it != storedDays.end(); ++it)
            if (it.value().typeId() == QMetaType::QString)
                days.insert(it.key(), it.value());
    }
    const QVariant current = days.value(today);
    // The sizes differ when a day in another form was left out above, so the cleaned map is
    // returned even though today's text is unchanged.
    if (current.typeId() == QMetaType::QString && current.toString() == text
        && days.size() == stored.toMap().size())
        return std::nullopt;
    days.insert(today, text);
    // QVariantMap keeps its keys sorted, and day keys sort by date.
    while (days.size() > kKeptDays)
        days.erase(days.begin());
    outer.insert(selection, days);
    return outer;
}

void ShareBookkeeping::recordMRRSnapshot(const Store &store)
{
    const DashboardData &data = store.data();
    // An incomplete total is not recorded, so the day keeps whatever an earlier call stored.
    if (!data.mrr || data.mrrMissing != 0)
        return;
    const QString today = ShareStore::dayKey(store.now().toSecsSinceEpoch());
    // The display is part of the text, so changing it during the day replaces today's entry even
    // at the same amount.
    const QString text = QString::number(qint64(*data.mrr)) + u' ' + store.display();
    Settings &settings = store.settings();
    if (const std::optional<QVariantMap> daily
        = recorded(settings.value(SettingKeys::mrrDaily), ShareStore::selectionKey(store), today, text))
        settings.setValue(SettingKeys::mrrDaily, daily);
}

bool ShareBookkeeping::monthlyReminderOn(const Settings &settings)
{
    return settings.monthlyReminder();
}

std::optional<ShareBookkeeping::Moment> ShareBookkeeping::moment(qint64 now)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(now);
    const int day = local.date().day();
    const int hour = local.time().hour();
    const Calendar calendar = Calendar::current();
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    const qint64 month = calendar.startOfMonth(instant).toSecsSinceEpoch();
    // The day and hour are local, and the window closes at midnight when the day changes: in April
    // it runs on the 30th from 18:00.
    if (day == calendar.daysInMonth(instant) && hour >= kLastDayHour) {
        const NoticeText::Part name = NoticeText::Part::text(Fmt::monthName(month));
        return Moment{QStringLiteral("last"), month,
            NoticeText::of(u"%1's almost done. Your %2 MRR card is ready to share.", {name, name})};
    }
    if (day == 1 && hour >= kFirstDayHour) {
        // The card is for the month just ended: 1 May at 10:00 goes back to 1 April at 10:00, then
        // to the start of April.
        const qint64 previous = calendar.adding(Calendar::Unit::month, -1, instant).toSecsSinceEpoch();
        const qint64 previousMonth = calendar.startOfMonth(QDateTime::fromSecsSinceEpoch(previous, Qt::UTC))
                                         .toSecsSinceEpoch();
        return Moment{QStringLiteral("first"), previousMonth,
            NoticeText::of(u"Your %1 MRR card is ready to share.",
                {NoticeText::Part::text(Fmt::monthName(previousMonth))})};
    }
    return std::nullopt;
}

void ShareBookkeeping::checkMonthlyReminder(Store &store, const QDateTime &now)
{
    Settings &settings = store.settings();
    // Nothing is spent until every selected account's MRR is in: a later
    // recompute may still fire this moment.
    if (store.quiet() || !monthlyReminderOn(settings) || !store.data().mrr || !ShareStore::figuresIn(store))
        return;
    const qint64 seconds = now.toSecsSinceEpoch();
    // The class name is needed because the variable being declared hides the function of the same
    // name.
    const std::optional<Moment> moment = ShareBookkeeping::moment(seconds);
    if (!moment)
        return;
    // The key holds both day and kind, so the last evening and the first morning are spent
    // separately, each at most once.
    const SettingKey<bool> flag = SettingKeys::reminder(ShareStore::dayKey(seconds), moment->kind);
    if (settings.value(flag))
        return;
    // Spent from here on, whether or not a card exists.
    settings.setValue(flag, true);
    if (!ShareStore::shareData(store, moment->month, seconds))
        return;
    // Stored before the branch below, so the reminded month is set whether a dot or a notification
    // follows.
    settings.setValue(SettingKeys::shareMonth, std::optional(QDateTime::fromSecsSinceEpoch(moment->month, Qt::UTC)));
    if (store.backgroundMode()) {
        store.setShareDot(true);
        return;
    }
    Notification note;
    note.id = flag.key;
    note.title = NoticeText::of(u"Your MRR card is ready");
    note.body = moment->body;
    note.open = QStringLiteral("share");
    store.notifier().post(note);
}

} // namespace zephlow
