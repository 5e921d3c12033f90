/*
 * Ties running coroutines to a QObject by keeping their handles in a child object of it, whose
 * destruction destroys the frames still waiting. A frame that ends by itself leaves the list
 * through its promise's destructor, which calls forget.
 */
#include "core/owned_task.h"

#include <algorithm>

namespace zephlow {

namespace detail {

OwnedFrames::OwnedFrames(QObject *owner)
    : QObject(owner)
{
}

OwnedFrames::~OwnedFrames()
{
    endAll();
}

OwnedFrames &OwnedFrames::of(QObject *owner)
{
    for (QObject *child : owner->children()) {
        if (auto *frames = dynamic_cast<OwnedFrames *>(child))
            return *frames;
    }
    return *new OwnedFrames(owner);
}

void OwnedFrames::endAll()
{
    // Each frame forgets itself as it goes: the list is taken first.
    m_ending = true;
    const std::vector<std::coroutine_handle<>> frames = std::exchange(m_frames, {});
    for (const std::coroutine_handle<> frame : frames)
        frame.destroy();
    m_ending = false;
}

void OwnedFrames::forget(std::coroutine_handle<> frame)
{
    if (!m_ending)
        m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
}

} // namespace detail

void startOwned(QObject *owner, OwnedTask task)
{
    Q_ASSERT(owner);
    // Emptying the task keeps its destructor from destroying a frame the list now owns.
    const OwnedTask::Handle frame = std::exchange(task.m_frame, {});
    detail::OwnedFrames &frames = detail::OwnedFrames::of(owner);
    frame.promise().frames = &frames;
    // Must come before resume: the coroutine may finish inside it, and a handle added afterwards
    // would dangle.
    frames.keep(frame);
    frame.resume();
}

void startOwned(QObject *owner, QCoro::Task<void> task)
{
    // The task is a parameter, not a capture, so it lives in the coroutine's frame; captures would
    // go with the temporary lambda.
    startOwned(owner, [](QCoro::Task<void> running) -> OwnedTask { co_await std::move(running); }(std::move(task)));
}

qsizetype ownedWaiting(const QObject *owner)
{
    qsizetype count = 0;
    for (const QObject *child : owner->children()) {
        if (const auto *frames = dynamic_cast<const detail::OwnedFrames *>(child))
            count += frames->size();
    }
    return count;
}

void endOwned(QObject *owner)
{
    for (QObject *child : owner->children()) {
        if (auto *frames = dynamic_cast<detail::OwnedFrames *>(child))
            frames->endAll();
    }
}

} // namespace zephlow
