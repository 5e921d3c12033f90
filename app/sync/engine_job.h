// How a job of an engine notices, after an await, that its engine is gone.
#pragma once

#include <memory>

namespace zephlow::job {

// Thrown out of a job's steps once the engine was retired or destroyed; the
// job's top level catches it and ends without touching the engine. Not a
// std::exception, so the steps' own handlers of request failures let it pass.
struct Retired { };

// Call after every await, before touching the engine.
inline void ensureAlive(const std::shared_ptr<const bool> &alive)
{
    if (!*alive)
        throw Retired {};
}

} // namespace zephlow::job
