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
        // Even the name of a switch: the folder is "--help" and nothing
        // after it is a switch either way.
        {{"zephlow", "--snapshot", "--help"}, Mode::snapshot},
        {{"zephlow", "--snapshot", "-h", "--check"}, Mode::snapshot},
        {{"zephlow", "--check-discounts", "--snapshot", "--check-discounts"}, Mode::snapshot},
        {{"zephlow", "--snapshot", "--snapshot"}, Mode::snapshot},
        // Options Qt reads itself, with their values.
        {{"zephlow", "-platform", "offscreen", "--check"}, Mode::check},
        {{"zephlow", "--platform=xcb", "-reverse"}, Mode::app},
        {{"zephlow", "-style", "Fusion", "-session", "1234"}, Mode::app},
        // Switches are whole and case-sensitive: anything else is unknown,
        // and changes nothing.
        {{"zephlow", "--Check"}, Mode::app},
        {{"zephlow", "--check=1"}, Mode::app},
        {{"zephlow", "--Snapshot", "out"}, Mode::app},
        {{"zephlow", "--verbose", "--check"}, Mode::check},
        {{"zephlow", "-x"}, Mode::app},
        {{"zephlow", "--no-notification", "--demo"}, Mode::app},
        // Without a folder after it the switch is ignored.
        {{"zephlow", "--snapshot"}, Mode::app},
        {{"zephlow", "--check", "--snapshot"}, Mode::check},
        {{"zephlow", "--no-notifications", "--snapshot"}, Mode::app},
        // Help wins over everything.
        {{"zephlow", "--help"}, Mode::help},
        {{"zephlow", "-h", "--check"}, Mode::help},
        {{"zephlow", "--nonsense", "--help"}, Mode::help},
        {{"zephlow", "--snapshot", "out", "--help"}, Mode::help},
        {{"zephlow", "--help", "--snapshot", "out"}, Mode::help},
        {{"zephlow", "--snapshot", "-h", "-h"}, Mode::help},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Entry::mode(row.arguments), row.mode) << row.arguments.join(' ').toStdString();
}

TEST(EntryMode, NamesEachUnknownOptionOnce)
{
    EXPECT_EQ(Entry::unknownOptions({"zephlow", "--check", "--frobnicate", "--nope", "--frobnicate"}),
        (QStringList{"--frobnicate", "--nope"}));
    EXPECT_EQ(Entry::unknownOptions({"zephlow", "--check"}), QStringList());
    EXPECT_EQ(Entry::unknownOptions({"zephlow", "--snapshot"}), QStringList()) << "ignored, not unknown";
    EXPECT_EQ(Entry::unknownOptions({"zephlow", "--snapshot", "--out", "-platform", "offscreen"}), QStringList());
    EXPECT_TRUE(Entry::usage().contains("--snapshot FOLDER"));
}

} // namespace
} // namespace zephlow::test
