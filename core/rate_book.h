// Exchange rates Stripe applied to an account's balance transactions, kept per
// currency pair over time.
#pragma once

#include "ledger_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace zephlow {

class RateBook {
public:
    struct Point {
        qint64 ts = 0; // created of the entry that carried the rate
        double rate = 0; // target units per source unit, major units

        friend bool operator==(const Point &, const Point &) = default;
    };

    RateBook() = default;
    explicit RateBook(const QList<LedgerEntry> &entries) { add(entries); }

    // Takes a point from every entry paid in another currency than its
    // balance currency with a positive rate, whatever its category.
    void add(const QList<LedgerEntry> &entries);
    [[nodiscard]] bool isEmpty() const { return m_table.isEmpty(); }

    // amount in minor units of from, in minor units of to at the observed rate
    // nearest to at: the direct pair when it has any point, else the reverse
    // one. Equal codes give the amount unchanged. Absent without a rate, and
    // when the result is not finite or outside the signed 64-bit range.
    [[nodiscard]] std::optional<qint64> convert(qint64 amount, const QString &from, const QString &to,
                                                qint64 at) const;

private:
    struct Pair {
        QString from;
        QString to;

        friend bool operator==(const Pair &, const Pair &) = default;
        // Looked up for every conversion: the length and first characters of
        // each code are hash enough, and cheaper than hashing both texts.
        friend size_t qHash(const Pair &pair, size_t seed)
        {
            return ::qHash(head(pair.from) * 0x9E3779B97F4A7C15ULL ^ head(pair.to), seed);
        }
        static quint64 head(const QString &code)
        {
            quint64 value = quint64(code.size());
            for (qsizetype i = 0; i < std::min(code.size(), qsizetype(3)); ++i)
                value = value << 16 | code[i].unicode();
            return value;
        }
    };

    // The rate of the point nearest to at (the later one at equal distance).
    [[nodiscard]] std::optional<double> nearest(const Pair &pair, qint64 at) const;

    QHash<Pair, QList<Point>> m_table;
};

// Rounds a converted amount to whole minor units, halves away from zero;
// absent when it is not finite or outside the signed 64-bit range.
[[nodiscard]] std::optional<qint64> roundMinorUnits(double value);

} // namespace zephlow
