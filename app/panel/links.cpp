#include "panel/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace zephlow {

namespace {

// An opener still running after this long has started a browser that
// stays in the foreground: the page is open. Finding no handler can take
// the opener seconds (it tries every browser it knows, one by one).
constexpr int kOpenerGraceMs = 20000;

} // namespace

// The desktop's opener, whose exit status tells whether a browser took the
// page, or a file manager the folder (it exits at once with an error when
// no handler is known). Where there is none, the toolkit's own search for a
// handler answers.
void Links::throughDesktop(const QUrl &url, Done done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(url);
        if (done)
            done(opened);
        return;
    }
    auto answered = std::make_shared<bool>(false);
    const auto answer = [answered, done = std::move(done)](bool opened) {
        if (!std::exchange(*answered, true) && done)
            done(opened);
    };
    auto *process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    QTimer::singleShot(kOpenerGraceMs, process, [answer] { answer(true); });
    // The address is one argument of its own; no shell reads it.
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

Links &Links::shared()
{
    static Links links = [] {
        Links l;
        l.open = &Links::throughDesktop;
        l.reveal = [](const QString &path, Done done) {
            throughDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), std::move(done));
        };
        return l;
    }();
    return links;
}

} // namespace zephlow
