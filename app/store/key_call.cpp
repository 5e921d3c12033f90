#include "store/key_call.h"

#include "core/stripe_key.h"

#include <QCoroSignal>
#include <QMetaObject>

#include <cerrno>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace zephlow {

namespace {

// The threads that ask the key store, few and shared: a Secret Service asked
// by hundreds of callers at once runs out of its secure memory and fails keys
// it holds. Calls wait their turn in the order they came.
class KeyCallPool {
public:
    static constexpr int kThreads = 4;

    struct Job {
        std::shared_ptr<KeyCall> call;
        std::function<void()> ask;
    };

    // Never destroyed: its threads are not joined, as a store that never
    // answers would hold the exit, and may still wait on it as the process
    // ends.
    static KeyCallPool &shared()
    {
        static KeyCallPool *const pool = new KeyCallPool;
        return *pool;
    }

    // False when no thread can be had to run the job.
    bool add(Job job)
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle < qsizetype(m_jobs.size()) && m_threads < kThreads) {
            try {
                std::thread([this] { work(); }).detach();
                ++m_threads;
            } catch (const std::system_error &) {
                // Those already running take the job in turn.
                if (m_threads == 0) {
                    m_jobs.pop_back();
                    return false;
                }
            }
        }
        m_wake.notify_one();
        return true;
    }

    // The calls not begun yet, which are then not made.
    std::deque<Job> takeWaiting()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_jobs, {});
    }

    // Threads started, and calls waiting for one. For tests.
    std::pair<int, qsizetype> load()
    {
        const std::lock_guard lock(m_mutex);
        return {m_threads, qsizetype(m_jobs.size())};
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job.ask();
            // What the call holds goes before the next wait.
            job = {};
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int m_threads = 0;
    qsizetype m_idle = 0;
};

KeyCall::Answer unasked(int code)
{
    return KeyCall::Answer {{std::nullopt, true}, KeychainError(code).message(), true};
}

QCoro::Task<void> endAfter(std::shared_ptr<KeyCallEnd> end, QCoro::Task<void> sleeping)
{
    try {
        co_await std::move(sleeping);
    } catch (...) {
        // A wait cut short by the quit ends the race all the same.
    }
    end->end(false);
}

// Stops listening to the calls when the wait for them ends, however it ends.
struct StopListening {
    const QList<std::shared_ptr<KeyCall>> &calls;
    ~StopListening()
    {
        for (const std::shared_ptr<KeyCall> &call : calls)
            call->forget();
    }
};

} // namespace

void KeyCallEnd::end(bool answered)
{
    if (m_over)
        return;
    m_over = true;
    m_answered = answered;
    Q_EMIT ended();
}

std::shared_ptr<KeyCall> KeyCall::lookUp(std::shared_ptr<KeyStore> keys, const QString &item)
{
    return run(keys, [item](KeyStore &store, KeyCall &) {
        Answer answer;
        try {
            answer.read = store.read(item);
        } catch (...) {
            answer.read.failed = true;
        }
        // An item is checked as a typed key is before anything may send it:
        // one with a line break would add its own header to every request.
        if (answer.read.key) {
            answer.read.key = StripeKey::usable(*answer.read.key);
            answer.read.unusable = !answer.read.key;
        }
        return answer;
    });
}

std::shared_ptr<KeyCall> KeyCall::save(std::shared_ptr<KeyStore> keys, const QString &key, const QString &item)
{
    return run(keys, [key, item](KeyStore &store, KeyCall &call) {
        Answer answer;
        try {
            store.save(key, item);
        } catch (const KeychainError &error) {
            answer.refusal = error.message();
        } catch (const std::exception &error) {
            answer.refusal = QString::fromUtf8(error.what());
        } catch (...) {
            answer.refusal = KeychainError(EIO).message();
        }
        answer.read.failed = answer.refusal.has_value();
        // Nobody takes this key in any more: it goes again.
        if (!call.give(answer) && !answer.refusal) {
            try {
                store.remove(item);
            } catch (...) {
            }
        }
        return answer;
    });
}

