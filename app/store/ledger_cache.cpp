#include "store/ledger_cache.h"

#include "core/background_work.h"
#include "core/converter.h"
#include "core/side_by_side.h"

#include <QSet>

#include <algorithm>

namespace zephlow {

namespace {

const QString kCharge = QStringLiteral("charge");

// Below this many entries in all, the stale ledgers are walked here one
// after another: starting threads and waiting for them costs more, and on a
// busy machine (caches being read at start) the wait can last many frames.
constexpr qsizetype kSideBySideFrom = 20000;

// Runs make(0) to make(count - 1), side by side when there are entries
// enough to be worth the threads.
template <typename Make>
void makeAll(size_t count, qsizetype entries, Make &&make)
{
    if (entries >= kSideBySideFrom) {
        inParts(count, make);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        make(i);
}

} // namespace

LedgerMark::LedgerMark(const AccountEngine &engine)
    : m_engine(&engine)
    , m_entries(engine.ledger().constData())
    , m_size(engine.ledger().size())
{
    if (m_size > 0) {
        const LedgerEntry &first = engine.ledger().first();
        const LedgerEntry &last = engine.ledger().last();
        m_firstId = first.id;
        m_lastId = last.id;
        m_firstCreated = first.created;
        m_lastCreated = last.created;
    }
}

bool operator==(const LedgerMark &a, const LedgerMark &b)
{
    return a.m_engine && a.m_engine == b.m_engine && a.m_entries == b.m_entries && a.m_size == b.m_size
        && a.m_firstCreated == b.m_firstCreated && a.m_lastCreated == b.m_lastCreated && a.m_firstId == b.m_firstId
        && a.m_lastId == b.m_lastId;
}

LedgerCache::Ledger LedgerCache::makeLedger(const QList<LedgerEntry> &entries)
{
    Ledger ledger;
    // A handful of codes: a short list beats hashing every entry's code.
    auto indexOf = [&ledger](QStringView code) -> qsizetype {
        for (qsizetype i = 0; i < ledger.currencies.size(); ++i)
            if (ledger.currencies[i].code == code)
                return i;
        ledger.currencies.append({code.toString(), 0});
        return ledger.currencies.size() - 1;
    };
    // A big ledger takes a while: work stopped (WorkStop, a quit) ends
    // between parts, and what it gives is never used.
    constexpr qsizetype kPart = qsizetype(1) << 16;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % kPart == 0 && WorkStop::stopped())
            return ledger;
        const LedgerEntry &e = entries.at(i);
        const qsizetype balance = indexOf(e.currency);
        const qsizetype paid = e.sourceCurrency ? indexOf(*e.sourceCurrency) : balance;
        if (e.category == kCharge)
            ++ledger.currencies[paid].charges;
    }
    if (WorkStop::stopped())
        return ledger;
    ledger.balanceCurrency = Converter::balanceCurrency(entries);
    if (WorkStop::stopped())
        return ledger;
    ledger.rates.add(entries);
    return ledger;
}

const LedgerCache::Ledger &LedgerCache::ledger(const AccountEngine &engine)
{
    Entry &entry = m_entries[&engine];
    const LedgerMark mark(engine);
    if (entry.ledger && entry.ledgerMark == mark)
        return *entry.ledger;
    entry.ledger = makeLedger(engine.ledger());
    entry.ledgerMark = mark;
    return *entry.ledger;
}

bool LedgerCache::salesKept(
    const Entry &entry, const AccountEngine &engine, const QString &display, const RateBook &rates) const
{
    const auto convertsAlike = [&] {
        return std::all_of(entry.conversions.cbegin(), entry.conversions.cend(),
            [&](const SaleConverter::Currency &c) { return rates.conversion(c.code, display) == c.conversion; });
    };
    return entry.sales && entry.salesMark == LedgerMark(engine) && entry.display == display && convertsAlike();
}

LedgerCache::Sales LedgerCache::makeSales(const QList<LedgerEntry> &entries, SaleIndex reuse, const QString &display,
    const RateBook &rates, QList<SaleConverter::Currency> &conversions)
{
    // The index it replaces lends its memory: fresh pages for a few
    // megabytes cost more than filling them.
    SaleIndex::Builder builder(std::move(reuse));
    Sales sales;
    SaleConverter converter(display, rates);
    builder.reserve(entries.size());
    for (const LedgerEntry &e : entries) {
        if (!e.isSale())
            continue;
        // What Converter::sale gives, less the customer.
        if (const std::optional<SaleConverter::Amounts> money = converter.amounts(e))
            builder.add(e.created, e.category, money->gross, money->fee, money->net, Converter::isNewSubscription(e));
        else
            ++sales.unconverted;
    }
    sales.index = builder.build();
    conversions = converter.used();
    return sales;
}

void LedgerCache::makeSales(Entry &entry, const AccountEngine &engine, const LedgerMark &mark, const QString &display,
    const RateBook &rates)
{
    SaleIndex reuse = entry.sales ? std::move(entry.sales->index) : SaleIndex();
    entry.sales.reset();
    entry.sales = makeSales(engine.ledger(), std::move(reuse), display, rates, entry.conversions);
    entry.salesMark = mark;
    entry.display = display;
}

const LedgerCache::Sales &LedgerCache::sales(const AccountEngine &engine, const QString &display, const RateBook &rates)
{
    Entry &entry = m_entries[&engine];
    if (!salesKept(entry, engine, display, rates))
        makeSales(entry, engine, LedgerMark(engine), display, rates);
    return *entry.sales;
}

