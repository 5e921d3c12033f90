// Blocking waits on coroutines for tests.
#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

namespace zephlow {

// Runs the event loop until task has finished and gives its result, or
// rethrows what it threw. (QCoro::waitFor alone never returns when the task
// throws.)
template <typename T> T blockOn(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr &error) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void blockOn(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<void> inner, std::exception_ptr &error) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zephlow
