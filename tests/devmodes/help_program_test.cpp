// The program's command line: help and unknown options are said before any
// display is needed.
#include "program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(HelpProgram, HelpListsTheModesAndExits)
{
    const ProgramRun run = runProgram({"--help"});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    for (const char *option : {"--check", "--check-discounts", "--snapshot FOLDER", "--open-panel", "--help"})
        EXPECT_TRUE(run.out.contains(option)) << option;
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// An option the program does not know is named once and the mode asked for
// still runs; a "--snapshot" without a folder is ignored. (The discount
// report of no accounts prints nothing.)
TEST(HelpProgram, UnknownOptionsAreNamedAndTheModeRuns)
{
    struct Row {
        QStringList arguments;
        QList<QByteArray> named;
    };
    const QList<Row> rows{
        {{"--frobnicate", "--check-discounts"}, {"'--frobnicate'"}},
        {{"--check-discounts", "--Check", "--x", "--Check"}, {"'--Check'", "'--x'"}},
        {{"--check-discounts", "--snapshot"}, {}},
    };
    for (const Row &row : rows) {
        const QString arguments = row.arguments.join(' ');
        const ProgramRun run = runProgram(row.arguments);
        ASSERT_TRUE(run.finished) << arguments.toStdString();
        EXPECT_EQ(run.exitCode, 0) << arguments.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        for (const QByteArray &option : row.named)
            EXPECT_EQ(run.err.count(option), 1) << run.err.toStdString();
        EXPECT_EQ(run.err.count("zephlow --help"), row.named.isEmpty() ? 0 : 1) << run.err.toStdString();
        if (row.named.isEmpty()) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
    }
}

// The argument after "--snapshot" is its folder, even the name of a switch.
// Here each such folder is a file already, so the mode ends at once, saying
// so, before any picture.
TEST(HelpProgram, SnapshotTakesTheNextArgumentAsItsFolderWhateverItReads)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QStringList folders{"--help", "-h", "--check"};
    for (const QString &name : folders) {
        QFile file(place.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(place.path()));
    for (const QString &folder : folders) {
        const ProgramRun run = runProgram({"--snapshot", folder});
        ASSERT_TRUE(run.finished) << folder.toStdString();
        EXPECT_EQ(run.exitCode, 1) << folder.toStdString();
        EXPECT_FALSE(run.out.contains("Usage")) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains("zephlow: cannot write into the folder " + folder.toUtf8() + "\n"))
            << run.err.toStdString();
    }
    QDir::setCurrent(before);
}

// A folder named like one of Qt's own options is a folder to Qt as well:
// "-platform" would make Qt take the next argument for its display plugin
// and end the program. The run is stopped once it has begun drawing.
TEST(HelpProgram, SnapshotFolderNamedLikeAQtOptionIsOnlyAFolder)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(place.path()));
    const ProgramRun run = runProgram({"--snapshot", "-platform", "--demo"}, std::nullopt, std::chrono::seconds(4));
    QDir::setCurrent(before);
    EXPECT_FALSE(run.err.contains("platform plugin")) << run.err.toStdString();
    EXPECT_TRUE(!run.finished || run.exitCode == 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(place.filePath("-platform")).isDir());
}

} // namespace
} // namespace zephlow::test
