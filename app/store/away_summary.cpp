/*
 * Boils the facts of the away events down to counts and sums, and puts these into words. of()
 * picks the facts whose event id is in the given set, tallies them by the group that group()
 * names, and adds up payments and MRR changes after converting each into the display currency.
 * sentence() later works from the stored figures alone, taking the wording of each count from
 * label(). A kind without a group is missing from the counts but can still reach the sums.
 */
#include "store/away_summary.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/saturated.h"

#include <QStringList>

namespace zephlow {

namespace {

// Every count but 1 takes the "s", zero included.
QString plural(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

// Related kinds share a group: an added add-on and more seats both count as upgrades, and their
// opposites as downgrades.
std::optional<AwaySummary::Group> AwaySummary::group(FactKind kind)
{
    switch (kind) {
    case FactKind::signup:
        return Group::signups;
    case FactKind::trial:
        return Group::trials;
    case FactKind::trialConverted:
        return Group::converted;
    case FactKind::upgrade:
    case FactKind::addOn:
    case FactKind::moreSeats:
        return Group::upgrades;
    case FactKind::downgrade:
    case FactKind::removedAddOn:
    case FactKind::fewerSeats:
        return Group::downgrades;
    case FactKind::cancelScheduled:
        return Group::cancelScheduled;
    case FactKind::canceled:
        return Group::canceled;
    case FactKind::paymentFailed:
    case FactKind::pastDue:
        return Group::failed;
    case FactKind::refund:
        return Group::refunds;
    // These are not counted. A payment enters of() by its amount, and the others show only through
    // an MRR change, if they carry one.
    case FactKind::recovered:
    case FactKind::planSwitch:
    case FactKind::cancelUndone:
    case FactKind::paused:
    case FactKind::payment:
        return std::nullopt;
    }
    // Reached only by a value outside the listed kinds. With no default case, compilers can warn
    // when a new kind is not handled above.
    return std::nullopt;
}

// The plural goes on the noun, wherever it stands: "2 trials converted". "2 set to cancel" has no
// noun and stays the same for any count.
QString AwaySummary::label(Group group, qint64 count)
{
    const QString n = QString::number(count);
    const QString s = plural(count);
    switch (group) {
    case Group::signups:
        return n + QStringLiteral(" new subscription") + s;
    case Group::trials:
        return n + QStringLiteral(" new trial") + s;
    case Group::converted:
        return n + QStringLiteral(" trial") + s + QStringLiteral(" converted");
    case Group::upgrades:
        return n + QStringLiteral(" upgrade") + s;
    case Group::downgrades:
        return n + QStringLiteral(" downgrade") + s;
    case Group::cancelScheduled:
        return n + QStringLiteral(" set to cancel");
    case Group::canceled:
        return n + QStringLiteral(" cancellation") + s;
    case Group::failed:
        return n + QStringLiteral(" failed payment") + s;
    case Group::refunds:
        return n + QStringLiteral(" refund") + s;
    }
    // Every group returns above. A new group without a case would make reaching this line
    // undefined behaviour, here and in shortLabel().
    Q_UNREACHABLE();
}

// The count is not part of the text; it only chooses between singular and plural.
QString AwaySummary::shortLabel(Group group, qint64 count)
{
    const QString s = plural(count);
    switch (group) {
    case Group::signups:
        return QStringLiteral("new");
    case Group::trials:
        return QStringLiteral("trial") + s;
    case Group::converted:
        return QStringLiteral("converted");
    case Group::upgrades:
        return QStringLiteral("upgrade") + s;
    case Group::downgrades:
        return QStringLiteral("downgrade") + s;
    case Group::cancelScheduled:
        return QStringLiteral("set to cancel");
    case Group::canceled:
        return QStringLiteral("cancelled");
    case Group::failed:
        return QStringLiteral("failed");
    case Group::refunds:
        return QStringLiteral("refund") + s;
    }
    Q_UNREACHABLE();
}

// The counts form one piece, joined by commas, followed by payments and MRR as pieces of their
// own. Whatever is zero is left out, so two upgrades and one refund alone give "2 upgrades, 1
// refund".
QString AwaySummary::sentence() const
{
    QStringList parts;
    if (!counts.isEmpty()) {
        QStringList labels;
        for (const auto &[group, count] : counts)
            labels << label(group, count);
        parts << labels.join(QStringLiteral(", "));
    }
    if (payments > 0)
        parts << BidiText::amount(Money::format(payments, currency, true, true)) + QStringLiteral(" in payments");
    if (mrrDelta != 0)
        parts << Money::signedText(mrrDelta, currency, true) + QStringLiteral("/mo MRR");
    return PieceSeparator::join(parts);
}

std::optional<AwaySummary> AwaySummary::of(const QList<QList<Fact>> &facts, const QSet<QString> &eventIds,
    const QDateTime &since, const QString &display, const RateBook &rates)
{
    AwaySummary summary;
    summary.since = since;
    summary.currency = display;
    // Indexed by the group's enum value, so allGroups must have as many entries as the enum has
    // groups; the braces start every count at zero.
    std::array<qint64, allGroups.size()> counts{};
    // Gains and losses together: summed wide, so their order never turns the
    // sign.
    Saturated::WideSum mrrDelta;
    // Kept apart from the counts: a matching fact of a kind without a group still makes a summary,
    // though its counts may be empty.
    bool any = false;
    for (const QList<Fact> &list : facts) {
        for (const Fact &fact : list) {
            if (!eventIds.contains(fact.eventId))
                continue;
            any = true;
            if (const std::optional<Group> in = group(fact.kind))
                ++counts[size_t(*in)];
            // Converted at the rate of the payment's own date. An amount that cannot be converted
            // adds nothing, and the sum stops at the 64-bit limit instead of wrapping.
            if (fact.kind == FactKind::payment && fact.amount)
                summary.payments = Saturated::sum(summary.payments,
                    rates.convert(*fact.amount, fact.currency.toLower(), display, fact.date).value_or(0));
            if (fact.mrrDelta != 0)
                mrrDelta += rates.convert(fact.mrrDelta, fact.currency.toLower(), display, fact.date).value_or(0);
        }
    }
    if (!any)
        return std::nullopt;
    summary.mrrDelta = mrrDelta;
    for (Group each : allGroups)
        if (counts[size_t(each)] > 0)
            summary.counts.append({each, counts[size_t(each)]});
    return summary;
}

} // namespace zephlow
