// The --check and --check-discounts modes of the real program, against the
// fake Stripe, with accounts and keys saved as the app saves them.
#include "core/build_info.h"
#include "core/keychain.h"
#include "devmodes/check.h"
#include "devmodes/demo.h"
#include "program.h"
#include "store/settings.h"
#include "store/store.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/private_bus.h"
#include "support/program_process.h"
#include "support/qt_print.h"
#include "support/session_keys.h"
#include "support/stopped_keyring.h"
#include "support/stripe_events.h"
#include "support/stripe_subscriptions.h"
#include "x_input.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>

namespace zephlow::test {
namespace {

const QString kGoodKey = QStringLiteral("rk_test_goodkey0000aaaa");
const QString kRevokedKey = QStringLiteral("rk_test_revoked000bbbb");

QJsonObject charge(const QString &id, qint64 created, qint64 amount, const QString &currency)
{
    return QJsonObject{{"id", id}, {"object", "balance_transaction"}, {"amount", amount}, {"created", created},
        {"currency", currency}, {"fee", 50}, {"net", amount - 50}, {"reporting_category", "charge"},
        {"type", "charge"},
        {"source", QJsonObject{{"id", "ch_" + id}, {"object", "charge"}, {"customer", "cus_1"}}}};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every key of every object in the text appears in ascending order.
bool keysSorted(const QByteArray &text)
{
    QList<QStringList> stack{{}};
    const QRegularExpression key(QStringLiteral(R"re(^\s*"([^"]+)": )re"));
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch match = key.match(line);
        if (match.hasMatch()) {
            if (!stack.last().isEmpty() && stack.last().last() >= match.captured(1))
                return false;
            stack.last() << match.captured(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.endsWith(u'{'))
            stack.append(QStringList{});
        if (trimmed.startsWith(u'}'))
            stack.removeLast();
    }
    return true;
}

class CheckProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (BuildInfo::demo())
            GTEST_SKIP() << "the demo build runs on its sample account";
        // Each test starts as a fresh install.
        for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation})
            QDir(QStandardPaths::writableLocation(location) + "/Zephlow").removeRecursively();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        day = now - 86400 * 3;
        for (const char *path : {"products", "events", "subscriptions", "customers"})
            server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
        server.setRows("balance_transactions",
            QList<QJsonObject>{charge("txn_1", day, 2000, "usd"), charge("txn_2", day + 60, 1500, "usd"),
                charge("txn_3", day + 120, 900, "eur")});
        server.setRows("subscriptions",
            QList<QJsonObject>{SubscriptionBuilder().set("id", "sub_1").json(),
                SubscriptionBuilder().set("id", "sub_2").items({item(price(1234))}).json()});
    }

    void saveAccounts(const QList<AccountConfig> &accounts, const QList<QString> &keys)
    {
        QByteArray json = "[";
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            json += (i ? "," : "") + accounts[i].toJson();
            KeyStore().save(keys[i], "account." + accounts[i].id);
        }
        Settings settings;
        settings.setAccounts(json + "]");
    }

    // Fills the account's cache through a sync of its own, as an earlier run
    // of the app would have.
    void syncOnce(const AccountConfig &config, const QString &key)
    {
        AccountEngine engine(config, std::make_unique<StripeClient>(key, server.base()), &AccountEngine::systemTime);
        blockOn(engine.sync(true));
        blockOn(engine.backfill());
        ASSERT_FALSE(engine.error()) << engine.error()->toStdString();
    }

    static QJsonObject parse(const ProgramRun &run)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
        return document.object();
    }

    // Thirteen subscriptions, twelve at 1e18 minor units a month and one near
    // the largest 64-bit amount, the events of their starts, and charges of
    // both sizes.
    void absurdAccount()
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kE18 = 1'000'000'000'000'000'000;
        QList<QJsonObject> subscriptions;
        QList<QJsonObject> events;
        for (int n = 1; n <= 13; ++n) {
            QJsonObject subscription = SubscriptionBuilder()
                                           .set("id", QStringLiteral("sub_%1").arg(n))
                                           .set("customer", QStringLiteral("cus_%1").arg(n))
                                           .items({item(price(n <= 12 ? kE18 : kMax - 7))})
                                           .json();
            subscriptions << subscription;
            events << EventBuilder("customer.subscription.created", subscription)
                          .id(QStringLiteral("evt_%1").arg(n))
                          .created(day + 60 * n)
                          .livemode(false)
                          .json();
        }
        server.setRows("subscriptions", subscriptions);
        server.setRows("events", events);
        server.setRows("balance_transactions",
            QList<QJsonObject>{charge("txn_1", day, kE18, "usd"), charge("txn_2", day + 60, kE18, "usd"),
                charge("txn_3", day + 120, kMax - 7, "usd"), charge("txn_4", day + 180, kMax - 7, "usd")});
    }

    FakeStripeServer server;
    qint64 day = 0;
    const AccountConfig first{"aa", "First", "rk_test_\u2026aaaa", false, 0, std::nullopt};
    const AccountConfig second{"bb", "Second", "rk_test_\u2026bbbb", false, 1, std::nullopt};
};

