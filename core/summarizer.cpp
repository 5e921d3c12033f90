#include "summarizer.h"

#include <algorithm>
#include <vector>

namespace zephlow {

namespace {

enum class Category { charge, refund, dispute, other };

Category categoryOf(const QString &category)
{
    if (category == u"charge")
        return Category::charge;
    if (category == u"refund" || category == u"partial_capture_reversal")
        return Category::refund;
    if (category == u"dispute" || category == u"dispute_reversal")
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

} // namespace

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
    const QList<PeriodWindow> windows
        = PeriodWindow::all(now, calendar, allTimeStart ? allTimeStart : historyStart);

    QList<PeriodSummary> summaries;
    std::vector<Frame> frames;
    summaries.reserve(windows.size());
    frames.reserve(windows.size());
    for (const PeriodWindow &window : windows) {
        PeriodSummary &summary = summaries.emplace_back(window);
        const Frame &frame = frames.emplace_back(window);
        if (historyStart && window.previous && *historyStart <= window.previous->start)
            summary.previousGross = 0;
        if (window.current.start >= eventsStart)
            addEvents(summary, frame, cancellations, mrrChanges);
    }

    for (const Sale &sale : sales) {
        const Category category = categoryOf(sale.category);
        const qint64 t = sale.created;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Frame &frame = frames[i];
            PeriodSummary &summary = summaries[qsizetype(i)];
            if (frame.current.contains(t)) {
                apply(summary.totals, sale, category);
                if (sale.isNewSubscription)
                    ++summary.newSubscriptions;
                if (category != Category::charge)
                    continue;
                if (const auto k = frame.bucketOf(t)) {
                    summary.series[*k] += sale.gross;
                    summary.counts[*k] += 1;
                }
            } else if (category == Category::charge && summary.previousGross && frame.previous
                && frame.previous->contains(t)) {
                *summary.previousGross += sale.gross;
            }
        }
    }
    return summaries;
}

} // namespace zephlow
