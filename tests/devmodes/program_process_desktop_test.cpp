// What the desktop tests stand on: with-desktop's display is its own, locked
// and never reset, and a program that ends early fails a wait at once with
// what it said.
#include "support/private_bus.h"
#include "support/program_process.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace zephlow::test {
namespace {

using namespace std::chrono_literals;

// The test program keeps no connection to the display: with-desktop's mark,
// set by a client that has long left, reads back only from a server that
// never reset itself, and so never refused a client meanwhile.
TEST(WithDesktop, ItsDisplayIsItsOwnLockedAndNeverReset)
{
    EXPECT_TRUE(onWithDesktopsDisplay());
    const QRegularExpressionMatch number
        = QRegularExpression(QStringLiteral("^:(\\d+)$")).match(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(number.hasMatch()) << qPrintable(qEnvironmentVariable("DISPLAY"));
    // Away from the numbers other programs take for the desktop's own.
    EXPECT_GE(number.captured(1).toInt(), 1000);
    // Locked as any server locks its number, by a server that runs.
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number.captured(1)));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << qPrintable(lock.fileName());
    const qint64 server = lock.readAll().trimmed().toLongLong();
    QFile name(QStringLiteral("/proc/%1/comm").arg(server));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), "Xvfb");
}

TEST(ProgramProcessWaits, EndAtOnceWhenTheProgramEndsWithWhatItSaid)
{
    ProgramProcess program(QStringLiteral("/bin/sh"));
    ASSERT_TRUE(program.start({"-c", "echo 'could not connect to display' >&2; exit 3"}));
    // Far longer than the test's own bound: only the program's end ends it.
    const ::testing::AssertionResult window
        = program.waitFor([&] { return !program.windows().isEmpty(); }, 24h, "its window");
    ASSERT_FALSE(window);
    const std::string message = window.message();
    EXPECT_NE(message.find("the program ended before its window"), std::string::npos) << message;
    EXPECT_NE(message.find("exited with status 3"), std::string::npos) << message;
    EXPECT_NE(message.find("could not connect to display"), std::string::npos) << message;
    EXPECT_NE(message.find("the display still answers as with-desktop's"), std::string::npos) << message;
    EXPECT_EQ(program.pid(), 0);
    EXPECT_TRUE(program.windows().isEmpty());
    EXPECT_FALSE(program.keepsRunning(24h));
    EXPECT_FALSE(program.terminate());
}

TEST(ProgramProcessWaits, ACrashIsTold)
{
    ProgramProcess program(QStringLiteral("/bin/sh"));
    ASSERT_TRUE(program.start({"-c", "kill -KILL $$"}));
    const ::testing::AssertionResult result = program.keepsRunning(24h);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("ended by signal " + std::to_string(SIGKILL)), std::string::npos)
        << result.message();
}

TEST(ProgramProcessStart, NothingStartsOnAnotherDisplay)
{
    QProcessEnvironment elsewhere = programEnvironment();
    elsewhere.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    ProgramProcess program(QStringLiteral("/bin/sh"));
    const ::testing::AssertionResult started = program.start({"-c", "exit 0"}, elsewhere);
    EXPECT_FALSE(started);
    EXPECT_NE(std::string(started.message()).find("not on with-desktop's"), std::string::npos) << started.message();
    EXPECT_FALSE(program.running());
    EXPECT_EQ(program.process().error(), QProcess::UnknownError) << "never started";
}

} // namespace
} // namespace zephlow::test