// A server's message that repeats the key it was sent is printed with the
// key masked, as every error text is, in whatever form the key came back.
TEST_F(CheckProgram, AKeyRepeatedByTheServerIsPrintedMasked)
{
    saveAccounts({first}, {kGoodKey});
    const QString hint = QStringLiteral("rk_test_\u2026aaaa");
    const QList<std::pair<QString, QString>> forms{
        {"Invalid API Key provided: " + kGoodKey, "Invalid API Key provided: " + hint},
        {"GET /v1/events?key=" + kGoodKey.toUpper() + "&limit=100", "GET /v1/events?key=" + hint + "&limit=100"},
    };
    for (const auto &[said, shown] : forms) {
        server.setAnswer("events", FakeStripeServer::error(400, said));
        const ProgramRun run = runProgram({"--check"}, server.origin());
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_FALSE(run.out.toLower().contains(kGoodKey.toUtf8())) << run.out.toStdString();
        const QJsonArray accounts = parse(run)["accounts"].toArray();
        ASSERT_EQ(accounts.size(), 1);
        EXPECT_EQ(accounts[0].toObject()["error"].toString(), shown);
    }
}

// A keyring item a typed key would be refused for, put there by another
// tool, is never sent: its account is listed with why, standard error stays
// empty, and no request carries what the item held.
TEST_F(CheckProgram, AKeyringItemThatIsNoUsableKeyIsNeverSent)
{
    const AccountConfig third{"cc", "Third", "rk_test_\u2026aaaa", false, 2, std::nullopt};
    const QString injected = kGoodKey + "\r\nX-Injected: yes";
    const QString long6000 = "rk_test_" + QString(5988, u'b') + "long";
    saveAccounts({first, second, third}, {injected, long6000, kGoodKey});
    for (const QString &mode : {QStringLiteral("--check"), QStringLiteral("--check-discounts")}) {
        SCOPED_TRACE(mode.toStdString());
        server.clearRequests();
        const ProgramRun run = runProgram({mode}, server.origin());
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QByteArray());
        EXPECT_FALSE(run.out.contains("bbbbbbbb"));
        EXPECT_EQ(server.keysSeen(), QSet<QString>{kGoodKey});
        for (const FakeRequest &request : server.requests())
            EXPECT_FALSE(request.header("X-Injected")) << request.target.toStdString();
        const QString why = "The keyring's item for this account isn't a usable Stripe key, so it wasn't sent and "
                            "the account wasn't synced.";
        if (mode == u"--check") {
            const QJsonArray accounts = parse(run)["accounts"].toArray();
            ASSERT_EQ(accounts.size(), 3);
            EXPECT_EQ(accounts[0]["error"].toString(), why);
            EXPECT_EQ(accounts[1]["error"].toString(), why);
            EXPECT_TRUE(accounts[2]["error"].isNull());
        } else {
            EXPECT_EQ(run.out.count(why.toUtf8()), 2) << run.out.toStdString();
        }
    }
}

// A hand-edited file with an id twice and a record that cannot be read:
// the id is listed and counted once, and standard error names both.
TEST_F(CheckProgram, AnIdSavedTwiceCountsOnceAndRecordsLeftOutAreNamed)
{
    saveAccounts({first}, {kGoodKey});
    AccountConfig again = first;
    again.name = "Again";
    const QByteArray unread = R"({"id":"ee","name":"No colour"})";
    Settings().setAccounts("[" + first.toJson() + "," + again.toJson() + "," + unread + "]");
    for (const QString &mode : {QStringLiteral("--check"), QStringLiteral("--check-discounts")}) {
        SCOPED_TRACE(mode.toStdString());
        const ProgramRun run = runProgram({mode}, server.origin());
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(QString::fromUtf8(run.err),
            "Zephlow: " + mode + " leaves out a saved account it could not read: " + QString::fromUtf8(unread)
                + "\nZephlow: two saved accounts have the id \"aa\"; " + mode
                + " lists it once, as \"First\", and leaves out \"Again\".\n");
        if (mode == u"--check") {
            const QJsonObject report = parse(run);
            const QJsonArray accounts = report["accounts"].toArray();
            ASSERT_EQ(accounts.size(), 1);
            EXPECT_EQ(accounts[0]["name"].toString(), "First");
            EXPECT_EQ(report["total"]["mrr"], accounts[0]["mrr"]);
            EXPECT_EQ(report["total"]["periods"], accounts[0]["periods"]);
        } else {
            EXPECT_EQ(run.out.count("\"subscriptions\":"), 1) << run.out.toStdString();
        }
    }
}

