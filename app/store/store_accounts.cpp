// Adding, renaming and removing accounts.
#include "store/store.h"

#include "core/keychain.h"
#include "core/sentence.h"
#include "core/str.h"

#include <array>
#include <exception>

namespace zephlow {

namespace {

// Adds, renames and removes accounts, keeping the account list, the keychain, the engines and the
// saved settings in step. Adding checks the key's form, tries it against Stripe, checks it again
// after the waits, and stores the key before the account is listed. Removing goes the other way
// and also drops whatever marks, selection or menu bar choice still pointed at the account. Add
// and remove both persist the list and then ask for a recompute.
constexpr QLatin1StringView kTestKeyMarker{"_test_"};
// Stripe's keys are at most this long.
constexpr qsizetype kMaxKeyLength = 255;

struct Probe {
    const char *label;
    const char *path;
};
constexpr std::array<Probe, 3> kProbes{{
    {"Balance", "balance_transactions"},
    {"Events", "events"},
    {"Subscriptions", "subscriptions"},
}};

} // namespace

// Returns nothing when the key may be used, otherwise the text to show. An empty key passes the
// character and length tests but fails on its prefix.
std::optional<QString> Store::checkKey(const QString &key) const
{
    const bool typed = key.startsWith(u"rk_") || key.startsWith(u"sk_");
    // A key goes into a request header: a line break there would end it.
    const bool printable = std::all_of(key.begin(), key.end(), [](QChar c) { return c.isPrint(); });
    // Longer than any key Stripe gives out: a paste that caught more than
    // the key, which is not sent anywhere.
    const bool fits = key.size() <= kMaxKeyLength;
    if (!typed || !printable || !fits)
        return QStringLiteral("That doesn't look like a Stripe key. It should start with rk_live_ (restricted) "
                              "or sk_live_.");
    for (const AccountConfig &config : m_accounts)
        if (m_parts.keys->load(keychainItem(config)) == key)
            return QStringLiteral("This key is already connected as ") + config.name + u'.';
    return std::nullopt;
}

// Gives nothing on success and a message on failure. The arguments are taken by value because the
// coroutine still needs them after it has been suspended.
QCoro::Task<std::optional<QString>> Store::addAccount(QString key, QString name)
{
    // The store may be destroyed during an await. This pointer then turns null, which is tested
    // before the new account is built.
    const QPointer<Store> self(this);
    const QString trimmed = key.trimmed();
    if (std::optional<QString> problem = checkKey(trimmed))
        co_return problem;

    std::unique_ptr<StripeClient> client = m_parts.makeClient(trimmed);
    QStringList refused;
    // One row is enough: the answer is thrown away and only whether the request is allowed
    // matters.
    QueryItems one;
    one.append({QStringLiteral("limit"), QStringLiteral("1")});
    for (size_t i = 0; i < kProbes.size(); ++i) {
        const Probe probe = kProbes[i];
        std::exception_ptr failure;
        try {
            co_await client->get(QLatin1StringView(probe.path), one);
        } catch (const StripeAPIError &error) {
            // A 403 is gathered and the loop goes on, so one message can name each refused
            // permission. Another failure, such as a 401, ends the attempt at once.
            if (error.status() == 403)
                refused << QLatin1StringView(probe.label);
            else
                failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            co_return AccountEngine::describe(failure);
    }
    if (!refused.isEmpty())
        co_return QStringLiteral("This key can't read ") + Sentence::join(refused)
            + QStringLiteral(". Edit the key in Stripe to allow it, or create a new one with Open Stripe.");

    QString accountName = Str::cut(name.trimmed(), Str::maxNameLength);
    if (accountName.isEmpty())
        accountName = (co_await businessName(*client)).value_or(QStringLiteral("Stripe"));
    if (!self)
        co_return QString();

    // Another add of the same key may have finished while this one waited.
    if (std::optional<QString> problem = checkKey(trimmed))
        co_return problem;

    AccountConfig config;
    config.id = newAccountId();
    config.name = accountName;
    config.keyHint = keyHint(trimmed);
    // A key starting with sk_test_ holds the marker and gives false; one starting with rk_live_
    // gives true.
    config.livemode = !trimmed.contains(kTestKeyMarker);
    config.color = 0;
    // One above the highest colour in use: 0, 1 and 4 give 5. Gaps are not filled, and a first
    // account gets 0.
    if (!m_accounts.isEmpty()) {
        for (const AccountConfig &other : std::as_const(m_accounts))
            config.color = std::max(config.color, other.color);
        ++config.color;
    }
    // Saving comes before the list changes, so a keychain failure can return without anything to
    // undo.
    try {
        m_parts.keys->save(trimmed, QStringLiteral("account.") + config.id);
    } catch (const KeychainError &error) {
        co_return error.message();
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }

    m_accounts.append(config);
    Q_EMIT changed(Field::accounts);
    persistAccounts();
    attach(m_parts.makeEngine(config, trimmed));
    recomputeAfterWalks();
    if (AccountEngine *engine = m_engines.value(config.id))
        startSync(engine, true);
    m_parts.stats->accountAdded(config.livemode, m_accounts.size());
    co_return std::nullopt;
}

// A blank name or an unknown id leaves everything as it was, without a message.
void Store::renameAccount(const QString &id, const QString &name)
{
    const QString trimmed = Str::cut(name.trimmed(), Str::maxNameLength);
    if (trimmed.isEmpty())
        return;
    const auto it = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const auto &c) { return c.id == id; });
    if (it == m_accounts.end())
        return;
    it->name = trimmed;
    if (AccountEngine *engine = m_engines.value(id))
        engine->setName(trimmed);
    Q_EMIT changed(Field::accounts);
    persistAccounts();
    recomputeAfterWalks();
}

void Store::removeAccount(const QString &id)
{
    // This is a copy, so it outlives the entry erased from the list further down.
    const std::optional<AccountConfig> config = account(id);
    if (!config)
        return;
    m_parts.keys->remove(keychainItem(*config));

    // The engine stops writing before its folder goes.
    QSet<QString> eventIds;
    // The facts are read before the engine is retired. Without an engine the set stays empty and
    // the event marks below are left alone.
    if (AccountEngine *engine = m_engines.take(id)) {
        for (const Fact &fact : engine->facts())
            eventIds.insert(fact.eventId);
        retire(engine);
    }
    AccountEngine::removeCache(id);

    m_lockedAccounts.remove(id);
    Q_EMIT changed(Field::lockedAccounts);
    m_accounts.removeIf([&](const AccountConfig &c) { return c.id == id; });
    Q_EMIT changed(Field::accounts);

    // Its events are no longer anywhere to be seen.
    if (m_unreadEventIds.intersects(eventIds))
        setUnreadEventIds(m_unreadEventIds - eventIds);
    if (m_highlightedEventIds.intersects(eventIds))
        setHighlightedEventIds(m_highlightedEventIds - eventIds);
    if (m_awayEventIds.intersects(eventIds)) {
        m_awayEventIds -= eventIds;
        m_parts.settings->setAwayEventIds(m_awayEventIds);
    }

    // A selection left on a removed id would make selectedEngines() return an empty list instead
    // of every account.
    if (m_selection == id)
        setSelection(std::nullopt);
    if (m_menuBarAccount == id)
        setMenuBarAccount(std::nullopt);
    persistAccounts();
    recomputeAfterWalks();
    m_parts.stats->accountRemoved(m_accounts.size());
}

} // namespace zephlow
