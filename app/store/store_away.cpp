// What happened while the user was away, and what the user has seen.
#include "store/store.h"

#include <chrono>

namespace zephlow {

namespace {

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
    AwaySummary summary;
    summary.since = *m_awaySince;
    summary.currency = m_display;
    std::array<qint64, AwaySummary::allGroups.size()> counts{};
    bool any = false;
    for (const AccountEngine *engine : engines) {
        for (const Fact &fact : engine->facts()) {
            if (!m_awayEventIds.contains(fact.eventId))
                continue;
            any = true;
            if (const std::optional<AwaySummary::Group> group = AwaySummary::group(fact.kind))
                ++counts[size_t(*group)];
            if (fact.kind == FactKind::payment && fact.amount)
                summary.payments
                    += m_rates.convert(*fact.amount, fact.currency.toLower(), m_display, fact.date).value_or(0);
            if (fact.mrrDelta != 0)
                summary.mrrDelta
                    += m_rates.convert(fact.mrrDelta, fact.currency.toLower(), m_display, fact.date).value_or(0);
        }
    }
    if (!any)
        return std::nullopt;
    for (AwaySummary::Group group : AwaySummary::allGroups)
        if (counts[size_t(group)] > 0)
            summary.counts.append({group, counts[size_t(group)]});
    return summary;
}

void Store::panelOpened()
{
    m_parts.stats->panelOpened();
    if (m_away)
        m_awaySeen = true;
    if (!m_unreadEventIds.isEmpty()) {
        setHighlightedEventIds(m_highlightedEventIds + m_unreadEventIds);
        setUnreadEventIds({});
    }
}

void Store::dismissAway()
{
    m_awaySeen = false;
    if (m_awayEventIds.isEmpty() && !m_away)
        return;
    m_awayEventIds.clear();
    m_parts.settings->setAwayEventIds({});
    setAwaySince(std::nullopt);
    setAway(std::nullopt);
}

} // namespace zephlow