TEST_F(CheckProgram, TwoAccountsOneRevoked)
{
    syncOnce(second, kRevokedKey);
    server.revokeKey(kRevokedKey);
    saveAccounts({first, second}, {kGoodKey, kRevokedKey});
    // A selection whose account is gone, which a normal start removes.
    Settings().setSelection(QStringLiteral("gone0001"));
    const QByteArray settingsBefore = [] {
        QFile file(Settings().filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(run.out.endsWith("}\n"));
    EXPECT_TRUE(keysSorted(run.out)) << run.out.toStdString();

    const QJsonObject report = parse(run);
    EXPECT_EQ(report.keys(), (QStringList{"accounts", "display", "timeZone", "total"}));
    EXPECT_EQ(report["timeZone"].toString(), "UTC");
    EXPECT_EQ(report["display"].toString(), "usd");
    const QJsonArray accounts = report["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 2);

    const QJsonObject a = accounts[0].toObject();
    EXPECT_EQ(a["name"].toString(), "First");
    EXPECT_TRUE(a["error"].isNull());
    EXPECT_EQ(a["livemode"], QJsonValue(false));
    EXPECT_EQ(a["ledgerEntries"].toInteger(), 3);
    EXPECT_EQ(a["balanceCurrencies"].toArray(), (QJsonArray{"eur", "usd"}));
    EXPECT_EQ(a["missingPermissions"].toArray(), QJsonArray());
    EXPECT_EQ(a["activeSubscriptions"].toInteger(), 2);
    // Two subscriptions of 20.00 and 12.34 a month.
    EXPECT_EQ(a["mrrByCurrency"].toObject()["usd"].toObject(),
        (QJsonObject{{"gross", 3234}, {"foreverOff", 0}, {"limitedOff", 0}, {"paused", 0}, {"canceling", 0}}));
    EXPECT_EQ(a["mrr"].toInteger(), 3234);
    EXPECT_TRUE(a["mrrInStripeCurrency"].isNull());
    EXPECT_TRUE(a["mrrRateDate"].isNull());
    EXPECT_TRUE(a["coverageFrom"].isNull());

    const QJsonObject last30 = a["periods"].toObject()["last30"].toObject();
    EXPECT_EQ(last30.keys(),
        (QStringList{"canceled", "disputes", "fees", "from", "gross", "net", "netNewMRR", "newSubscriptions",
            "payments", "previousGross", "refunds", "series"}));
    EXPECT_TRUE(last30["from"].toString().endsWith('Z')) << last30["from"].toString().toStdString();
    EXPECT_TRUE(QDateTime::fromString(last30["from"].toString(), Qt::ISODate).isValid());
    // The euro charge has no rate to dollars.
    EXPECT_EQ(last30["payments"].toInteger(), 2);
    EXPECT_EQ(last30["gross"].toInteger(), 3500);
    EXPECT_EQ(a["unconverted"].toInteger(), 1);

    const QJsonObject b = accounts[1].toObject();
    EXPECT_EQ(b["name"].toString(), "Second");
    EXPECT_EQ(b["error"].toString(), "Stripe rejected this key. It may have been deleted or expired.");
    // What its cache held from the earlier run.
    EXPECT_EQ(b["ledgerEntries"].toInteger(), 3);
    EXPECT_EQ(b["periods"].toObject()["last30"].toObject()["gross"].toInteger(), 3500);
    // MRR is never cached: a key that fails leaves none.
    EXPECT_TRUE(b["mrr"].isNull());

    const QJsonObject total = report["total"].toObject();
    EXPECT_EQ(total["periods"].toObject()["last30"].toObject()["payments"].toInteger(), 4);
    EXPECT_EQ(total["unconverted"].toInteger(), 2);
    EXPECT_FALSE(total.contains("name"));

    // A diagnostic run leaves the user's settings as they were.
    QFile settingsAfter(Settings().filePath());
    ASSERT_TRUE(settingsAfter.open(QIODevice::ReadOnly));
    EXPECT_EQ(settingsAfter.readAll(), settingsBefore);
}

// Writes cut off by a kill or a power loss leave their new files beside the
// targets: one run of the program clears those of its own that are stale,
// and nothing else.
TEST_F(CheckProgram, StaleNewFilesOfCutOffWritesAreGoneAfterOneRun)
{
    syncOnce(first, kGoodKey);
    saveAccounts({first}, {kGoodKey});
    const QString account = *AccountEngine::directory(first.id);
    const QString config = QFileInfo(Settings().filePath()).path();
    const auto plant = [](const QString &path, bool old) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write("partial");
        file.flush();
        if (old) {
            const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
            EXPECT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        }
        return path;
    };
    const QStringList stale = {plant(account + "/.ledger.json.0123456789abcdef~", true),
        plant(account + "/.meta.json.00000000000001b7~", true),
        plant(config + "/.settings.json.fedcba9876543210~", true)};
    const QStringList kept = {plant(account + "/.events.json.8f8f8f8f8f8f8f8f~", false),
        plant(account + "/.notes.txt~", true), plant(config + "/.my-settings-backup", true),
        plant(config + "/.settings.json.old~", true)};

    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    for (const QString &path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_EQ(Settings().accounts(), QByteArray("[" + first.toJson() + "]"));
}

// The names of the stories' customers are looked up once the report's sync
// is in, and may still be under way when it is printed: the run ends then
// all the same, and cleanly (the checked build's leak check sees what a
// look-up left waiting would hold).
TEST_F(CheckProgram, EndsWhileANameIsStillLookedUp)
{
    QJsonObject subscription = SubscriptionBuilder().json();
    subscription["customer"] = "cus_slow";
    server.setRows("events",
        QList<QJsonObject>{EventBuilder("customer.subscription.created", subscription)
                .id("evt_1")
                .created(day)
                .livemode(false)
                .json()});
    server.setAnswer("customers/cus_slow", FakeAnswer::json("{}").after(std::chrono::hours(1)));
    saveAccounts({first}, {kGoodKey});

    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(parse(run)["accounts"].toArray().size(), 1);
    EXPECT_EQ(server.requests("customers/cus_slow").size(), 1) << "the look-up was under way";
}

// A price in a story's sentence drops its fraction only when it is a whole
// amount of its own currency: fils stay, whole dinars and yen read whole.
TEST_F(CheckProgram, PricesKeepTheFractionOfTheirOwnCurrency)
{
    const struct {
        qint64 amount;
        const char *currency;
        const char *text;
    } cases[] = {
        {9900, "kwd", "KWD\u00a09.900/mo"},
        {500, "kwd", "KWD\u00a00.500/mo"},
        {10000, "kwd", "KWD\u00a010/mo"},
        {1000, "kwd", "KWD\u00a01/mo"},
        {1500, "bhd", "BHD\u00a01.500/mo"},
        {1550, "jpy", "\u00a51,550/mo"},
        {2000, "usd", "$20/mo"},
        {2003, "usd", "$20.03/mo"},
    };
    QList<QJsonObject> events;
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        QJsonObject p = price(c.amount);
        p["currency"] = c.currency;
        QJsonObject subscription = SubscriptionBuilder()
                                       .set("id", QStringLiteral("sub_%1").arg(n))
                                       .set("currency", c.currency)
                                       .set("customer", QStringLiteral("cus_%1").arg(n))
                                       .items({item(p)})
                                       .json();
        events << EventBuilder("customer.subscription.created", subscription)
                      .id(QStringLiteral("evt_%1").arg(n))
                      .created(day + 60 * n)
                      .livemode(false)
                      .json();
    }
    server.setRows("events", events);
    saveAccounts({first}, {kGoodKey});

    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList summaries;
    for (const QJsonValue &story : parse(run)["accounts"].toArray()[0].toObject()["recent"].toArray())
        summaries << story.toObject()["summary"].toString();
    const QString all = summaries.join(u'\n');
    for (const auto &c : cases)
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.text))) << c.text << "\n" << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("KWD\u00a00/mo"))) << all.toStdString();
}

