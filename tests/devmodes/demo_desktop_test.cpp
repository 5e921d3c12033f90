// The demo build beside the user's own program: its settings, caches and bus
// name are its own, so trying it leaves every file of the user's as it was.
#include "core/build_info.h"
#include "program.h"
#include "store/settings.h"
#include "support/private_bus.h"
#include "support/program_process.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

const QString kUserFolder = QStringLiteral("Zephlow");
const QString kUserBusName = QStringLiteral("org.zephlow.Zephlow");

// Every file under the user's folder in each XDG place, by path, with its
// bytes.
QMap<QString, QByteArray> userFiles()
{
    QMap<QString, QByteArray> files;
    for (const auto location :
        {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location) + u'/' + kUserFolder, QDir::Files | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        }
    }
    return files;
}

TEST(DemoApart, ARunLeavesTheUsersFilesAndProgramAlone)
{
    if (!BuildInfo::demo())
        GTEST_SKIP() << "only the demo build";
    ASSERT_NE(BuildInfo::folderName(), kUserFolder);

    // The user's own settings hold the other value of every setting the demo
    // writes, and the user's program runs.
    const QString userSettings
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kUserFolder + "/settings.json";
    {
        Settings settings(userSettings);
        settings.setShowEmails(true);
        settings.setNotificationSound(true);
        settings.setMonthlyReminder(true);
        settings.setBackgroundMode(true);
        settings.setMenuBarMetric(MenuBarMetric::mrr);
    }
    const QMap<QString, QByteArray> before = userFiles();
    ASSERT_TRUE(before.contains(userSettings));
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(kUserBusName));

    const ProgramRun check = runProgram({"--check"});
    ASSERT_TRUE(check.finished) << check.err.toStdString();
    EXPECT_EQ(check.exitCode, 0);

    // A normal start: it does not hand over to the user's program, and it
    // writes the demo's settings into its own folder.
    ProgramProcess program;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(program.start({QStringLiteral("--no-notifications")}, environment));
    const QString demoName = kUserBusName + QStringLiteral("Demo");
    EXPECT_TRUE(program.waitFor([&] { return bus.interface()->isServiceRegistered(demoName).value(); },
        std::chrono::seconds(20), "the demo's own bus name"))
        << "the demo did not leave for the user's program";
    EXPECT_TRUE(program.terminate());
    bus.unregisterService(kUserBusName);

    const QMap<QString, QByteArray> after = userFiles();
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_EQ(after.value(userSettings), before.value(userSettings)) << "the user's settings are byte for byte the same";
    const Settings demo;
    EXPECT_NE(demo.filePath(), userSettings);
    EXPECT_FALSE(demo.showEmails());
    EXPECT_FALSE(demo.notificationSound());
    EXPECT_EQ(demo.menuBarMetric(), MenuBarMetric::today);
}

} // namespace
} // namespace zephlow::test
