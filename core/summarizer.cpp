#include "core/summarizer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace zephlow {

namespace {

enum class Category : quint8 { charge, refund, dispute, other };

constexpr QStringView kCharge = u"charge";
constexpr QStringView kRefund = u"refund";
constexpr QStringView kPartialCaptureReversal = u"partial_capture_reversal";
constexpr QStringView kDispute = u"dispute";
constexpr QStringView kDisputeReversal = u"dispute_reversal";

Category categoryOf(QStringView category)
{
    if (category == kCharge)
        return Category::charge;
    if (category == kRefund || category == kPartialCaptureReversal)
        return Category::refund;
    if (category == kDispute || category == kDisputeReversal)
        return Category::dispute;
    return Category::other;
}

void apply(Totals &totals, const Sale &sale, Category category)
{
    switch (category) {
    case Category::charge:
        totals.gross += sale.gross;
        totals.fees += sale.fee;
        totals.net += sale.net;
        totals.payments += 1;
        break;
    case Category::refund:
        totals.refunds -= sale.gross;
        totals.net += sale.net;
        break;
    case Category::dispute:
        totals.disputes -= sale.gross;
        totals.net += sale.net;
        break;
    case Category::other:
        break;
    }
}

// The first whole second at or after an instant. A whole second t lies in
// [a, b) exactly when it lies in [ceil(a), ceil(b)), so every test below is
// on plain seconds, and a time far off cannot overflow into milliseconds.
qint64 ceilSeconds(const QDateTime &t)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    // Division truncates towards zero, which is already the ceiling below 0.
    return ms / 1000 + (ms % 1000 > 0 ? 1 : 0);
}

struct Seconds {
    qint64 start = 0;
    qint64 end = 0;

    explicit Seconds(const DateRange &range)
        : start(ceilSeconds(range.start))
        , end(ceilSeconds(range.end))
    {
    }
    [[nodiscard]] bool contains(qint64 t) const { return start <= t && t < end; }
};

// A window on whole seconds, with the buckets searched by halving: they are
// in time order and do not overlap, so the last one starting at or before t
// is the only one that can hold it.
struct Frame {
    Seconds current;
    std::optional<Seconds> previous;
    std::vector<qint64> bucketStarts;
    std::vector<qint64> bucketEnds;

    explicit Frame(const PeriodWindow &window)
        : current(window.current)
    {
        if (window.previous)
            previous.emplace(*window.previous);
        bucketStarts.reserve(window.buckets.size());
        bucketEnds.reserve(window.buckets.size());
        for (const DateRange &bucket : window.buckets) {
            const Seconds s(bucket);
            bucketStarts.push_back(s.start);
            bucketEnds.push_back(s.end);
        }
    }

    [[nodiscard]] std::optional<qsizetype> bucketOf(qint64 t) const
    {
        const auto after = std::upper_bound(bucketStarts.begin(), bucketStarts.end(), t);
        if (after == bucketStarts.begin())
            return std::nullopt;
        const auto k = (after - bucketStarts.begin()) - 1;
        if (t >= bucketEnds[k])
            return std::nullopt;
        return k;
    }
};

void addEvents(PeriodSummary &summary, const Frame &frame, const QList<qint64> &cancellations,
    const QList<MRRChange> &mrrChanges)
{
    summary.canceledSubscriptions = std::count_if(
        cancellations.begin(), cancellations.end(), [&](qint64 t) { return frame.current.contains(t); });
    MRRMovement movement;
    for (const MRRChange &change : mrrChanges) {
        if (!frame.current.contains(change.ts))
            continue;
        movement.add(change.kind, change.amount);
        if (const auto k = frame.bucketOf(change.ts)) {
            QList<qint64> &side = change.amount > 0 ? summary.mrrGains : summary.mrrLosses;
            side[*k] += change.amount;
        }
    }
    summary.movement = movement;
}

