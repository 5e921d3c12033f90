// Two pieces of work at once: one on a thread of its own, one on the caller's.
#pragma once

#include <system_error>
#include <thread>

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

} // namespace zephlow
