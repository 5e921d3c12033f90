#include "core/summarizer.h"

#include "core/saturated.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace zephlow {

namespace {

enum class Category : quint8 { charge, refund, dispute, other };

constexpr QStringView kChargeCategory = u"charge";
constexpr QStringView kRefund = u"refund";
constexpr QStringView kPartialCaptureReversal = u"partial_capture_reversal";
constexpr QStringView kDispute = u"dispute";
constexpr QStringView kDisputeReversal = u"dispute_reversal";

Category categoryOf(QStringView category)
{
    if (category == kChargeCategory)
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
        totals.gross = Saturated::sum(totals.gross, sale.gross);
        totals.fees = Saturated::sum(totals.fees, sale.fee);
        totals.net = Saturated::sum(totals.net, sale.net);
        totals.payments += 1;
        break;
    case Category::refund:
        totals.refunds = Saturated::difference(totals.refunds, sale.gross);
        totals.net = Saturated::sum(totals.net, sale.net);
        break;
    case Category::dispute:
        totals.disputes = Saturated::difference(totals.disputes, sale.gross);
        totals.net = Saturated::sum(totals.net, sale.net);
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
    const qsizetype buckets = summary.mrrGains.size();
    QList<Saturated::WideSum> gains(buckets);
    QList<Saturated::WideSum> losses(buckets);
    for (const MRRChange &change : mrrChanges) {
        if (!frame.current.contains(change.ts))
            continue;
        movement.add(change.kind, change.amount);
        if (const auto k = frame.bucketOf(change.ts))
            (change.amount > 0 ? gains : losses)[*k] += change.amount;
    }
    for (qsizetype k = 0; k < buckets; ++k) {
        summary.mrrGains[k] = gains[k];
        summary.mrrLosses[k] = losses[k];
        summary.mrrNet[k] = gains[k] + losses[k];
    }
    summary.movement = movement;
}

// The sales of the indexes in [from, to). Where the amounts are so large
// that the quick sums might wrap (sumsFit false), the sales are added up
// one by one in 128 bits instead; every figure then saturates.
SaleIndex::WideSums sumsOf(const QList<SaleIndex> &indexes, bool fit, qint64 from, qint64 to)
{
    SaleIndex::WideSums wide;
    if (fit) {
        SaleIndex::Sums sums;
        for (const SaleIndex &index : indexes)
            sums += index.sums(from, to);
        return SaleIndex::WideSums(sums);
    }
    for (const SaleIndex &index : indexes)
        wide += index.wideSums(from, to);
    return wide;
}

void addSales(PeriodSummary &summary, const Frame &frame, const QList<SaleIndex> &sales, bool fit)
{
    const Seconds &current = frame.current;
    const SaleIndex::WideSums in = sumsOf(sales, fit, current.start, current.end);
    Totals &totals = summary.totals;
    totals.gross = Saturated::clamp(in.chargeGross);
    totals.fees = Saturated::clamp(in.chargeFees);
    totals.refunds = Saturated::clamp(-in.refundGross);
    totals.disputes = Saturated::clamp(-in.disputeGross);
    totals.net = Saturated::clamp(in.net);
    totals.payments = in.charges;
    summary.newSubscriptions = in.newSubscriptions;

    if (summary.previousGross && frame.previous) {
        // A sale of both ranges counts in the current one only.
        const Seconds &previous = *frame.previous;
        const __int128 gross = sumsOf(sales, fit, previous.start, previous.end).chargeGross
            - sumsOf(sales, fit, std::max(previous.start, current.start), std::min(previous.end, current.end))
                  .chargeGross;
        *summary.previousGross = Saturated::clamp(*summary.previousGross + gross);
    }

    // A second belongs to the last bucket that starts at or before it.
    const size_t buckets = frame.bucketStarts.size();
    for (size_t k = 0; k < buckets; ++k) {
        const qint64 from = std::max(frame.bucketStarts[k], current.start);
        qint64 to = std::min(frame.bucketEnds[k], current.end);
        if (k + 1 < buckets)
            to = std::min(to, frame.bucketStarts[k + 1]);
        const SaleIndex::WideSums in = sumsOf(sales, fit, from, to);
        summary.series[qsizetype(k)] = Saturated::clamp(in.chargeGross);
        summary.counts[qsizetype(k)] = in.charges;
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

struct SaleIndex::Block {
    Sums before; // of every sale before it
    quint32 start; // where its records start
    // Its sales, and the bytes of each part of their records: time and
    // flags, gross, fee, and net less what gross and fee make, none where
    // every net is gross less fee.
    quint32 count : 8;
    quint32 stampBytes : 3;
    quint32 grossBytes : 4;
    quint32 feeBytes : 4;
    quint32 netBytes : 4;

    [[nodiscard]] size_t recordBytes() const { return stampBytes + grossBytes + feeBytes + netBytes; }
};

struct SaleIndex::Data {
    static_assert(sizeof(Block) == 64);

    // Each block's first time, the smallest, apart from the rest: the
    // search for a time reads only these.
    std::vector<qint64> bases;
    std::vector<Block> blocks;
    // The records, and seven bytes after them so that every part of one is
    // read as one eight-byte word.
    std::vector<quint8> records;
    Sums total;
    quint32 count = 0;
    // The magnitudes of every amount added up, roughly.
    double amounts = 0;

    void clear()
    {
        bases.clear();
        blocks.clear();
        records.clear();
        total = {};
        count = 0;
        amounts = 0;
    }
};

namespace {

constexpr quint32 kKindMask = 0x3;
constexpr quint32 kNewSubscription = 0x4;
constexpr int kFlagBits = 3;
// A block ends early rather than hold a sale more than about seventeen
// years after its first: the offset and the flags fit in four bytes.
constexpr quint64 kMaxOffset = (quint64(1) << (32 - kFlagBits)) - 1;
constexpr size_t kPadding = 7;
// What a sale takes as a rule, to reserve room by: an offset of hours,
// amounts up to a few hundred in a currency's major unit.
constexpr size_t kRecordGuess = 8;

// The bytes numbers take with their sign, of the bits of their magnitudes
// put together.
int signedBytes(quint64 magnitudes)
{
    return int(std::bit_width(magnitudes)) / 8 + 1;
}

quint64 magnitude(qint64 v)
{
    return quint64(v ^ (v >> 63));
}

// Writes eight bytes, the part's first: the next part or the padding is
// written over the rest.
Q_ALWAYS_INLINE void put(quint8 *at, quint64 v)
{
    v = qToLittleEndian(v);
    std::memcpy(at, &v, sizeof v);
}

Q_ALWAYS_INLINE quint64 word(const quint8 *at)
{
    quint64 v;
    std::memcpy(&v, at, sizeof v);
    return qFromLittleEndian(v);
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

// What net differs from gross less fee by.
quint64 apart(qint64 gross, qint64 fee, qint64 net)
{
    return quint64(net) - (quint64(gross) - quint64(fee));
}

// A part of a record: its place in it, and how to read its bytes.
struct Part {
    size_t offset;
    quint64 mask; // of its bytes
    quint64 sign; // the top bit of its bytes

    Part(size_t offset, int bytes)
        : offset(offset)
        , mask(bytes == 0 ? 0 : ~quint64(0) >> (64 - 8 * bytes))
        , sign(bytes == 0 ? 0 : quint64(1) << (8 * bytes - 1))
    {
    }
    [[nodiscard]] Q_ALWAYS_INLINE quint64 bits(const quint8 *record) const
    {
        return word(record + offset) & mask;
    }
    [[nodiscard]] Q_ALWAYS_INLINE qint64 value(const quint8 *record) const
    {
        return qint64((bits(record) ^ sign) - sign);
    }
};

// Reads the records of one block.
struct Records {
    const quint8 *first;
    size_t size;
    Part stamp, gross, fee, net;

    Records(const quint8 *records, const auto &block)
        : first(records + block.start)
        , size(block.recordBytes())
        , stamp(0, block.stampBytes)
        , gross(block.stampBytes, block.grossBytes)
        , fee(block.stampBytes + block.grossBytes, block.feeBytes)
        , net(block.stampBytes + block.grossBytes + block.feeBytes, block.netBytes)
    {
    }

    [[nodiscard]] const quint8 *at(size_t i) const { return first + i * size; }
    // Net is gross less fee unless the block keeps it apart.
    Q_ALWAYS_INLINE void amounts(const quint8 *record, qint64 &g, qint64 &f, qint64 &n) const
    {
        g = gross.value(record);
        f = fee.value(record);
        n = qint64(quint64(g) - quint64(f));
        if (net.mask != 0)
            n = qint64(quint64(n) + quint64(net.value(record)));
    }
};

} // namespace

// Where a time falls: the first sale at or after it, as a place in the
// block that sale is in or, at a block's end, the block it ends.
struct SaleIndex::Position {
    size_t block;
    size_t index;
};

SaleIndex::Sums SaleIndex::run(size_t block, size_t first, size_t last) const
{
    const Records records(m_data->records.data(), m_data->blocks[block]);
    Sums sums;
    const quint8 *end = records.at(last);
    for (const quint8 *record = records.at(first); record != end; record += records.size) {
        qint64 gross, fee, net;
        records.amounts(record, gross, fee, net);
        addSale(sums, quint32(records.stamp.bits(record)), gross, fee, net);
    }
    return sums;
}

SaleIndex::Data &SaleIndex::Builder::data()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    return *m_data;
}

void SaleIndex::Builder::append(const Loose &sale)
{
    // Unsigned: the distance is right even where the signed one overflows.
    if (m_filled == kBlockSize
        || (m_filled != 0 && quint64(sale.created) - quint64(m_block[0].created) > kMaxOffset))
        close();
    m_block[m_filled++] = sale;
}

void SaleIndex::Builder::close()
{
    if (m_filled == 0)
        return;
    Data &d = data();
    const std::span<const Loose> sales(m_block.data(), m_filled);
    const qint64 base = sales.front().created;
    quint64 stamps = 0, grosses = 0, fees = 0, nets = 0, aparts = 0;
    for (const Loose &sale : sales) {
        stamps |= quint64(sale.created) - quint64(base);
        grosses |= magnitude(sale.gross);
        fees |= magnitude(sale.fee);
        const quint64 rest = apart(sale.gross, sale.fee, sale.net);
        nets |= magnitude(qint64(rest));
        aparts |= rest;
    }
    const int stampBytes = std::max(1, int(std::bit_width(stamps << kFlagBits) + 7) / 8);
    const size_t start = d.records.empty() ? 0 : d.records.size() - kPadding;
    const int netBytes = aparts != 0 ? signedBytes(nets) : 0;
    Block block{d.total, quint32(start), quint32(sales.size()), quint32(stampBytes),
        quint32(signedBytes(grosses)), quint32(signedBytes(fees)), quint32(netBytes)};
    const size_t recordBytes = block.recordBytes();
    d.records.resize(block.start + recordBytes * sales.size() + kPadding);
    quint8 *at = d.records.data() + block.start;
    Sums total = d.total;
    for (const Loose &sale : sales) {
        quint8 *part = at;
        put(part, (quint64(sale.created) - quint64(base)) << kFlagBits | sale.flags);
        put(part += block.stampBytes, quint64(sale.gross));
        put(part += block.grossBytes, quint64(sale.fee));
        if (block.netBytes != 0)
            put(part + block.feeBytes, apart(sale.gross, sale.fee, sale.net));
        at += recordBytes;
        addSale(total, sale.flags, sale.gross, sale.fee, sale.net);
        d.amounts += double(magnitude(sale.gross)) + double(magnitude(sale.fee)) + double(magnitude(sale.net));
    }
    // Beyond the records, whatever the last wrote over.
    std::fill(at, d.records.data() + d.records.size(), 0);
    d.total = total;
    d.bases.push_back(base);
    d.blocks.push_back(block);
    d.count += quint32(sales.size());
    m_filled = 0;
}

SaleIndex::Builder::Builder(SaleIndex &&previous)
{
    if (previous.m_data && previous.m_data.use_count() == 1) {
        m_data = std::move(previous.m_data);
        m_data->clear();
    }
}

void SaleIndex::Builder::reserve(qsizetype size)
{
    // Not every entry is a sale: room is made for what sales usually take
    // and what is left over given back once built. An index taken over
    // has room for much the same sales already.
    Data &d = data();
    const size_t blocks = size_t(size) / kBlockSize + 1;
    if (d.records.capacity() == 0)
        d.records.reserve(size_t(size) * kRecordGuess + kPadding);
    if (d.blocks.capacity() == 0) {
        d.bases.reserve(blocks);
        d.blocks.reserve(blocks);
    }
}

// Takes the kept sales out to be sorted.
void SaleIndex::Builder::loosen()
{
    Data &d = data();
    m_loose.reserve(d.count + m_filled + 1);
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        const Block &block = d.blocks[b];
        const Records records(d.records.data(), block);
        for (size_t i = 0; i < block.count; ++i) {
            const quint8 *record = records.at(i);
            const quint64 stamp = records.stamp.bits(record);
            Loose sale{qint64(quint64(d.bases[b]) + (stamp >> kFlagBits)), 0, 0, 0,
                quint32(stamp) & (kKindMask | kNewSubscription)};
            records.amounts(record, sale.gross, sale.fee, sale.net);
            m_loose.push_back(sale);
        }
    }
    m_loose.insert(m_loose.end(), m_block.begin(), m_block.begin() + qsizetype(m_filled));
    m_filled = 0;
    d.clear();
    m_sorted = false;
}

void SaleIndex::Builder::add(
    qint64 created, QStringView category, qint64 gross, qint64 fee, qint64 net, bool isNewSubscription)
{
    const Loose sale{created, gross, fee, net,
        quint32(categoryOf(category)) | (isNewSubscription ? kNewSubscription : 0)};
    if (m_sorted) {
        if (m_filled == 0 || created >= m_block[m_filled - 1].created) {
            append(sale);
            return;
        }
        loosen();
    }
    m_loose.push_back(sale);
}

namespace {

// Gives back room left over, unless it is a small part: an index rebuilt
// for other rates keeps the room it had.
template <typename T>
void trim(std::vector<T> &v)
{
    if (v.capacity() - v.size() > v.size() / 32)
        v.shrink_to_fit();
}

} // namespace

SaleIndex SaleIndex::Builder::build()
{
    if (!m_sorted) {
        // Times and places are sorted rather than whole sales: far less to
        // move. Sums do not depend on the order of equal times.
        std::vector<std::pair<qint64, size_t>> order(m_loose.size());
        for (size_t i = 0; i < m_loose.size(); ++i)
            order[i] = {m_loose[i].created, i};
        std::sort(order.begin(), order.end());
        for (const auto &[created, i] : order)
            append(m_loose[i]);
        std::vector<Loose>().swap(m_loose);
        m_sorted = true;
    }
    close();
    SaleIndex index;
    if (!m_data || m_data->count == 0) {
        m_data.reset();
        return index;
    }
    Data &d = *m_data;
    trim(d.bases);
    trim(d.blocks);
    trim(d.records);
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
    return m_data ? qsizetype(m_data->count) : 0;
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
    const size_t b = size_t(after - d.bases.begin()) - 1;
    const Block &block = d.blocks[b];
    const quint64 offset = quint64(t) - quint64(d.bases[b]);
    if (offset > kMaxOffset)
        return {b, block.count};
    const quint64 key = offset << kFlagBits;
    const Records records(d.records.data(), block);
    size_t lo = 0;
    size_t hi = block.count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (records.stamp.bits(records.at(mid)) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {b, lo};
}

// The sums of every sale before a position, from the nearer end of its block.
SaleIndex::Sums SaleIndex::before(const Position &at) const
{
    const Data &d = *m_data;
    const Block &block = d.blocks[at.block];
    if (at.index <= block.count - at.index) {
        Sums sums = block.before;
        sums += run(at.block, 0, at.index);
        return sums;
    }
    Sums sums = at.block + 1 == d.blocks.size() ? d.total : d.blocks[at.block + 1].before;
    sums -= run(at.block, at.index, block.count);
    return sums;
}

SaleIndex::WideSums::WideSums(const Sums &sums)
    : chargeGross(qint64(sums.chargeGross))
    , chargeFees(qint64(sums.chargeFees))
    , charges(qint64(sums.charges))
    , refundGross(qint64(sums.refundGross))
    , disputeGross(qint64(sums.disputeGross))
    , net(qint64(sums.net))
    , newSubscriptions(qint64(sums.newSubscriptions))
{
}

SaleIndex::WideSums &SaleIndex::WideSums::operator+=(const WideSums &other)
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

SaleIndex::WideSums SaleIndex::wideSums(qint64 from, qint64 to) const
{
    WideSums sums;
    if (!m_data || from >= to)
        return sums;
    const Position lo = position(from, 0);
    const Position hi = position(to, lo.block);
    for (size_t b = lo.block; b <= hi.block && b < m_data->blocks.size(); ++b) {
        const Records records(m_data->records.data(), m_data->blocks[b]);
        const size_t first = b == lo.block ? lo.index : 0;
        const size_t last = b == hi.block ? hi.index : m_data->blocks[b].count;
        for (size_t i = first; i < last; ++i) {
            qint64 gross, fee, net;
            records.amounts(records.at(i), gross, fee, net);
            const quint32 flags = quint32(records.stamp.bits(records.at(i)));
            const quint32 kind = flags & kKindMask;
            if (kind == quint32(Category::charge)) {
                sums.chargeGross += gross;
                sums.chargeFees += fee;
                ++sums.charges;
            } else if (kind == quint32(Category::refund)) {
                sums.refundGross += gross;
            } else if (kind == quint32(Category::dispute)) {
                sums.disputeGross += gross;
            }
            if (kind != quint32(Category::other))
                sums.net += net;
            if (flags & kNewSubscription)
                ++sums.newSubscriptions;
        }
    }
    return sums;
}

bool SaleIndex::sumsFit(const QList<SaleIndex> &indexes)
{
    // 2^62: far from where the rough sum's rounding could matter.
    constexpr double kFits = 4611686018427387904.0;
    double amounts = 0;
    for (const SaleIndex &index : indexes)
        if (index.m_data)
            amounts += index.m_data->amounts;
    return amounts < kFits;
}

SaleIndex::Sums SaleIndex::sums(qint64 from, qint64 to) const
{
    if (!m_data || from >= to)
        return {};
    const Position lo = position(from, 0);
    const Position hi = position(to, lo.block);
    if (lo.block == hi.block)
        return run(lo.block, lo.index, hi.index);
    Sums sums = before(hi);
    sums -= before(lo);
    return sums;
}

void Totals::apply(const Sale &sale)
{
    zephlow::apply(*this, sale, categoryOf(sale.category));
}

qint64 MRRMovement::net() const
{
    return new_ + expansion + contraction + churn;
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
    , mrrNet(window.buckets.size(), 0)
    , m_window(std::move(window))
{
}

std::optional<double> PeriodSummary::change() const
{
    if (!previousGross || *previousGross <= 0)
        return std::nullopt;
    return double(Saturated::difference(totals.gross, *previousGross)) / double(*previousGross);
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

    const bool fit = SaleIndex::sumsFit(sales);
    QList<PeriodSummary> summaries;
    summaries.reserve(windows.size());
    for (const PeriodWindow &window : windows) {
        PeriodSummary &summary = summaries.emplace_back(window);
        const Frame frame(window);
        if (historyStart && window.previous && *historyStart <= window.previous->start)
            summary.previousGross = 0;
        if (window.current.start >= eventsStart)
            addEvents(summary, frame, cancellations, mrrChanges);
        addSales(summary, frame, sales, fit);
    }
    return summaries;
}

} // namespace zephlow
