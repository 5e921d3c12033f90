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

// A session of three accounts shown in euros since mid-month, one partly
// without rates: the line falls when a currency leaves the total, and last
// month has days missing.
inline ShareData fallingSession()
{
    ShareData d = march();
    d.currency = QStringLiteral("eur");
    for (ShareData::Point &pt : d.points)
        pt.value = pt.day < 12 ? 421700 + pt.day * 310 : pt.day < 20 ? 233900 : 252600 + pt.day * 95;
    d.start = 421100;
    d.end = d.points.last().value;
    d.previous.clear();
    for (int day = 1; day <= 28; ++day)
        if (day % 4 != 0)
            d.previous.append({day, 398000 + day * 500});
    return d;
}

// A billion rupiah of MRR, with movements in the billions.
inline ShareData billionRupiah()
{
    ShareData d = march();
    d.name = QStringLiteral("Toko Langganan Nusantara");
    d.currency = QStringLiteral("idr");
    d.start = 98765432100;
    d.end = 100000000000;
    for (ShareData::Point &pt : d.points)
        pt.value = 98765432100 + pt.day * 39829613;
    d.points.last().value = d.end;
    d.previous.clear();
    d.movement.new_ = 2500000000;
    d.movement.expansion = 600000000;
    d.movement.contraction = -700000000;
    d.movement.churn = -1165432100;
    return d;
}

} // namespace zephlow::test
