// The built program as a test starts it: on the display and bus of
// with-desktop, everything it says kept. Every wait ends as soon as the
// program has ended, and says what it said then: a program that never
// reached its display, or crashed, fails its test at once rather than at a
// time-out, and nothing is looked for on the display in its name once it is
// gone (its process id then reads 0). How it ended is checked once, by the
// test or at its end: a crash, a status other than 0 or a hang on the way
// out fails the test, unless the test looked at that end itself.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephlow::test {

// The environment a desktop test starts the program in: this process's
// (with-desktop's display, bus, keyring and folders), without the offscreen
// platform the test environment asks for.
QProcessEnvironment programEnvironment();
// Points every network service of the program at a closed local port:
// nothing it does reaches the internet.
void closeServices(QProcessEnvironment &environment);

// Whether $DISPLAY is the display with-desktop started and marked: its root
// window carries the mark with-desktop exported. Says why not otherwise.
::testing::AssertionResult onWithDesktopsDisplay();

// A mapped window of the program, as the X server has it.
struct ProgramWindow {
    quint64 id = 0;
    QString title;
    // On the screen.
    QRect frame;
};

class ProgramProcess {
public:
    explicit ProgramProcess(QString path);
#ifdef ZEPHLOW_PROGRAM
    // The program of this build.
    ProgramProcess()
        : ProgramProcess(QStringLiteral(ZEPHLOW_PROGRAM))
    {
    }
#endif
    // Ends it as terminate() does when it still runs, failing the test on a
    // crash, a status other than 0 or a hang on the way out; one that ended
    // by itself, unlooked at, fails the test unless it left with status 0.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // Starts it in that environment (an earlier run's end is checked first,
    // as the destructor would). When the environment names the display
    // with-desktop gave, that display must still be with-desktop's own, or
    // nothing is started; a test may give it a display of its own.
    ::testing::AssertionResult start(
        const QStringList &arguments = {}, const QProcessEnvironment &environment = programEnvironment());

    // Turns the event loop until done() holds. Fails at once when the
    // program has ended first, and after the time-out, with what it said.
    ::testing::AssertionResult waitFor(
        const std::function<bool()> &done, std::chrono::milliseconds timeout, const std::string &what);
    // Turns the event loop that long; fails at once when the program ends
    // meanwhile.
    ::testing::AssertionResult keepsRunning(std::chrono::milliseconds time);
    // Turns the event loop until the program ends by itself; fails with its
    // threads' stacks (then kills it) when it still runs after the time-out.
    ::testing::AssertionResult waitForEnd(std::chrono::milliseconds timeout);
    // SIGTERM, and waitForEnd(); then the program must have left with status
    // 0. Fails when it had already ended: an early exit is no quit.
    ::testing::AssertionResult terminate(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // SIGKILL, for a run the test gives up on: an end by that signal is the
    // test's own (a crash just before it is still checked).
    void kill();

    // Each of these is the test's look at how it ended, which the destructor
    // then leaves alone.
    // It has ended by itself, with that status (not by a signal).
    ::testing::AssertionResult exited(int status = 0);
    // Its exit status, or none while it runs or when a signal ended it.
    [[nodiscard]] std::optional<int> exitCode();

    [[nodiscard]] bool running() const;
    // 0 once it has ended.
    [[nodiscard]] qint64 pid() const;

    // Its mapped windows on its display, at any depth (inside a window
    // manager's frames too); none once it has ended.
    [[nodiscard]] QList<ProgramWindow> windows() const;
    // The first with that title, or none.
    [[nodiscard]] std::optional<ProgramWindow> window(const QString &title) const;
    // A picture of the window, as the screen shows it; false when it cannot
    // be taken (the window went away).
    bool grab(quint64 window, const QString &path) const;

    // All it wrote to each stream so far.
    [[nodiscard]] QByteArray err();
    [[nodiscard]] QByteArray out();
    // How it ended, whether with-desktop's display, when it is on it, still
    // answers as with-desktop's, and the end of what it wrote to standard
    // error: for a failure's message.
    [[nodiscard]] std::string said();

    [[nodiscard]] QProcess &process() { return m_process; }

private:
    void collect();
    [[nodiscard]] std::string ending();
    // Its display is the one with-desktop gave.
    [[nodiscard]] bool onOurDisplay() const;
    // The check of an end no one looked at, at the next start or at the
    // destructor.
    void checkEnd();

    QString m_path;
    QByteArray m_display;
    QProcess m_process;
    QByteArray m_err;
    QByteArray m_out;
    // Its end has been looked at (or given up on): checkEnd() leaves it.
    bool m_endSeen = true;
    // The X connection that looks at its windows, opened on first use.
    struct XConnection;
    mutable std::unique_ptr<XConnection> m_x;
};

} // namespace zephlow::test