SaleIndex::Sums sumsOf(const QList<SaleIndex> &indexes, qint64 from, qint64 to)
{
    SaleIndex::Sums sums;
    for (const SaleIndex &index : indexes)
        sums += index.sums(from, to);
    return sums;
}

void addSales(PeriodSummary &summary, const Frame &frame, const QList<SaleIndex> &sales)
{
    const Seconds &current = frame.current;
    const SaleIndex::Sums in = sumsOf(sales, current.start, current.end);
    Totals &totals = summary.totals;
    totals.gross = qint64(in.chargeGross);
    totals.fees = qint64(in.chargeFees);
    totals.refunds = qint64(0 - in.refundGross);
    totals.disputes = qint64(0 - in.disputeGross);
    totals.net = qint64(in.net);
    totals.payments = qint64(in.charges);
    summary.newSubscriptions = qint64(in.newSubscriptions);

    if (summary.previousGross && frame.previous) {
        // A sale of both ranges counts in the current one only.
        const Seconds &previous = *frame.previous;
        const quint64 gross = sumsOf(sales, previous.start, previous.end).chargeGross
            - sumsOf(sales, std::max(previous.start, current.start), std::min(previous.end, current.end))
                  .chargeGross;
        *summary.previousGross = qint64(quint64(*summary.previousGross) + gross);
    }

    // A second belongs to the last bucket that starts at or before it.
    const size_t buckets = frame.bucketStarts.size();
    for (size_t k = 0; k < buckets; ++k) {
        const qint64 from = std::max(frame.bucketStarts[k], current.start);
        qint64 to = std::min(frame.bucketEnds[k], current.end);
        if (k + 1 < buckets)
            to = std::min(to, frame.bucketStarts[k + 1]);
        const SaleIndex::Sums in = sumsOf(sales, from, to);
        summary.series[qsizetype(k)] = qint64(in.chargeGross);
        summary.counts[qsizetype(k)] = qint64(in.charges);
    }
}

} // namespace

SaleIndex::Sums &SaleIndex::Sums::operator+=(const Sums &other)
{
    chargeGross += other.chargeGross;
    chargeFees += other.chargeFees;
    charges += other.charges;
    refundGross += other.refundGross;
    disputeGross += other.disputeGross;
    net += other.net;
    newSubscriptions += other.newSubscriptions;
    return *this;
}

SaleIndex::Sums &SaleIndex::Sums::operator-=(const Sums &other)
{
    chargeGross -= other.chargeGross;
    chargeFees -= other.chargeFees;
    charges -= other.charges;
    refundGross -= other.refundGross;
    disputeGross -= other.disputeGross;
    net -= other.net;
    newSubscriptions -= other.newSubscriptions;
    return *this;
}

// A sale as kept: stamp holds the seconds from its block's first sale above
// the flags, the amounts are its own or, for a wide one, gross is where they
// are kept aside.
struct SaleIndex::Packed {
    quint32 stamp;
    qint32 gross;
    qint32 fee;
    qint32 net;
};

struct SaleIndex::Block {
    quint32 start; // its first sale
    Sums before; // of every sale before it
};

struct SaleIndex::Data {
    // Each block's first time, the smallest, apart from the rest: the
    // search for a time reads only these.
    std::vector<qint64> bases;
    std::vector<Block> blocks;
    std::vector<Packed> sales;
    std::vector<std::array<qint64, 3>> wide;
    Sums total;
};

