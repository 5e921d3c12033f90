// The share cards' operations on the store: one month's card data built on
// demand from the live MRR, the MRR changes of recent facts and the daily
// MRR history; the months a card can be shown for; and the day key every
// user of the history shares. Nothing here is cached: each call reads the
// store and the settings afresh. Times are Unix seconds; calendar questions
// follow the user's time zone.
#pragma once

#include "core/saturated.h"
#include "share/share_data.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace zephlow {

class Settings;
class Store;

// The MRR of the selected accounts at an instant, from the live MRR, the
// changes of the events window and, before it, the daily history.
struct MRRAtInstant {
    struct Delta {
        qint64 date = 0;
        qint64 amount = 0; // in the display currency; 0 when it had no rate
    };

    qint64 now = 0;
    // Whole, as the dashboard keeps it: a day's MRR is taken from the true
    // figure, and saturates only as it is read.
    Saturated::WideSum live;
    // The latest first event second of the accounts: their changes are
    // known from there on.
    qint64 eventsStart = 0;
    QList<Delta> deltas;
    // The stored value of a day key, in the display currency, or none.
    std::function<std::optional<qint64>(const QString &dayKey)> snapshot;

    // The whole figure. lenient: for a month's first instant, which may take
    // the value at the events start when that lies less than two days later.
    [[nodiscard]] std::optional<Saturated::WideSum> at(qint64 t, bool lenient) const;
    // Sorts the changes by date and sums them from the latest back, so that
    // each instant of a card costs a search instead of a pass over them.
    void prepare();

private:
    // The live MRR less the changes dated after t (or at and after it).
    [[nodiscard]] Saturated::WideSum liveLess(qint64 t, bool including) const;
    // The live MRR less the sum of some changes, never below 0.
    [[nodiscard]] Saturated::WideSum lessChanges(__int128 changes) const;

    // Once prepared: the sum of the changes from each index on, wide enough
    // for any number of absurd changes.
    QList<__int128> m_sumsFrom;
};

struct ShareStore {
    // The card of the month containing month, as at now; none when no card
    // can be drawn.
    [[nodiscard]] static std::optional<ShareData> shareData(const Store &store, qint64 month, qint64 now);
    // The month starts with a card: the previous month first, then this one.
    [[nodiscard]] static QList<qint64> shareMonths(const Store &store, qint64 now);
    // The month the share tab opens on when none was stored: the previous
    // month during the first seven days, else this one.
    [[nodiscard]] static qint64 defaultShareMonth(qint64 now);
    // The first instant of the month containing t.
    [[nodiscard]] static qint64 monthStart(qint64 t);
    // "2025-03-03": the local date of t.
    [[nodiscard]] static QString dayKey(qint64 t);
    // "all", or the selected account's id.
    [[nodiscard]] static QString selectionKey(const Store &store);
    // Whether every selected account's figures are in: the store's total
    // leaves out an account still reading its cache, so until it is in, the
    // total is not the selection's MRR.
    [[nodiscard]] static bool figuresIn(const Store &store);

    // One stored day of the history: "<minor units> <currency>" in the
    // display currency asked for, else none. Pieces are split at spaces.
    [[nodiscard]] static std::optional<qint64> snapshotValue(const QString &text, const QString &display);
    // The stored day text of a selection, or none.
    [[nodiscard]] static std::optional<QString> snapshotText(
        const Settings &settings, const QString &selection, const QString &dayKey);
};

} // namespace zephlow
