#include "core/summarizer.h"

#include <algorithm>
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

SaleIndex::Builder::Builder(SaleIndex &&previous)
{
    if (previous.m_data && previous.m_data.use_count() == 1) {
        m_data = std::move(previous.m_data);
        m_data->created.clear();
        m_data->running.clear();
        m_data->running.emplace_back();
    }
}

SaleIndex::Data &SaleIndex::Builder::data()
{
    if (!m_data) {
        m_data = std::make_shared<Data>();
        m_data->running.emplace_back();
    }
    return *m_data;
}

void SaleIndex::Builder::reserve(qsizetype size)
{
    data().created.reserve(size_t(size));
    data().running.reserve(size_t(size) + 1);
}

void SaleIndex::Builder::add(
    qint64 created, QStringView category, qint64 gross, qint64 fee, qint64 net, bool isNewSubscription)
{
    Data &d = data();
    if (!d.created.empty() && created < d.created.back())
        m_sorted = false;
    Sums total = d.running.back();
    switch (categoryOf(category)) {
    case Category::charge:
        total.chargeGross += quint64(gross);
        total.chargeFees += quint64(fee);
        total.charges += 1;
        total.net += quint64(net);
        break;
    case Category::refund:
        total.refundGross += quint64(gross);
        total.net += quint64(net);
        break;
    case Category::dispute:
        total.disputeGross += quint64(gross);
        total.net += quint64(net);
        break;
    case Category::other:
        break;
    }
    if (isNewSubscription)
        total.newSubscriptions += 1;
    d.created.push_back(created);
    d.running.push_back(total);
}

SaleIndex SaleIndex::Builder::build()
{
    SaleIndex index;
    if (!m_data || m_data->created.empty()) {
        m_data.reset();
        return index;
    }
    if (!m_sorted) {
        // Each sale's own sums are the step between two running ones, exactly:
        // they wrap alike. Sums do not depend on the order.
        Data &d = *m_data;
        std::vector<std::pair<qint64, Sums>> sales(d.created.size());
        for (size_t i = 0; i < sales.size(); ++i) {
            Sums own = d.running[i + 1];
            own -= d.running[i];
            sales[i] = {d.created[i], own};
        }
        std::sort(sales.begin(), sales.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        Sums total;
        for (size_t i = 0; i < sales.size(); ++i) {
            total += sales[i].second;
            d.created[i] = sales[i].first;
            d.running[i + 1] = total;
        }
        m_sorted = true;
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

std::optional<qint64> SaleIndex::earliest() const
{
    if (!m_data)
        return std::nullopt;
    return m_data->created.front();
}

SaleIndex::Sums SaleIndex::sums(qint64 from, qint64 to) const
{
    if (!m_data || from >= to)
        return {};
    const std::vector<qint64> &created = m_data->created;
    const auto lo = std::lower_bound(created.begin(), created.end(), from);
    const auto hi = std::lower_bound(lo, created.end(), to);
    Sums sums = m_data->running[size_t(hi - created.begin())];
    sums -= m_data->running[size_t(lo - created.begin())];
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