std::shared_ptr<KeyCall> KeyCall::remove(std::shared_ptr<KeyStore> keys, const QString &item)
{
    return run(keys, [item](KeyStore &store, KeyCall &) {
        Answer answer;
        try {
            store.remove(item);
        } catch (...) {
            answer.unremoved = true;
        }
        return answer;
    });
}

std::shared_ptr<KeyCall> KeyCall::run(
    const std::shared_ptr<KeyStore> &keys, std::function<Answer(KeyStore &, KeyCall &)> call)
{
    std::shared_ptr<KeyCall> self(new KeyCall);
    const auto ask = [self, keys, call = std::move(call)] {
        // A call that gave its answer itself is not answered twice.
        Answer answer = call(*keys, *self);
        if (!self->answer())
            self->give(std::move(answer));
    };
    if (!keys->mayWait()) {
        ask();
        return self;
    }
    if (!KeyCallPool::shared().add({self, ask}))
        self->give(unasked(EAGAIN));
    return self;
}

void KeyCall::dropWaiting()
{
    // Outside the pool's lock: an answer may call back.
    for (const KeyCallPool::Job &job : KeyCallPool::shared().takeWaiting())
        job.call->give(unasked(ECANCELED));
}

std::pair<int, qsizetype> KeyCall::poolLoad()
{
    return KeyCallPool::shared().load();
}

bool KeyCall::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_answered.wait_until(lock, deadline, [this] { return m_answer.has_value(); });
}

std::optional<KeyCall::Answer> KeyCall::answer() const
{
    const std::lock_guard lock(m_mutex);
    return m_answer;
}

QCoro::Task<bool> KeyCall::answered(
    QList<std::shared_ptr<KeyCall>> calls, Sleep sleep, std::chrono::milliseconds wait)
{
    calls.removeIf([](const std::shared_ptr<KeyCall> &call) { return call->answer().has_value(); });
    if (calls.isEmpty())
        co_return true;
    const auto end = std::make_shared<KeyCallEnd>();
    const StopListening stop {calls};
    const auto waiting = std::make_shared<qsizetype>(calls.size());
    for (const std::shared_ptr<KeyCall> &call : std::as_const(calls))
        call->whenAnswered(end.get(), [raw = end.get(), waiting] {
            if (--*waiting == 0)
                raw->end(true);
        });
    // Runs to its end on its own; a late end finds the race over.
    QCoro::Task<void> timing = endAfter(end, sleep(wait));
    Q_UNUSED(timing);
    if (!end->over())
        co_await qCoro(end.get(), &KeyCallEnd::ended);
    co_return end->answered();
}

void KeyCall::whenAnswered(QObject *context, std::function<void()> done)
{
    const std::lock_guard lock(m_mutex);
    m_context = context;
    m_done = std::move(done);
    if (m_answer)
        QMetaObject::invokeMethod(context, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        }, Qt::QueuedConnection);
}

void KeyCall::forget()
{
    std::function<void()> done;
    {
        const std::lock_guard lock(m_mutex);
        m_context = nullptr;
        done = std::exchange(m_done, nullptr);
    }
    // What the callback holds goes outside the lock.
}

bool KeyCall::leave()
{
    std::function<void()> done;
    const std::lock_guard lock(m_mutex);
    m_context = nullptr;
    done = std::exchange(m_done, nullptr);
    if (m_answer)
        return false;
    m_left = true;
    return true;
}

bool KeyCall::give(Answer answer)
{
    const std::lock_guard lock(m_mutex);
    if (m_left)
        return false;
    m_answer = std::move(answer);
    m_answered.notify_all();
    // Posted under the lock: forget() cannot come between the check and the
    // post, and the context outlives its listening.
    if (m_context)
        QMetaObject::invokeMethod(m_context, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        }, Qt::QueuedConnection);
    return true;
}

void KeyCall::deliver()
{
    std::function<void()> done;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_context)
            return;
        m_context = nullptr;
        done = std::exchange(m_done, nullptr);
    }
    if (done)
        done();
}

} // namespace zephlow