// Prices of 1e18 minor units and near the largest 64-bit amount: every sum
// saturates, no figure of the report turns its sign, and the checked build
// finds no overflow on the way.
TEST_F(CheckProgram, AbsurdAmountsNeverTurnASign)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    absurdAccount();
    saveAccounts({first}, {kGoodKey});

    const ProgramRun run = runProgram({"--check"}, server.origin(), std::chrono::seconds(120));
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    const QJsonObject report = parse(run);
    const QJsonObject a = report["accounts"].toArray()[0].toObject();
    EXPECT_EQ(a["activeSubscriptions"].toInteger(), 13);
    EXPECT_EQ(a["mrrByCurrency"].toObject()["usd"].toObject()["gross"].toInteger(), kMax);
    for (const QJsonObject &block : {a, report["total"].toObject()}) {
        EXPECT_EQ(block["mrr"].toInteger(), kMax);
        EXPECT_GE(block["mrrChange30d"].toInteger(), 0);
        const QJsonObject periods = block["periods"].toObject();
        for (auto it = periods.begin(); it != periods.end(); ++it) {
            const QJsonObject period = it->toObject();
            for (const char *figure : {"gross", "net", "netNewMRR"})
                EXPECT_GE(period[figure].toInteger(), 0) << it.key().toStdString() << " " << figure;
            for (const QJsonValue &bucket : period["series"].toArray())
                EXPECT_GE(bucket.toInteger(), 0) << it.key().toStdString();
        }
        EXPECT_EQ(periods["last30"].toObject()["gross"].toInteger(), kMax);
        for (const QJsonValue &story : block["recent"].toArray())
            EXPECT_GT(story.toObject()["mrrDelta"].toInteger(), 0)
                << story.toObject()["summary"].toString().toStdString();
    }
}

