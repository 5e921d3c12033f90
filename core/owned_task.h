// Coroutines started and left to run, tied to an owner object.
//
// A coroutine of return type OwnedTask, started with startOwned(owner, ...),
// runs until it ends or until its owner is destroyed: the owner's
// destruction (or endOwned) destroys the frame where it waits, with what it
// holds, so nothing after its await ever runs on a dead owner and nothing
// leaks. Such a coroutine may use its owner freely after every await.
//
//     OwnedTask Store::pollLoop()
//     {
//         for (;;) {
//             co_await m_parts.sleep(interval);
//             ...
//         }
//     }
//     startOwned(this, pollLoop());
//
// An owned coroutine awaits only QCoro tasks. Such a task is not destroyed
// with the owner: it ends when its own work ends (a timer fires, a request
// ends), finds nobody waiting, and goes. What a task reaches through a
// reference must therefore outlive it, as for any task. What an owned
// coroutine throws is dropped, as for a task nobody awaits.
//
// Owner and coroutines live on one thread. An owner must not be destroyed
// from inside one of its own coroutines.
#pragma once

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zephlow {

class OwnedTask;

namespace detail {

// The frames of one owner, a child of it, destroyed with it.
class OwnedFrames : public QObject {
public:
    explicit OwnedFrames(QObject *owner);
    ~OwnedFrames() override;

    // The owner's frames, made on first use.
    [[nodiscard]] static OwnedFrames &of(QObject *owner);
    // Destroys every frame still waiting.
    void endAll();
    void keep(std::coroutine_handle<> frame) { m_frames.push_back(frame); }
    void forget(std::coroutine_handle<> frame);
    [[nodiscard]] qsizetype size() const { return qsizetype(m_frames.size()); }

private:
    std::vector<std::coroutine_handle<>> m_frames;
    bool m_ending = false;
};

// Where an awaited task leaves its outcome for the owned frame.
template<typename T>
struct RelayState {
    struct Nothing { };
    // The frame to resume; cleared when that frame is destroyed first.
    std::coroutine_handle<> waiting;
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, Nothing, T>> value;
};

// Awaits task in a frame of its own, which outlives the owned frame when
// need be, and resumes the owned frame if it still waits.
template<typename T>
QCoro::Task<void> relay(QCoro::Task<T> task, std::shared_ptr<RelayState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    if (const std::coroutine_handle<> waiting = std::exchange(state->waiting, {}))
        waiting.resume();
}

template<typename T>
class Relayed {
public:
    explicit Relayed(QCoro::Task<T> task)
        : m_task(std::move(task))
        , m_state(std::make_shared<RelayState<T>>())
    {
    }
    Relayed(const Relayed &) = delete;
    Relayed &operator=(const Relayed &) = delete;
    // Destroyed with a frame that still waits: the relay then finds nobody.
    ~Relayed() { m_state->waiting = {}; }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> frame)
    {
        // Discarding the relay's task leaves its frame to end by itself.
        relay(std::move(m_task), m_state);
        if (m_state->finished)
            return false;
        m_state->waiting = frame;
        return true;
    }
    T await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    QCoro::Task<T> m_task;
    std::shared_ptr<RelayState<T>> m_state;
};

} // namespace detail

class [[nodiscard]] OwnedTask {
public:
    struct promise_type {
        OwnedTask get_return_object() { return OwnedTask(Handle::from_promise(*this)); }
        // Runs only once startOwned has given it its owner.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { }
        template<typename T>
        detail::Relayed<T> await_transform(QCoro::Task<T> &&task)
        {
            return detail::Relayed<T>(std::move(task));
        }
        ~promise_type()
        {
            if (frames)
                frames->forget(Handle::from_promise(*this));
        }

        detail::OwnedFrames *frames = nullptr;
    };
    using Handle = std::coroutine_handle<promise_type>;

    OwnedTask(OwnedTask &&other) noexcept
        : m_frame(std::exchange(other.m_frame, {}))
    {
    }
    OwnedTask &operator=(OwnedTask &&) = delete;
    // A task never started is destroyed unrun.
    ~OwnedTask()
    {
        if (m_frame)
            m_frame.destroy();
    }

private:
    friend void startOwned(QObject *owner, OwnedTask task);
    explicit OwnedTask(Handle frame)
        : m_frame(frame)
    {
    }

    Handle m_frame;
};

// Runs task until its first await; from then on it lives at most as long as
// owner.
void startOwned(QObject *owner, OwnedTask task);
// Runs a task that guards itself against its owner's end, left to run as a
// QCoro task nobody awaits. Only the wait for it is owned.
void startOwned(QObject *owner, QCoro::Task<void> task);
// Destroys the owner's waiting frames now, for an owner that must end them
// before its own members go.
void endOwned(QObject *owner);
// How many of the owner's coroutines are waiting.
[[nodiscard]] qsizetype ownedWaiting(const QObject *owner);

} // namespace zephlow
