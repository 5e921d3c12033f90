// Work that must not keep the UI thread from the processors.
#pragma once

#include <functional>

namespace zephlow {

// Runs work on a thread of its own at a lower scheduling priority and returns
// once it is done; threads the work starts take the same priority. While it
// runs, the UI thread gets a processor whenever it has something to do, so a
// large read or walk does not stretch the UI's frames however many threads it
// keeps busy. What work throws reaches the caller.
void atLowPriority(const std::function<void()> &work);

} // namespace zephlow
