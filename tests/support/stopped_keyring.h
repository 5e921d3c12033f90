// The session's Secret Service stopped (SIGSTOP) while a StoppedKeyring
// lives, as a keyring busy with something else, or hung, leaves it: the bus
// still takes calls for it, and nobody answers them until it goes on.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>

namespace zephlow::test {

class StoppedKeyring {
public:
    StoppedKeyring()
    {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
            {"--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"});
        if (!ask.waitForFinished(10000))
            return;
        // "   uint32 1234"
        const QList<QByteArray> words = ask.readAllStandardOutput().simplified().split(' ');
        const pid_t pid = words.size() == 2 ? pid_t(words[1].toLong()) : 0;
        if (pid > 0 && kill(pid, SIGSTOP) == 0)
            m_pid = pid;
    }
    ~StoppedKeyring() { resume(); }
    StoppedKeyring(const StoppedKeyring &) = delete;
    StoppedKeyring &operator=(const StoppedKeyring &) = delete;

    [[nodiscard]] bool stopped() const { return m_pid > 0; }
    void resume()
    {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

} // namespace zephlow::test
