#include "core/quitting.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zephlow::Quitting {

namespace {

struct Stop {
    QPointer<QObject> context;
    std::function<void()> stop;
};

struct State {
    std::vector<Wait *> waiting;
    std::vector<Stop> stops;
    QPointer<QCoreApplication> watched;
};

State &state()
{
    static State s;
    return s;
}

void forget(Wait *wait)
{
    std::vector<Wait *> &waiting = state().waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), wait), waiting.end());
}

// The quit of the application now running, at the end of its event loop or
// at the latest when it is destroyed.
void watch()
{
    QCoreApplication *const app = QCoreApplication::instance();
    State &s = state();
    if (!app || s.watched == app)
        return;
    s.watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &begin);
    qAddPostRoutine(&begin);
}

} // namespace

namespace detail {

// Suspends until sender's signal comes, or the quit does: then throws Quit.
// Awaited through awaiter(), which the frame may copy.
template<typename Sender, typename Signal>
class SignalOrQuit {
public:
    SignalOrQuit(Sender *sender, Signal signal)
        : m_sender(sender)
        , m_signal(signal)
    {
    }
    SignalOrQuit(const SignalOrQuit &) = delete;
    SignalOrQuit &operator=(const SignalOrQuit &) = delete;
    ~SignalOrQuit() { QObject::disconnect(m_connection); }

    struct Awaiter {
        SignalOrQuit *wait;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> frame) const { wait->suspend(frame); }
        void await_resume() const { wait->resume(); }
    };
    [[nodiscard]] Awaiter awaiter() { return Awaiter { this }; }

private:
    void suspend(std::coroutine_handle<> frame)
    {
        m_frame = frame;
        m_connection = QObject::connect(m_sender, m_signal, [this] { wake(false); });
        m_wait.emplace([this] { wake(true); });
    }
    void resume() const
    {
        if (m_quit)
            throw Quit {};
    }

    void wake(bool byQuit)
    {
        QObject::disconnect(m_connection);
        m_wait.reset();
        m_quit = byQuit;
        // Last: the frame may go while it runs.
        std::exchange(m_frame, {}).resume();
    }

    Sender *m_sender;
    Signal m_signal;
    QMetaObject::Connection m_connection;
    std::optional<Wait> m_wait;
    std::coroutine_handle<> m_frame;
    bool m_quit = false;
};

// Suspends until the clock's alarm rings, or the quit comes: then throws
// Quit. Awaited as SignalOrQuit is.
class AlarmOrQuit {
public:
    AlarmOrQuit(BootClock &clock, std::chrono::nanoseconds at)
        : m_clock(clock)
        , m_at(at)
    {
    }
    AlarmOrQuit(const AlarmOrQuit &) = delete;
    AlarmOrQuit &operator=(const AlarmOrQuit &) = delete;

    struct Awaiter {
        AlarmOrQuit *wait;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> frame) const { wait->suspend(frame); }
        void await_resume() const { wait->resume(); }
    };
    [[nodiscard]] Awaiter awaiter() { return Awaiter { this }; }

private:
    void suspend(std::coroutine_handle<> frame)
    {
        m_frame = frame;
        m_alarm = m_clock.alarm(m_at, [this] { wake(false); });
        m_wait.emplace([this] { wake(true); });
    }
    void resume() const
    {
        if (m_quit)
            throw Quit {};
    }

    void wake(bool byQuit)
    {
        if (!m_frame)
            return;
        m_wait.reset();
        m_quit = byQuit;
        // Last: the frame may go while it runs, the alarm with it.
        std::exchange(m_frame, {}).resume();
    }

    BootClock &m_clock;
    const std::chrono::nanoseconds m_at;
    std::unique_ptr<BootClock::Alarm> m_alarm;
    std::optional<Wait> m_wait;
    std::coroutine_handle<> m_frame;
    bool m_quit = false;
};

} // namespace detail

void atQuit(QObject *context, std::function<void()> stop)
{
    watch();
    std::vector<Stop> &stops = state().stops;
    stops.erase(std::remove_if(stops.begin(), stops.end(), [](const Stop &s) { return !s.context; }), stops.end());
    stops.push_back(Stop { context, std::move(stop) });
}

void begin()
{
    State &s = state();
    // The owners first, so that nothing of theirs resumes; a stop may add
    // another or end waits.
    while (!s.stops.empty()) {
        Stop next = std::move(s.stops.front());
        s.stops.erase(s.stops.begin());
        if (next.context)
            next.stop();
    }
    while (!s.waiting.empty()) {
        Wait *const wait = s.waiting.back();
        s.waiting.pop_back();
        // It may end other waits, or make the wait itself go.
        const std::function<void()> end = std::exchange(wait->m_end, {});
        end();
    }
}

Wait::Wait(std::function<void()> end)
    : m_end(std::move(end))
{
    watch();
    state().waiting.push_back(this);
}

Wait::~Wait()
{
    forget(this);
}

QCoro::Task<void> sleep(std::chrono::milliseconds wait, Qt::TimerType type)
{
    QTimer timer;
    timer.setTimerType(type);
    timer.setSingleShot(true);
    timer.start(wait);
    detail::SignalOrQuit until(&timer, &QTimer::timeout);
    co_await until.awaiter();
}

QCoro::Task<void> sleepThroughSuspend(std::chrono::milliseconds wait, BootClock &clock)
{
    const std::chrono::nanoseconds deadline = clock.now() + wait;
    // The alarm rings at the deadline; looked at again all the same, so a
    // clock that rings early only wakes the wait.
    while (clock.now() < deadline) {
        detail::AlarmOrQuit until(clock, deadline);
        co_await until.awaiter();
    }
}

QCoro::Task<void> finished(QNetworkReply *reply)
{
    if (reply->isFinished())
        co_return;
    detail::SignalOrQuit until(reply, &QNetworkReply::finished);
    co_await until.awaiter();
}

} // namespace zephlow::Quitting
