// What happened while the user was away, and what the user has seen.
#include "store/store.h"

#include <chrono>

namespace zephlow {

namespace {

// Tracks events by id in three sets: away, unread and highlighted. New facts enter the first two,
// opening the panel moves unread ids to highlighted, and dismissing empties the away set. The
// delay lets facts that arrive close together share one notice.
constexpr std::chrono::seconds kAwayNoticeDelay{4};

} // namespace

void Store::addAway(const QList<Fact> &facts, const QDateTime &since)
{
    if (m_quiet)
        return;
    QSet<QString> unread = m_unreadEventIds;
    for (const Fact &fact : facts) {
        m_awayEventIds.insert(fact.eventId);
        unread.insert(fact.eventId);
    }
    m_parts.settings->setAwayEventIds(m_awayEventIds);
    // The earliest start wins: with 09:00 stored, a batch since 11:00 leaves 09:00.
    setAwaySince(m_awaySince ? std::min(*m_awaySince, since) : since);
    setUnreadEventIds(unread);
    m_parts.icon->play(true);
    scheduleRecompute();
    if (m_backgroundMode)
        return;
    const bool announced = std::any_of(
        facts.begin(), facts.end(), [&](const Fact &fact) { return isEnabled(FactKinds::notice(fact.kind)); });
    if (announced)
        startAwayNotice();
}

// If the counter goes from 6 to 7 and another batch makes it 8 during the wait, the task holding 7
// wakes, sees the mismatch and posts nothing.
void Store::startAwayNotice()
{
    // A newer notice calls off the pending one.
    startOwned(this, awayNotice(++m_awayNotice));
}

OwnedTask Store::awayNotice(quint64 generation)
{
    co_await m_parts.sleep(kAwayNoticeDelay);
    if (m_awayNotice != generation)
        co_return;
    recompute();
    const std::optional<AwaySummary> &away = m_away;
    if (!away || (away->counts.isEmpty() && away->payments <= 0))
        co_return;
    m_parts.notifier->post(Notification{QStringLiteral("away"), QStringLiteral("While you were away"),
        away->sentence(), std::nullopt, std::nullopt});
}

std::optional<AwaySummary> Store::computeAway(const QList<AccountEngine *> &engines) const
{
    if (m_awayEventIds.isEmpty() || !m_awaySince)
        return std::nullopt;
    QList<QList<Fact>> facts;
    for (const AccountEngine *engine : engines)
        facts.append(engine->facts());
    return AwaySummary::of(facts, m_awayEventIds, *m_awaySince, m_display, m_rates);
}

void Store::panelOpened()
{
    m_parts.stats->panelOpened();
    if (m_away)
        m_awaySeen = true;
    // Union first, then clear: ids highlighted by an earlier opening stay highlighted.
    if (!m_unreadEventIds.isEmpty()) {
        setHighlightedEventIds(m_highlightedEventIds + m_unreadEventIds);
        setUnreadEventIds({});
    }
}

void Store::dismissAway()
{
    m_awaySeen = false;
    // With nothing to dismiss, the settings are not written.
    if (m_awayEventIds.isEmpty() && !m_away)
        return;
    m_awayEventIds.clear();
    m_parts.settings->setAwayEventIds({});
    setAwaySince(std::nullopt);
    setAway(std::nullopt);
}

} // namespace zephlow
