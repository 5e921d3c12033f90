// Pieces of work at once: one on the caller's thread, each other on a thread
// of its own.
#pragma once

#include <QThread>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zephlow {

// How many parts to cut work worth running at once into: one for each
// processor this process may run on, at most limit.
inline size_t partsHere(size_t limit)
{
    return std::clamp<size_t>(size_t(std::max(QThread::idealThreadCount(), 1)), 1, std::max<size_t>(limit, 1));
}

// Runs work(0) to work(parts - 1) at once, work(0) on this thread and each
// other on a thread of its own, and returns once all are done. Those whose
// thread cannot be started run here after work(0). What a part throws reaches
// the caller once all are done, the first part's first. Each must write only
// what is its own.
template<typename Work>
void inParts(size_t parts, Work &&work)
{
    if (parts == 0)
        return;
    // Escaping its thread, what a part throws would end the process.
    std::vector<std::exception_ptr> thrown(parts);
    // Joined however the parts run here end: a thread left joinable ends the
    // process.
    struct JoinAll {
        std::vector<std::thread> threads;
        void join()
        {
            for (std::thread &thread : threads)
                thread.join();
            threads.clear();
        }
        ~JoinAll() { join(); }
    } workers;
    size_t started = 1;
    if (parts > 1) {
        workers.threads.reserve(parts - 1);
        try {
            for (; started < parts; ++started) {
                workers.threads.emplace_back([&work, &thrown, started] {
                    try {
                        work(started);
                    } catch (...) {
                        thrown[started] = std::current_exception();
                    }
                });
            }
        } catch (const std::system_error &) {
        }
    }
    work(0);
    for (size_t part = started; part < parts; ++part)
        work(part);
    workers.join();
    for (const std::exception_ptr &exception : thrown) {
        if (exception)
            std::rethrow_exception(exception);
    }
}

// Runs there on a thread of its own while here runs on this thread, and
// returns once both are done, as inParts does. The two must share nothing
// that either writes.
template<typename Here, typename There>
void sideBySide(Here &&here, There &&there)
{
    inParts(2, [&here, &there](size_t part) {
        if (part == 0)
            here();
        else
            there();
    });
}

} // namespace zephlow