namespace {

// A range end walks at most half a block, a range inside one block at most
// the block: a few dozen sales, against 72 bytes kept per block.
constexpr size_t kBlockSize = 32;

constexpr quint32 kKindMask = 0x3;
constexpr quint32 kNewSubscription = 0x4;
constexpr quint32 kWide = 0x8;
constexpr int kFlagBits = 4;
// A block ends early rather than hold a sale more than about eight years
// after its first.
constexpr quint64 kMaxOffset = (quint64(1) << (32 - kFlagBits)) - 1;

bool fits32(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// Without branches: the categories of neighbouring sales follow no pattern
// a processor could guess.
Q_ALWAYS_INLINE void addSale(SaleIndex::Sums &sums, quint32 flags, qint64 gross, qint64 fee, qint64 net)
{
    const quint32 kind = flags & kKindMask;
    const quint64 charge = 0 - quint64(kind == quint32(Category::charge));
    const quint64 refund = 0 - quint64(kind == quint32(Category::refund));
    const quint64 dispute = 0 - quint64(kind == quint32(Category::dispute));
    sums.chargeGross += quint64(gross) & charge;
    sums.chargeFees += quint64(fee) & charge;
    sums.charges += charge & 1;
    sums.refundGross += quint64(gross) & refund;
    sums.disputeGross += quint64(gross) & dispute;
    sums.net += quint64(net) & (charge | refund | dispute);
    sums.newSubscriptions += (flags & kNewSubscription) ? 1 : 0;
}

} // namespace

// Where a time falls: the first sale at or after it, and the block that
// sale is in or, at a block's end, the block it ends.
struct SaleIndex::Position {
    size_t index;
    size_t block;
};

// Sales in [first, last).
SaleIndex::Sums SaleIndex::run(size_t first, size_t last) const
{
    const std::vector<Packed> &sales = m_data->sales;
    const std::vector<std::array<qint64, 3>> &wide = m_data->wide;
    Sums sums;
    for (size_t i = first; i < last; ++i) {
        const Packed &sale = sales[i];
        if (sale.stamp & kWide) {
            const std::array<qint64, 3> &amounts = wide[quint32(sale.gross)];
            addSale(sums, sale.stamp, amounts[0], amounts[1], amounts[2]);
        } else {
            addSale(sums, sale.stamp, sale.gross, sale.fee, sale.net);
        }
    }
    return sums;
}

void SaleIndex::append(Data &d, qint64 created, qint64 gross, qint64 fee, qint64 net, quint32 flags)
{
    // Unsigned: the distance is right even where the signed one overflows.
    if (d.blocks.empty() || d.sales.size() - d.blocks.back().start >= kBlockSize
        || quint64(created) - quint64(d.bases.back()) > kMaxOffset) {
        d.bases.push_back(created);
        d.blocks.push_back({quint32(d.sales.size()), d.total});
    }
    const quint32 stamp = quint32(quint64(created) - quint64(d.bases.back())) << kFlagBits | flags;
    if (fits32(gross) && fits32(fee) && fits32(net)) {
        d.sales.push_back({stamp, qint32(gross), qint32(fee), qint32(net)});
    } else {
        d.sales.push_back({stamp | kWide, qint32(d.wide.size()), 0, 0});
        d.wide.push_back({gross, fee, net});
    }
    addSale(d.total, flags, gross, fee, net);
}

SaleIndex::Builder::Builder(SaleIndex &&previous)
{
    if (previous.m_data && previous.m_data.use_count() == 1) {
        m_data = std::move(previous.m_data);
        m_data->bases.clear();
        m_data->blocks.clear();
        m_data->sales.clear();
        m_data->wide.clear();
        m_data->total = {};
    }
}

SaleIndex::Data &SaleIndex::Builder::data()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    return *m_data;
}

void SaleIndex::Builder::reserve(qsizetype size)
{
    Data &d = data();
    d.sales.reserve(size_t(size));
    d.bases.reserve(size_t(size) / kBlockSize + 1);
    d.blocks.reserve(size_t(size) / kBlockSize + 1);
}

