// Runs the real zephlow program as a child process while this process's event
// loop keeps serving the fakes it talks to.
#pragma once

#include "support/program_process.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

namespace zephlow::test {

struct ProgramRun {
    int exitCode = -1;
    // Ended by itself within the time-out, not by a signal; or why not, with
    // what it said.
    ::testing::AssertionResult finished = ::testing::AssertionFailure();
    QByteArray out;
    QByteArray err;
};

// The child gets this process's surroundings (XDG folders, session bus) with
// no display at all, the Stripe base given, a pinned zone and the extra
// variables. A run still going at the time-out is killed: the test gives up
// on it (run.finished says why).
inline ProgramRun runProgram(const QStringList &arguments, const std::optional<QUrl> &stripe = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::seconds(60), const QProcessEnvironment &extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("TZ", "UTC");
    environment.insert("ZEPHLOW_STRIPE_API", stripe ? stripe->toString() : QString());
    environment.insert(extra);

    ProgramProcess program(QStringLiteral(ZEPHLOW_PROGRAM));
    ProgramRun run;
    run.finished = program.start(arguments, environment);
    if (run.finished)
        run.finished = program.waitFor([&] { return !program.running(); }, timeout, "its end");
    run.out = program.out();
    run.err = program.err();
    if (!run.finished) {
        program.kill();
        return run;
    }
    if (const std::optional<int> code = program.exitCode())
        run.exitCode = *code;
    else
        run.finished = ::testing::AssertionFailure() << program.said();
    return run;
}

} // namespace zephlow::test
