// Exchange rates Stripe applied to an account's balance transactions, kept per
// currency pair over time.
#pragma once

#include "core/ledger_entry.h"
#include "core/saturated.h"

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
    // Takes the points of another book, as adding the entries it was made
    // of would.
    void add(const RateBook &other);
    [[nodiscard]] bool isEmpty() const { return m_table.isEmpty(); }

    // Books with the same points convert every amount alike.
    friend bool operator==(const RateBook &, const RateBook &) = default;

    // amount in minor units of from, in minor units of to at the observed rate
    // nearest to at: the direct pair when it has any point, else the reverse
    // one. Equal codes give the amount unchanged. Absent without a rate, and
    // when the result is not finite or outside the signed 64-bit range.
    [[nodiscard]] std::optional<qint64> convert(qint64 amount, const QString &from, const QString &to,
                                                qint64 at) const;
    // The same for a total past 64 bits, kept in 128: absent only without a
    // rate.
    [[nodiscard]] std::optional<Saturated::WideSum> convert(Saturated::WideSum amount, const QString &from,
        const QString &to, qint64 at) const;

    // convert() from one code to another, with the codes' scales and points
    // looked up once for any number of amounts. Keeps what it needs of the
    // book. Amounts in time order (a ledger's) are the cheapest: the search
    // for a rate starts where the last one ended.
    class Conversion {
    public:
        [[nodiscard]] std::optional<qint64> operator()(qint64 amount, qint64 at);
        [[nodiscard]] std::optional<Saturated::WideSum> operator()(Saturated::WideSum amount, qint64 at);

        // Conversions that give the same amounts, at any time.
        friend bool operator==(const Conversion &a, const Conversion &b)
        {
            return a.m_same == b.m_same && a.m_fromScale == b.m_fromScale && a.m_toScale == b.m_toScale
                && a.m_reverse == b.m_reverse && a.m_points == b.m_points;
        }

    private:
        friend class RateBook;
        // The amount at the rate nearest to at, not yet rounded; absent
        // without a rate.
        [[nodiscard]] std::optional<double> exact(double amount, qint64 at);

        bool m_same = false;
        double m_fromScale = 0;
        double m_toScale = 0;
        // The direct pair's points, or the reverse pair's when the direct
        // pair has none.
        QList<Point> m_points;
        bool m_reverse = false;
        // The last search.
        qsizetype m_at = 0;
        std::optional<qint64> m_lastAt;
        double m_lastRate = 0;
    };
    [[nodiscard]] Conversion conversion(const QString &from, const QString &to) const;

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

    // Adds points in time order to a pair's points.
    void merge(const Pair &pair, const QList<Point> &points);

    // The index of the point nearest to at (the later one at equal distance)
    // among points in time order, of which there is at least one. Searching
    // starts at the index from.
    [[nodiscard]] static qsizetype nearest(const QList<Point> &points, qint64 at, qsizetype from = 0);

    QHash<Pair, QList<Point>> m_table;
};

// Rounds a converted amount to whole minor units, halves away from zero;
// absent when it is not finite or outside the signed 64-bit range.
[[nodiscard]] std::optional<qint64> roundMinorUnits(double value);

} // namespace zephlow
