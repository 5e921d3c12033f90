// The store's figures: one recompute gathers what the engines and settings
// give, computes the dashboard, menu-bar and away figures from copies of it,
// and publishes them; large walks and computations run on another thread
// first, and a result is published only while no later one has been. While
// an account still reads its cache no figure is published, only whether
// accounts sync, when they last did and their errors: a total without that
// account would show as the whole.
#pragma once

#include "core/rate_book.h"
#include "store/dashboard_compute.h"
#include "store/dashboard_data.h"
#include "store/ledger_cache.h"
#include "store/story_merge.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephlow {

class AccountEngine;
class Store;

class Figures {
public:
    explicit Figures(Store &store);
    ~Figures();
    Figures(const Figures &) = delete;
    Figures &operator=(const Figures &) = delete;

    // Every published figure again, at once.
    void recompute();
    // One recompute on a later turn of the event loop, however often asked.
    void scheduleRecompute();
    // A recompute at once, unless large ledger walks or story merges are due:
    // those run on another thread first, and the recompute follows. Large
    // figures are then made on another thread too, and published when in.
    void recomputeAfterWalks();
    [[nodiscard]] bool pending() const { return m_walking || m_recomputeQueued; }

    // The dashboard of engines in the published display currency and rates.
    [[nodiscard]] DashboardData compute(const QList<AccountEngine *> &engines, const QDateTime &now) const;

    // The currency most charges were paid in, "usd" without charges.
    [[nodiscard]] static QString preferredCurrency(const QHash<QString, qint64> &charges);

private:
    struct CurrencyChoice {
        QString autoCurrency;
        QStringList currencies;
        QString display;
    };
    struct Work;

    // The currencies of the engines' ledgers and the display currency.
    [[nodiscard]] CurrencyChoice currencyChoice(const QList<AccountEngine *> &ordered);
    [[nodiscard]] DashboardInputs inputs(const QList<AccountEngine *> &engines, const QDateTime &now,
        const QString &display, const RateBook &rates, bool withStories) const;
    // Takes what a recompute reads, on this thread.
    [[nodiscard]] Work take();
    // Publishes what a recompute made, unless a later one has.
    void publish(Work &&work);
    // Some account's cache is still being read.
    [[nodiscard]] bool holdingBack() const;
    // Whether the engines sync, when they last did and their errors.
    void publishState(const QList<AccountEngine *> &ordered);
    void walkAside(LedgerCache::Work work);
    void mergeAside(StoryMerge::Sources sources);
    void computeAside(Work work);
    void giveBackMemory();

    Store &m_store;
    // Only save work: a recompute gives what it would without them.
    mutable LedgerCache m_ledgers;
    mutable StoryMerge m_storyMerge;
    bool m_recomputeQueued = false;
    // Ledgers are being walked, stories merged or figures made on another
    // thread; what asks for a recompute meanwhile gets one when that is done.
    bool m_walking = false;
    bool m_recomputeAgain = false;
    // Recomputes by number: the last one whose inputs were taken, and the
    // last one published.
    quint64 m_taken = 0;
    quint64 m_shown = 0;
    // A walk or merge aside leaves what it replaced freed on other threads;
    // the recompute that follows has the allocator give that memory back.
    bool m_giveBackAfterRecompute = false;
};

} // namespace zephlow
