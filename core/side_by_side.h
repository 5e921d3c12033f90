// Pieces of work at once: one on the caller's thread, each other on a thread
// of its own.
#pragma once

#include <QThread>

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace zephlow {

// Runs there on a thread of its own while here runs on this thread, and
// returns once both are done. When no thread can be started, both run here,
// there first. The two must share nothing that either writes.
template<typename Here, typename There>
void sideBySide(Here &&here, There &&there)
{
    std::thread worker;
    try {
        worker = std::thread([&there] { there(); });
    } catch (const std::system_error &) {
        there();
        here();
        return;
    }
    // Joined however here ends: a thread left joinable ends the process.
    struct Join {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join { worker };
    here();
}

// How many parts to cut work worth running at once into: one for each
// processor this process may run on, at most limit.
inline size_t partsHere(size_t limit)
{
    return std::clamp<size_t>(size_t(std::max(QThread::idealThreadCount(), 1)), 1, std::max<size_t>(limit, 1));
}

// Runs work(0) to work(parts - 1) at once, work(0) on this thread and each
// other on a thread of its own, and returns once all are done. Those whose
// thread cannot be started run here after work(0). Each must write only what
// is its own.
template<typename Work>
void inParts(size_t parts, Work &&work)
{
    if (parts == 0)
        return;
    std::vector<std::thread> workers;
    // Joined however work(0) ends: a thread left joinable ends the process.
    struct JoinAll {
        std::vector<std::thread> &threads;
        ~JoinAll()
        {
            for (std::thread &thread : threads)
                thread.join();
        }
    } joinAll { workers };
    size_t started = 1;
    if (parts > 1) {
        workers.reserve(parts - 1);
        try {
            for (; started < parts; ++started)
                workers.emplace_back([&work, started] { work(started); });
        } catch (const std::system_error &) {
        }
    }
    work(0);
    for (size_t part = started; part < parts; ++part)
        work(part);
}

} // namespace zephlow
