// The built program with a FIFO in place of each kind of file it reads as it
// starts (settings, an account's cache, market rates, the tray's icon theme,
// the notification sound, the autostart entry): it starts all the same, the
// account syncs, and SIGTERM ends it. A FIFO opened to be read waits for a
// writer for good, and the quit would wait for the thread opening it: the
// bound only has to tell that from a slow exit (a checked build under load
// takes over a second to check its heap on the way out).
#include "core/build_info.h"
#include "shell/desktop/login_item.h"
#include "shell/desktop/notifier.h"
#include "shell/tray/tray_icon_theme.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/store_parts.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/stripe_events.h"
#include "support/stripe_subscriptions.h"
#include "sync/account_engine.h"
#include "watcher_support.h"

#include <QDir>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zephlow::test {
namespace {

const QString kKey = QStringLiteral("rk_test_fifostart00aaaa");

class StartFilesTest : public ::testing::Test {
protected:
    StartFilesTest()
    {
        config.id = QStringLiteral("f1f0acc1");
        config.name = QStringLiteral("Acme");
        config.keyHint = QStringLiteral("rk_test_\u2026aaaa");
        for (const char *path : {"products", "balance_transactions", "subscriptions", "customers"})
            server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
        QJsonObject subscription = SubscriptionBuilder().json();
        subscription["customer"] = "cus_1";
        server.setRows("events", QList<QJsonObject>{EventBuilder("customer.subscription.created", subscription)
                                                         .id("evt_1")
                                                         .created(QDateTime::currentSecsSinceEpoch() - 3600)
                                                         .json()});
        watcher.setProgram(QStringLiteral("status-notifier-watcher"));
        watcher.start();
        EXPECT_TRUE(watcher.waitForStarted());
        EXPECT_TRUE(waitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value(); }));
        host = std::make_unique<RegisteredHost>();
    }
    ~StartFilesTest() override
    {
        host.reset();
        watcher.terminate();
        watcher.waitForFinished();
    }

    static QString under(QStandardPaths::StandardLocation location, const QString &name)
    {
        return QStandardPaths::writableLocation(location) + u'/' + name;
    }

    // The account, its key and its cache, as an earlier run left them.
    void prepare()
    {
        for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
                 QStandardPaths::GenericConfigLocation})
            QDir(under(location, BuildInfo::folderName())).removeRecursively();
        KeyStore().save(kKey, "account." + config.id);
        {
            Settings settings;
            settings.setAccounts("[" + config.toJson() + "]");
        }
        AccountEngine engine(config, std::make_unique<StripeClient>(kKey, server.base()), &AccountEngine::systemTime);
        blockOn(engine.sync(true));
        ASSERT_FALSE(engine.error());
        ASSERT_TRUE(QFileInfo(*AccountEngine::directory(config.id) + "/watermark.json").isFile());
    }

    FakeStripeServer server;
    AccountConfig config;
    QProcess watcher;
    std::unique_ptr<RegisteredHost> host;
};

TEST_F(StartFilesTest, FifosInPlaceOfItsFilesHoldNeitherTheStartNorTheQuit)
{
    const QString cache = *AccountEngine::directory(config.id);
    const QString icons = TrayIconTheme::defaultFolder();
    const QString plain = QString::fromLatin1(TrayIconTheme::kPlainName) + QStringLiteral(".svg");
    struct Case {
        const char *name;
        QStringList fifos;
        // The account's key and cache are read, and it syncs.
        bool syncs = true;
    };
    const Case cases[] = {
        {"the account's cache", {cache + "/ledger.json", cache + "/meta.json", cache + "/watermark.json"}},
        {"the account's events", {cache + "/events.json"}},
        {"the program's other files",
            {Store::defaultMarketRatesFile(), DesktopNotifier::soundFile(), LoginItem::defaultPath(),
                icons + "/hicolor/index.theme", icons + '/' + plain, icons + "/hicolor/scalable/apps/" + plain}},
        {"the settings", {Settings().filePath()}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        for (const QString &path : c.fifos) {
            QFile::remove(path);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << qPrintable(path);
        }
        server.clearRequests();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("ZEPHLOW_STRIPE_API"), server.origin().toString());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZEPHLOW_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(program.processId());
        EXPECT_TRUE(waitFor([&] {
            const QStringList items = registeredItems(QDBusConnection::sessionBus());
            return std::any_of(items.begin(), items.end(), [&](const QString &i) { return i.startsWith(item); });
        }));
        if (c.syncs) {
            EXPECT_TRUE(waitFor([&] { return !server.requests("events").isEmpty(); }, 15000)) << "the account never synced";
        }
        // Time for the files read aside.
        waitFor([] { return false; }, 1000);

        program.terminate();
        const bool ended = program.waitForFinished(20000);
        EXPECT_TRUE(ended) << "still running 20 seconds after SIGTERM";
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        for (const QString &path : c.fifos)
            QFile::remove(path);
    }
}

} // namespace
} // namespace zephlow::test
