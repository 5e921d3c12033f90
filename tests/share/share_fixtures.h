// Months of card data for the share tests: a typical one and the extremes.
#pragma once

#include "share/share_data.h"

#include <QDateTime>

namespace zephlow::test {

// Unix seconds of midnight UTC on a day; the tests run in UTC.
inline qint64 utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

// March 2026, finished: $1,200.00 rising to $1,500.00 in steps, after a
// February of 28 points.
inline ShareData march()
{
    ShareData d;
    d.monthStart = utc(2026, 3, 1);
    d.monthEnd = utc(2026, 4, 1);
    d.daysInMonth = 31;
    d.name = QStringLiteral("Acme Analytics");
    d.currency = QStringLiteral("usd");
    for (int day = 1; day <= 31; ++day)
        d.points.append({day, 120000 + (day - 1) * 1000});
    d.points.last().value = 150000;
    for (int day = 1; day <= 28; ++day)
        d.previous.append({day, 100000 + (day - 1) * 740});
    d.start = 120000;
    d.end = 150000;
    d.movement.new_ = 25000;
    d.movement.expansion = 12000;
    d.movement.contraction = -2000;
    d.movement.churn = -5000;
    return d;
}

// The same month still running on the 18th.
inline ShareData marchSoFar()
{
    ShareData d = march();
    d.partial = true;
    d.monthEnd = utc(2026, 3, 18) + 15 * 3600;
    d.points.resize(18);
    d.end = d.points.last().value;
    return d;
}

// A falling month without contraction.
inline ShareData fallingMonth()
{
    ShareData d = march();
    d.end = 95000;
    d.points.last().value = 95000;
    d.movement = {};
    d.movement.new_ = 3000;
    d.movement.churn = -28000;
    return d;
}

} // namespace zephlow::test
