// What happened while the user was away: counts per kind of change, payments
// received and the net MRR change, in one currency.
#pragma once

#include "core/fact.h"
#include "core/rate_book.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace zephlow {

struct AwaySummary {
    // Declaration order is the order of the counts and of the card's tiles.
    enum class Group { signups, trials, converted, upgrades, downgrades, cancelScheduled, canceled, failed, refunds };
    static constexpr std::array<Group, 9> allGroups{Group::signups, Group::trials, Group::converted,
        Group::upgrades, Group::downgrades, Group::cancelScheduled, Group::canceled, Group::failed, Group::refunds};

    // The group a fact of this kind counts in, if any.
    [[nodiscard]] static std::optional<Group> group(FactKind kind);
    // "2 upgrades"
    [[nodiscard]] static QString label(Group group, qint64 count);
    // The tile caption under the count: "upgrades"
    [[nodiscard]] static QString shortLabel(Group group, qint64 count);

    QDateTime since;
    // Only groups with at least one fact, in group order.
    QList<std::pair<Group, qint64>> counts;
    qint64 payments = 0;
    qint64 mrrDelta = 0;
    QString currency;

    // Of the facts, those of the away events, counted since then, amounts in
    // display at Stripe's rate of their time; absent when none is there.
    [[nodiscard]] static std::optional<AwaySummary> of(const QList<QList<Fact>> &facts,
        const QSet<QString> &eventIds, const QDateTime &since, const QString &display, const RateBook &rates);

    // The summary in one line, the notification's body.
    [[nodiscard]] QString sentence() const;

    friend bool operator==(const AwaySummary &, const AwaySummary &) = default;
};

} // namespace zephlow
