#include "store/key_lookup.h"

#include <QMetaObject>

#include <system_error>
#include <thread>
#include <utility>

namespace zephlow {

std::shared_ptr<KeyLookup> KeyLookup::start(std::shared_ptr<KeyStore> keys, const QString &item)
{
    std::shared_ptr<KeyLookup> lookup(new KeyLookup);
    const auto ask = [lookup, keys, item] {
        KeychainRead read;
        try {
            read = keys->read(item);
        } catch (...) {
            read.failed = true;
        }
        lookup->give(std::move(read));
    };
    if (!keys->mayWait()) {
        ask();
        return lookup;
    }
    try {
        // Not joined: a store that never answers would hold the exit. What
        // it holds is its own, so it may still run while the process ends.
        std::thread(ask).detach();
    } catch (const std::system_error &) {
        lookup->give(KeychainRead {std::nullopt, true});
    }
    return lookup;
}

bool KeyLookup::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_answered.wait_until(lock, deadline, [this] { return m_answer.has_value(); });
}

std::optional<KeychainRead> KeyLookup::answer() const
{
    const std::lock_guard lock(m_mutex);
    return m_answer;
}

void KeyLookup::whenAnswered(QObject *context, std::function<void()> done)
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

void KeyLookup::forget()
{
    std::function<void()> done;
    {
        const std::lock_guard lock(m_mutex);
        m_context = nullptr;
        done = std::exchange(m_done, nullptr);
    }
    // What the callback holds goes outside the lock.
}

void KeyLookup::give(KeychainRead answer)
{
    const std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
    m_answered.notify_all();
    // Posted under the lock: forget() cannot come between the check and the
    // post, and the context outlives its listening.
    if (m_context)
        QMetaObject::invokeMethod(m_context, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        }, Qt::QueuedConnection);
}

void KeyLookup::deliver()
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
