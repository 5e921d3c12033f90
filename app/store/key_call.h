// One call of the key store (a look-up, a save or a removal) on one of a few
// threads kept for it, in the order the calls came: a Secret Service that
// does not answer holds those threads, never the UI's, and the quit does not
// wait for them. A call shares only this object and the key store with the
// rest of the program, and calls back only while someone listens.
#pragma once

#include "store/store_parts.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zephlow {

class KeyCall : public std::enable_shared_from_this<KeyCall> {
public:
    // What the key store answered.
    struct Answer {
        // A look-up's finding.
        KeychainRead read;
        // A save's failure, as the text to show; absent when it was saved.
        std::optional<QString> refusal;
        // A removal the store failed: the item may still be there.
        bool unremoved = false;
    };
    // The wait on the monotonic clock that bounds an awaited call.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // Starts the look-up of item in keys: where it is for a store that
    // answers at once, else on the key store's threads. The key found is
    // checked as a typed one: one no Stripe key can be is never given, and
    // reads as unusable.
    [[nodiscard]] static std::shared_ptr<KeyCall> lookUp(std::shared_ptr<KeyStore> keys, const QString &item);
    // Starts saving key under item, the same way. A save left before it is
    // answered (leave()) and done after all is removed again, so a key the
    // program gave up on is not left behind.
    [[nodiscard]] static std::shared_ptr<KeyCall> save(
        std::shared_ptr<KeyStore> keys, const QString &key, const QString &item);
    // Starts removing item, the same way.
    [[nodiscard]] static std::shared_ptr<KeyCall> remove(std::shared_ptr<KeyStore> keys, const QString &item);

    // Waits for the answer until deadline; true once it is in.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // The answer, once it is in.
    [[nodiscard]] std::optional<Answer> answer() const;
    // Resumes on the calling thread once every call's answer is in (true),
    // or once sleep(wait) has ended (false), whichever comes first. Calls
    // answered already need no wait.
    [[nodiscard]] static QCoro::Task<bool> answered(
        QList<std::shared_ptr<KeyCall>> calls, Sleep sleep, std::chrono::milliseconds wait);

    // Calls done on context's thread once the answer is in (soon after, when
    // it is in already), unless forget() comes first or context is gone.
    void whenAnswered(QObject *context, std::function<void()> done);
    // No call comes any more. For the quit and the listener's end.
    void forget();
    // No call comes, and the answer is not wanted any more; false when it is
    // in already.
    bool leave();

    // Calls still waiting for a thread are not made: each is answered as a
    // failure (a save refused, a removal not done). For the quit, which then
    // leaves at most the few calls under way running.
    static void dropWaiting();
    // The threads started so far, and the calls waiting for one.
    [[nodiscard]] static std::pair<int, qsizetype> poolLoad();

private:
    KeyCall() = default;
    [[nodiscard]] static std::shared_ptr<KeyCall> run(
        const std::shared_ptr<KeyStore> &keys, std::function<Answer(KeyStore &, KeyCall &)> call);
    // Takes the answer in; false when the call was left.
    bool give(Answer answer);
    void deliver();

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<Answer> m_answer;
    bool m_left = false;
    QObject *m_context = nullptr;
    std::function<void()> m_done;
};

// The end of a race between an answer and a wait: the signal awaited by
// KeyCall::answered.
class KeyCallEnd : public QObject {
    Q_OBJECT

public:
    // The first end counts; those after it are dropped.
    void end(bool answered);
    [[nodiscard]] bool over() const { return m_over; }
    [[nodiscard]] bool answered() const { return m_answered; }

Q_SIGNALS:
    void ended();

private:
    bool m_over = false;
    bool m_answered = false;
};

} // namespace zephlow
