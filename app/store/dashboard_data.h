// Everything the dashboard shows for a set of accounts, in one currency.
#pragma once

#include "core/market_rates.h"
#include "core/saturated.h"
#include "core/story.h"
#include "core/story_list.h"
#include "core/summarizer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zephlow {

// Amounts are minor units of the display currency; MRR figures per month.
struct DashboardData {
    struct Amount {
        qint64 amount = 0;
        QString currency;
        friend bool operator==(const Amount &, const Amount &) = default;
    };

    QList<PeriodSummary> summaries;
    StoryList stories;
    // Kept whole, past 64 bits too: what is taken from it or divided (a
    // card's earlier days, the figure per customer) starts from the true
    // figure. Read as an amount, it saturates.
    std::optional<Saturated::WideSum> mrr;
    // Net change of the last 30 days.
    std::optional<qint64> mrrChange;
    qint64 mrrGross = 0;
    qint64 mrrForeverOff = 0;
    qint64 mrrLimitedOff = 0;
    qint64 mrrPaused = 0;
    qint64 mrrCanceling = 0;
    MRRMovement movement;
    qint64 activeSubscriptions = 0;
    qint64 pastDueSubscriptions = 0;
    qint64 discountedSubscriptions = 0;
    qint64 freeSubscriptions = 0;
    qint64 pausedSubscriptions = 0;
    qint64 cancelingSubscriptions = 0;
    // The MRR in the one balance currency of the accounts, when that differs
    // from the display currency.
    std::optional<Amount> mrrInStripeCurrency;
    bool mrrConverted = false;
    std::optional<MarketRates> mrrRate;
    // Where the summaries' history starts while it does not reach back to the
    // accounts' beginning.
    std::optional<QDateTime> coverage;
    // Accounts left out of the MRR because they failed.
    qint64 mrrMissing = 0;
    bool backfilling = false;
    bool complete = false;
    // Items no rate converts: MRR currency groups, MRR changes and sales.
    qint64 unconverted = 0;
    // The whole history is stored but holds no sale the display currency can
    // show (none at all, or none a rate converts): nothing starts the all-time
    // window, which then reaches back to the distant past.
    bool allTimeUnbounded = false;

    // The first summary of the period, or none.
    [[nodiscard]] const PeriodSummary *summary(Period period) const
    {
        for (const PeriodSummary &summary : summaries)
            if (summary.period() == period)
                return &summary;
        return nullptr;
    }
    // The summary a screen draws: none for an all-time window without a
    // start, so no caption or axis reads from the year 1.
    [[nodiscard]] const PeriodSummary *shownSummary(Period period) const
    {
        if (period == Period::allTime && allTimeUnbounded)
            return nullptr;
        return summary(period);
    }
};

} // namespace zephlow