// MRR parts and movement kinds past 64 bits, served by the fake Stripe: the
// report's MRR and net movement have the sign and size of the whole, read
// saturated.
TEST_F(CheckProgram, SumsPastSixtyFourBitsKeepTheSignOfTheWhole)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    struct Subscription {
        qint64 price;
        bool halfOffForever = false;
        bool ended = false;
    };
    struct Case {
        const char *name;
        QList<Subscription> subscriptions;
        qint64 foreverOff;
    };
    QList<Subscription> thirteen(12, Subscription{kE18});
    thirteen << Subscription{kE18, true};
    const QList<Subscription> twenty(20, Subscription{kE18, true});
    const QList<Subscription> fiveOfTheLargest{{kMax}, {kMax, false, true}, {kMax}, {kMax, false, true}, {kMax}};
    const Case cases[] = {
        {"twelve prices of 1e18 and one at half off forever", thirteen, kE18 / 2},
        {"a gross and a forever discount both past 64 bits", twenty, kMax},
        {"three signups and two cancellations of the largest amount", fiveOfTheLargest, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QJsonObject> subscriptions;
        QList<QJsonObject> events;
        for (qsizetype n = 0; n < c.subscriptions.size(); ++n) {
            const Subscription &one = c.subscriptions[n];
            SubscriptionBuilder builder;
            builder.set("id", QStringLiteral("sub_%1").arg(n))
                .set("customer", QStringLiteral("cus_%1").arg(n))
                .items({item(price(one.price))});
            if (one.halfOffForever)
                builder.discount(discount(percentCoupon(50)));
            QJsonObject subscription = builder.json();
            events << EventBuilder("customer.subscription.created", subscription)
                          .id(QStringLiteral("evt_new_%1").arg(n))
                          .created(day + 60 * n)
                          .livemode(false)
                          .json();
            if (one.ended) {
                subscription["status"] = "canceled";
                events << EventBuilder("customer.subscription.deleted", subscription)
                              .id(QStringLiteral("evt_end_%1").arg(n))
                              .created(day + 60 * n + 30)
                              .livemode(false)
                              .json();
            } else {
                subscriptions << subscription;
            }
        }
        server.setRows("subscriptions", subscriptions);
        server.setRows("events", events);
        saveAccounts({first}, {kGoodKey});

        QElapsedTimer ran;
        ran.start();
        const ProgramRun run = runProgram({"--check"}, server.origin(), std::chrono::seconds(120));
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QByteArray());
        const QJsonObject report = parse(run);
        const QJsonObject a = report["accounts"].toArray()[0].toObject();
        const QJsonObject usd = a["mrrByCurrency"].toObject()["usd"].toObject();
        EXPECT_EQ(usd["foreverOff"].toInteger(), c.foreverOff);
        // The events Stripe keeps reach back 30 days from a sync, less a
        // margin: from where the first sync asked for them, later by as long
        // as the run took. The 30-day period starts at midnight 29 days back;
        // in the last minutes of a day it starts before the events, and its
        // movement is unknown.
        const QList<FakeRequest> eventRequests = server.requests(QStringLiteral("/v1/events"));
        ASSERT_FALSE(eventRequests.isEmpty());
        const qint64 reachFrom
            = eventRequests.first().queryValue(QStringLiteral("created[gte]")).value_or(QString()).toLongLong();
        const qint64 reachTo = reachFrom + ran.elapsed() / 1000 + 1;
        for (const QJsonObject &block : {a, report["total"].toObject()}) {
            EXPECT_EQ(block["mrr"].toInteger(), kMax);
            EXPECT_EQ(block["mrrChange30d"].toInteger(), kMax);
            const QJsonObject periods = block["periods"].toObject();
            for (const char *name : {"last7", "last30"}) {
                const QJsonObject period = periods[name].toObject();
                const qint64 from = QDateTime::fromString(period["from"].toString(), Qt::ISODate).toSecsSinceEpoch();
                const QJsonValue net = period["netNewMRR"];
                if (from >= reachTo)
                    EXPECT_EQ(net.toInteger(), kMax) << name;
                else if (from < reachFrom)
                    EXPECT_TRUE(net.isNull()) << name;
                else
                    EXPECT_TRUE(net.isNull() || net.toInteger() == kMax) << name;
            }
        }
        server.clearRequests();
        // The next case starts without this one's cache.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Zephlow").removeRecursively();
    }
}

// The same account in the program's panel, every tab shown in turn by its
// key: the panel stays up, and the checked build reports nothing.
TEST_F(CheckProgram, AbsurdAmountsOnEveryTabOfThePanel)
{
    using namespace std::chrono_literals;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of with-desktop";
    absurdAccount();
    saveAccounts({first}, {kGoodKey});
    QProcessEnvironment environment = programEnvironment();
    environment.insert("TZ", "UTC");
    closeServices(environment);
    environment.insert("ZEPHLOW_STRIPE_API", server.origin().toString());
    ProgramProcess program;
    ASSERT_TRUE(program.start({QStringLiteral("--open-panel")}, environment));

    std::optional<ProgramWindow> window;
    ASSERT_TRUE(program.waitFor(
        [&] { return (window = program.window(QStringLiteral("Zephlow"))).has_value(); }, 60s, "its panel"));
    const QString renders = QDir::current().filePath("renders");
    QDir().mkpath(renders);
    // Its sync in, and the figures published.
    if (const ::testing::AssertionResult synced
        = program.waitFor([&] { return !server.requests("subscriptions").isEmpty(); }, 60s, "its sync");
        !synced) {
        program.grab(window->id, renders + QStringLiteral("/absurd-panel-no-sync.png"));
        FAIL() << synced.message() << "\nthe server was asked " << server.requestCount() << " times";
    }
    ASSERT_TRUE(program.keepsRunning(3s));

    XInput x;
    ASSERT_TRUE(x.connected());
    const QStringList keys{"ctrl+1", "ctrl+2", "ctrl+3", "ctrl+4", "ctrl+3", "ctrl+1"};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        x.setFocus(window->id);
        ASSERT_TRUE(x.press(keys[i]));
        ASSERT_TRUE(program.keepsRunning(1500ms)) << "after " << keys[i].toStdString();
        program.grab(window->id, QStringLiteral("%1/absurd-panel-%2-%3.png").arg(renders).arg(i).arg(keys[i]));
    }
    EXPECT_TRUE(program.terminate());
    const QByteArray err = program.err();
    for (const char *mark : {"runtime error:", "AddressSanitizer", "LeakSanitizer"})
        EXPECT_FALSE(err.contains(mark)) << err.toStdString();
}

