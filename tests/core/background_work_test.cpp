#include "core/background_work.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zephlow;

namespace {

// The threads of this process, as the system counts them.
qsizetype threadsNow()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The waiting ends once the work is done, the work that work started on the
// way included, and no thread of the pool's is left: a process that exits
// next has no thread of ours still running.
TEST(BackgroundWorkTest, WaitingEndsTheWorkAndItsThreads)
{
    waitForBackgroundWork();
    const qsizetype before = threadsNow();
    std::atomic<int> done = 0;
    for (int i = 0; i < 4; ++i) {
        startAside([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            startAside([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ++done;
            });
            ++done;
        });
    }
    letGoAside(std::vector<int>(1 << 20));
    waitForBackgroundWork();
    EXPECT_EQ(done, 8);
    EXPECT_EQ(threadsNow(), before);
}

} // namespace
