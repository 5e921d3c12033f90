// The one rebuild of every published figure, and its coalesced form.
#include "store/figures.h"

#include "store/store.h"

#include "core/background_work.h"
#include "core/key_mask.h"
#include "core/huge_pages.h"
#include "core/money.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace zephlow {

namespace {

// From this many ledger entries to walk on, a recompute that was scheduled
// has them walked on another thread first, and the UI thread only publishes
// what follows: a first recompute over large accounts takes many frames.
constexpr qsizetype kWalkAsideFrom = 20000;
// From this many stories on, those of the screens' engines are merged on
// another thread first, for the same reason.
constexpr qsizetype kMergeAsideFrom = 5000;

// Runs work on the background pool below the UI thread, then done on the
// UI thread while the store is still there.
template<typename Work, typename Done>
void runAside(Store *store, Work work, Done done)
{
    const QPointer<Store> self(store);
    startOnPool([self, work, done] {
        atLowPriority(work);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done] {
                if (self)
                    done();
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// One recompute: what it reads, taken on the UI thread, and what it makes of
// that, on any thread.
struct Figures::Work {
    quint64 generation = 0;
    CurrencyChoice choice;
    RateBook rates;
    DashboardInputs screens;
    // Absent when the menu bar covers the screens' accounts.
    std::optional<DashboardInputs> menu;
    MenuBarMetric menuMetric = MenuBarMetric::today;
    // Taken only when the store is not quiet.
    bool withAway = false;
    QList<QList<Fact>> awayFacts;
    QSet<QString> awayEventIds;
    std::optional<QDateTime> awaySince;

    DashboardData data;
    std::optional<qint64> menuValue;
    std::optional<AwaySummary> away;

    [[nodiscard]] qsizetype weight() const
    {
        qsizetype walked = screens.weight() + (menu ? menu->weight() : 0);
        if (withAway)
            for (const QList<Fact> &facts : awayFacts)
                walked += facts.size();
        return walked;
    }

    void run()
    {
        data = DashboardCompute::compute(screens);
        menuValue = MenuBarMetrics::value(menuMetric, menu ? DashboardCompute::compute(*menu) : data);
        if (withAway && !awayEventIds.isEmpty() && awaySince)
            away = AwaySummary::of(awayFacts, awayEventIds, *awaySince, choice.display, rates);
    }
};

Figures::Figures(Store &store)
    : m_store(store)
{
}

Figures::~Figures() = default;

QString Figures::preferredCurrency(const QHash<QString, qint64> &charges)
{
    // The most frequent code; a tie goes to the code that sorts first, as in
    // Converter::preferredCurrency.
    std::optional<QString> best;
    qint64 most = 0;
    for (auto it = charges.begin(); it != charges.end(); ++it)
        if (it.value() > most || (it.value() == most && best && it.key() < *best)) {
            best = it.key();
            most = it.value();
        }
    return best.value_or(QStringLiteral("usd"));
}

Figures::CurrencyChoice Figures::currencyChoice(const QList<AccountEngine *> &ordered)
{
    QList<LedgerCache::Currency> tallies;
    for (const AccountEngine *engine : ordered) {
        for (const LedgerCache::Currency &currency : m_ledgers.ledger(*engine).currencies) {
            auto it = std::find_if(tallies.begin(), tallies.end(),
                [&](const LedgerCache::Currency &t) { return t.code == currency.code; });
            if (it == tallies.end())
                tallies.append(currency);
            else
                it->charges += currency.charges;
        }
    }
    const QString &setting = m_store.currencySetting();
    QSet<QString> codes;
    QHash<QString, qint64> paidIn;
    for (const LedgerCache::Currency &t : std::as_const(tallies)) {
        codes.insert(t.code);
        if (t.charges > 0)
            paidIn.insert(t.code, t.charges);
    }
    CurrencyChoice choice;
    choice.autoCurrency = preferredCurrency(paidIn);
    choice.currencies = QStringList(codes.begin(), codes.end());
    choice.currencies.sort();
    const bool useSetting
        = setting != u"auto" && (codes.isEmpty() || codes.contains(setting));
    choice.display = useSetting ? setting : choice.autoCurrency;
    return choice;
}

Figures::Work Figures::take()
{
    const Store &store = m_store;
    const QList<AccountEngine *> ordered = store.orderedEngines();
    Work work;
    work.generation = ++m_taken;

    // What the ledgers give is kept between recomputes while they stay as
    // they were: walking them costs more than everything else here.
    m_ledgers.keepOnly(ordered);
    m_ledgers.prepareLedgers(ordered);
    work.rates = m_ledgers.rates(ordered);
    work.choice = currencyChoice(ordered);
    const QString &display = work.choice.display;
    m_ledgers.prepareSales(ordered, display, work.rates);

    const QDateTime at = store.now();
    const QList<AccountEngine *> selected = store.selectedEngines();
    work.screens = inputs(selected, at, display, work.rates, true);

    // The menu bar may cover other accounts than the screens.
    QList<AccountEngine *> menuEngines = ordered;
    if (store.menuBarAccount())
        if (AccountEngine *engine = store.engine(*store.menuBarAccount()))
            menuEngines = {engine};
    // Its one figure reads no story.
    if (menuEngines != selected)
        work.menu = inputs(menuEngines, at, display, work.rates, false);
    work.menuMetric = store.menuBarMetric();

    work.withAway = !store.quiet();
    if (work.withAway && !store.awayEventIds().isEmpty() && store.awaySince())
        for (const AccountEngine *engine : ordered)
            work.awayFacts.append(engine->facts());
    work.awayEventIds = store.awayEventIds();
    work.awaySince = store.awaySince();
    return work;
}

void Figures::publish(Work &&work)
{
    // A later recompute has published already: what this one made is older.
    if (work.generation <= m_shown)
        return;
    Store &s = m_store;
    const QList<AccountEngine *> ordered = s.orderedEngines();
    // An account began reading its cache since the inputs were taken.
    if (holdingBack())
        return publishState(ordered);
    m_shown = work.generation;

    s.m_rates = std::move(work.rates);
    s.m_autoCurrency = std::move(work.choice.autoCurrency);
    Q_EMIT s.changed(Store::Field::autoCurrency);

    s.m_currencies = std::move(work.choice.currencies);
    Q_EMIT s.changed(Store::Field::currencies);

    s.m_display = std::move(work.choice.display);
    Q_EMIT s.changed(Store::Field::display);

    // The data replaced may be the last holder of many stories, whose
    // freeing would hold the UI thread.
    letGoAside(std::exchange(s.m_data, std::move(work.data)));
    Q_EMIT s.changed(Store::Field::data);

    s.m_menuTitle = std::nullopt;
    if (s.m_menuBarMode != MenuBarMode::icon)
        if (work.menuValue)
            s.m_menuTitle
                = Money::shortText(*work.menuValue, s.m_display, s.m_menuBarMode == MenuBarMode::amountWithCurrency);
    Q_EMIT s.changed(Store::Field::menuTitle);

    if (!s.quiet() && work.withAway) {
        // Events counted away or dismissed since the summary's inputs were
        // taken: the summary follows them on a later turn.
        if (work.awayEventIds == s.awayEventIds() && work.awaySince == s.awaySince()) {
            s.m_away = std::move(work.away);
            Q_EMIT s.changed(Store::Field::away);
        } else {
            scheduleRecompute();
        }
        s.m_parts.share->recordMRRSnapshot(s);
        s.m_parts.share->checkMonthlyReminder(s, s.now());
    }

    publishState(ordered);
}

bool Figures::holdingBack() const
{
    const QList<AccountEngine *> ordered = m_store.orderedEngines();
    return std::any_of(ordered.begin(), ordered.end(), [](const AccountEngine *e) { return e->readingCache(); });
}

void Figures::publishState(const QList<AccountEngine *> &ordered)
{
    Store &s = m_store;
    s.m_isRefreshing = std::any_of(ordered.begin(), ordered.end(), [](auto *e) { return e->busy(); });
    Q_EMIT s.changed(Store::Field::isRefreshing);

    s.m_lastUpdated = std::nullopt;
    for (const AccountEngine *engine : ordered)
        if (const std::optional<QDateTime> &last = engine->lastSync();
            last && (!s.m_lastUpdated || *last < *s.m_lastUpdated))
            s.m_lastUpdated = last;
    Q_EMIT s.changed(Store::Field::lastUpdated);

    s.m_errors.clear();
    for (const AccountEngine *engine : ordered)
        if (engine->error())
            s.m_errors.insert(engine->config().id, KeyMask::masked(*engine->error()));
    for (const QString &id : s.unreadKeys())
        s.m_errors.insert(id, Store::unreadKeyText());
    for (const QString &id : s.lockedAccounts())
        s.m_errors.insert(id, s.unusableKeys().contains(id) ? Store::unusableKeyText() : Store::lockedText());
    Q_EMIT s.changed(Store::Field::errors);
}

void Figures::recompute()
{
    if (holdingBack())
        return publishState(m_store.orderedEngines());
    Work work = take();
    work.run();
    publish(std::move(work));
}

void Figures::scheduleRecompute()
{
    if (m_recomputeQueued)
        return;
    m_recomputeQueued = true;
    // Bound to the store: a store that is gone is not recomputed.
    QMetaObject::invokeMethod(
        &m_store,
        [this] {
            m_recomputeQueued = false;
            recomputeAfterWalks();
        },
        Qt::QueuedConnection);
}

void Figures::recomputeAfterWalks()
{
    // The work under way recomputes when it is done, with what is then.
    if (m_walking) {
        m_recomputeAgain = true;
        return;
    }
    m_recomputeAgain = false;
    const QList<AccountEngine *> ordered = m_store.orderedEngines();
    // The cache read's end is a change, which recomputes.
    if (holdingBack())
        return publishState(ordered);
    m_ledgers.keepOnly(ordered);
    LedgerCache::Work ledgers = m_ledgers.ledgerWork(ordered);
    if (ledgers.entries() >= kWalkAsideFrom)
        return walkAside(std::move(ledgers));
    m_ledgers.prepareLedgers(ordered);
    const QString display = currencyChoice(ordered).display;
    LedgerCache::Work sales = m_ledgers.salesWork(ordered, display, m_ledgers.rates(ordered));
    if (sales.entries() >= kWalkAsideFrom)
        return walkAside(std::move(sales));
    const QList<AccountEngine *> selected = m_store.selectedEngines();
    if (!m_storyMerge.kept(selected, m_store.showPayments())) {
        StoryMerge::Sources stories = StoryMerge::Sources::of(selected, m_store.showPayments());
        if (stories.size() >= kMergeAsideFrom)
            return mergeAside(std::move(stories));
    }
    Work work = take();
    if (work.weight() >= m_store.m_parts.figuresAsideFrom)
        return computeAside(std::move(work));
    work.run();
    publish(std::move(work));
    giveBackMemory();
}

void Figures::giveBackMemory()
{
    // Queued behind the frees of what the walks replaced: freed memory the
    // allocator keeps would otherwise stay the process's for good.
    if (std::exchange(m_giveBackAfterRecompute, false))
        startAside(releaseFreeMemory);
}

void Figures::walkAside(LedgerCache::Work work)
{
    m_walking = true;
    auto shared = std::make_shared<LedgerCache::Work>(std::move(work));
    runAside(&m_store, [shared] { shared->run(); },
             [this, shared] {
                 m_walking = false;
                 m_giveBackAfterRecompute = true;
                 m_ledgers.takeIn(std::move(*shared), m_store.orderedEngines());
                 recomputeAfterWalks();
             });
}

void Figures::mergeAside(StoryMerge::Sources sources)
{
    m_walking = true;
    auto shared = std::make_shared<StoryMerge::Merged>();
    auto taken = std::make_shared<StoryMerge::Sources>(std::move(sources));
    runAside(&m_store, [shared, taken] { *shared = StoryMerge::merge(std::move(*taken)); },
             [this, shared] {
                 m_walking = false;
                 m_giveBackAfterRecompute = true;
                 // Kept only while its engines' stories are still these.
                 m_storyMerge.keep(std::move(*shared));
                 recomputeAfterWalks();
             });
}

void Figures::computeAside(Work work)
{
    m_walking = true;
    auto shared = std::make_shared<Work>(std::move(work));
    runAside(&m_store, [shared] { shared->run(); },
             [this, shared] {
                 m_walking = false;
                 // What it replaces, and what it was made from once the
                 // engines moved on, may hold the last share of large lists.
                 Work made = std::exchange(*shared, Work{});
                 publish(std::move(made));
                 letGoAside(std::move(made));
                 if (std::exchange(m_recomputeAgain, false))
                     recomputeAfterWalks();
                 else
                     giveBackMemory();
             });
}

// What the dashboard figures of a set of engines are made from.
DashboardInputs Figures::inputs(const QList<AccountEngine *> &engines, const QDateTime &now,
    const QString &display, const RateBook &rates, bool withStories) const
{
    DashboardInputs in;
    in.display = display;
    in.rates = rates;
    in.live = m_store.liveMarketRates(now);
    in.subtractLimitedDiscounts = m_store.subtractLimitedDiscounts();
    in.churnOnSchedule = m_store.churnOnSchedule();
    in.now = now;
    if (engines.isEmpty())
        return in;
    if (withStories)
        in.stories = m_storyMerge.stories(engines, m_store.showPayments());
    const bool withSales
        = std::none_of(engines.begin(), engines.end(), [](auto *e) { return e->ledgerFrom() <= 0; });
    for (const AccountEngine *engine : engines) {
        DashboardInputs::Engine &taken = in.engines.emplace_back();
        taken.facts = engine->facts();
        taken.subscriptions = SubscriptionCounts{engine->mrrParts(), engine->activeSubscriptions(),
            engine->pastDueSubscriptions(), engine->discountedSubscriptions(), engine->freeSubscriptions(),
            engine->pausedSubscriptions(), engine->cancelingSubscriptions()};
        taken.mrrLoaded = engine->mrrLoaded();
        taken.failed = engine->error().has_value();
        taken.backfilling = engine->backfilling();
        taken.ledgerComplete = engine->ledgerComplete();
        taken.eventsFrom = engine->eventsFrom();
        taken.ledgerFrom = engine->ledgerFrom();
        if (taken.mrrLoaded)
            taken.balanceCurrency = m_ledgers.ledger(*engine).balanceCurrency;
        // Each engine's sales stay as they were while its ledger, the display
        // currency and the rates they were converted at do.
        if (withSales)
            taken.sales = m_ledgers.sales(*engine, display, rates);
    }
    return in;
}

DashboardData Figures::compute(const QList<AccountEngine *> &engines, const QDateTime &now) const
{
    return DashboardCompute::compute(inputs(engines, now, m_store.display(), m_store.rates(), true));
}

} // namespace zephlow
