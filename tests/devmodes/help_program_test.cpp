// The program's command line: help and unknown options answer before any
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

TEST(HelpProgram, UnknownOptionIsAnErrorWithoutADisplay)
{
    struct Row {
        QStringList arguments;
        QByteArray said;
    };
    const QList<Row> rows{
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--check", "--Check"}, "unknown option '--Check'"},
        {{"--snapshot"}, "--snapshot needs a folder"},
    };
    for (const Row &row : rows) {
        const ProgramRun run = runProgram(row.arguments);
        ASSERT_TRUE(run.finished) << row.said.toStdString();
        EXPECT_EQ(run.exitCode, 2) << row.said.toStdString();
        EXPECT_TRUE(run.err.contains(row.said)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("zephlow --help")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
} // namespace zephlow::test
