// One month's card data: what a share card shows, in one currency.
#pragma once

#include "core/saturated.h"
#include "core/summarizer.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zephlow {

struct ShareData {
    // One day's MRR.
    struct Point {
        int day = 1; // 1-based day of its month
        qint64 value = 0; // minor units of the card's currency

        bool operator==(const Point &) const = default;
    };

    qint64 monthStart = 0; // Unix seconds: the first instant of the month
    // The end of the card's window: the start of the next month, or the
    // present moment while the month runs.
    qint64 monthEnd = 0;
    bool partial = false; // the month is still running
    QString name; // printed on the card
    QString currency = QStringLiteral("usd"); // lower-case code of every amount
    QList<Point> points; // ascending by day, only days that have a value
    QList<Point> previous; // the previous month's points, empty when not kept
    // MRR at the month's start, when known, and at the end of the window:
    // whole, past 64 bits too, so that the month's change and growth are
    // the true ones; each reads saturated where it is shown.
    std::optional<Saturated::WideSum> start;
    Saturated::WideSum end;
    MRRMovement movement; // the month's movement in the card's currency
    int daysInMonth = 30;

    bool operator==(const ShareData &) const = default;
};

} // namespace zephlow
