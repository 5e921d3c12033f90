/*
 * Builds a month's card by walking the live MRR back through the dated changes, and by reading
 * stored day texts for instants before the events window. shareData fills an MRRAtInstant with the
 * live figure, the window's start, the snapshot reader and the changes, prepares it, and then asks
 * it for the value at each day's end and at the month's start. The same changes also feed the
 * card's movement. shareMonths offers a month only if shareData can build its card at the same
 * now.
 */
#include "share/share_store.h"

#include "core/calendar.h"
#include "core/saturated.h"
#include "store/store.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace zephlow {

namespace {

// A month start lenient enough to use the value at the events start.
constexpr qint64 kLenience = 172800;

QDateTime instant(qint64 t)
{
    // UTC only carries the second here: toSecsSinceEpoch gives the same number back whatever the
    // time spec.
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
}

// The fact's change in the display currency at its date, or none.
std::optional<qint64> converted(const Store &store, const Fact &fact)
{
    // The rate is asked for at the fact's own date, so a later rate doesn't alter what the change
    // was worth.
    return store.rates().convert(fact.mrrDelta, fact.currency.toLower(), store.display(), fact.date);
}

// The points of the days of the month starting at start that began before
// end, each valued at the earlier of its end and end, as shown; last takes
// the last point's whole figure.
QList<ShareData::Point> points(const MRRAtInstant &history, const Calendar &calendar, qint64 start, int days,
    qint64 end, int *elapsed = nullptr, Saturated::WideSum *last = nullptr)
{
    QList<ShareData::Point> list;
    int begun = 0;
    for (int d = 1; d <= days; ++d) {
        // Days are stepped by the calendar from the month's start, not by adding 86400 seconds,
        // since a day with a clock change can last 23 or 25 hours.
        const qint64 dayStart = calendar.adding(Calendar::Unit::day, d - 1, instant(start)).toSecsSinceEpoch();
        if (dayStart >= end)
            continue;
        // Counted before the value is looked up, so a day without a value still counts as begun.
        // The caller compares this count with the list's size to see how many days are missing.
        ++begun;
        const qint64 dayEnd = calendar.adding(Calendar::Unit::day, d, instant(start)).toSecsSinceEpoch();
        // The day under way is valued at end instead of its midnight. At noon on the 10th, with
        // end at now, point 10 is the live MRR.
        if (const std::optional<Saturated::WideSum> value = history.at(std::min(dayEnd, end), false)) {
            list.append({d, *value});
            if (last)
                *last = *value;
        }
    }
    if (elapsed)
        *elapsed = begun;
    return list;
}

// The custom name wins, then the selected account's name, then the names of all accounts. A
// selection whose account isn't found falls through to the last case.
QString cardName(const Store &store)
{
    // Spaces and tabs are trimmed; line breaks are part of the name.
    QString custom = store.settings().value(SettingKeys::shareName);
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype first = 0, last = custom.size();
    while (first < last && blank(custom[first]))
        ++first;
    while (last > first && blank(custom[last - 1]))
        --last;
    // A name of blanks only leaves first equal to last, so this gives an empty string and the
    // account names are used.
    custom = custom.mid(first, last - first);
    if (!custom.isEmpty())
        return custom;
    if (store.selection())
        if (const std::optional<AccountConfig> account = store.account(*store.selection()))
            return account->name;
    if (store.accounts().size() == 1)
        return store.accounts().first().name;
    QStringList names;
    for (const AccountConfig &account : store.accounts())
        names << account.name;
    return names.join(QStringLiteral(" + "));
}

} // namespace

// Entry i becomes the sum of the changes from i to the latest. Amounts 5, 3, 2 in date order give
// 10, 5, 2, 0; the extra 0 at the end serves an instant after the last change. It must run again
// after deltas are changed, as the sums don't follow them.
void MRRAtInstant::prepare()
{
    std::sort(deltas.begin(), deltas.end(), [](const Delta &a, const Delta &b) { return a.date < b.date; });
    m_sumsFrom.resize(deltas.size() + 1);
    m_sumsFrom[deltas.size()] = 0;
    for (qsizetype i = deltas.size() - 1; i >= 0; --i)
        m_sumsFrom[i] = m_sumsFrom[i + 1] + deltas[i].amount;
}

Saturated::WideSum MRRAtInstant::lessChanges(__int128 changes) const
{
    // Both whole: a live MRR past 64 bits less changes past them leaves what
    // they truly leave. No subscription makes an MRR below 0: changes that
    // would take an earlier day there (absurd ones, or some not known)
    // leave it at 0.
    return Saturated::WideSum::of(std::max<__int128>(0, live.whole() - changes));
}

