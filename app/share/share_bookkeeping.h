// What the store asks of the share cards after every recompute that is not
// quiet: keeping the day's MRR in the daily history, and the monthly card
// reminder on a month's last evening and the next month's first morning.
#pragma once

#include "store/store_parts.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zephlow {

class Settings;

class ShareBookkeeping : public ShareCards {
public:
    // Day keys kept per selection in the history.
    static constexpr qsizetype kKeptDays = 430;

    void recordMRRSnapshot(const Store &store) override;
    void checkMonthlyReminder(Store &store, const QDateTime &now) override;

    // The history with today's text under the selection, the oldest days
    // beyond the kept number dropped; none when today already holds it.
    // Other selections are kept as stored, and a day stored in another
    // form is dropped on its own.
    [[nodiscard]] static std::optional<QVariantMap> recorded(
        const std::optional<QVariantMap> &daily, const QString &selection, const QString &today, const QString &text);

    // The reminder a moment gives: its kind, the reminded month's start and
    // the notification's body; none outside the two moments.
    struct Moment {
        QString kind; // "last" or "first"
        qint64 month = 0;
        NoticeText body;

        bool operator==(const Moment &) const = default;
    };
    [[nodiscard]] static std::optional<Moment> moment(qint64 now);
    // The user's switch, on unless false is stored.
    [[nodiscard]] static bool monthlyReminderOn(const Settings &settings);
};

} // namespace zephlow
