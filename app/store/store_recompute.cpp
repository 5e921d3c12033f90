// The one rebuild of every published figure, and its coalesced form.
#include "store/store.h"

#include "core/background_work.h"
#include "core/key_mask.h"
#include "core/huge_pages.h"
#include "core/money.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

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
    backgroundPool().start([self, work, done] {
        atLowPriority(work);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done] {
                if (self)
                    done(*self);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// One recompute: what it reads, taken on the UI thread, and what it makes of
// that, on any thread.
struct Store::FigureWork {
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

QString Store::lockedText()
{
    return QStringLiteral(
        "Zephlow couldn't read this account's key from the keyring. Remove it and add it again in Settings.");
}

QString Store::preferredCurrency(const QHash<QString, qint64> &charges)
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

Store::CurrencyChoice Store::currencyChoice(const QList<AccountEngine *> &ordered)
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
        = m_currencySetting != u"auto" && (codes.isEmpty() || codes.contains(m_currencySetting));
    choice.display = useSetting ? m_currencySetting : choice.autoCurrency;
    return choice;
}

Store::FigureWork Store::figureWork()
{
    const QList<AccountEngine *> ordered = orderedEngines();
    FigureWork work;
    work.generation = ++m_figuresTaken;

    // What the ledgers give is kept between recomputes while they stay as
    // they were: walking them costs more than everything else here.
    m_ledgers.keepOnly(ordered);
    m_ledgers.prepareLedgers(ordered);
    work.rates = m_ledgers.rates(ordered);
    work.choice = currencyChoice(ordered);
    const QString &display = work.choice.display;
    m_ledgers.prepareSales(ordered, display, work.rates);

    const QDateTime at = now();
    const QList<AccountEngine *> selected = countedEngines(selectedEngines());
    work.screens = dashboardInputs(selected, at, display, work.rates, true);

    // The menu bar may cover other accounts than the screens.
    QList<AccountEngine *> menuEngines = ordered;
    if (m_menuBarAccount)
        if (AccountEngine *engine = m_engines.value(*m_menuBarAccount))
            menuEngines = {engine};
    menuEngines = countedEngines(menuEngines);
    // Its one figure reads no story.
    if (menuEngines != selected)
        work.menu = dashboardInputs(menuEngines, at, display, work.rates, false);
    work.menuMetric = m_menuBarMetric;

    work.withAway = !m_quiet;
    if (work.withAway && !m_awayEventIds.isEmpty() && m_awaySince)
        for (const AccountEngine *engine : ordered)
            work.awayFacts.append(engine->facts());
    work.awayEventIds = m_awayEventIds;
    work.awaySince = m_awaySince;
    return work;
}

void Store::publish(FigureWork &&work)
{
    // A later recompute has published already: what this one made is older.
    if (work.generation <= m_figuresShown)
        return;
    m_figuresShown = work.generation;
    const QList<AccountEngine *> ordered = orderedEngines();

    m_rates = std::move(work.rates);
    m_autoCurrency = std::move(work.choice.autoCurrency);
    Q_EMIT changed(Field::autoCurrency);

    m_currencies = std::move(work.choice.currencies);
    Q_EMIT changed(Field::currencies);

    m_display = std::move(work.choice.display);
    Q_EMIT changed(Field::display);

    // The data replaced may be the last holder of many stories, whose
    // freeing would hold the UI thread.
    letGoAside(std::exchange(m_data, std::move(work.data)));
    Q_EMIT changed(Field::data);

    m_menuTitle = std::nullopt;
    if (m_menuBarMode != MenuBarMode::icon)
        if (work.menuValue)
            m_menuTitle = Money::shortText(*work.menuValue, m_display, m_menuBarMode == MenuBarMode::amountWithCurrency);
    Q_EMIT changed(Field::menuTitle);

    if (!m_quiet && work.withAway) {
        // Events counted away or dismissed since the summary's inputs were
        // taken: the summary follows them on a later turn.
        if (work.awayEventIds == m_awayEventIds && work.awaySince == m_awaySince) {
            m_away = std::move(work.away);
            Q_EMIT changed(Field::away);
        } else {
            scheduleRecompute();
        }
        // A total that leaves out an account still reading its cache is not
        // the day's MRR.
        if (std::none_of(ordered.begin(), ordered.end(), [](auto *e) { return e->readingCache(); }))
            m_parts.share->recordMRRSnapshot(*this);
        m_parts.share->checkMonthlyReminder(*this, now());
    }

    m_isRefreshing = std::any_of(ordered.begin(), ordered.end(), [](auto *e) { return e->busy(); });
    Q_EMIT changed(Field::isRefreshing);

    m_lastUpdated = std::nullopt;
    for (const AccountEngine *engine : ordered)
        if (const std::optional<QDateTime> &last = engine->lastSync(); last && (!m_lastUpdated || *last < *m_lastUpdated))
            m_lastUpdated = last;
    Q_EMIT changed(Field::lastUpdated);

    m_errors.clear();
    for (const AccountEngine *engine : ordered)
        if (engine->error())
            m_errors.insert(engine->config().id, KeyMask::masked(*engine->error()));
    for (const QString &id : std::as_const(m_lockedAccounts))
        m_errors.insert(id, lockedText());
    Q_EMIT changed(Field::errors);
}

void Store::recompute()
{
    FigureWork work = figureWork();
    work.run();
    publish(std::move(work));
}

void Store::scheduleRecompute()
{
    if (m_recomputeQueued)
        return;
    m_recomputeQueued = true;
    // Bound to the store: a store that is gone is not recomputed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recomputeQueued = false;
            recomputeAfterWalks();
        },
        Qt::QueuedConnection);
}

