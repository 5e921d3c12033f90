// The program's command line: help and unknown options are said before any
// display is needed.
#include "program.h"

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
        if (row.named.isEmpty())
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

} // namespace
} // namespace zephlow::test
