// Work that must not keep the UI thread from the processors.
#pragma once

#include <functional>

class QThreadPool;

namespace zephlow {

// Runs work on a thread of its own at a lower scheduling priority and returns
// once it is done; threads the work starts take the same priority. While it
// runs, the UI thread gets a processor whenever it has something to do, so a
// large read or walk does not stretch the UI's frames however many threads it
// keeps busy. What work throws reaches the caller.
void atLowPriority(const std::function<void()> &work);

// The pool for the program's long background tasks (cache reads, ledger
// walks). Qt's raster engine splits large fills over the global pool and
// waits for them, so a frame painted while those tasks hold every global
// thread would wait behind them.
QThreadPool &backgroundPool();

} // namespace zephlow
