// What happened while the user was away, what the user has seen, and the
// system notifications about new activity.
#pragma once

#include "core/owned_task.h"
#include "sync/account_engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <optional>

namespace zephlow {

class Store;

class AwayNotices {
public:
    explicit AwayNotices(Store &store);
    AwayNotices(const AwayNotices &) = delete;
    AwayNotices &operator=(const AwayNotices &) = delete;

    // Facts an engine brought in that happened since the user last looked.
    void add(const QList<Fact> &facts, const QDateTime &since);
    [[nodiscard]] bool seen() const { return m_seen; }
    void panelOpened();
    void dismiss();

    // Notifications about facts an engine brought in with new events.
    QCoro::Task<void> notify(QList<Fact> facts, QPointer<AccountEngine> engine);
    void sendTest();

private:
    void startNotice();
    OwnedTask notice(quint64 generation);
    OwnedTask test();

    Store &m_store;
    bool m_seen = false;
    // Bumped to call off the pending away notice.
    quint64 m_notice = 0;
};

} // namespace zephlow
