// Runs the real zephlow program as a child process while this process's event
// loop keeps serving the fakes it talks to.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

namespace zephlow::test {

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// The child gets this process's surroundings (XDG folders, session bus) with
// no display at all, the Stripe base given, a pinned zone and the extra
// variables.
inline ProgramRun runProgram(const QStringList &arguments, const std::optional<QUrl> &stripe = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::seconds(60), const QProcessEnvironment &extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("TZ", "UTC");
    environment.insert("ZEPHLOW_STRIPE_API", stripe ? stripe->toString() : QString());
    environment.insert(extra);

    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(ZEPHLOW_PROGRAM), arguments);
    loop.exec();

    ProgramRun run;
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace zephlow::test
