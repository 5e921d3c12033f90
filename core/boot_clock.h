// The boot-time clock: monotonic, as the steady clock is, but counting on
// while the computer sleeps. A wait measured on it that ran out during a
// suspend ends as the computer wakes, where a steady timer would still have
// its whole length to go.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zephlow {

class BootClock {
public:
    // Rings no more once gone.
    class Alarm {
    public:
        virtual ~Alarm() = default;
    };

    virtual ~BootClock() = default;

    // Time since the computer started, its sleep included.
    [[nodiscard]] virtual std::chrono::nanoseconds now() const = 0;
    // Calls ring once from the event loop of the calling thread, when now()
    // has reached at: never before, and on waking for a time passed during
    // a suspend.
    [[nodiscard]] virtual std::unique_ptr<Alarm> alarm(
        std::chrono::nanoseconds at, std::function<void()> ring)
        = 0;

    // The kernel's clock.
    [[nodiscard]] static BootClock &system();
};

} // namespace zephlow
