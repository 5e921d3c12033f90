// Keeping the accounts and the market rates up to date: forced syncs at
// start, the polling loop, syncs when the panel opens after a quiet spell,
// and the rate feed.
#pragma once

#include "core/owned_task.h"

#include <QCoroTask>
#include <QDateTime>
#include <optional>

namespace zephlow {

class AccountEngine;
class Store;

class Poller {
public:
    explicit Poller(Store &store);
    Poller(const Poller &) = delete;
    Poller &operator=(const Poller &) = delete;

    // The rates kept from the last run.
    void readMarketRates();
    // Forced syncs, a rate download and the polling loop; once.
    void start();
    [[nodiscard]] bool started() const { return m_loopStarted; }
    void refresh();
    // Syncs the engines that have not synced in the last 8 seconds.
    void syncIfIdle();
    void startSync(AccountEngine *engine, bool force);
    QCoro::Task<void> refreshMarketRates();
    // Rates are missing or more than six hours old.
    [[nodiscard]] bool marketRatesDue() const;

private:
    void startMarketRates();
    OwnedTask pollLoop();

    Store &m_store;
    bool m_loopStarted = false;
};

} // namespace zephlow
