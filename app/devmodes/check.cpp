/*
 * Brings the listed accounts of a store up to date one after another and prints the computed
 * figures as JSON. run() quiets the store, writes warnings to standard error, then drives the
 * task() coroutine through short turns of an event loop until it ends. task() remembers which
 * engines it synced, and report() gives figures to those alone; other accounts get an entry with
 * the same keys and an error text. Both walk listedAccounts(), so an id saved twice appears once.
 * The warning and key helpers take the store and a mode name, so other command-line modes can
 * share them.
 */
#include "devmodes/check.h"

#include "core/key_mask.h"
#include "core/saturated.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace zephlow {

namespace {

constexpr qsizetype kRecentStories = 12;
// How much of a saved record that could not be read standard error shows.
constexpr qsizetype kShownRecord = 200;
// How often the check looks whether what it waits for has come: soon at
// first, as a small account's history or a key is in within moments, then
// more and more seldom, up to the longest.
constexpr std::chrono::milliseconds kFirstPoll{1};
constexpr std::chrono::milliseconds kLongestPoll{20};

// Resumes once done() holds.
QCoro::Task<void> until(std::function<bool()> done)
{
    // The pauses run 1, 2, 4, 8, 16 and then 20 ms, as 32 is cut to the longest. done() is asked
    // before the first pause, so a condition that already holds costs no wait. There is no
    // deadline here: the condition itself must come true at some point. What done refers to must
    // outlive the wait, which holds while callers await this directly.
    for (std::chrono::milliseconds poll = kFirstPoll; !done(); poll = std::min(poll * 2, kLongestPoll))
        co_await Store::sleepPrecisely(poll);
}

QJsonValue orNull(const std::optional<qint64> &value)
{
    // An absent figure is written as null, so a reader can tell "not known" from a real 0.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject periodObject(const PeriodSummary &summary)
{
    QJsonArray series;
    for (const qint64 value : summary.series)
        series.append(value);
    // QJsonObject keeps its keys sorted, so the order of the entries here has no effect on the
    // printed text.
    return QJsonObject{
        {"from", Check::date(summary.window().current.start)},
        {"gross", summary.totals.gross},
        {"net", summary.totals.net},
        {"fees", summary.totals.fees},
        {"refunds", summary.totals.refunds},
        {"disputes", summary.totals.disputes},
        {"payments", summary.totals.payments},
        {"previousGross", orNull(summary.previousGross)},
        {"newSubscriptions", summary.newSubscriptions},
        {"netNewMRR", summary.movement ? QJsonValue(summary.movement->net()) : QJsonValue(QJsonValue::Null)},
        {"canceled", orNull(summary.canceledSubscriptions)},
        {"series", series},
    };
}

QJsonObject storyObject(const Story &story)
{
    // A story is dated by its end, while kind and currency come from its headline alone.
    return QJsonObject{
        {"at", Check::date(QDateTime::fromSecsSinceEpoch(story.end(), Qt::UTC))},
        {"kind", FactKinds::rawValue(story.headline().kind)},
        {"summary", story.summary()},
        {"mrrDelta", story.mrrDelta()},
        {"currency", story.headline().currency.toString()},
    };
}

} // namespace

QString Check::unsyncedText(const Store &store, const QString &id)
{
    // The first matching state decides the text, so the order counts. report() asks only about
    // accounts outside the synced list; an engine found here therefore means that the key arrived
    // after task() had moved on. The last text is what remains when none of the other states
    // applies.
    if (store.engine(id))
        return QStringLiteral("The keyring gave this account's key only after the check had gone past it, so the "
                              "account wasn't synced.");
    if (store.unusableKeys().contains(id))
        return QStringLiteral("The keyring's item for this account isn't a usable Stripe key, so it wasn't sent "
                              "and the account wasn't synced.");
    if (store.lockedAccounts().contains(id))
        return QStringLiteral("The keyring has no key for this account, or it is locked, so the account wasn't "
                              "synced.");
    if (store.keyAwaited(id))
        return QStringLiteral("The keyring didn't answer within 5 seconds, so this account's key wasn't read and "
                              "the account wasn't synced.");
    return QStringLiteral("The keyring failed to give this account's key, so the account wasn't synced.");
}

namespace {

// An account listed without figures: the data block of no engine, and the
// reason.
QJsonObject unsyncedObject(const QJsonObject &empty, const AccountConfig &config, const QString &error)
{
    // Starting from the block computed for no engines gives this entry the same keys as a synced
    // one. The inserts below must match those in accountObject(): a key added there needs a
    // counterpart here.
    QJsonObject object = empty;
    object.insert("name", config.name);
    object.insert("livemode", config.livemode);
    object.insert("ledgerEntries", 0);
    object.insert("balanceCurrencies", QJsonArray());
    object.insert("missingPermissions", QJsonArray());
    object.insert("error", error);
    object.insert("mrrByCurrency", QJsonObject());
    return object;
}

QJsonObject accountObject(const Store &store, AccountEngine *engine, const QDateTime &now)
{
    // The figures are computed for this engine alone. The inserts that follow go into the same
    // flat object, so a new key must not equal one that block() writes, or it would replace that
    // value.
    QJsonObject object = Check::block(store.compute({engine}, now));
    object.insert("name", engine->config().name);
    object.insert("livemode", engine->config().livemode);
    object.insert("ledgerEntries", qint64(engine->ledger().size()));

    // The set drops repeated currencies but has no fixed order, hence the sort: the same ledger
    // has to give the same text on each run.
    QSet<QString> currencies;
    for (const LedgerEntry &entry : engine->ledger())
        currencies.insert(entry.currency);
    QStringList sorted(currencies.begin(), currencies.end());
    sorted.sort();
    object.insert("balanceCurrencies", QJsonArray::fromStringList(sorted));

    QStringList missing;
    for (const Permission permission : engine->missing())
        missing.append(Permissions::rawValue(permission));
    missing.sort();
    object.insert("missingPermissions", QJsonArray::fromStringList(missing));

    object.insert("error", engine->error() ? QJsonValue(KeyMask::masked(*engine->error())) : QJsonValue(QJsonValue::Null));

    QJsonObject byCurrency;
    for (auto it = engine->mrrParts().cbegin(); it != engine->mrrParts().cend(); ++it) {
        const MRRParts &parts = it.value();
        // Each part is rounded by itself, so the printed parts need not add up to a rounded sum:
        // two parts of 0.5 are printed as 1 and 1.
        byCurrency.insert(it.key(),
            QJsonObject{
                {"gross", Check::rounded(parts.gross)},
                {"foreverOff", Check::rounded(parts.foreverOff)},
                {"limitedOff", Check::rounded(parts.limitedOff)},
                {"paused", Check::rounded(parts.paused.afterForever)},
                {"canceling", Check::rounded(parts.canceling.afterForever)},
            });
    }
    object.insert("mrrByCurrency", byCurrency);
    return object;
}

} // namespace

void runToEnd(QCoro::Task<void> task)
{
    bool done = false;
    // The lambda captures nothing and takes both values as parameters, because a coroutine's
    // parameters live in its frame while captures live in the lambda object. The flag is a local
    // of runToEnd(), which is sound since the function does not return before the flag is set.
    auto awaited = [](QCoro::Task<void> task, bool &done) -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    QCoro::Task<void> running = awaited(std::move(task), done);
    using namespace std::chrono_literals;
    while (!done) {
        // WaitForMoreEvents sleeps until something happens, so the timer guarantees a wake-up
        // within 0.1 seconds and done is looked at again. The slice is also the timer's context
        // object: when other events end the turn early, the pending timer goes away with it.
        QEventLoop slice;
        QTimer::singleShot(100ms, &slice, &QEventLoop::quit);
        slice.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void printLine(std::FILE *out, const QByteArray &text)
{
    // Written by length and not as a C string, so a zero byte inside text does not cut the line
    // short. The flush makes the line appear at once even when out is a pipe or a file.
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void Check::run(Store &store, std::FILE *out, Store::Clock clock)
{
    store.setQuiet(true);
    // The warnings come before the work, so they are visible even while the check is still waiting
    // for a key or a long history.
    tellUnreadSettings(store, u"--check");
    tellLeftOut(store, u"--check");
    runToEnd(task(store, out, std::move(clock)));
}

void Check::tellUnreadSettings(const Store &store, QStringView mode)
{
    // A settings path that cannot be used reads as no accounts: said, and
    // left as it is.
    if (const std::optional<QString> unusable = store.unusableSettingsLine())
        printLine(stderr, "Zephlow: " + unusable->toUtf8() + '.');
    // So does a settings file that cannot be read.
    if (store.settings().unreadable())
        printLine(stderr, unreadSettingsText(store.settings().filePath(), mode).toUtf8());
}

QList<AccountConfig> Check::listedAccounts(const Store &store)
{
    // Saved order is kept and the first record of an id wins: ids a, b, a give a, b. leftOutText()
    // names the later ones and has to follow the same rule.
    QList<AccountConfig> listed;
    QSet<QString> ids;
    for (const AccountConfig &config : store.accounts()) {
        if (ids.contains(config.id))
            continue;
        ids.insert(config.id);
        listed.append(config);
    }
    return listed;
}

namespace {

// A text from the settings file with its control characters escaped, as
// JSON escapes them: none of them reaches a terminal raw.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A text from the settings file in quotes, as JSON writes it.
QString quoted(QString text)
{
    // Backslashes are doubled first; the other way round, the one placed before a quote would be
    // doubled as well. escaped() runs last for the same reason, so the backslash of its own
    // escapes stays single.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped(text) + u'"';
}

} // namespace

QStringList Check::leftOutText(const Store &store, QStringView mode)
{
    QStringList lines;
    for (const QByteArray &record : store.unreadAccountRecords()) {
        // The record is masked while it is still whole, so the cut below can't split a key before
        // KeyMask sees it. Escaping also precedes the cut, because it can turn one character into
        // six and the limit is meant for what is shown.
        QString shown = escaped(KeyMask::masked(QString::fromUtf8(record)));
        if (shown.size() > kShownRecord)
            shown = shown.left(kShownRecord) + QChar(0x2026);
        lines << QStringLiteral("Zephlow: %1 leaves out a saved account it could not read: %2").arg(mode, shown);
    }
    // Maps an id to the name on its first record. Each later record of that id adds a line of its
    // own, so three records with one id give two lines.
    QHash<QString, QString> first;
    for (const AccountConfig &config : store.accounts()) {
        if (!first.contains(config.id)) {
            first.insert(config.id, config.name);
            continue;
        }
        lines << QStringLiteral("Zephlow: two saved accounts have the id %1; %2 lists it once, as %3, and leaves "
                                "out %4.")
                     .arg(quoted(config.id), mode, quoted(first.value(config.id)), quoted(config.name));
    }
    return lines;
}

void Check::tellLeftOut(const Store &store, QStringView mode)
{
    for (const QString &line : leftOutText(store, mode))
        printLine(stderr, line.toUtf8());
}

// The id is taken by value, so the coroutine holds its own copy across the wait. The wait ends
// when the key is no longer awaited or when the store counts it as unread, whichever comes first.
QCoro::Task<AccountEngine *> Check::keyedEngine(Store &store, QString id)
{
    // A key the key store gives after the start's short wait is waited for,
    // as long as the store goes on answering.
    co_await until([&] { return !store.keyAwaited(id) || store.unreadKeys().contains(id); });
    co_return store.engine(id);
}

QCoro::Task<void> Check::task(Store &store, std::FILE *out, Store::Clock clock)
{
    QList<AccountEngine *> synced;
    // A copy of the list, taken before the first wait, so a change to the store's accounts during
    // a sync does not disturb the loop.
    const QList<AccountConfig> accounts = listedAccounts(store);
    for (const AccountConfig &config : accounts) {
        AccountEngine *engine = co_await keyedEngine(store, config.id);
        // Skipped accounts are not lost: report() lists them again and asks unsyncedText() for the
        // reason.
        if (!engine)
            continue;
        co_await engine->sync(true);
        co_await engine->backfill();
        // The sync may have started a backfill of its own, which the call
        // above leaves alone; the report waits for the whole history.
        co_await until([engine] { return !engine->backfilling(); });
        synced.append(engine);
    }
    store.recompute();
    // The clock is read after the last sync, not at the start, so the figures are computed for the
    // moment the work ended.
    printLine(out, report(store, clock(), synced));
}

QByteArray Check::report(const Store &store, const QDateTime &now)
{
    // Here every ordered engine counts as synced, whether or not a check has run.
    return report(store, now, store.orderedEngines());
}

QByteArray Check::report(const Store &store, const QDateTime &now, const QList<AccountEngine *> &synced)
{
    QJsonArray accounts;
    QList<AccountEngine *> engines;
    const QJsonObject empty = block(store.compute({}, now));
    for (const AccountConfig &config : listedAccounts(store)) {
        AccountEngine *engine = store.engine(config.id);
        // Having an engine is not enough: one whose key came late exists but was never synced by
        // task(). The total below uses the engines gathered here, so it covers exactly the
        // accounts shown with figures.
        if (engine && synced.contains(engine)) {
            accounts.append(accountObject(store, engine, now));
            engines.append(engine);
        } else {
            accounts.append(unsyncedObject(empty, config, unsyncedText(store, config.id)));
        }
    }
    const QJsonObject top{
        {"accounts", accounts},
        {"display", store.display()},
        {"timeZone", QString::fromUtf8(QTimeZone::systemTimeZoneId())},
        {"total", block(store.compute(engines, now))},
    };
    QByteArray text = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // The indented form ends with a line break of its own, which is removed because printLine()
    // adds one.
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

QJsonObject Check::block(const DashboardData &data)
{
    QJsonObject periods;
    for (const PeriodSummary &summary : data.summaries)
        periods.insert(summary.period().rawValue(), periodObject(summary));
    QJsonArray recent;
    // At most the first 12 stories are written out, while "stories" counts them all: 30 stories
    // give 12 entries and the number 30.
    for (qsizetype i = 0; i < std::min(kRecentStories, data.stories.size()); ++i)
        recent.append(storyObject(data.stories[i]));
    // Absent values are written as null instead of being left out, so the set of keys does not
    // depend on the data and unsyncedObject() can build on an empty block.
    const QJsonValue null(QJsonValue::Null);
    return QJsonObject{
        {"periods", periods},
        {"mrr", orNull(data.mrr)},
        {"mrrChange30d", orNull(data.mrrChange)},
        {"mrrInStripeCurrency",
            data.mrrInStripeCurrency ? QJsonValue(QJsonObject{{"amount", data.mrrInStripeCurrency->amount},
                                           {"currency", data.mrrInStripeCurrency->currency}})
                                     : null},
        {"mrrRateDate", data.mrrRate ? QJsonValue(data.mrrRate->date) : null},
        {"activeSubscriptions", data.activeSubscriptions},
        {"unconverted", data.unconverted},
        {"coverageFrom", data.coverage ? QJsonValue(date(*data.coverage)) : null},
        {"stories", qint64(data.stories.size())},
        {"recent", recent},
    };
}

QString Check::unreadSettingsText(const QString &path, QStringView mode)
{
    // The name a start would keep it under now: the first free one, beside
    // the file a link leads to (named in full when that is elsewhere).
    const QString copy = SettingsFile::asideName(path);
    const bool beside = QFileInfo(copy).path() == QFileInfo(path).absolutePath();
    // The three texts go into one arg() call, which replaces the markers in a single pass: a "%2"
    // inside the path stays as it is.
    return QStringLiteral("Zephlow: the settings file %1 could not be read, so this report lists no "
                          "accounts and follows the default settings. %2 leaves the file as it is; a "
                          "normal start keeps it aside as %3.")
        .arg(path, mode, beside ? QFileInfo(copy).fileName() : copy);
}

qint64 Check::rounded(double value)
{
    return Saturated::rounded(value);
}

QString Check::date(const QDateTime &at)
{
    // Converting to UTC first makes Qt write "Z" and not an offset: 13:00 at +01:00 becomes
    // 12:00:00Z. ISODate leaves out the milliseconds.
    return at.toUTC().toString(Qt::ISODate);
}

} // namespace zephlow