Saturated::WideSum MRRAtInstant::liveLess(qint64 t, bool including) const
{
    // Sums of another length than deltas plus one aren't used, and the slower pass below gives the
    // answer. With changes at 10, 20, 20, 30 and t at 20, including starts at index 1 and the
    // other case at index 3.
    if (m_sumsFrom.size() == deltas.size() + 1) {
        const auto first = including
            ? std::lower_bound(deltas.begin(), deltas.end(), t, [](const Delta &d, qint64 v) { return d.date < v; })
            : std::upper_bound(deltas.begin(), deltas.end(), t, [](qint64 v, const Delta &d) { return v < d.date; });
        return lessChanges(m_sumsFrom[first - deltas.begin()]);
    }
    __int128 changes = 0;
    for (const Delta &delta : deltas)
        if (delta.date > t || (including && delta.date == t))
            changes += delta.amount;
    return lessChanges(changes);
}

// The sources are tried from the surest to the least: live from now on, the changes inside the
// events window, the lenient start, then the stored day. The order matters: the changes before
// eventsStart aren't all known, so liveLess can't be used for an earlier t.
std::optional<Saturated::WideSum> MRRAtInstant::at(qint64 t, bool lenient) const
{
    if (t >= now)
        return live;
    if (t >= eventsStart)
        return liveLess(t, false);
    // The gap is positive here, as t lies before eventsStart. A gap of 86400 seconds is accepted,
    // one of exactly 172800 is not. The changes at eventsStart itself are taken off too, which
    // gives the MRR just before them.
    if (lenient && eventsStart - t < kLenience)
        return liveLess(eventsStart, true);
    // The stored day that ends at t.
    if (const std::optional<qint64> stored = snapshot ? snapshot(ShareStore::dayKey(t - 1)) : std::nullopt)
        return *stored;
    return std::nullopt;
}

