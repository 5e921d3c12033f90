#include "core/background_work.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zephlow {

namespace {

// A thread of nice 10 weighs about a tenth of a normal one. Where the
// scheduler groups threads by session, as desktops have it, the work yields
// only to this program's own threads, and still gets its share of a machine
// other programs keep busy.
constexpr int kLowerBy = 10;

} // namespace

void atLowPriority(const std::function<void()> &work)
{
    std::exception_ptr thrown;
    const auto run = [&work, &thrown] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    std::thread thread;
    try {
        thread = std::thread([&run] {
#ifdef __linux__
            // On Linux the nice value is each thread's own, and new threads
            // inherit it; only advice where it cannot be set.
            setpriority(PRIO_PROCESS, id_t(gettid()), getpriority(PRIO_PROCESS, id_t(gettid())) + kLowerBy);
#endif
            run();
        });
    } catch (const std::system_error &) {
        // No thread to be had: the work runs here, as it is.
        run();
    }
    if (thread.joinable())
        thread.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

QThreadPool &backgroundPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace zephlow