// Takes the packed sales out to be sorted.
void SaleIndex::Builder::loosen()
{
    Data &d = data();
    m_loose.reserve(d.sales.size() + 1);
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        const Block &block = d.blocks[b];
        const size_t end = b + 1 < d.blocks.size() ? d.blocks[b + 1].start : d.sales.size();
        for (size_t i = block.start; i < end; ++i) {
            const Packed &sale = d.sales[i];
            const qint64 created = qint64(quint64(d.bases[b]) + (sale.stamp >> kFlagBits));
            const quint32 flags = sale.stamp & (kKindMask | kNewSubscription);
            if (sale.stamp & kWide) {
                const std::array<qint64, 3> &amounts = d.wide[quint32(sale.gross)];
                m_loose.push_back({created, amounts[0], amounts[1], amounts[2], flags});
            } else {
                m_loose.push_back({created, sale.gross, sale.fee, sale.net, flags});
            }
        }
    }
    d.bases.clear();
    d.blocks.clear();
    d.sales.clear();
    d.wide.clear();
    d.total = {};
    m_sorted = false;
}

void SaleIndex::Builder::add(
    qint64 created, QStringView category, qint64 gross, qint64 fee, qint64 net, bool isNewSubscription)
{
    const quint32 flags = quint32(categoryOf(category)) | (isNewSubscription ? kNewSubscription : 0);
    if (m_sorted) {
        Data &d = data();
        const bool inOrder = d.sales.empty()
            || created >= qint64(quint64(d.bases.back()) + (d.sales.back().stamp >> kFlagBits));
        if (inOrder) {
            append(d, created, gross, fee, net, flags);
            return;
        }
        loosen();
    }
    m_loose.push_back({created, gross, fee, net, flags});
}

SaleIndex SaleIndex::Builder::build()
{
    if (!m_sorted) {
        // Times and places are sorted rather than whole sales: far less to
        // move. Sums do not depend on the order of equal times.
        std::vector<std::pair<qint64, size_t>> order(m_loose.size());
        for (size_t i = 0; i < m_loose.size(); ++i)
            order[i] = {m_loose[i].created, i};
        std::sort(order.begin(), order.end());
        Data &d = data();
        for (const auto &[created, i] : order) {
            const Loose &sale = m_loose[i];
            append(d, created, sale.gross, sale.fee, sale.net, sale.flags);
        }
        std::vector<Loose>().swap(m_loose);
        m_sorted = true;
    }
    SaleIndex index;
    if (!m_data || m_data->sales.empty()) {
        m_data.reset();
        return index;
    }
    index.m_data = std::move(m_data);
    return index;
}

SaleIndex::SaleIndex(const QList<Sale> &sales)
{
    Builder builder;
    builder.reserve(sales.size());
    for (const Sale &sale : sales)
        builder.add(sale.created, sale.category, sale.gross, sale.fee, sale.net, sale.isNewSubscription);
    *this = builder.build();
}

qsizetype SaleIndex::size() const
{
    return m_data ? qsizetype(m_data->sales.size()) : 0;
}

std::optional<qint64> SaleIndex::earliest() const
{
    if (!m_data)
        return std::nullopt;
    return m_data->bases.front();
}

SaleIndex::Position SaleIndex::position(qint64 t, size_t fromBlock) const
{
    const Data &d = *m_data;
    const auto after = std::lower_bound(d.bases.begin() + qsizetype(fromBlock), d.bases.end(), t);
    if (after == d.bases.begin())
        return {0, 0};
    // Every sale before this block is before t; the first at or after it is
    // in the block before, or starts this one.
    const size_t block = size_t(after - d.bases.begin()) - 1;
    const size_t end = block + 1 == d.blocks.size() ? d.sales.size() : d.blocks[block + 1].start;
    const quint64 offset = quint64(t) - quint64(d.bases[block]);
    if (offset > kMaxOffset)
        return {end, block};
    const quint32 key = quint32(offset) << kFlagBits;
    const auto first = std::lower_bound(d.sales.begin() + d.blocks[block].start, d.sales.begin() + qsizetype(end),
        key, [](const Packed &sale, quint32 key) { return sale.stamp < key; });
    return {size_t(first - d.sales.begin()), block};
}

