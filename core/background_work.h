// Work that must not keep the UI thread from the processors.
#pragma once

#include <QCoroTask>
#include <QList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace zephlow {

// Runs work on a thread of its own at a lower scheduling priority and returns
// once it is done; threads the work starts take the same priority. While it
// runs, the UI thread gets a processor whenever it has something to do, so a
// large read or walk does not stretch the UI's frames however many threads it
// keeps busy. What work throws reaches the caller.
void atLowPriority(const std::function<void()> &work);

// Runs work as atLowPriority does, on the background pool, not waited for.
void startAside(std::function<void()> work);

// Runs work as atLowPriority does, on the background pool, and resumes the
// awaiting coroutine on its own thread once the work is done: for a
// coroutine on the UI thread that must wait for a long step without holding
// the thread. What work throws reaches the awaiting coroutine. The work must
// not touch what the UI thread may change meanwhile.
// The quit waits for the work, and first asks it to stop (WorkStop): the
// awaiting coroutine throws Quit then, so nothing the work gives is used.
QCoro::Task<void> aside(std::function<void()> work);

// Whether the work on this thread is no longer wanted: read by the long
// loops deep inside it (a blur, an encoder's output, a big sort), so that no
// layer in between has to pass a flag on. Work that must finish never asks;
// a file's write may only where stopping it leaves the old file whole (the
// ledger's, through a temporary). Set for the calling thread while a
// WorkStop lives.
class WorkStop {
public:
    explicit WorkStop(const std::atomic_bool &stop);
    ~WorkStop();
    WorkStop(const WorkStop &) = delete;
    WorkStop &operator=(const WorkStop &) = delete;

    [[nodiscard]] static bool stopped();

private:
    const std::atomic_bool *m_outer;
};

// The pool for the program's long background tasks (cache reads, ledger
// walks). Qt's raster engine splits large fills over the global pool and
// waits for them, so a frame painted while those tasks hold every global
// thread would wait behind them.
QThreadPool &backgroundPool();

// Runs task on the background pool as it is, at the pool's priority. The
// threads it runs on are among those waitForBackgroundWork sees to their end.
void startOnPool(std::function<void()> task);

// Waits until the background pool's work is done, work it started meanwhile
// included, and the threads it ran on have ended. For the end of a mode,
// while the application the work reports to is still whole.
void waitForBackgroundWork();

// The last step before the process exits: waits as above, and from then on
// work meant for the pool runs on the caller's thread. A thread still running
// while the process is taken down would use what the exit is freeing.
void finishBackgroundWork();

// From the program's quit on, what is let go of (letGoHere, letGoAside) is left
// to the process's end, which gives all its memory back at once: freeing a
// large structure takes as long as making it, and the quit would wait for
// it. For the program that quits, as its quit begins; a mode whose end
// checks its memory frees all.
void leaveFreesToTheExit();
[[nodiscard]] bool freesLeftToTheExit();

// Holds value, reachable, until the process ends.
void keepUntilExit(std::shared_ptr<const void> value);

namespace detail {

template<typename T>
struct IsList : std::false_type { };
template<typename E>
struct IsList<QList<E>> : std::true_type { };

} // namespace detail

// Lets value go here: a list held by nothing else a few thousand elements at
// a time, so that a quit coming meanwhile leaves the rest to the exit.
template<typename T>
void letGoHere(T value)
{
    auto held = std::make_shared<T>(std::move(value));
    if constexpr (detail::IsList<T>::value) {
        constexpr qsizetype kStep = 4096;
        for (T &list = *held; list.isDetached() && !list.isEmpty();) {
            if (freesLeftToTheExit())
                break;
            list.resize(std::max<qsizetype>(0, list.size() - kStep));
        }
    }
    if (freesLeftToTheExit())
        keepUntilExit(std::move(held));
}

// Lets value go on the background pool, as letGoHere does.
template<typename T>
void letGoAside(T value)
{
    // Held by the task alone, so the last of it goes there.
    auto held = std::make_shared<T>(std::move(value));
    startAside([held = std::move(held)]() mutable { letGoHere(std::move(*held)); });
}

} // namespace zephlow