QString ShareStore::dayKey(qint64 t)
{
    // The local date is used, padded with zeros, so that keys have one fixed shape and sort in
    // date order. Stored history is found by this exact text.
    const QDate date = QDateTime::fromSecsSinceEpoch(t).date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString ShareStore::selectionKey(const Store &store)
{
    return store.selection().value_or(QStringLiteral("all"));
}

bool ShareStore::figuresIn(const Store &store)
{
    // With no engines selected this is true, since none is reading its cache.
    const QList<AccountEngine *> engines = store.selectedEngines();
    return std::none_of(
        engines.begin(), engines.end(), [](const AccountEngine *e) { return e->readingCache(); });
}

qint64 ShareStore::monthStart(qint64 t)
{
    return Calendar::current().startOfMonth(instant(t)).toSecsSinceEpoch();
}

std::optional<QString> ShareStore::snapshotText(
    const Settings &settings, const QString &selection, const QString &dayKey)
{
    // Each level is taken only when it has the right shape: a bad day or a
    // bad selection costs only itself.
    const std::optional<QVariantMap> daily = settings.value(SettingKeys::mrrDaily);
    if (!daily)
        return std::nullopt;
    const QVariant days = daily->value(selection);
    if (days.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant text = days.toMap().value(dayKey);
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    return text.toString();
}

std::optional<qint64> ShareStore::snapshotValue(const QString &text, const QString &display)
{
    // Repeated spaces make no empty pieces. For display "usd", "1200 usd" gives 1200, while "1200
    // eur" and "1200 USD" give none, as the currency must match exactly.
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[1] != display)
        return std::nullopt;
    // An optional sign, then digits only.
    const QString &number = pieces[0];
    const qsizetype digitsFrom = (number.startsWith(u'-') || number.startsWith(u'+')) ? 1 : 0;
    if (number.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < number.size(); ++i)
        if (number[i] < u'0' || number[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // Only digits and a sign get here, so a failure means the number doesn't fit 64 bits. It then
    // counts as no value.
    const qint64 value = number.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<ShareData> ShareStore::shareData(const Store &store, qint64 month, qint64 now)
{
    const DashboardData &data = store.data();
    // An MRR with missing parts would shift every earlier figure, because each day in the events
    // window is worked back from it.
    if (!data.mrr || data.mrrMissing != 0 || !figuresIn(store))
        return std::nullopt;

    const Calendar calendar = Calendar::current();
    ShareData card;
    card.monthStart = calendar.startOfMonth(instant(month)).toSecsSinceEpoch();
    const qint64 nextMonth = calendar.adding(Calendar::Unit::month, 1, instant(card.monthStart)).toSecsSinceEpoch();
    // A month that starts at now or later has no time to show.
    if (card.monthStart >= now)
        return std::nullopt;
    // A running month ends at now and is partial. When now is exactly the next month's start, the
    // month is whole.
    card.monthEnd = std::min(now, nextMonth);
    card.partial = card.monthEnd < nextMonth;
    card.daysInMonth = calendar.daysInMonth(instant(card.monthStart));
    card.currency = store.display();

    const QList<AccountEngine *> engines = store.selectedEngines();
    MRRAtInstant history;
    history.now = now;
    history.live = *data.mrr;
    const Settings &settings = store.settings();
    // Settings are held by reference, which is enough because history doesn't outlive this call.
    // The selection and the currency are copied into the function.
    history.snapshot = [&settings, selection = selectionKey(store), display = store.display()](const QString &day) {
        const std::optional<QString> text = snapshotText(settings, selection, day);
        return text ? snapshotValue(*text, display) : std::nullopt;
    };
    // The latest start is taken, because before it at least one account's changes are unknown and
    // the sum would be short.
    for (const AccountEngine *engine : engines)
        history.eventsStart = std::max(history.eventsStart, engine->eventsFrom());
    // Each change converted once, for the line and the movement.
    struct Change {
        const Fact *fact;
        std::optional<qint64> amount;
    };
    QList<Change> changes;
    for (const AccountEngine *engine : engines)
        for (const Fact &fact : engine->facts())
            if (fact.mrrDelta != 0) {
                changes.append({&fact, converted(store, fact)});
                // A change without a rate enters the line as 0, but keeps its empty amount in
                // changes so that the movement can leave it out.
                history.deltas.append({fact.date, changes.last().amount.value_or(0)});
            }
    history.prepare();

    int elapsed = 0;
    card.points = points(history, calendar, card.monthStart, card.daysInMonth, card.monthEnd, &elapsed, &card.end);
    card.start = history.at(card.monthStart, true);
    // At least two thirds of the begun days need a value. With 10 days begun, 6 points fail (18 <
    // 20) and 7 pass (21).
    if (!card.start || card.points.isEmpty() || 3 * card.points.size() < 2 * elapsed)
        return std::nullopt;

    const qint64 previousStart
        = calendar.adding(Calendar::Unit::month, -1, instant(card.monthStart)).toSecsSinceEpoch();
    const int previousDays = calendar.daysInMonth(instant(previousStart));
    card.previous = points(history, calendar, previousStart, previousDays, card.monthStart);
    // Too sparse a previous month only drops its own line; the card is still made. The limit is
    // rounded down: 20 points for 30 or 31 days, 18 for 28.
    if (card.previous.size() < 2 * previousDays / 3)
        card.previous.clear();

    // The month is taken from its start up to, but not including, monthEnd, so a change at the
    // next month's first second belongs to that month.
    for (const Change &change : std::as_const(changes))
        if (change.amount && change.fact->date >= card.monthStart && change.fact->date < card.monthEnd)
            card.movement.add(MRRMovement::kind(change.fact->kind, *change.amount), *change.amount);

    card.name = cardName(store);
    return card;
}

QList<qint64> ShareStore::shareMonths(const Store &store, qint64 now)
{
    const Calendar calendar = Calendar::current();
    const qint64 current = calendar.startOfMonth(instant(now)).toSecsSinceEpoch();
    const qint64 previous = calendar.adding(Calendar::Unit::month, -1, instant(current)).toSecsSinceEpoch();
    QList<qint64> months;
    // Each test builds a full card and discards it, so a call costs up to two runs over the facts.
    for (const qint64 month : {previous, current})
        if (shareData(store, month, now))
            months.append(month);
    return months;
}

qint64 ShareStore::defaultShareMonth(qint64 now)
{
    const Calendar calendar = Calendar::current();
    const qint64 current = calendar.startOfMonth(instant(now)).toSecsSinceEpoch();
    // The day is read in local time: the 7th still gives the previous month, the 8th the current
    // one. Whether that month has a card isn't checked here.
    if (QDateTime::fromSecsSinceEpoch(now).date().day() <= 7)
        return calendar.adding(Calendar::Unit::month, -1, instant(current)).toSecsSinceEpoch();
    return current;
}

} // namespace zephlow