// The sums of every sale before a position, from the nearer end of its block.
SaleIndex::Sums SaleIndex::before(const Position &at) const
{
    const Data &d = *m_data;
    const Block &block = d.blocks[at.block];
    const bool last = at.block + 1 == d.blocks.size();
    const size_t end = last ? d.sales.size() : d.blocks[at.block + 1].start;
    if (at.index - block.start <= end - at.index) {
        Sums sums = block.before;
        sums += run(block.start, at.index);
        return sums;
    }
    Sums sums = last ? d.total : d.blocks[at.block + 1].before;
    sums -= run(at.index, end);
    return sums;
}

SaleIndex::Sums SaleIndex::sums(qint64 from, qint64 to) const
{
    if (!m_data || from >= to)
        return {};
    const Position lo = position(from, 0);
    const Position hi = position(to, lo.block);
    if (hi.index - lo.index <= kBlockSize)
        return run(lo.index, hi.index);
    Sums sums = before(hi);
    sums -= before(lo);
    return sums;
}

void Totals::apply(const Sale &sale)
{
    zephlow::apply(*this, sale, categoryOf(sale.category));
}

MRRMovement::Kind MRRMovement::kind(FactKind factKind, qint64 delta)
{
    switch (factKind) {
    case FactKind::signup:
    case FactKind::trialConverted:
    case FactKind::recovered:
    case FactKind::cancelUndone:
        return Kind::new_;
    case FactKind::canceled:
    case FactKind::cancelScheduled:
    case FactKind::paused:
        return Kind::churn;
    default:
        return delta > 0 ? Kind::expansion : Kind::contraction;
    }
}

void MRRMovement::add(Kind kind, qint64 amount)
{
    switch (kind) {
    case Kind::new_:
        new_ += amount;
        ++newCount;
        break;
    case Kind::expansion:
        expansion += amount;
        ++expansionCount;
        break;
    case Kind::contraction:
        contraction += amount;
        ++contractionCount;
        break;
    case Kind::churn:
        churn += amount;
        ++churnCount;
        break;
    }
}

PeriodSummary::PeriodSummary(PeriodWindow window)
    : series(window.buckets.size(), 0)
    , counts(window.buckets.size(), 0)
    , mrrGains(window.buckets.size(), 0)
    , mrrLosses(window.buckets.size(), 0)
    , m_window(std::move(window))
{
}

std::optional<double> PeriodSummary::change() const
{
    if (!previousGross || *previousGross <= 0)
        return std::nullopt;
    return double(totals.gross - *previousGross) / double(*previousGross);
}

QList<PeriodSummary> Summarizer::summarize(const QList<Sale> &sales, const QList<qint64> &cancellations,
    const QList<MRRChange> &mrrChanges, const QDateTime &now, const std::optional<QDateTime> &historyStart,
    const QDateTime &eventsStart, const std::optional<QDateTime> &allTimeStart, const Calendar &calendar)
{
    return summarize(QList<SaleIndex>{SaleIndex(sales)}, cancellations, mrrChanges, now, historyStart, eventsStart,
        allTimeStart, calendar);
}

QList<PeriodSummary> Summarizer::summarize(const QList<SaleIndex> &sales, const QList<qint64> &cancellations,
    const QList<MRRChange> &mrrChanges, const QDateTime &now, const std::optional<QDateTime> &historyStart,
    const QDateTime &eventsStart, const std::optional<QDateTime> &allTimeStart, const Calendar &calendar)
{
    const QList<PeriodWindow> windows
        = PeriodWindow::all(now, calendar, allTimeStart ? allTimeStart : historyStart);

    QList<PeriodSummary> summaries;
    summaries.reserve(windows.size());
    for (const PeriodWindow &window : windows) {
        PeriodSummary &summary = summaries.emplace_back(window);
        const Frame frame(window);
        if (historyStart && window.previous && *historyStart <= window.previous->start)
            summary.previousGross = 0;
        if (window.current.start >= eventsStart)
            addEvents(summary, frame, cancellations, mrrChanges);
        addSales(summary, frame, sales);
    }
    return summaries;
}

} // namespace zephlow