// Accounts whose keys the keyring gives only after the start's short wait:
// the keyring stopped as the check starts, and going on 3 seconds later.
// Every account is synced with its own key and listed in its place.
TEST_F(CheckProgram, AKeyringStoppedAsTheCheckStartsHoldsNoAccountBack)
{
    constexpr int kAccounts = 20;
    QList<AccountConfig> accounts;
    QList<QString> keys;
    for (int i = 0; i < kAccounts; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        accounts << AccountConfig{"stop" + n, "Shop " + n, "rk_test_\u2026" + n, false, i, std::nullopt};
        keys << "rk_test_stopped0000" + n;
    }
    saveAccounts(accounts, keys);

    StoppedKeyring keyring;
    ASSERT_TRUE(keyring.stopped());
    QTimer::singleShot(std::chrono::seconds(3), [&] { keyring.resume(); });
    const ProgramRun run = runProgram({"--check"}, server.origin());
    keyring.resume();
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());

    const QJsonObject report = parse(run);
    const QJsonArray listed = report["accounts"].toArray();
    ASSERT_EQ(listed.size(), kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
        EXPECT_EQ(listed[i]["name"].toString(), accounts[i].name);
        EXPECT_TRUE(listed[i]["error"].isNull()) << listed[i]["error"].toString().toStdString();
        EXPECT_EQ(listed[i]["mrr"].toInteger(), 3234) << accounts[i].name.toStdString();
    }
    EXPECT_EQ(report["total"]["mrr"].toInteger(), 3234 * kAccounts);
    EXPECT_EQ(server.keysSeen(), QSet<QString>(keys.begin(), keys.end()));
}

// A thousand accounts against the real keyring: every key reaches Stripe,
// and every account is synced and listed in the saved order.
TEST_F(CheckProgram, EveryKeyOfAThousandAccountsReachesStripe)
{
    constexpr int kAccounts = 1000;
    const auto id = [](int i) { return QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')); };
    const auto key = [](int i) { return QStringLiteral("rk_test_many%1abcd").arg(i, 4, 10, QLatin1Char('0')); };
    SessionKeys saved;
    QByteArray records = "[";
    QSet<QString> keys;
    for (int i = 0; i < kAccounts; ++i) {
        const std::optional<QString> error = saved.save("account." + id(i), key(i));
        ASSERT_FALSE(error) << error->toStdString();
        const AccountConfig config{id(i), "Shop " + id(i), "rk_test_\u2026abcd", false, 0, std::nullopt};
        records += (i ? "," : "") + config.toJson();
        keys.insert(key(i));
    }
    Settings().setAccounts(records + "]");

    // The accounts' copies go to memory where it can be had: flushed to a
    // busy disk, ten thousand files would take most of the run.
    const QTemporaryDir memory(QStringLiteral("/dev/shm/zephlow-check-XXXXXX"));
    QProcessEnvironment extra;
    if (memory.isValid())
        extra.insert(QStringLiteral("XDG_DATA_HOME"), memory.path());
    const ProgramRun run = runProgram({"--check"}, server.origin(), std::chrono::minutes(10), extra);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    const QJsonObject report = parse(run);
    const QJsonArray listed = report["accounts"].toArray();
    ASSERT_EQ(listed.size(), kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
        ASSERT_EQ(listed[i]["name"].toString(), "Shop " + id(i));
        EXPECT_TRUE(listed[i]["error"].isNull()) << i << ": " << listed[i]["error"].toString().toStdString();
        EXPECT_EQ(listed[i]["mrr"].toInteger(), 3234) << i;
    }
    EXPECT_EQ(report["total"]["mrr"].toInteger(), 3234 * kAccounts);
    EXPECT_EQ(server.keysSeen(), keys);
}

// A settings file that cannot be read is named on standard error by either
// report, with what the report then lists and the copy a start would keep
// (the next free name, beside the file a link leads to), and left where it
// is, unchanged: nothing is kept aside or written, not even with the old
// single-account key in the keyring, which stays where it is.
TEST_F(CheckProgram, ASettingsFileItCannotReadIsNamedAndLeftAlone)
{
    const QString path = Settings().filePath();
    const QString folder = QFileInfo(path).path();
    const QString dotfiles = QFileInfo(folder).path() + QStringLiteral("/dotfiles");
    KeyStore().save(kGoodKey, Keychain::legacyAccount);
    struct Case {
        const char *name;
        QByteArray content;
        // An earlier copy is kept beside it already.
        bool earlierCopy = false;
        // settings.json is a link to dotfiles/real.json.
        bool linked = false;
        // The copy a start would keep, as named.
        QString copy;
    };
    const Case cases[] = {
        {"cut off", "{\"accounts\": ", false, false, QStringLiteral("settings.json.unreadable")},
        {"no object", "[1, 2]", false, false, QStringLiteral("settings.json.unreadable")},
        {"an earlier copy beside it", "{", true, false, QStringLiteral("settings.json.unreadable-2")},
        {"through a link", "{", false, true, dotfiles + QStringLiteral("/real.json.unreadable")},
    };
    for (const QString &mode : {QStringLiteral("--check"), QStringLiteral("--check-discounts")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(mode.toStdString() + " " + c.name);
            QDir(folder).removeRecursively();
            QDir(dotfiles).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QDir().mkpath(dotfiles));
            const QString file = c.linked ? dotfiles + QStringLiteral("/real.json") : path;
            if (c.linked) {
                ASSERT_TRUE(QFile::link(file, path));
            }
            writeFile(file, c.content);
            if (c.earlierCopy)
                writeFile(path + QStringLiteral(".unreadable"), "earlier");
            const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

            const ProgramRun run = runProgram({mode}, server.origin());
            ASSERT_TRUE(run.finished) << run.err.toStdString();
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(QString::fromUtf8(run.err), Check::unreadSettingsText(path, mode) + "\n");
            EXPECT_TRUE(run.err.contains(path.toUtf8()));
            EXPECT_TRUE(run.err.contains(" keeps it aside as " + c.copy.toUtf8() + ".\n")) << run.err.toStdString();
            if (mode == u"--check")
                EXPECT_EQ(parse(run)["accounts"].toArray(), QJsonArray());
            else
                EXPECT_EQ(run.out, QByteArray()) << "a discount report for no account";
            QFile kept(file);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.content);
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
            EXPECT_EQ(QDir(dotfiles).entryList(QDir::Files), c.linked ? QStringList {"real.json"} : QStringList());
            EXPECT_EQ(KeyStore().read(Keychain::legacyAccount).key, kGoodKey);
        }
    }
    KeyStore().remove(Keychain::legacyAccount);
    QDir(dotfiles).removeRecursively();
}