// Entries and marks are made on this thread, before any part runs: the
// parts then only write each to its own entry, which the hash never moves
// meanwhile.
struct LedgerCache::Stale {
    const AccountEngine *engine;
    Entry *entry;
    LedgerMark mark;
};

void LedgerCache::prepareLedgers(const QList<AccountEngine *> &engines)
{
    // Made first: making one may move the others.
    for (const AccountEngine *engine : engines)
        m_entries[engine];
    QList<Stale> stale;
    qsizetype entries = 0;
    for (const AccountEngine *engine : engines) {
        Entry &entry = m_entries[engine];
        LedgerMark mark(*engine);
        if (!entry.ledger || !(entry.ledgerMark == mark)) {
            stale.append({engine, &entry, std::move(mark)});
            entries += engine->ledger().size();
        }
    }
    makeAll(size_t(stale.size()), entries, [&stale](size_t i) {
        const Stale &one = stale.at(qsizetype(i));
        one.entry->ledger = makeLedger(one.engine->ledger());
        one.entry->ledgerMark = one.mark;
    });
}

void LedgerCache::prepareSales(const QList<AccountEngine *> &engines, const QString &display, const RateBook &rates)
{
    for (const AccountEngine *engine : engines)
        m_entries[engine];
    QList<Stale> stale;
    qsizetype entries = 0;
    for (const AccountEngine *engine : engines) {
        Entry &entry = m_entries[engine];
        if (!salesKept(entry, *engine, display, rates)) {
            stale.append({engine, &entry, LedgerMark(*engine)});
            entries += engine->ledger().size();
        }
    }
    makeAll(size_t(stale.size()), entries, [&](size_t i) {
        const Stale &one = stale.at(qsizetype(i));
        makeSales(*one.entry, *one.engine, one.mark, display, rates);
    });
}

qsizetype LedgerCache::Work::entries() const
{
    qsizetype count = 0;
    for (const Item &item : m_items)
        count += item.ledger.size();
    return count;
}

void LedgerCache::Work::run()
{
    // Each item is its own; the ledgers are shares no one else writes.
    makeAll(size_t(m_items.size()), entries(), [this](size_t i) {
        Item &item = m_items[qsizetype(i)];
        if (m_display) {
            item.sales = makeSales(item.ledger, SaleIndex(), *m_display, m_rates, item.conversions);
        } else {
            item.made = makeLedger(item.ledger);
        }
    });
}

LedgerCache::Work LedgerCache::ledgerWork(const QList<AccountEngine *> &engines)
{
    Work work;
    for (const AccountEngine *engine : engines) {
        const auto it = m_entries.constFind(engine);
        LedgerMark mark(*engine);
        if (it == m_entries.cend() || !it->ledger || !(it->ledgerMark == mark))
            work.m_items.append({ engine, std::move(mark), engine->ledger(), std::nullopt, std::nullopt, {} });
    }
    // Detached before leaving: an item list shared with this thread would
    // be written there while copied here.
    work.m_items.detach();
    return work;
}

LedgerCache::Work LedgerCache::salesWork(
    const QList<AccountEngine *> &engines, const QString &display, const RateBook &rates)
{
    Work work;
    work.m_display = display;
    work.m_rates = rates;
    for (const AccountEngine *engine : engines) {
        const auto it = m_entries.constFind(engine);
        if (it == m_entries.cend() || !salesKept(*it, *engine, display, rates))
            work.m_items.append({ engine, LedgerMark(*engine), engine->ledger(), std::nullopt, std::nullopt, {} });
    }
    work.m_items.detach();
    return work;
}

void LedgerCache::takeIn(Work &&work, const QList<AccountEngine *> &engines)
{
    for (Work::Item &item : work.m_items) {
        // Made for an engine gone, or from a ledger that has changed since.
        if (!engines.contains(item.engine) || !(LedgerMark(*item.engine) == item.mark))
            continue;
        Entry &entry = m_entries[item.engine];
        if (item.made) {
            entry.ledger = std::move(item.made);
            entry.ledgerMark = item.mark;
        }
        if (item.sales && work.m_display) {
            entry.sales = std::move(item.sales);
            entry.salesMark = item.mark;
            entry.display = *work.m_display;
            entry.conversions = std::move(item.conversions);
        }
    }
}

const RateBook &LedgerCache::rates(const QList<AccountEngine *> &engines)
{
    QList<LedgerMark> marks;
    marks.reserve(engines.size());
    for (const AccountEngine *engine : engines)
        marks.append(LedgerMark(*engine));
    if (marks == m_ratesMarks)
        return m_rates;
    RateBook rates;
    for (const AccountEngine *engine : engines)
        rates.add(ledger(*engine).rates);
    // The same points again keep the book they equal, so that comparing with
    // what was kept against it is quick.
    if (!(rates == m_rates))
        m_rates = std::move(rates);
    m_ratesMarks = std::move(marks);
    return m_rates;
}

void LedgerCache::keepOnly(const QList<AccountEngine *> &engines)
{
    const QSet<const AccountEngine *> kept(engines.cbegin(), engines.cend());
    m_entries.removeIf([&kept](const auto &it) { return !kept.contains(it.key()); });
}

} // namespace zephlow
