// One account's key looked up on a thread of its own: a Secret Service that
// does not answer holds that thread, never the UI's, and the quit does not
// wait for it. The thread shares only this object and the key store with
// the rest of the program, and calls back only while someone listens.
#pragma once

#include "store/store_parts.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zephlow {

class KeyLookup : public std::enable_shared_from_this<KeyLookup> {
public:
    // Starts the look-up of item in keys: where it is for a store that
    // answers at once, else on a thread of its own.
    [[nodiscard]] static std::shared_ptr<KeyLookup> start(std::shared_ptr<KeyStore> keys, const QString &item);

    // Waits for the answer until deadline; true once it is in.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // The answer, once it is in.
    [[nodiscard]] std::optional<KeychainRead> answer() const;

    // Calls done on context's thread once the answer is in (soon after, when
    // it is in already), unless forget() comes first or context is gone.
    void whenAnswered(QObject *context, std::function<void()> done);
    // No call comes any more. For the quit and the listener's end.
    void forget();

private:
    KeyLookup() = default;
    void give(KeychainRead answer);
    void deliver();

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<KeychainRead> m_answer;
    QObject *m_context = nullptr;
    std::function<void()> m_done;
};

} // namespace zephlow
