// Small read-only views of the store's state for the screens and notifications.
#include "store/store.h"

#include "core/bidi_text.h"
#include "core/build_info.h"
#include "core/endpoints.h"
#include "core/keychain.h"
#include "core/money.h"

namespace zephlow {

namespace {

// Turns the store's state into what the screens show: message texts, customer names and links,
// amounts, and the engines in view. Most lookups go from an account id to its engine, which may be
// absent, so they fall back to a plainer text or to no value. Engine lists follow the order of the
// account list, and an empty selection stands for all accounts.
constexpr qint64 kMarketRatesLife = 172800;

// The result ends in a slash, so callers append a path directly. Test mode adds a test/ segment in
// front of that path.
QString dashboardBase(bool livemode)
{
    QString base = Endpoints::stripeDashboard().toString() + u'/';
    if (!livemode)
        base += QStringLiteral("test/");
    return base;
}

} // namespace

QString Store::lockedText()
{
    return QStringLiteral(
        "Zephlow couldn't read this account's key from the keyring. Remove it and add it again in Settings.");
}

QString Store::unusableKeyText()
{
    return QStringLiteral("The keyring's item for this account isn't a usable Stripe key, so Zephlow doesn't send "
                          "it to Stripe. Remove the account and add its key again in Settings.");
}

QString Store::unreadKeyText()
{
    return QStringLiteral(
        "Zephlow couldn't read this account's key from the keyring just now. It tries again at the next refresh.");
}

QString Store::keyringSilentText()
{
    return QStringLiteral("The keyring didn't answer within 5 seconds, so the account wasn't added. Check that the "
                          "keyring is running and unlocked, then try again.");
}

// The name and the label are isolated so that right-to-left text in them can't reorder the
// sentence around them.
QString Store::unremovedKeyText(const QString &name, const QString &itemLabel)
{
    return BidiText::isolated(name)
        + QStringLiteral(" was removed, but the keyring didn't answer within 5 seconds, so its key may still be "
                         "there as \u201C")
        + BidiText::isolated(itemLabel) + QStringLiteral("\u201D. You can delete it with your keyring app.");
}

QString Store::undeletedKeyText(const QString &item)
{
    // arg() binds to the one literal before it and runs before the joins, so a percent sign in the
    // item's name is not taken for a placeholder.
    return QStringLiteral("A Stripe key Zephlow no longer uses is still in the keyring, and Zephlow couldn't delete "
                          "it. Delete \u201C")
        + Keychain::label(item) + QStringLiteral("\u201D with your keyring app: service \u201C%1\u201D, account \u201C")
              .arg(QLatin1StringView(BuildInfo::keyringService()))
        + item + QStringLiteral("\u201D.");
}

QString Store::unreadSettingsText(const QString &copy)
{
    return QStringLiteral("Zephlow couldn't read its settings file, so it started without your accounts and "
                          "settings. The file was kept as \u201C")
        + BidiText::isolated(copy)
        + QStringLiteral("\u201D. Your Stripe keys are still in the keyring.");
}

// Gives a phrase that fits after "it is", as both callers use it. A linked folder becomes "a link
// to a folder".
QString Store::obstacleText(const SettingsFile::Obstacle &obstacle)
{
    using Kind = SettingsFile::Obstacle::Kind;
    QString what;
    switch (obstacle.kind) {
    case Kind::folder:
        what = QStringLiteral("a folder");
        break;
    case Kind::pipe:
        what = QStringLiteral("a named pipe");
        break;
    case Kind::socket:
        what = QStringLiteral("a socket");
        break;
    case Kind::device:
        what = QStringLiteral("a device");
        break;
    case Kind::file:
        what = QStringLiteral("a file Zephlow can't open (%1)").arg(obstacle.reason);
        break;
    case Kind::unknown:
        // Returns early because this wording already says whether it is a link; falling through
        // would put "a link to" in front of it again.
        return (obstacle.linked ? QStringLiteral("a link Zephlow can't follow (%1)")
                                : QStringLiteral("something Zephlow can't open (%1)"))
            .arg(obstacle.reason);
    }
    return obstacle.linked ? QStringLiteral("a link to ") + what : what;
}

QString Store::unusableSettingsText(const QString &path, const SettingsFile::Obstacle &obstacle)
{
    return QStringLiteral("Zephlow can't use its settings file \u201C") + BidiText::isolated(path)
        + QStringLiteral("\u201D: it is ") + obstacleText(obstacle)
        + QStringLiteral(". It started without your accounts and settings. Nothing can be saved until that is moved "
                         "away: your changes and any account you connect are forgotten when Zephlow quits.");
}

QString Store::unsavedSettingsText(const QString &path, const QString &reason)
{
    return QStringLiteral("Zephlow couldn't save its settings in \u201C") + BidiText::isolated(path)
        + QStringLiteral("\u201D: ") + reason
        + QStringLiteral(". Until it can, your changes and any account you connect are forgotten when Zephlow "
                         "quits.");
}

std::optional<QString> Store::unusableSettingsLine() const
{
    const std::optional<SettingsFile::Obstacle> obstacle = m_parts.settings->obstacle();
    if (!obstacle)
        return std::nullopt;
    // Both values go into a single arg() call, so a %2 inside the file path is left as it is.
    return QStringLiteral("the settings file %1 is %2; it was left as it is, and no account or setting was read "
                          "from it")
        .arg(m_parts.settings->filePath(), obstacleText(*obstacle));
}

void Store::dismissUnreadSettings()
{
    if (!m_unreadSettings)
        return;
    m_unreadSettings.reset();
    Q_EMIT changed(Field::unreadSettings);
}

std::optional<MarketRates> Store::liveMarketRates(const QDateTime &now) const
{
    if (!m_marketRates || m_marketRates->fetched.msecsTo(now) > kMarketRatesLife * 1000)
        return std::nullopt;
    return m_marketRates;
}

std::optional<qint64> Store::convertMRR(qint64 amount, const QString &currency, const QDateTime &now) const
{
    return DashboardCompute::convertMRR(amount, currency, m_display, liveMarketRates(now), m_rates, now);
}

// One highlighted fact is enough to make the whole story new. The ids become highlighted when the
// panel is opened.
bool Store::isNew(const Story &story) const
{
    return std::any_of(story.facts.begin(), story.facts.end(),
        [&](const Fact &fact) { return m_highlightedEventIds.contains(fact.eventId); });
}

// Tries the engine's name for the customer, then the last four characters of the id, then a
// general word. An id ending in 1234 reads "Customer …1234".
QString Store::customerName(const Story &story) const
{
    if (const AccountEngine *engine = this->engine(story.accountId))
        if (std::optional<QString> name = engine->customerName(story.customerId))
            return *name;
    if (story.customerId)
        return QStringLiteral("Customer \u2026").append(story.customerId->view().right(4));
    return QStringLiteral("Someone");
}

std::optional<QString> Store::customerEmail(const Story &story) const
{
    const AccountEngine *engine = this->engine(story.accountId);
    if (!story.customerId || !engine)
        return std::nullopt;
    const auto it = engine->customers().constFind(*story.customerId);
    if (it == engine->customers().constEnd() || !it->email || it->email->isEmpty())
        return std::nullopt;
    // When the address already serves as the customer's name, it is left out so that it isn't
    // shown twice.
    if (*it->email == customerName(story))
        return std::nullopt;
    return it->email;
}

// Tags help only when stories of several accounts can be mixed, so one account or a selected one
// shows none.
bool Store::showsAccountTags() const
{
    return m_accounts.size() >= 2 && !m_selection;
}

// Returns a copy of the first match, which stays valid when the list changes.
std::optional<AccountConfig> Store::account(const QString &id) const
{
    for (const AccountConfig &config : m_accounts)
        if (config.id == id)
            return config;
    return std::nullopt;
}

// Converts at the rate for the given time. Without such a rate the amount is shown in its own
// currency instead of being dropped.
QString Store::signedMoney(qint64 amount, const QString &currency, qint64 at) const
{
    const QString code = currency.toLower();
    if (const std::optional<qint64> converted = m_rates.convert(amount, code, m_display, at))
        return Money::signedText(*converted, m_display, true);
    return Money::signedText(amount, code, true);
}

// A story with a customer links to that customer's page, in test or live mode as the account is.
// Without a customer it uses the headline fact's link, and a story without facts has none.
std::optional<QUrl> Store::customerURL(const Story &story) const
{
    const AccountEngine *engine = this->engine(story.accountId);
    if (!engine)
        return std::nullopt;
    if (story.customerId) {
        // The id is one path segment, whatever characters it holds.
        const QUrl url(dashboardBase(engine->config().livemode) + QStringLiteral("customers/")
                + StripeClient::segment(*story.customerId),
            QUrl::StrictMode);
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    }
    return story.facts.isEmpty() ? std::nullopt : story.headline().url;
}

// An amount already in dollars needs no rates. Otherwise the market rates must still be live, and
// the caller gets nothing when they have expired.
std::optional<qint64> Store::usd(qint64 amount, const QDateTime &now) const
{
    if (m_display == u"usd")
        return amount;
    if (const std::optional<MarketRates> live = liveMarketRates(now))
        return live->convert(amount, m_display, QStringLiteral("usd"));
    return std::nullopt;
}

// Accounts without an engine are skipped, so the result can be shorter than the account list.
QList<AccountEngine *> Store::orderedEngines() const
{
    QList<AccountEngine *> engines;
    // Each once, though a hand-edited file may list an id twice.
    QSet<QString> ids;
    for (const AccountConfig &config : m_accounts) {
        AccountEngine *engine = this->engine(config.id);
        if (engine && !ids.contains(config.id)) {
            ids.insert(config.id);
            engines.append(engine);
        }
    }
    return engines;
}

// A selected account that has no engine gives an empty list, not all engines.
QList<AccountEngine *> Store::selectedEngines() const
{
    if (!m_selection)
        return orderedEngines();
    if (AccountEngine *engine = this->engine(*m_selection))
        return {engine};
    return {};
}

// The first engine in view decides the mode: a test account listed first opens the test dashboard
// even if live ones follow. With no engine it is the live one.
QUrl Store::dashboardURL() const
{
    const QList<AccountEngine *> selected = selectedEngines();
    return QUrl(dashboardBase(selected.isEmpty() || selected.first()->config().livemode));
}

} // namespace zephlow
