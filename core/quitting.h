// The end of the work that waits when the application quits.
//
// Once the application quits its event loop never turns again: a coroutine
// waiting for a timer or a reply would wait, and hold its frames and all
// they hold, for ever. The waits made here end at the quit instead, by
// throwing Quit into their coroutine. Quit is no std::exception, so the
// handlers of failed requests let it pass and the coroutines unwind. A wait
// begun after that (from a handler that catches everything) ends at the
// application's destruction.
//
// First, though, the long-lived owners stop the work that would otherwise
// carry on from a handler that catches everything: each registers what it
// does then with atQuit (ending its owned coroutines, retiring its engines).
//
// The quit is the end of the application's event loop, or at the latest its
// destruction, for a program that never runs one. Main thread only.
#pragma once

#include "core/boot_clock.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class QNetworkReply;

namespace zephlow {

// Thrown into a coroutine whose wait the quit ended.
struct Quit { };

namespace Quitting {

// Runs stop first thing at the quit, unless context is gone by then.
void atQuit(QObject *context, std::function<void()> stop);
// The quit: stops the owners, then ends every wait. Runs by itself; called
// directly where no application quits (tests).
void begin();

// A wait of another kind: while it lives, the quit calls end, which must
// resume the waiting coroutine so that it throws Quit.
class Wait {
public:
    explicit Wait(std::function<void()> end);
    ~Wait();
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;

private:
    friend void begin();
    std::function<void()> m_end;
};

// QCoro::sleepFor's wait, ended by the quit.
[[nodiscard]] QCoro::Task<void> sleep(std::chrono::milliseconds wait, Qt::TimerType type = Qt::CoarseTimer);
// A wait measured on the boot-time clock, which counts on while the
// computer sleeps: one that ran out during a suspend ends as it wakes. Ended
// by the quit too. The clock is the kernel's but in tests.
[[nodiscard]] QCoro::Task<void> sleepThroughSuspend(
    std::chrono::milliseconds wait, BootClock &clock = BootClock::system());
// Waits until reply has finished, unless the quit comes first.
[[nodiscard]] QCoro::Task<void> finished(QNetworkReply *reply);

} // namespace Quitting

} // namespace zephlow
