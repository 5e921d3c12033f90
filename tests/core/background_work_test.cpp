#include "core/background_work.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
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

namespace {

// Counts the destructors run, and sets off the quit at the given count.
struct Counted {
    static inline std::atomic<int> destroyed = 0;
    static inline int quitAt = -1;
    ~Counted()
    {
        if (++destroyed == quitAt)
            leaveFreesToTheExit();
    }
};

// What a list let go of frees before the quit, all of it; a quit coming
// while it is freed stops the free within a step, and from then on nothing
// is freed, here or aside: it is left to the process's end, still reachable
// (the checked build finds no leak). Run in a process of its own, as the
// quit holds for the rest of the process.
TEST(BackgroundWorkTest, FromTheQuitOnWhatIsLetGoIsLeftToTheExit)
{
    constexpr int kMany = 100000;
    EXPECT_EXIT(
        {
            letGoHere(QList<Counted>(kMany));
            bool held = Counted::destroyed == kMany;
            Counted::destroyed = 0;
            Counted::quitAt = kMany / 2;
            letGoHere(QList<Counted>(kMany));
            held = held && Counted::destroyed >= kMany / 2 && Counted::destroyed < kMany / 2 + 4096;
            Counted::destroyed = 0;
            letGoHere(QList<Counted>(kMany));
            letGoAside(QList<Counted>(kMany));
            letGoAside(std::make_shared<QList<Counted>>(kMany));
            waitForBackgroundWork();
            held = held && Counted::destroyed == 0;
            std::exit(held ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
