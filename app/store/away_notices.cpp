// What happened while the user was away, what the user has seen, and
// system notifications about new activity.
#include "store/away_notices.h"

#include "core/notice_text.h"
#include "core/piece_separator.h"
#include "store/store.h"

#include <QUuid>
#include <chrono>

namespace zephlow {

namespace {

// Each batch that add() announces restarts this wait, so batches less than four seconds apart end
// in one notice, four seconds after the last.
constexpr std::chrono::seconds kAwayNoticeDelay{4};
constexpr double kStoryGap = 3600;
constexpr qsizetype kMaxStoryNotices = 6;

// For text that follows other words in a sentence. Empty text has no front() to read, and half of
// a surrogate pair has no lower case of its own, so both are returned unchanged.
QString lowerFirst(QString text)
{
    if (!text.isEmpty() && !text.front().isSurrogate())
        text[0] = text.front().toLower();
    return text;
}

// A new random id on each call, for notices that have no story whose id they could carry.
QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

AwayNotices::AwayNotices(Store &store)
    : m_store(store)
{
}

// Marks the facts' events as away and as unread, then starts the delayed notice if one is wanted.
// In quiet mode the facts leave no mark here at all.
void AwayNotices::add(const QList<Fact> &facts, const QDateTime &since)
{
    Store &s = m_store;
    if (s.quiet())
        return;
    // A copy, handed back through its setter once complete. The away ids are changed in place
    // instead, so they have to be passed to the settings by hand below.
    QSet<QString> unread = s.m_unreadEventIds;
    for (const Fact &fact : facts) {
        s.m_awayEventIds.insert(fact.eventId);
        unread.insert(fact.eventId);
    }
    s.m_parts.settings->setAwayEventIds(s.m_awayEventIds);
    // The earliest start wins: with an away time since 9:00, a batch since 11:00 leaves it alone
    // and one since 8:00 moves it back.
    s.setAwaySince(s.m_awaySince ? std::min(*s.m_awaySince, since) : since);
    s.setUnreadEventIds(unread);
    s.m_parts.icon->play(true);
    s.scheduleRecompute();
    if (s.backgroundMode())
        return;
    // The switches for the kinds decide only whether a notice starts; the events of every fact
    // were recorded above either way.
    const bool announced = std::any_of(
        facts.begin(), facts.end(), [&](const Fact &fact) { return s.isEnabled(FactKinds::notice(fact.kind)); });
    if (announced)
        startNotice();
}

void AwayNotices::startNotice()
{
    // A newer notice calls off the pending one.
    startOwned(&m_store, notice(++m_notice));
}

// generation is m_notice as it stood when this notice began. If a second batch raises it from 1 to
// 2 during the sleep, the first notice wakes, finds 2 and ends without posting.
OwnedTask AwayNotices::notice(quint64 generation)
{
    co_await m_store.m_parts.sleep(kAwayNoticeDelay);
    if (m_notice != generation)
        co_return;
    // add() only scheduled a recompute, so it is run here before away() is read.
    m_store.recompute();
    const std::optional<AwaySummary> &away = m_store.away();
    // A plan switch alone, for example, falls in no group and brings no payment, so it posts
    // nothing even if it changed the MRR.
    if (!away || (away->counts.isEmpty() && away->payments <= 0))
        co_return;
    m_store.notifier().post(Notification{QStringLiteral("away"), NoticeText::of(u"While you were away"),
        NoticeText::of(u"%1", {NoticeText::Part::phrase(away->sentence())}), std::nullopt, std::nullopt});
}

void AwayNotices::panelOpened()
{
    Store &s = m_store;
    s.stats().panelOpened();
    // Seen applies to the summary now shown: without one, opening the panel leaves the mark alone,
    // and dismiss() clears it for the next.
    if (s.away())
        m_seen = true;
    if (!s.unreadEventIds().isEmpty()) {
        // The unread ids join those already highlighted before they are cleared; the other way
        // round they would be lost.
        s.setHighlightedEventIds(s.highlightedEventIds() + s.unreadEventIds());
        s.setUnreadEventIds({});
    }
}

// Ends the away time in memory and in the settings. Unread and highlighted events are not touched.
void AwayNotices::dismiss()
{
    Store &s = m_store;
    m_seen = false;
    if (s.m_awayEventIds.isEmpty() && !s.m_away)
        return;
    s.m_awayEventIds.clear();
    s.m_parts.settings->setAwayEventIds({});
    s.setAwaySince(std::nullopt);
    s.setAway(std::nullopt);
}


// Both arguments are taken by value because the coroutine suspends while names load, and the
// caller's own may be gone by then.
QCoro::Task<void> AwayNotices::notify(QList<Fact> facts, QPointer<AccountEngine> engine)
{
    Store &s = m_store;
    if (s.quiet() || !engine)
        co_return;
    QList<Fact> kept;
    for (const Fact &fact : facts)
        if (s.isEnabled(FactKinds::notice(fact.kind)))
            kept.append(fact);
    if (kept.isEmpty())
        co_return;

    // Only events of enabled kinds become unread here, whereas add() marks them all.
    if (s.backgroundMode()) {
        QSet<QString> unread = s.unreadEventIds();
        for (const Fact &fact : std::as_const(kept))
            unread.insert(fact.eventId);
        s.setUnreadEventIds(unread);
        s.m_parts.icon->play(true);
        co_return;
    }
    s.m_parts.icon->play(false);

    // Each customer is asked for once, in order of first appearance; facts without a customer are
    // left out.
    QStringList customers;
    for (const Fact &fact : std::as_const(kept))
        if (fact.customerId && !customers.contains(*fact.customerId))
            customers.append(*fact.customerId);
    // s is a plain reference, so after the wait self has to be tested before s is used. The
    // look-up by id also catches another engine having taken this one's place.
    const QPointer<Store> self(&s);
    co_await engine->ensureNames(customers);
    // The account may have been removed meanwhile.
    if (!self || !engine || engine->retired() || s.engine(engine->config().id) != engine.data())
        co_return;

    const QString accountId = engine->config().id;
    const QList<Story> stories = StoryBuilder::stories(kept, accountId, kStoryGap);
    // With nine stories, six are posted one by one and the closing notice below says "3 more
    // Stripe updates".
    for (qsizetype i = 0; i < std::min(stories.size(), kMaxStoryNotices); ++i) {
        const Story &story = stories[i];
        const Fact &headline = story.headline();
        using Part = NoticeText::Part;
        const QString dot = PieceSeparator::spaced();
        const QString kind = FactKinds::notificationTitle(headline.kind);
        // The account's name is added only when there are at least two accounts to tell apart.
        const NoticeText title = s.accounts().size() >= 2
            ? NoticeText::of(QStringLiteral("%1") + dot + QStringLiteral("%2"),
                {Part::phrase(kind), Part::text(engine->config().name)})
            : NoticeText::of(kind);
        const Part name = Part::text(s.customerName(story));
        const Part summary = Part::phrase(lowerFirst(story.summary()));
        NoticeText body = NoticeText::of(u"%1 %2", {name, summary});
        if (story.mrrDelta() != 0) {
            const Part mrr = Part::amount(s.signedMoney(story.mrrDelta(), headline.currency, story.end()));
            body = NoticeText::of(
                QStringLiteral("%1 %2") + dot + QStringLiteral("%3/mo MRR"), {name, summary, mrr});
        }
        s.notifier().post(Notification{story.id, title, body, headline.url, std::nullopt});
    }
    if (stories.size() > kMaxStoryNotices)
        s.notifier().post(Notification{freshId(),
            NoticeText::of(u"%1 more Stripe updates",
                {NoticeText::Part::text(QString::number(stories.size() - kMaxStoryNotices))}),
            NoticeText::of(u"Open Zephlow to see them all."), std::nullopt, std::nullopt});
}

void AwayNotices::sendTest()
{
    m_store.stats().capture(QStringLiteral("test_notification_sent"));
    startOwned(&m_store, test());
}

// Asks neither quiet() nor the switches for the kinds. In background mode the made-up id "test"
// becomes unread like an event's, and panelOpened() later moves it to the highlighted ones.
OwnedTask AwayNotices::test()
{
    Store &s = m_store;
    co_await s.m_parts.sleep(std::chrono::milliseconds(500));
    if (s.backgroundMode()) {
        s.setUnreadEventIds(s.unreadEventIds() + QSet<QString>{QStringLiteral("test")});
        s.m_parts.icon->play(true);
        co_return;
    }
    s.notifier().post(Notification{freshId(), NoticeText::of(u"New Subscription"),
        NoticeText::of(QStringLiteral("Acme Studio subscribed to Pro ($99/mo)") + PieceSeparator::spaced()
            + QStringLiteral("+$99/mo MRR")),
        std::nullopt, std::nullopt});
    s.m_parts.icon->play(false);
}

} // namespace zephlow
