// The accounts' records, keys and engines.
#include "store/account_book.h"

#include "core/bidi_text.h"
#include "core/json.h"
#include "core/key_mask.h"
#include "core/keychain.h"
#include "core/sentence.h"
#include "core/str.h"
#include "core/stripe_key.h"
#include "store/key_call.h"
#include "store/store.h"

#include <QFileInfo>

#include <array>
#include <chrono>
#include <exception>

namespace zephlow {

namespace {

constexpr QLatin1StringView kTestKeyMarker{"_test_"};

struct Probe {
    const char *label;
    const char *path;
};
// How long start-up waits for the key store: a store that answers is in
// by then, and one that does not holds neither the start nor the quit.
constexpr std::chrono::milliseconds kStartWait{1000};
// How long a key may be awaited before its account says it could not be
// read, and how long adding or removing an account waits for the key store
// before it says the store did not answer.
constexpr std::chrono::seconds kKeyWait{5};

constexpr std::array<Probe, 3> kProbes{{
    {"Balance", "balance_transactions"},
    {"Events", "events"},
    {"Subscriptions", "subscriptions"},
}};

// A call of the key store nobody waits for: it runs to its end on its own.
void letGo(const std::shared_ptr<KeyCall> &call)
{
    Q_UNUSED(call);
}

} // namespace

AccountBook::AccountBook(Store &store)
    : m_store(store)
    // A list written before any is read (a sample store's) goes over what
    // the settings hold now, and only joins what they take in later.
    , m_readList(store.m_parts.settings->accounts())
    , m_owedRemovals(store.m_parts.keyRemovalsFile)
{
}

AccountBook::~AccountBook()
{
    forgetLookups();
}

void AccountBook::forgetLookups()
{
    for (const std::shared_ptr<KeyCall> &lookup : std::as_const(m_keyLookups))
        lookup->forget();
    m_keyLookups.clear();
    for (const std::shared_ptr<KeyCall> &removal : std::as_const(m_keyRemovals))
        removal->forget();
    m_keyRemovals.clear();
}

bool AccountBook::parseList(const QByteArray &stored, QList<AccountConfig> &configs, QList<QByteArray> &unread)
{
    const std::optional<JsonValue> list = Json::parse(stored);
    const std::optional<QList<JsonValue>> records = list ? list->array() : std::nullopt;
    if (!records)
        return false;
    for (const JsonValue &record : *records) {
        const std::optional<JsonObject> object = record.object();
        std::optional<AccountConfig> config = object ? AccountConfig::fromJson(*object) : std::nullopt;
        if (config)
            configs.append(std::move(*config));
        else
            unread.append(record.toJson());
    }
    return true;
}

void AccountBook::read()
{
    const std::optional<QByteArray> stored = m_store.settings().accounts();
    m_readList = stored;
    // A value that is not a list at all is left as it is until the next save.
    if (stored)
        parseList(*stored, m_store.m_accounts, m_unreadAccounts);
}

void AccountBook::takeInSaved()
{
    Store &s = m_store;
    const std::optional<QByteArray> held = s.settings().accounts();
    if (held == m_readList)
        return;
    m_readList = held;
    QList<AccountConfig> configs;
    QList<QByteArray> unread;
    // A value that is no list reads as none: the accounts held stand until
    // the next save writes them.
    if (!held || !parseList(*held, configs, unread))
        return;
    const QList<AccountConfig> before = s.m_accounts;
    const auto holds = [](const QList<AccountConfig> &list, const QString &id) {
        return std::any_of(list.begin(), list.end(), [&](const AccountConfig &c) { return c.id == id; });
    };
    for (const AccountConfig &config : before)
        if (!holds(configs, config.id))
            drop(config.id);
    s.m_accounts = configs;
    m_unreadAccounts = unread;
    for (const AccountConfig &config : std::as_const(s.m_accounts)) {
        if (!holds(before, config.id))
            awaitKey(config.id, KeyCall::lookUp(s.m_parts.keys, keychainItem(config)));
        else if (AccountEngine *engine = m_engines.value(config.id); engine && engine->config().name != config.name)
            engine->setName(config.name);
    }
    Q_EMIT s.changed(Store::Field::accounts);
    Q_EMIT s.changed(Store::Field::lockedAccounts);
}

void AccountBook::drop(const QString &id)
{
    Store &s = m_store;
    if (const std::shared_ptr<KeyCall> lookup = m_keyLookups.take(id))
        lookup->forget();
    m_unreadKeys.remove(id);
    s.m_lockedAccounts.remove(id);
    if (AccountEngine *engine = m_engines.take(id))
        retire(engine);
}

void AccountBook::forgetUnremembered()
{
    Store &s = m_store;
    if (m_connectedHere.isEmpty())
        return;
    s.m_parts.settings->flush();
    QList<AccountConfig> saved;
    QList<QByteArray> unread;
    if (const std::optional<QByteArray> list = s.m_parts.settings->savedAccounts())
        parseList(*list, saved, unread);
    for (const QString &id : std::as_const(m_connectedHere)) {
        if (std::any_of(saved.begin(), saved.end(), [&](const AccountConfig &c) { return c.id == id; }))
            continue;
        // The engine writes nothing more before its folder goes; the folder
        // was made in this run, as no id is given out whose folder exists.
        if (AccountEngine *engine = m_engines.take(id))
            retire(engine);
        AccountEngine::removeCache(id);
    }
    m_connectedHere.clear();
}

void AccountBook::retryKeyRemovals()
{
    m_owedRemovals.read();
    // The diagnostic modes change nothing, the key store included.
    if (m_store.quiet())
        return;
    for (const QString &item : QStringList(m_owedRemovals.items())) {
        // An account that holds the item again (its record came back, or it
        // was added anew under the same id) keeps its key.
        if (heldByAccount(item)) {
            m_owedRemovals.drop(item);
            continue;
        }
        // A record that could not be read may be that account's: the item
        // waits until it can be told.
        if (mentionedInUnread(item))
            continue;
        awaitRemoval(item, KeyCall::remove(m_store.m_parts.keys, item), Store::undeletedKeyText(item));
    }
}

bool AccountBook::heldByAccount(const QString &item) const
{
    return std::any_of(m_store.m_accounts.begin(), m_store.m_accounts.end(),
        [&](const AccountConfig &config) { return keychainItem(config) == item; });
}

bool AccountBook::mentionedInUnread(const QString &item) const
{
    const QString prefix = QStringLiteral("account.");
    const QByteArray id = (item.startsWith(prefix) ? item.mid(prefix.size()) : item).toUtf8();
    return std::any_of(m_unreadAccounts.begin(), m_unreadAccounts.end(),
        [&](const QByteArray &record) { return record.contains(id); });
}

QString AccountBook::keyHint(const QString &key)
{
    return KeyMask::hint(key);
}

QString AccountBook::keychainItem(const AccountConfig &config)
{
    return config.keychainName.value_or(QStringLiteral("account.") + config.id);
}

QString AccountBook::newAccountId() const
{
    for (;;) {
        const QString id = m_store.m_parts.newAccountId();
        // An item still to remove is never saved to again: its removal,
        // done later, would take the new key.
        // Nor is a cache folder there: one left by an account of a settings
        // file that could not be read, whose data the new one must not take.
        const std::optional<QString> cache = AccountEngine::directory(id);
        const bool cached = cache && (QFileInfo(*cache).exists() || QFileInfo(*cache).isSymLink());
        if (!m_store.account(id) && !m_owedRemovals.contains(QStringLiteral("account.") + id) && !cached)
            return id;
    }
}

void AccountBook::migrateLegacyKey()
{
    Store &s = m_store;
    if (!s.m_accounts.isEmpty())
        return;
    Settings &settings = *s.m_parts.settings;
    // A diagnostic mode over a settings file it cannot read knows of no
    // account the key may serve already, and may write nothing there.
    if (s.m_parts.quiet && (settings.unreadable() || settings.obstacle()))
        return;
    const QString legacy = Keychain::legacyAccount;
    // The user removed the account the old key served.
    if (m_owedRemovals.contains(legacy))
        return;
    // A key store that does not answer soon is asked again at the next start;
    // the old item stays where it is meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    const std::shared_ptr<KeyCall> lookup = KeyCall::lookUp(s.m_parts.keys, legacy);
    if (!lookup->waitUntil(deadline)) {
        lookup->forget();
        return;
    }
    const std::optional<QString> key = lookup->answer()->read.key;
    if (!key)
        return;
    AccountConfig config;
    config.id = newAccountId();
    config.name = QStringLiteral("Stripe");
    config.keyHint = keyHint(*key);
    config.livemode = !key->contains(kTestKeyMarker);
    config.color = 0;
    // The old item goes only once the record that points at the new one is
    // on disk: until then it serves the account. Nothing is saved where no
    // record can be written now.
    const QString item = QStringLiteral("account.") + config.id;
    bool moved = false;
    if (!settings.saveFailure()) {
        // A save the key store has not answered within the same wait is
        // left, and taken out again should it come after all.
        const std::shared_ptr<KeyCall> saving = KeyCall::save(s.m_parts.keys, *key, item);
        const bool answered = saving->waitUntil(deadline) || !saving->leave();
        moved = answered && !saving->answer()->refusal;
        // A save that comes after all is taken out again by its own thread,
        // or else at the next start.
        if (!answered)
            m_owedRemovals.add(item);
    }
    if (!moved)
        config.keychainName = legacy;
    s.m_accounts = {config};
    m_connectedHere.insert(config.id);
    persist();
    if (moved && settings.flush()) {
        // Not waited for, but owed until it is gone: an old item the key
        // store keeps is named to the user as any other. One that a record
        // the file gave meanwhile still names stays.
        if (!heldByAccount(legacy) && !mentionedInUnread(legacy))
            awaitRemoval(legacy, KeyCall::remove(s.m_parts.keys, legacy));
    } else if (moved) {
        // The record did not reach the disk (a full disk): the old item
        // serves the account, whichever record is written later, and the
        // new one goes.
        for (AccountConfig &held : s.m_accounts)
            if (held.id == config.id)
                held.keychainName = legacy;
        persist();
        awaitRemoval(item, KeyCall::remove(s.m_parts.keys, item));
    }
    Q_EMIT s.changed(Store::Field::accounts);
    startOwned(&s, renameFromBusinessName(s.m_parts.makeClient(*key), config.id));
}

OwnedTask AccountBook::renameFromBusinessName(std::unique_ptr<StripeClient> client, QString id)
{
    const std::optional<QString> name = co_await businessName(*client);
    if (name)
        m_store.renameAccount(id, *name);
}

QCoro::Task<std::optional<QString>> AccountBook::businessName(const StripeClient &client)
{
    std::optional<JsonObject> account;
    try {
        account = co_await client.get(QStringLiteral("account"));
    } catch (...) {
        co_return std::nullopt;
    }
    std::optional<QString> candidates[2];
    if (const auto settings = account->object("settings"))
        if (const auto dashboard = settings->object("dashboard"))
            candidates[0] = dashboard->text("display_name");
    if (const auto profile = account->object("business_profile"))
        candidates[1] = profile->text("name");
    for (const std::optional<QString> &candidate : candidates)
        if (candidate && !candidate->isEmpty())
            co_return Str::cut(*candidate, Str::maxNameLength);
    co_return std::nullopt;
}

void AccountBook::attachSaved()
{
    Store &s = m_store;
    // All asked at once, and waited for together.
    QList<std::pair<AccountConfig, std::shared_ptr<KeyCall>>> asked;
    QSet<QString> ids;
    for (const AccountConfig &config : std::as_const(s.m_accounts)) {
        // A hand-edited file may hold an id twice: its first record is the
        // account, as for every look-up by id.
        if (ids.contains(config.id))
            continue;
        ids.insert(config.id);
        asked.append({config, KeyCall::lookUp(s.m_parts.keys, keychainItem(config))});
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    for (const auto &[config, lookup] : asked) {
        if (lookup->waitUntil(deadline))
            takeKey(config, lookup->answer()->read);
        else
            awaitKey(config.id, lookup);
    }
    Q_EMIT s.changed(Store::Field::lockedAccounts);
}

void AccountBook::takeKey(const AccountConfig &config, const KeychainRead &read)
{
    Store &s = m_store;
    if (read.failed) {
        m_unreadKeys.insert(config.id);
        return;
    }
    m_unreadKeys.remove(config.id);
    // An item that holds no usable key is never sent: its account is
    // locked, and says why.
    if (read.unusable)
        m_unusableKeys.insert(config.id);
    if (!read.key) {
        s.m_lockedAccounts.insert(config.id);
        return;
    }
    attach(s.m_parts.makeEngine(config, *read.key));
}

void AccountBook::awaitKey(const QString &id, std::shared_ptr<KeyCall> lookup)
{
    Store &s = m_store;
    m_keyLookups.insert(id, lookup);
    lookup->whenAnswered(&s, [this, id] { keyAnswered(id); });
    // Until then the account has no engine and says nothing; once the key
    // store has answered nothing for a while, it says its key could not be
    // read.
    if (!m_watchingKeys) {
        m_watchingKeys = true;
        startOwned(&s, watchKeyLookups());
    }
}

OwnedTask AccountBook::watchKeyLookups()
{
    for (;;) {
        m_keyAnsweredInWait = false;
        co_await m_store.m_parts.sleep(kKeyWait);
        if (m_keyLookups.isEmpty() || !m_keyAnsweredInWait)
            break;
    }
    m_watchingKeys = false;
    bool marked = false;
    for (auto it = m_keyLookups.cbegin(); it != m_keyLookups.cend(); ++it)
        if (!m_unreadKeys.contains(it.key())) {
            m_unreadKeys.insert(it.key());
            marked = true;
        }
    if (marked)
        m_store.m_figures.recomputeAfterWalks();
}

void AccountBook::keyAnswered(const QString &id)
{
    Store &s = m_store;
    const std::shared_ptr<KeyCall> lookup = m_keyLookups.take(id);
    if (lookup)
        m_keyAnsweredInWait = true;
    const std::optional<AccountConfig> config = s.account(id);
    if (!lookup || !config || m_engines.contains(id))
        return;
    const std::optional<KeyCall::Answer> answer = lookup->answer();
    takeKey(*config, answer ? answer->read : KeychainRead {std::nullopt, true});
    Q_EMIT s.changed(Store::Field::lockedAccounts);
    s.m_figures.recomputeAfterWalks();
    if (AccountEngine *engine = m_engines.value(id); engine && s.m_poller.started())
        s.m_poller.startSync(engine, true);
}

void AccountBook::readUnreadKeys()
{
    Store &s = m_store;
    for (const QString &id : QSet<QString>(m_unreadKeys)) {
        const std::optional<AccountConfig> config = s.account(id);
        if (!config || m_keyLookups.contains(id))
            continue;
        awaitKey(id, KeyCall::lookUp(s.m_parts.keys, keychainItem(*config)));
    }
}

void AccountBook::attach(std::unique_ptr<AccountEngine> owned)
{
    AccountEngine *engine = owned.release();
    engine->setParent(&m_store);
    const QPointer<Store> self(&m_store);
    const QPointer<AccountEngine> weakEngine(engine);
    engine->setOnChange([self] {
        if (self)
            self->scheduleRecompute();
    });
    engine->setOnNewFacts([self, weakEngine](const QList<Fact> &facts) {
        if (!self || !weakEngine)
            return;
        // Runs as its own task, after the engine's callback has returned.
        QMetaObject::invokeMethod(
            self,
            [self, weakEngine, facts] {
                if (self && weakEngine)
                    startOwned(self, self->notify(facts, weakEngine));
            },
            Qt::QueuedConnection);
    });
    engine->setOnAwayFacts([self](const QList<Fact> &facts, qint64 since) {
        if (self)
            self->addAway(facts, QDateTime::fromSecsSinceEpoch(since, Qt::UTC));
    });
    // The engine makes its facts again, aside, only when the value changes.
    engine->changeChurnOnSchedule(m_store.churnOnSchedule());
    const QString id = engine->config().id;
    if (AccountEngine *previous = m_engines.value(id); previous && previous != engine)
        retire(previous);
    m_engines.insert(id, engine);
}

void AccountBook::retire(AccountEngine *engine)
{
    // The engine may be inside one of its own callbacks right now.
    engine->retire();
    engine->deleteLater();
}

void AccountBook::persist()
{
    QByteArray json = "[";
    bool first = true;
    auto append = [&](const QByteArray &record) {
        if (!first)
            json.append(',');
        first = false;
        json.append(record);
    };
    for (const AccountConfig &config : std::as_const(m_store.m_accounts))
        append(config.toJson());
    for (const QByteArray &record : std::as_const(m_unreadAccounts))
        append(record);
    json.append(']');
    Settings &settings = *m_store.m_parts.settings;
    settings.setAccounts(json, m_readList);
    // Records the file gave since the list was last read join it.
    const std::optional<QByteArray> held = settings.accounts();
    if (held == json)
        m_readList = held;
    else
        takeInSaved();
}

std::optional<QString> AccountBook::checkForm(const QString &key)
{
    if (!StripeKey::usable(key))
        return QStringLiteral("That doesn't look like a Stripe key. It should start with rk_live_ (restricted) "
                              "or sk_live_.");
    return std::nullopt;
}

QString AccountBook::connectedText(const AccountConfig &config)
{
    return QStringLiteral("This key is already connected as ") + BidiText::isolated(config.name) + u'.';
}

QCoro::Task<std::optional<QString>> AccountBook::checkConnected(QString key)
{
    Store &s = m_store;
    const QPointer<Store> self(&s);
    // All asked at once on threads of their own, and waited for together.
    QList<std::pair<AccountConfig, std::shared_ptr<KeyCall>>> asked;
    QList<std::shared_ptr<KeyCall>> calls;
    for (const AccountConfig &config : std::as_const(s.m_accounts)) {
        asked.append({config, KeyCall::lookUp(s.m_parts.keys, keychainItem(config))});
        calls.append(asked.last().second);
    }
    const bool answered = co_await KeyCall::answered(calls, s.m_parts.sleep, kKeyWait);
    if (!self)
        co_return QString();
    if (!answered)
        co_return Store::keyringSilentText();
    // In list order; a key that could not be read matches nothing.
    for (const auto &[config, lookup] : std::as_const(asked))
        if (lookup->answer()->read.key == key)
            co_return connectedText(config);
    co_return std::nullopt;
}

std::optional<QString> AccountBook::connectedInMemory(const QString &key) const
{
    for (const AccountConfig &config : m_store.m_accounts)
        if (const AccountEngine *engine = m_engines.value(config.id); engine && engine->usesKey(key))
            return connectedText(config);
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountBook::add(QString key, QString name)
{
    Store &s = m_store;
    const QPointer<Store> self(&s);
    const QString trimmed = key.trimmed();
    if (std::optional<QString> problem = checkForm(trimmed))
        co_return problem;
    {
        std::optional<QString> problem = co_await checkConnected(trimmed);
        if (!self)
            co_return QString();
        if (problem)
            co_return problem;
    }

    std::unique_ptr<StripeClient> client = s.m_parts.makeClient(trimmed);
    QStringList refused;
    QueryItems one;
    one.append({QStringLiteral("limit"), QStringLiteral("1")});
    for (size_t i = 0; i < kProbes.size(); ++i) {
        const Probe probe = kProbes[i];
        std::exception_ptr failure;
        try {
            co_await client->get(QLatin1StringView(probe.path), one);
        } catch (const StripeAPIError &error) {
            if (error.status() == 403)
                refused << QLatin1StringView(probe.label);
            else
                failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            co_return AccountEngine::describe(failure, trimmed);
    }
    if (!refused.isEmpty())
        co_return QStringLiteral("This key can't read ") + Sentence::join(refused)
            + QStringLiteral(". Edit the key in Stripe to allow it, or create a new one with Open Stripe.");

    QString accountName = Str::cut(name.trimmed(), Str::maxNameLength);
    if (accountName.isEmpty())
        accountName = (co_await businessName(*client)).value_or(QStringLiteral("Stripe"));
    if (!self)
        co_return QString();

    AccountConfig config;
    config.id = newAccountId();
    config.name = accountName;
    config.keyHint = keyHint(trimmed);
    config.livemode = !trimmed.contains(kTestKeyMarker);
    config.color = 0;
    if (!s.m_accounts.isEmpty()) {
        for (const AccountConfig &other : std::as_const(s.m_accounts))
            config.color = std::max(config.color, other.color);
        ++config.color;
    }
    // The item is the new account's own, so adds that overlap never write
    // over each other's.
    const QString item = QStringLiteral("account.") + config.id;
    const std::shared_ptr<KeyStore> keys = s.m_parts.keys;
    const std::shared_ptr<KeyCall> saving = KeyCall::save(keys, trimmed, item);
    // Left when the key store is silent: a save that comes after all is taken
    // out again, as the user was told the account was not added.
    const QList<std::shared_ptr<KeyCall>> calls {saving};
    const bool answered = co_await KeyCall::answered(calls, s.m_parts.sleep, kKeyWait) || !saving->leave();
    if (!self) {
        if (answered && !saving->answer()->refusal)
            letGo(KeyCall::remove(keys, item));
        co_return QString();
    }
    if (!answered) {
        // Should the quit come before the save's own removal, the next
        // start takes the item out.
        m_owedRemovals.add(item);
        co_return Store::keyringSilentText();
    }
    if (std::optional<QString> refusal = saving->answer()->refusal)
        co_return refusal;
    // Another add of the same key may have finished while this one waited.
    if (std::optional<QString> problem = connectedInMemory(trimmed)) {
        awaitRemoval(item, KeyCall::remove(keys, item));
        co_return problem;
    }

    s.m_accounts.append(config);
    m_connectedHere.insert(config.id);
    Q_EMIT s.changed(Store::Field::accounts);
    persist();
    attach(s.m_parts.makeEngine(config, trimmed));
    s.m_figures.recomputeAfterWalks();
    if (AccountEngine *engine = m_engines.value(config.id))
        s.m_poller.startSync(engine, true);
    s.m_parts.stats->accountAdded(config.livemode, s.m_accounts.size());
    co_return std::nullopt;
}

void AccountBook::rename(const QString &id, const QString &name)
{
    Store &s = m_store;
    const QString trimmed = Str::cut(name.trimmed(), Str::maxNameLength);
    if (trimmed.isEmpty())
        return;
    const auto it = std::find_if(s.m_accounts.begin(), s.m_accounts.end(), [&](const auto &c) { return c.id == id; });
    if (it == s.m_accounts.end())
        return;
    it->name = trimmed;
    if (AccountEngine *engine = m_engines.value(id))
        engine->setName(trimmed);
    Q_EMIT s.changed(Store::Field::accounts);
    persist();
    s.m_figures.recomputeAfterWalks();
}

std::optional<QSet<QString>> AccountBook::remove(const QString &id)
{
    Store &s = m_store;
    const std::optional<AccountConfig> config = s.account(id);
    if (!config)
        return std::nullopt;
    removeKey(*config);
    if (const std::shared_ptr<KeyCall> lookup = m_keyLookups.take(id))
        lookup->forget();
    m_unreadKeys.remove(id);
    m_unusableKeys.remove(id);

    // The engine stops writing before its folder goes.
    QSet<QString> eventIds;
    if (AccountEngine *engine = m_engines.take(id)) {
        for (const Fact &fact : engine->facts())
            eventIds.insert(fact.eventId);
        retire(engine);
    }
    AccountEngine::removeCache(id);
    m_connectedHere.remove(id);

    s.m_lockedAccounts.remove(id);
    Q_EMIT s.changed(Store::Field::lockedAccounts);
    s.m_accounts.removeIf([&](const AccountConfig &c) { return c.id == id; });
    Q_EMIT s.changed(Store::Field::accounts);
    return eventIds;
}

void AccountBook::removeKey(const AccountConfig &config)
{
    const QString item = keychainItem(config);
    awaitRemoval(item, KeyCall::remove(m_store.m_parts.keys, item),
        Store::unremovedKeyText(config.name, Keychain::label(item)));
}

void AccountBook::awaitRemoval(const QString &item, const std::shared_ptr<KeyCall> &removal, const QString &silentText)
{
    Store &s = m_store;
    if (const std::optional<KeyCall::Answer> answer = removal->answer()) {
        removalAnswered(item, *answer, silentText);
        return;
    }
    // Owed until the key store answers: a quit that comes first leaves it
    // to the next start.
    m_owedRemovals.add(item);
    m_keyRemovals.append(removal);
    removal->whenAnswered(&s, [this, item, silentText, weak = std::weak_ptr<KeyCall>(removal)] {
        const std::shared_ptr<KeyCall> done = weak.lock();
        m_keyRemovals.removeIf([&](const std::shared_ptr<KeyCall> &call) { return call == done; });
        const std::optional<KeyCall::Answer> answer = done ? done->answer() : std::nullopt;
        removalAnswered(item, answer.value_or(KeyCall::Answer {{}, {}, true}), silentText);
    });
    if (!silentText.isEmpty())
        startOwned(&s, reportUnremoved(removal, silentText));
}

void AccountBook::removalAnswered(const QString &item, const KeyCall::Answer &answer, const QString &silentText)
{
    // An answer that comes late takes its text back.
    bool changed = !silentText.isEmpty() && m_unremovedKeys.removeOne(silentText);
    if (answer.unremoved) {
        // Tried again at the next start, and named to the user meanwhile.
        m_owedRemovals.add(item);
        const QString text = Store::undeletedKeyText(item);
        if (!m_unremovedKeys.contains(text)) {
            m_unremovedKeys.append(text);
            changed = true;
        }
    } else {
        m_owedRemovals.drop(item);
    }
    if (changed)
        Q_EMIT m_store.changed(Store::Field::unremovedKeys);
}

OwnedTask AccountBook::reportUnremoved(std::weak_ptr<KeyCall> removal, QString text)
{
    co_await m_store.m_parts.sleep(kKeyWait);
    const std::shared_ptr<KeyCall> waiting = removal.lock();
    if (!waiting || waiting->answer() || !m_keyRemovals.contains(waiting) || m_unremovedKeys.contains(text))
        co_return;
    m_unremovedKeys.append(text);
    Q_EMIT m_store.changed(Store::Field::unremovedKeys);
}

void AccountBook::dismissUnremovedKey(const QString &text)
{
    if (m_unremovedKeys.removeOne(text))
        Q_EMIT m_store.changed(Store::Field::unremovedKeys);
}

} // namespace zephlow
