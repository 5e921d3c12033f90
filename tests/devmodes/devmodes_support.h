// Shared pieces of the developer-mode tests: a pinned instant and a way to
// compare facts, which have no equality of their own.
#pragma once

#include "core/fact.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zephlow::test {

// 2025-06-15 12:00:00 UTC, a Sunday.
inline QDateTime pinnedNow()
{
    return QDateTime::fromSecsSinceEpoch(1749988800, Qt::UTC);
}

// Every field of a fact as one line, so lists of facts compare and print.
inline QString describe(const Fact &fact)
{
    return QStringList{fact.id, QString::number(int(fact.kind)), QString::number(fact.date), fact.eventId,
        fact.customerId.value_or("-"), fact.subscriptionId.value_or("-"), fact.phrase,
        QString::number(fact.mrrDelta), fact.currency, fact.amount ? QString::number(*fact.amount) : "-",
        fact.url ? fact.url->toString() : "-", fact.state.value_or("-")}
        .join(u'|');
}

inline QStringList describe(const QList<Fact> &facts)
{
    QStringList lines;
    for (const Fact &fact : facts)
        lines << describe(fact);
    return lines;
}

} // namespace zephlow::test
