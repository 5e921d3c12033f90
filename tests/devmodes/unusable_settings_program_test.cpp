// --check with something other than a file where the settings file should
// be: it says so on standard error, reports what it found (no accounts) and
// leaves what stands there as it was.
#include "core/build_info.h"
#include "program.h"
#include "store/settings.h"
#include "support/settings_obstacles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace zephlow::test {
namespace {

TEST(UnusableSettingsProgram, CheckSaysWhatStandsInTheFilesPlaceAndMovesNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        const char *what;
    };
    const Case cases[] = {
        {"a folder", placeFolder, "a folder"},
        {"a named pipe", placePipe, "a named pipe"},
    };
    const QString path = Settings().filePath();
    const QString folder = QFileInfo(path).path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        c.make(path);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        const ProgramRun run = runProgram({QStringLiteral("--check")});
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        const QByteArray line = QStringLiteral("Zephlow: the settings file %1 is %2; it was left as it is, and no "
                                               "account or setting was read from it.\n")
                                    .arg(path, QLatin1StringView(c.what))
                                    .toUtf8();
        EXPECT_TRUE(run.err.contains(line)) << run.err.toStdString();
        // The demo build reports its sample account, which needs no file.
        if (!BuildInfo::demo()) {
            EXPECT_EQ(QJsonDocument::fromJson(run.out).object()[QStringLiteral("accounts")].toArray(), QJsonArray())
                << run.out.toStdString();
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(S_ISDIR(info.st_mode), c.what == std::string_view("a folder"));
    }
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace zephlow::test
