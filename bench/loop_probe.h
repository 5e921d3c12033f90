// The longest the UI thread was kept from its event loop: a timer asks for a
// turn every millisecond, and the longest wait between two turns is the
// longest the UI was blocked.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <time.h>

namespace zephlow::bench {

// The longest a benchmark waits for the state it measures: one that cannot
// reach it fails with a message instead of waiting for ever.
inline constexpr double kWaitLimitMs = 120000;

// Runs the event loop until done() holds, at most limitMs; whether it held.
inline bool runUntil(const std::function<bool()> &done, double limitMs = kWaitLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    // A timer of its own, so the wait for more events ends at the limit.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(int(limitMs) + 1);
    while (!done()) {
        if (double(clock.nsecsElapsed()) / 1e6 >= limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class LoopProbe {
public:
    LoopProbe()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 at = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            m_longest = std::max(m_longest, at - m_last);
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_last = at;
            m_lastCpu = cpu;
        });
        m_timer.start();
    }

    // Starts counting afresh from now.
    void restart()
    {
        QCoreApplication::processEvents();
        m_longest = 0;
        m_longestCpu = 0;
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuNs();
    }

    // Runs the event loop until done() holds; the milliseconds it took, or
    // none when it still did not hold after limitMs.
    std::optional<double> runUntil(const std::function<bool()> &done, double limitMs = kWaitLimitMs)
    {
        const qint64 from = m_clock.nsecsElapsed();
        if (!bench::runUntil(done, limitMs))
            return std::nullopt;
        return double(m_clock.nsecsElapsed() - from) / 1e6;
    }

    // Runs the event loop for ms milliseconds.
    void runFor(double ms)
    {
        const qint64 until = m_clock.nsecsElapsed() + qint64(ms * 1e6);
        while (m_clock.nsecsElapsed() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // The longest wait between two turns since restart(), in milliseconds.
    [[nodiscard]] double longestMs() const
    {
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

    // Of the waits between two turns, the most the UI thread itself spent on
    // a processor: the work that held it, without the time a busy machine
    // kept it waiting for a processor.
    [[nodiscard]] double longestCpuMs() const { return double(m_longestCpu) / 1e6; }

    // When the loop last took a turn, on clock(); may be read on any thread.
    [[nodiscard]] qint64 lastTurn() const { return m_last.load(std::memory_order_relaxed); }
    [[nodiscard]] const QElapsedTimer &clock() const { return m_clock; }

private:
    static qint64 threadCpuNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    std::atomic<qint64> m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

} // namespace zephlow::bench
