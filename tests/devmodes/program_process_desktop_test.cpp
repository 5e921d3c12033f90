// What the desktop tests stand on: with-desktop's display is its own, locked
// and never reset, and a program that ends early fails a wait at once with
// what it said.
#include "support/private_bus.h"
#include "support/program_process.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest-spi.h>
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

// How the program ended is checked once, by the test or at its end: an end
// the test never looked at fails it unless it was status 0, and one still to
// come is SIGTERM's, which must leave status 0. A run the test gave up on is
// its own.
TEST(ProgramProcessEnd, IsCheckedAtTheTestsEndUnlessTheTestLooked)
{
    enum class Look { none, exited3, given };
    struct Case {
        const char *name;
        const char *script;
        // Waited for to end by itself before the test looks, or ends; else
        // waited for to say it is ready (its SIGTERM trap set).
        bool endsByItself;
        Look look;
        // What the one failure says; none when the end passes.
        const char *failure;
    };
    // Until SIGTERM, a shell that has set its trap.
    const char *const leavesWith0 = "trap 'exit 0' TERM; echo ready >&2; while :; do sleep 0.05; done";
    const char *const leavesWith1 = "trap 'exit 1' TERM; echo ready >&2; while :; do sleep 0.05; done";
    const char *const sleeps = "echo ready >&2; exec sleep 600";
    const Case cases[] = {
        {"status 0, never looked at", "exit 0", true, Look::none, nullptr},
        {"status 3, never looked at", "exit 3", true, Look::none, "exited with status 3"},
        {"status 3, looked at", "exit 3", true, Look::exited3, nullptr},
        {"a crash, never looked at", "kill -SEGV $$", true, Look::none, "ended by signal 11"},
        {"still running, status 0 on SIGTERM", leavesWith0, false, Look::none, nullptr},
        {"still running, status 1 on SIGTERM", leavesWith1, false, Look::none,
            "after SIGTERM: it exited with status 1"},
        {"still running, ended by SIGTERM", sleeps, false, Look::none, "after SIGTERM: it ended by signal 15"},
        {"given up on", sleeps, false, Look::given, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::TestPartResultArray failures;
        ::testing::AssertionResult started = ::testing::AssertionFailure();
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ProgramProcess program(QStringLiteral("/bin/sh"));
            started = program.start({"-c", c.script});
            if (started && c.endsByItself)
                started = program.waitFor([&] { return !program.running(); }, 30s, "its end");
            else if (started)
                started = program.waitFor([&] { return program.err().contains("ready"); }, 30s, "it is ready");
            if (c.look == Look::exited3) {
                EXPECT_TRUE(program.exited(3));
            }
            if (c.look == Look::given)
                program.kill();
        }
        ASSERT_TRUE(started);
        std::string said;
        for (int i = 0; i < failures.size(); ++i)
            said += std::string(failures.GetTestPartResult(i).message()) + '\n';
        if (!c.failure) {
            EXPECT_EQ(failures.size(), 0) << said;
            continue;
        }
        ASSERT_EQ(failures.size(), 1) << said;
        EXPECT_NE(said.find(c.failure), std::string::npos) << said;
    }
}

// As when with-desktop's server has gone and another took its number.
TEST(ProgramProcessStart, NothingStartsOnADisplayThatIsNotWithDesktops)
{
    const QByteArray mark = qgetenv("ZEPHLOW_DESKTOP_MARK");
    ASSERT_FALSE(mark.isEmpty());
    qputenv("ZEPHLOW_DESKTOP_MARK", "another run's");
    ProgramProcess program(QStringLiteral("/bin/sh"));
    const ::testing::AssertionResult started = program.start({"-c", "exit 0"});
    qputenv("ZEPHLOW_DESKTOP_MARK", mark);
    EXPECT_FALSE(started);
    EXPECT_NE(std::string(started.message()).find("not the one with-desktop started"), std::string::npos)
        << started.message();
    EXPECT_FALSE(program.running());
    EXPECT_EQ(program.process().error(), QProcess::UnknownError) << "never started";
}

} // namespace
} // namespace zephlow::test