TEST_F(CheckProgram, NoAccounts)
{
    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const QJsonObject report = parse(run);
    EXPECT_EQ(report["accounts"].toArray(), QJsonArray());
    EXPECT_EQ(report["total"].toObject()["periods"].toObject(), QJsonObject());
    EXPECT_TRUE(report["total"].toObject()["mrr"].isNull());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CheckProgram, DiscountReportsInAccountOrder)
{
    server.setRows("subscriptions",
        QList<QJsonObject>{SubscriptionBuilder().set("id", "sub_1").json(),
            SubscriptionBuilder().set("id", "sub_3").discounts({discount(percentCoupon(25))}).json(),
            SubscriptionBuilder().set("id", "sub_4").discounts({QJsonValue("di_plain")}).json()});
    saveAccounts({first, second}, {kGoodKey, kRevokedKey});
    server.revokeKey(kRevokedKey);

    const ProgramRun run = runProgram({"--check-discounts", "--check"}, server.origin());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(keysSorted(run.out));
    // Two objects, one after the other, each closed by a line break.
    const qsizetype split = run.out.indexOf("}\n{");
    ASSERT_GT(split, 0) << run.out.toStdString();
    const QJsonObject good = QJsonDocument::fromJson(run.out.left(split + 1)).object();
    const QJsonObject revoked = QJsonDocument::fromJson(run.out.mid(split + 2)).object();
    EXPECT_TRUE(run.out.endsWith("}\n"));

    EXPECT_EQ(good.size(), 15);
    EXPECT_EQ(good["subscriptions"].toInteger(), 3);
    EXPECT_EQ(good["withDiscounts"].toInteger(), 2);
    EXPECT_EQ(good["coupons"].toObject(), (QJsonObject{{"25% forever", 1}}));
    EXPECT_EQ(good["couponShapes"].toArray(), (QJsonArray{"coupon:object", "unexpanded:string"}));
    EXPECT_EQ(good["mrrBeforeDiscounts"].toInteger(), 6000);
    EXPECT_EQ(good["mrrOurs"].toInteger(), 5500);
    // Both listings refused: an ordinary, empty report.
    EXPECT_EQ(revoked["subscriptions"].toInteger(), 0);
    EXPECT_EQ(revoked["byProduct"].toObject(), QJsonObject());
    // The sync report did not run.
    EXPECT_FALSE(run.out.contains("\"accounts\""));
}

// A run after the app has cached every account's product names: each
// report, the first one's too, names the products as the catalogue does.
TEST_F(CheckProgram, DiscountReportsNameTheCachedProducts)
{
    server.setRows("products", QList<QJsonObject>{{{"id", "prod_QXg1hqf4jFNsqG"}, {"name", "Pro"}}});
    saveAccounts({first, second}, {kGoodKey, kRevokedKey});
    const ProgramRun check = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(check.finished) << check.err.toStdString();

    const ProgramRun run = runProgram({"--check-discounts"}, server.origin());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    const qsizetype split = run.out.indexOf("}\n{");
    ASSERT_GT(split, 0) << run.out.toStdString();
    for (const QByteArray &text : {run.out.left(split + 1), run.out.mid(split + 2)}) {
        const QJsonObject report = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(report["subscriptions"].toInteger(), 2);
        EXPECT_EQ(report["byProduct"].toObject().keys(), QStringList{"Pro"}) << text.toStdString();
    }
}

