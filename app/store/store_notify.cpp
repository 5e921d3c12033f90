// System notifications about new activity.
#include "store/store.h"

#include <QUuid>

namespace zephlow {

namespace {

constexpr double kStoryGap = 3600;
// With 8 stories, six get a notice of their own and a seventh reads "2 more Stripe updates".
constexpr qsizetype kMaxStoryNotices = 6;

// Half of a surrogate pair has no lower case by itself, so such text stays as it is; the empty
// check comes first because front() needs a character.
QString lowerFirst(QString text)
{
    if (!text.isEmpty() && !text.front().isSurrogate())
        text[0] = text.front().toLower();
    return text;
}

// A random id matches no earlier notice, so posting under it adds one instead of replacing one.
QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Drops facts whose kind is switched off, then either marks the rest unread or posts them grouped
// into stories. The parameters are held by value because the coroutine may resume after its caller
// has returned.
QCoro::Task<void> Store::notify(QList<Fact> facts, QPointer<AccountEngine> engine)
{
    if (m_quiet || !engine)
        co_return;
    QList<Fact> kept;
    for (const Fact &fact : facts)
        if (isEnabled(FactKinds::notice(fact.kind)))
            kept.append(fact);
    if (kept.isEmpty())
        co_return;

    if (m_backgroundMode) {
        // Being a set, it holds an event id once even when several facts share it.
        QSet<QString> unread = m_unreadEventIds;
        for (const Fact &fact : std::as_const(kept))
            unread.insert(fact.eventId);
        setUnreadEventIds(unread);
        m_parts.icon->play(true);
        co_return;
    }
    m_parts.icon->play(false);

    QStringList customers;
    for (const Fact &fact : std::as_const(kept))
        if (fact.customerId && !customers.contains(*fact.customerId))
            customers.append(*fact.customerId);
    // The store can go away during the wait, so self is tested before any member is read
    // afterwards. The comparison with m_engines also catches another engine registered under the
    // same account id.
    const QPointer<Store> self(this);
    co_await engine->ensureNames(customers);
    // The account may have been removed meanwhile.
    if (!self || !engine || engine->retired() || m_engines.value(engine->config().id) != engine.data())
        co_return;

    const QString accountId = engine->config().id;
    const QList<Story> stories = StoryBuilder::stories(kept, accountId, kStoryGap);
    for (qsizetype i = 0; i < std::min(stories.size(), kMaxStoryNotices); ++i) {
        const Story &story = stories[i];
        const Fact &headline = story.headline();
        QString title = FactKinds::notificationTitle(headline.kind);
        if (m_accounts.size() >= 2)
            title += QStringLiteral(" \u00B7 ") + engine->config().name;
        QString body = customerName(story) + u' ' + lowerFirst(story.summary());
        if (story.mrrDelta() != 0)
            body += QStringLiteral(" \u00B7 ") + signedMoney(story.mrrDelta(), headline.currency, story.end())
                + QStringLiteral("/mo MRR");
        // Carries the story's id, so a later notice with that id replaces this one.
        m_parts.notifier->post(Notification{story.id, title, body, headline.url, std::nullopt});
    }
    if (stories.size() > kMaxStoryNotices)
        m_parts.notifier->post(Notification{freshId(),
            QString::number(stories.size() - kMaxStoryNotices) + QStringLiteral(" more Stripe updates"),
            QStringLiteral("Open Zephlow to see them all."), std::nullopt, std::nullopt});
}

void Store::sendTestNotification()
{
    m_parts.stats->capture(QStringLiteral("test_notification_sent"));
    startOwned(this, testNotification());
}

OwnedTask Store::testNotification()
{
    co_await m_parts.sleep(std::chrono::milliseconds(500));
    // Read after the wait, so the mode at that moment decides. The fixed id keeps repeated tests
    // at one unread entry.
    if (m_backgroundMode) {
        setUnreadEventIds(m_unreadEventIds + QSet<QString>{QStringLiteral("test")});
        m_parts.icon->play(true);
        co_return;
    }
    m_parts.notifier->post(Notification{freshId(), QStringLiteral("New Subscription"),
        QStringLiteral("Acme Studio subscribed to Pro ($99/mo) \u00B7 +$99/mo MRR"), std::nullopt, std::nullopt});
    m_parts.icon->play(false);
}

} // namespace zephlow
