#include "core/background_work.h"

#include "core/quitting.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Set once the program has finished its background work for good.
std::atomic<bool> g_finished = false;

// The system's ids of the pool threads that ran work of ours. The pool only
// waits until a thread's work is over; the thread itself ends a moment
// later, and the process must not exit meanwhile.
std::mutex g_threadsMutex;
std::set<long> g_threads;
thread_local bool t_noted = false;

void noteThisThread()
{
#ifdef __linux__
    if (std::exchange(t_noted, true))
        return;
    const std::lock_guard lock(g_threadsMutex);
    g_threads.insert(long(gettid()));
#endif
}

// Until each thread noted has left the system: its folder under
// /proc/self/task goes with it. A thread that does not (an id taken again
// by another thread meanwhile) is given up on after a while.
void waitForNotedThreads()
{
#ifdef __linux__
    std::set<long> threads;
    {
        const std::lock_guard lock(g_threadsMutex);
        threads.swap(g_threads);
    }
    threads.erase(long(gettid()));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const long thread : threads) {
        const std::string folder = "/proc/self/task/" + std::to_string(thread);
        while (access(folder.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
}

// The stop of the work this thread runs, if it has one.
thread_local const std::atomic_bool *t_stop = nullptr;

} // namespace

WorkStop::WorkStop(const std::atomic_bool &stop)
    : m_outer(std::exchange(t_stop, &stop))
{
}

WorkStop::~WorkStop()
{
    t_stop = m_outer;
}

bool WorkStop::stopped()
{
    return t_stop && t_stop->load(std::memory_order_relaxed);
}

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

namespace {

// Runs work on the background pool and resumes the waiting coroutine once,
// on the thread it waits on, when the work is over. (Waiting on a QFuture
// instead may resume it twice when the work ends while the wait begins.)
class AsideWait {
public:
    explicit AsideWait(std::function<void()> work)
        : m_work(std::move(work))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Lives on the waiting thread: the resumption is posted to it.
        auto *home = new QObject;
        // The quit tells the work first, before any wait for the pool: work
        // at low priority on a busy machine would hold the quit for long.
        auto stop = std::make_shared<std::atomic_bool>(false);
        Quitting::atQuit(home, [stop] { *stop = true; });
        // No loop delivers it once the program quits: the quit waits for the
        // work and delivers it then, and the waiting side throws Quit.
        m_quit = std::make_shared<Quitting::Wait>([home, thrown = m_thrown] {
            backgroundPool().waitForDone();
            *thrown = std::make_exception_ptr(Quit {});
            QCoreApplication::sendPostedEvents(home, QEvent::MetaCall);
        });
        startOnPool([work = std::move(m_work), thrown = m_thrown, home, waiting, stop]() mutable {
            try {
                atLowPriority([&work, &stop] {
                    const WorkStop scope(*stop);
                    work();
                });
            } catch (...) {
                *thrown = std::current_exception();
            }
            // What the work holds goes here, before the waiting side resumes.
            work = nullptr;
            QMetaObject::invokeMethod(
                home,
                [home, waiting] {
                    delete home;
                    waiting.resume();
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume()
    {
        m_quit.reset();
        if (*m_thrown)
            std::rethrow_exception(*m_thrown);
    }

private:
    std::function<void()> m_work;
    std::shared_ptr<std::exception_ptr> m_thrown = std::make_shared<std::exception_ptr>();
    // Shared: the frame may copy the awaiter.
    std::shared_ptr<Quitting::Wait> m_quit;
};

} // namespace

QCoro::Task<void> aside(std::function<void()> work)
{
    // Named, not a temporary: GCC 12 may destroy a temporary awaiter twice.
    AsideWait done(std::move(work));
    co_await done;
}

void startAside(std::function<void()> work)
{
    // Once the program is leaving, nothing may outlive the call.
    if (g_finished) {
        work();
        return;
    }
    // Below the UI thread, which would otherwise share its processor with
    // the work the moment it wakes a thread for it.
    startOnPool([work = std::move(work)] { atLowPriority(work); });
}

void startOnPool(std::function<void()> task)
{
    // Once the program is leaving, as for startAside.
    if (g_finished) {
        task();
        return;
    }
    backgroundPool().start([task = std::move(task)] {
        noteThisThread();
        task();
    });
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

void waitForBackgroundWork()
{
    // Also ends the pool's idle threads.
    backgroundPool().waitForDone();
    waitForNotedThreads();
}

namespace {

std::atomic<bool> g_leaveFrees = false;

} // namespace

void leaveFreesToTheExit()
{
    g_leaveFrees = true;
}

bool freesLeftToTheExit()
{
    return g_leaveFrees.load(std::memory_order_relaxed);
}

void keepUntilExit(std::shared_ptr<const void> value)
{
    static std::mutex mutex;
    // Never destroyed: what it holds stays reachable to the end.
    static auto *const kept = new std::vector<std::shared_ptr<const void>>;
    const std::lock_guard lock(mutex);
    kept->push_back(std::move(value));
}

void finishBackgroundWork()
{
    g_finished = true;
    waitForBackgroundWork();
}

} // namespace zephlow
