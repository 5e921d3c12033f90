// The one rebuild of every published figure, and its coalesced form.
#include "store/store.h"

#include "core/money.h"

#include <QMetaObject>

namespace zephlow {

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

void Store::recompute()
{
    const QList<AccountEngine *> ordered = orderedEngines();

    // What the ledgers give is kept between recomputes while they stay as
    // they were: walking them costs more than everything else here.
    m_ledgers.keepOnly(ordered);
    m_ledgers.prepareLedgers(ordered);
    m_rates = m_ledgers.rates(ordered);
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
    m_autoCurrency = preferredCurrency(paidIn);
    Q_EMIT changed(Field::autoCurrency);

    m_currencies = QStringList(codes.begin(), codes.end());
    m_currencies.sort();
    Q_EMIT changed(Field::currencies);

    const bool useSetting
        = m_currencySetting != u"auto" && (codes.isEmpty() || codes.contains(m_currencySetting));
    m_display = useSetting ? m_currencySetting : m_autoCurrency;
    Q_EMIT changed(Field::display);

    const QList<AccountEngine *> selected = selectedEngines();
    m_ledgers.prepareSales(ordered, m_display, m_rates);
    m_data = compute(selected, now());
    Q_EMIT changed(Field::data);

    // The menu bar may cover other accounts than the screens.
    QList<AccountEngine *> menuEngines = ordered;
    if (m_menuBarAccount)
        if (AccountEngine *engine = m_engines.value(*m_menuBarAccount))
            menuEngines = {engine};
    const DashboardData menuData = menuEngines == selected ? m_data : compute(menuEngines, now());
    m_menuTitle = std::nullopt;
    if (m_menuBarMode != MenuBarMode::icon)
        if (const std::optional<qint64> value = MenuBarMetrics::value(m_menuBarMetric, menuData))
            m_menuTitle = Money::shortText(*value, m_display, m_menuBarMode == MenuBarMode::amountWithCurrency);
    Q_EMIT changed(Field::menuTitle);

    if (!m_quiet) {
        m_away = computeAway(ordered);
        Q_EMIT changed(Field::away);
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
            m_errors.insert(engine->config().id, *engine->error());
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
            recompute();
        },
        Qt::QueuedConnection);
}

} // namespace zephlow
