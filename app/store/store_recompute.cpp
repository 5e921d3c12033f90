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

void Store::recompute()
{
    const QList<AccountEngine *> ordered = orderedEngines();

    // What the ledgers give is kept between recomputes while they stay as
    // they were: walking them costs more than everything else here.
    m_ledgers.keepOnly(ordered);
    m_ledgers.prepareLedgers(ordered);
    m_rates = m_ledgers.rates(ordered);
    CurrencyChoice choice = currencyChoice(ordered);
    m_autoCurrency = std::move(choice.autoCurrency);
    Q_EMIT changed(Field::autoCurrency);

    m_currencies = std::move(choice.currencies);
    Q_EMIT changed(Field::currencies);

    m_display = std::move(choice.display);
    Q_EMIT changed(Field::display);

    const QList<AccountEngine *> selected = countedEngines(selectedEngines());
    m_ledgers.prepareSales(ordered, m_display, m_rates);
    // The data replaced may be the last holder of many stories, whose
    // freeing would hold the UI thread.
    letGoAside(std::exchange(m_data, compute(selected, now())));
    Q_EMIT changed(Field::data);

    // The menu bar may cover other accounts than the screens.
    QList<AccountEngine *> menuEngines = ordered;
    if (m_menuBarAccount)
        if (AccountEngine *engine = m_engines.value(*m_menuBarAccount))
            menuEngines = {engine};
    menuEngines = countedEngines(menuEngines);
    const DashboardData menuData = menuEngines == selected ? m_data : compute(menuEngines, now());
    m_menuTitle = std::nullopt;
    if (m_menuBarMode != MenuBarMode::icon)
        if (const std::optional<qint64> value = MenuBarMetrics::value(m_menuBarMetric, menuData))
            m_menuTitle = Money::shortText(*value, m_display, m_menuBarMode == MenuBarMode::amountWithCurrency);
    Q_EMIT changed(Field::menuTitle);

    if (!m_quiet) {
        m_away = computeAway(ordered);
        Q_EMIT changed(Field::away);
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
    // The walk under way recomputes when it is done, with what is then.
    if (m_walking)
        return;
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
    recompute();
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

} // namespace zephlow