// Both report modes over accounts whose caches take a while to read (large
// ledgers, walked and let go of aside as well): each run prints every report
// and ends whole, however the work aside stands when it is done. A thread of
// the program's own running on into the exit could take the process down
// there, and the checked build reports what it leaves behind.
TEST_F(CheckProgram, ReportModesOverSlowCacheReadsEndWhole)
{
    constexpr int kEntries = 12000;
    constexpr int kRuns = 2;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const AccountConfig &config : {first, second}) {
        const QString folder = *AccountEngine::directory(config.id);
        ASSERT_TRUE(QDir().mkpath(folder));
        QByteArray entries;
        for (int i = 0; i < kEntries; ++i)
            entries += QByteArray(i ? "," : "") + R"({"id":"txn_)" + config.id.toUtf8() + '_' + QByteArray::number(i)
                + R"(","created":)" + QByteArray::number(now - 86400 * 50 + i * 60)
                + R"(,"category":"charge","currency":"usd","amount":1000,"fee":30,"net":970})";
        QFile ledger(folder + "/ledger.json");
        ASSERT_TRUE(ledger.open(QIODevice::WriteOnly));
        ledger.write(R"({"from":1700000000,"to":)" + QByteArray::number(now - 60) + R"(,"complete":true,"entries":[)"
            + entries + "]}");
    }
    server.setRows("products", QList<QJsonObject>{{{"id", "prod_QXg1hqf4jFNsqG"}, {"name", "Pro"}}});
    saveAccounts({first, second}, {kGoodKey, kRevokedKey});

    for (int run = 0; run < kRuns; ++run) {
        const ProgramRun check = runProgram({"--check"}, server.origin());
        ASSERT_TRUE(check.finished) << "run " << run << ": " << check.err.toStdString();
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
        EXPECT_EQ(check.err, QByteArray()) << "run " << run;
        const QJsonArray accounts = parse(check)["accounts"].toArray();
        ASSERT_EQ(accounts.size(), 2) << check.out.toStdString();
        for (const QJsonValue &account : accounts)
            EXPECT_GE(account["ledgerEntries"].toInteger(), kEntries);

        const ProgramRun discounts = runProgram({"--check-discounts"}, server.origin());
        ASSERT_TRUE(discounts.finished) << "run " << run << ": " << discounts.err.toStdString();
        EXPECT_EQ(discounts.exitCode, 0) << discounts.err.toStdString();
        EXPECT_EQ(discounts.err, QByteArray()) << "run " << run;
        const qsizetype split = discounts.out.indexOf("}\n{");
        ASSERT_GT(split, 0) << discounts.out.toStdString();
        for (const QByteArray &text : {discounts.out.left(split + 1), discounts.out.mid(split + 2)})
            EXPECT_EQ(QJsonDocument::fromJson(text).object()["subscriptions"].toInteger(), 2) << text.toStdString();
    }
}

// The report without the instants, which follow the clock of each run.
QJsonObject withoutInstants(QJsonObject account)
{
    QJsonArray recent;
    for (const QJsonValue &story : account["recent"].toArray()) {
        QJsonObject object = story.toObject();
        object.remove("at");
        recent.append(object);
    }
    account["recent"] = recent;
    account.remove("periods");
    account.remove("ledgerEntries");
    return account;
}

TEST(DemoProgram, CheckDescribesTheDemoAccountUnchanged)
{
    if (!BuildInfo::demo())
        GTEST_SKIP() << "only the demo build runs on the demo account";
    QFile::remove(Settings().filePath());
    {
        Settings settings;
        settings.setShowEmails(true);
        settings.setBackgroundMode(true);
    }
    FakeStripeServer server;

    const ProgramRun run = runProgram({"--check"}, server.origin());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(server.requestCount(), 0);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    const QJsonArray accounts = report["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 1);

    const QDateTime now = AccountEngine::systemTime();
    const std::unique_ptr<Store> store = Preview::store({Demo::account(now)}, 64);
    const QJsonObject expected = QJsonDocument::fromJson(Check::report(*store, now)).object();
    EXPECT_EQ(withoutInstants(accounts[0].toObject()), withoutInstants(expected["accounts"][0].toObject()));
    EXPECT_EQ(accounts[0]["name"].toString(), "Zephlow");
    EXPECT_EQ(accounts[0]["stories"].toInteger(), expected["accounts"][0]["stories"].toInteger());
    EXPECT_EQ(report["display"].toString(), "usd");

    // The demo defaults were written before the check ran.
    Settings settings;
    EXPECT_FALSE(settings.showEmails());
    EXPECT_FALSE(settings.backgroundMode());
    EXPECT_FALSE(settings.monthlyReminder());
}

} // namespace
} // namespace zephlow::test
