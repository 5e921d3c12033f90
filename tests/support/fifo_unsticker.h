// FIFOs put in the place of files a test's code reads. Code that opens one
// for reading waits for a writer: this one comes, when asked, on a thread
// of its own, so that a test of such code fails rather than hangs.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zephlow::test {

class FifoUnsticker {
public:
    // Makes a FIFO at each path (where nothing is), and from after the delay
    // on keeps opening each for writing, which lets a reader waiting on one
    // go on (and read its end).
    explicit FifoUnsticker(QStringList paths, std::chrono::milliseconds delay = std::chrono::seconds(2))
        : m_paths(std::move(paths))
    {
        for (const QString &path : std::as_const(m_paths))
            m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 && m_made;
        m_thread = std::thread([this, delay] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() - start < delay)
                    continue;
                for (const QString &path : std::as_const(m_paths)) {
                    // Fails (ENXIO) unless a reader waits on it.
                    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        ++m_unstuck;
                    }
                }
            }
        });
    }
    ~FifoUnsticker()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoUnsticker(const FifoUnsticker &) = delete;
    FifoUnsticker &operator=(const FifoUnsticker &) = delete;

    // Every FIFO was made.
    [[nodiscard]] bool made() const { return m_made; }
    // How many times a reader was found waiting.
    [[nodiscard]] int unstuck() const { return m_unstuck; }

private:
    QStringList m_paths;
    bool m_made = true;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_unstuck = 0;
    std::thread m_thread;
};

} // namespace zephlow::test