void Store::recomputeAfterWalks()
{
    // The work under way recomputes when it is done, with what is then.
    if (m_walking) {
        m_recomputeAgain = true;
        return;
    }
    m_recomputeAgain = false;
    const QList<AccountEngine *> ordered = orderedEngines();
    m_ledgers.keepOnly(ordered);
    LedgerCache::Work ledgers = m_ledgers.ledgerWork(ordered);
    if (ledgers.entries() >= kWalkAsideFrom)
        return walkAside(std::move(ledgers));
    m_ledgers.prepareLedgers(ordered);
    const QString display = currencyChoice(ordered).display;
    LedgerCache::Work sales = m_ledgers.salesWork(ordered, display, m_ledgers.rates(ordered));
    if (sales.entries() >= kWalkAsideFrom)
        return walkAside(std::move(sales));
    const QList<AccountEngine *> selected = countedEngines(selectedEngines());
    if (!m_storyMerge.kept(selected, m_showPayments)) {
        StoryMerge::Sources stories = StoryMerge::Sources::of(selected, m_showPayments);
        if (stories.size() >= kMergeAsideFrom)
            return mergeAside(std::move(stories));
    }
    FigureWork work = figureWork();
    if (work.weight() >= m_parts.figuresAsideFrom)
        return computeAside(std::move(work));
    work.run();
    publish(std::move(work));
    giveBackMemory();
}

void Store::giveBackMemory()
{
    // Queued behind the frees of what the walks replaced: freed memory the
    // allocator keeps would otherwise stay the process's for good.
    if (std::exchange(m_giveBackAfterRecompute, false))
        startAside(releaseFreeMemory);
}

void Store::walkAside(LedgerCache::Work work)
{
    m_walking = true;
    auto shared = std::make_shared<LedgerCache::Work>(std::move(work));
    runAside(this, [shared] { shared->run(); },
             [shared](Store &store) {
                 store.m_walking = false;
                 store.m_giveBackAfterRecompute = true;
                 store.m_ledgers.takeIn(std::move(*shared), store.orderedEngines());
                 store.recomputeAfterWalks();
             });
}

void Store::mergeAside(StoryMerge::Sources sources)
{
    m_walking = true;
    auto shared = std::make_shared<StoryMerge::Merged>();
    auto taken = std::make_shared<StoryMerge::Sources>(std::move(sources));
    runAside(this, [shared, taken] { *shared = StoryMerge::merge(std::move(*taken)); },
             [shared](Store &store) {
                 store.m_walking = false;
                 store.m_giveBackAfterRecompute = true;
                 // Kept only while its engines' stories are still these.
                 store.m_storyMerge.keep(std::move(*shared));
                 store.recomputeAfterWalks();
             });
}

void Store::computeAside(FigureWork work)
{
    m_walking = true;
    auto shared = std::make_shared<FigureWork>(std::move(work));
    runAside(this, [shared] { shared->run(); },
             [shared](Store &store) {
                 store.m_walking = false;
                 // What it replaces, and what it was made from once the
                 // engines moved on, may hold the last share of large lists.
                 FigureWork made = std::exchange(*shared, FigureWork{});
                 store.publish(std::move(made));
                 letGoAside(std::move(made));
                 if (std::exchange(store.m_recomputeAgain, false))
                     store.recomputeAfterWalks();
                 else
                     store.giveBackMemory();
             });
}

} // namespace zephlow
