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
        {{"zephlow", "--Check"}, Mode::app},
        {{"zephlow", "--check=1"}, Mode::app},
        {{"zephlow", "--demo"}, Mode::app},
        {{"--check"}, Mode::check},
        {{"zephlow", "--snapshot", "out"}, Mode::snapshot},
        {{"zephlow", "--demo", "--snapshot", "out", "--check"}, Mode::snapshot},
        // Without a folder after it the switch is ignored.
        {{"zephlow", "--snapshot"}, Mode::app},
        {{"zephlow", "--check", "--snapshot"}, Mode::check},
        {{"zephlow", "--Snapshot", "out"}, Mode::app},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Entry::mode(row.arguments), row.mode) << row.arguments.join(' ').toStdString();
}

} // namespace
} // namespace zephlow::test
