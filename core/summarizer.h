// What the dashboard shows for each period: money taken, its comparison with
// the range before, sales per chart bucket, subscriptions won and lost, and
// the movement of MRR.
#pragma once

#include "core/fact.h"
#include "core/ledger_entry.h"
#include "core/period.h"
#include "core/saturated.h"

#include <QDateTime>
#include <QList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zephlow {

// Running sums of sales by category, in minor units of the display currency.
struct Totals {
    qint64 gross = 0; // charges
    qint64 fees = 0; // of charges
    qint64 refunds = 0; // positive: money that went back
    qint64 disputes = 0; // positive: money held in disputes
    qint64 net = 0; // charges, refunds and disputes
    qint64 payments = 0; // number of charges

    // Adds the sale by its category; other categories change nothing.
    void apply(const Sale &sale);

    friend bool operator==(const Totals &, const Totals &) = default;
};

// MRR changes split four ways, each with its count. Amounts keep their sign.
// The kinds are summed wide, as they are combined into the net: three gains
// and two losses of the largest amount net the largest gain, not nothing.
// Each reads saturated.
struct MRRMovement {
    // new is a keyword, hence the underscore.
    enum class Kind { new_, expansion, contraction, churn };

    Saturated::WideSum new_;
    Saturated::WideSum expansion;
    Saturated::WideSum contraction;
    Saturated::WideSum churn;
    qint64 newCount = 0;
    qint64 expansionCount = 0;
    qint64 contractionCount = 0;
    qint64 churnCount = 0;

    // The movement a fact with this MRR delta makes. Signups and the like are
    // new and cancellations churn whatever the delta; for the other kinds the
    // sign decides, and no change at all counts as contraction.
    [[nodiscard]] static Kind kind(FactKind factKind, qint64 delta);

    void add(Kind kind, qint64 amount);
    // The four kinds together, saturated only once summed.
    [[nodiscard]] qint64 net() const;
    // Changes that cancel out still make a movement.
    [[nodiscard]] bool isEmpty() const
    {
        return newCount + expansionCount + contractionCount + churnCount == 0;
    }

    friend bool operator==(const MRRMovement &, const MRRMovement &) = default;
};

