// Which mode the command line asks for.
#include "devmodes/entry.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(EntryMode, SwitchesAreWholeAndCaseSensitive)
{
    using Mode = Entry::Mode;
    struct Row {
        QStringList arguments;
        Mode mode;
    };
    const QList<Row> rows{
        {{"zephlow"}, Mode::app},
        {{"zephlow", "--check"}, Mode::check},
        {{"zephlow", "--check-discounts"}, Mode::checkDiscounts},
        {{"zephlow", "--check", "--check-discounts"}, Mode::checkDiscounts},
        {{"zephlow", "--demo"}, Mode::app},
        {{"zephlow", "--open-panel", "--no-notifications"}, Mode::app},
        {{"--check"}, Mode::check},
        {{"zephlow", "--snapshot", "out"}, Mode::snapshot},
        {{"zephlow", "--demo", "--snapshot", "out", "--check"}, Mode::snapshot},
        // The folder may look like an option.
        {{"zephlow", "--snapshot", "--out", "--live"}, Mode::snapshot},
        // Options Qt reads itself, with their values.
        {{"zephlow", "-platform", "offscreen", "--check"}, Mode::check},
        {{"zephlow", "--platform=xcb", "-reverse"}, Mode::app},
        {{"zephlow", "-style", "Fusion", "-session", "1234"}, Mode::app},
        // Switches are whole and case-sensitive: anything else is unknown.
        {{"zephlow", "--Check"}, Mode::unknownOption},
        {{"zephlow", "--check=1"}, Mode::unknownOption},
        {{"zephlow", "--Snapshot", "out"}, Mode::unknownOption},
        {{"zephlow", "--verbose", "--check"}, Mode::unknownOption},
        {{"zephlow", "-x"}, Mode::unknownOption},
        // Without a folder after it the switch can't be followed.
        {{"zephlow", "--snapshot"}, Mode::unknownOption},
        {{"zephlow", "--check", "--snapshot"}, Mode::unknownOption},
        // Help wins over everything.
        {{"zephlow", "--help"}, Mode::help},
        {{"zephlow", "-h", "--check"}, Mode::help},
        {{"zephlow", "--nonsense", "--help"}, Mode::help},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Entry::mode(row.arguments), row.mode) << row.arguments.join(' ').toStdString();
}

TEST(EntryMode, NamesTheUnknownOption)
{
    EXPECT_EQ(Entry::unknownOption({"zephlow", "--check", "--frobnicate", "--nope"}), "--frobnicate");
    EXPECT_EQ(Entry::unknownOption({"zephlow", "--check"}), "");
    EXPECT_TRUE(Entry::usage().contains("--snapshot FOLDER"));
}

} // namespace
} // namespace zephlow::test
