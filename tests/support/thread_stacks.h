// What a program that does not end is doing: every thread's stack, read by
// gdb when the machine has it. Said in a test's failure, it names the wait.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace zephlow::test {

inline QString threadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || pid <= 0)
        return QStringLiteral("(no gdb here to read its stacks)");
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(gdb, {QStringLiteral("--batch"), QStringLiteral("--nx"), QStringLiteral("-p"), QString::number(pid),
                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
    // A checked program's symbols take a while to load on a busy machine.
    if (!reader.waitForFinished(120'000)) {
        reader.kill();
        reader.waitForFinished();
    }
    const QString text = QString::fromLocal8Bit(reader.readAll());
    // The frames are what counts; gdb's loading chatter is not.
    const qsizetype first = text.indexOf(QStringLiteral("\nThread "));
    return first < 0 ? text.right(20'000) : text.mid(first + 1).left(60'000);
}

} // namespace zephlow::test