inline size_t qHash(MRRMovement::Kind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

// One change of a customer's MRR in minor units of the display currency per
// month, negative for a loss.
struct MRRChange {
    MRRChange(qint64 ts, MRRMovement::Kind kind, qint64 amount)
        : ts(ts)
        , kind(kind)
        , amount(amount)
    {
    }

    qint64 ts; // Unix seconds
    MRRMovement::Kind kind;
    qint64 amount;
};

// Everything one period shows. The window is fixed; the lists hold one
// element per bucket of the window.
class PeriodSummary {
public:
    explicit PeriodSummary(PeriodWindow window);

    [[nodiscard]] Period period() const { return m_window.period; }
    [[nodiscard]] Period id() const { return m_window.period; }
    [[nodiscard]] const PeriodWindow &window() const { return m_window; }

    // Growth of gross over the previous range: 0.25 is a quarter more. Absent
    // without a previous figure, or when it is 0.
    [[nodiscard]] std::optional<double> change() const;

    Totals totals;
    // Gross of the charges of the previous range; absent when the history
    // does not reach back that far.
    std::optional<qint64> previousGross;
    QList<qint64> series; // gross of charges
    QList<qint64> counts; // number of charges
    qint64 newSubscriptions = 0;
    // Absent when the events do not reach back to the start of the range;
    // cancellations are counted exactly when the movement is known.
    std::optional<MRRMovement> movement;
    QList<qint64> mrrGains; // positive changes
    QList<qint64> mrrLosses; // changes of zero or less
    // Each bucket's changes together, summed wide: where its gains and
    // losses were both cut, the bucket still reads with the sign of its
    // whole.
    QList<qint64> mrrNet;
    std::optional<qint64> canceledSubscriptions;

private:
    PeriodWindow m_window;
};

// Sales in time order, in blocks of a few dozen with the running sums of all
// sales before each block, so that what any range of time holds takes a
// search of the blocks and a short walk inside two of them however many
// sales there are. Inside a block every sale takes the same few bytes: its
// time as an offset from the block's first, what it is, and its amounts,
// each in as many bytes as the block's largest needs. Copies share the
// data.
class SaleIndex {
    struct Data;
    // A range end walks at most half a block, a range inside one block at
    // most the block: a few dozen sales, against 72 bytes kept per block.
    static constexpr size_t kBlockSize = 32;

public:
    // What the sales of a range add up to. Sums wrap around like unsigned
    // numbers, so a range's figure is exact wherever adding the sales one by
    // one would not overflow: always, where sumsFit() says so.
    struct Sums {
        quint64 chargeGross = 0;
        quint64 chargeFees = 0;
        quint64 charges = 0;
        quint64 refundGross = 0;
        quint64 disputeGross = 0;
        // Of charges, refunds and disputes.
        quint64 net = 0;
        quint64 newSubscriptions = 0;

        Sums &operator+=(const Sums &other);
        Sums &operator-=(const Sums &other);

        friend bool operator==(const Sums &, const Sums &) = default;
    };

    // Takes the sales one by one, in any order; in time order is cheapest.
    class Builder {
    public:
        Builder() = default;
        // Reuses the memory of an index that nothing else holds.
        explicit Builder(SaleIndex &&previous);

        void reserve(qsizetype size);
        void add(qint64 created, QStringView category, qint64 gross, qint64 fee, qint64 net,
            bool isNewSubscription);
        [[nodiscard]] SaleIndex build();

    private:
        struct Loose {
            qint64 created;
            qint64 gross;
            qint64 fee;
            qint64 net;
            quint32 flags;
        };
        Data &data();
        void append(const Loose &sale);
        // Writes the sales of the block being filled.
        void close();
        void loosen();

        std::shared_ptr<Data> m_data;
        // The block being filled: its sizes depend on all its sales.
        std::array<Loose, kBlockSize> m_block;
        size_t m_filled = 0;
        // Sales taken out of time order wait here, whole, to be sorted.
        std::vector<Loose> m_loose;
        bool m_sorted = true;
    };

    SaleIndex() = default;
    // The sales in any order.
    explicit SaleIndex(const QList<Sale> &sales);

    [[nodiscard]] qsizetype size() const;
    // The smallest created, or none without sales.
    [[nodiscard]] std::optional<qint64> earliest() const;
    // The sales created in [from, to), in Unix seconds.
    [[nodiscard]] Sums sums(qint64 from, qint64 to) const;

    // The same sums in 128 bits: exact whatever the amounts.
    struct WideSums {
        __int128 chargeGross = 0;
        __int128 chargeFees = 0;
        qint64 charges = 0;
        __int128 refundGross = 0;
        __int128 disputeGross = 0;
        __int128 net = 0;
        qint64 newSubscriptions = 0;

        WideSums() = default;
        // Sums that fit, read with their signs.
        explicit WideSums(const Sums &sums);
        WideSums &operator+=(const WideSums &other);

        friend bool operator==(const WideSums &, const WideSums &) = default;
    };
    // Walks every sale of the range: for amounts no real account has.
    [[nodiscard]] WideSums wideSums(qint64 from, qint64 to) const;
    // Whether sums() of every range of the indexes, added together, is
    // exact: their amounts, whatever their signs, add up to far less than
    // 64 bits hold.
    [[nodiscard]] static bool sumsFit(const QList<SaleIndex> &indexes);

private:
    struct Block;
    struct Position;
    [[nodiscard]] Position position(qint64 t, size_t fromBlock) const;
    [[nodiscard]] Sums before(const Position &at) const;
    // The sales [first, last) of a block.
    [[nodiscard]] Sums run(size_t block, size_t first, size_t last) const;

    std::shared_ptr<Data> m_data;
};

namespace Summarizer {

// One summary per period, in Period order.
//  - sales: in the display currency;
//  - cancellations: Unix seconds of subscriptions that ended;
//  - historyStart: from here on the sales are complete (absent: unknown);
//  - eventsStart: from here on cancellations and MRR changes are complete;
//  - allTimeStart: the start of the whole history; historyStart stands in
//    when it is absent.
[[nodiscard]] QList<PeriodSummary> summarize(const QList<Sale> &sales, const QList<qint64> &cancellations,
    const QList<MRRChange> &mrrChanges, const QDateTime &now, const std::optional<QDateTime> &historyStart,
    const QDateTime &eventsStart, const std::optional<QDateTime> &allTimeStart, const Calendar &calendar);
// The same over sales kept in indexes, all of them counted together.
[[nodiscard]] QList<PeriodSummary> summarize(const QList<SaleIndex> &sales, const QList<qint64> &cancellations,
    const QList<MRRChange> &mrrChanges, const QDateTime &now, const std::optional<QDateTime> &historyStart,
    const QDateTime &eventsStart, const std::optional<QDateTime> &allTimeStart, const Calendar &calendar);

} // namespace Summarizer

} // namespace zephlow
