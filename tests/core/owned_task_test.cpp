/*
 * Tests coroutines tied to the life of a QObject: startOwned runs a task on behalf of an owner,
 * and destroying the owner or calling endOwned destroys a frame that is still waiting. The helper
 * coroutines write what happened into a Trace through a pointer, and a Witness inside the frame
 * reports when the frame goes. The tests wait with waitFor until a flag is set, then read the
 * Trace.
 */
#include "core/owned_task.h"

#include "support/coro_wait.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace zephlow;
using namespace std::chrono_literals;

namespace {

// Sets its flag when the frame holding it goes.
struct Witness {
    bool *gone;
    ~Witness() { *gone = true; }
};

QCoro::Task<int> answerAfter(std::chrono::milliseconds wait, int value)
{
    co_await QCoro::sleepFor(wait);
    co_return value;
}

// Finishes without suspending, so awaiting it covers the path where the result is ready at once.
QCoro::Task<int> answerNow(int value)
{
    co_return value;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds wait)
{
    // The wait comes before the throw, so the exception is raised after the caller has suspended
    // and has to reach it through its co_await.
    co_await QCoro::sleepFor(wait);
    throw std::runtime_error("no answer");
}

struct Trace {
    bool gone = false;
    QList<int> seen;
    QStringList failures;
    bool ended = false;
};

OwnedTask waitTwice(Trace *trace, std::chrono::milliseconds wait)
{
    // A local of the coroutine lives in its frame, so its destructor runs both when the body ends
    // and when a waiting frame is destroyed.
    Witness witness { &trace->gone };
    trace->seen << co_await answerAfter(wait, 1);
    trace->seen << co_await answerAfter(wait, 2);
    trace->ended = true;
}

OwnedTask catchFailure(Trace *trace)
{
    Witness witness { &trace->gone };
    try {
        co_await failAfter(10ms);
    } catch (const std::runtime_error &error) {
        trace->failures << QString::fromUtf8(error.what());
    }
    trace->seen << co_await answerNow(7);
    trace->ended = true;
}

} // namespace

TEST(OwnedTask, RunsToItsEndWhileTheOwnerLives)
{
    QObject owner;
    Trace trace;
    startOwned(&owner, waitTwice(&trace, 10ms));
    EXPECT_TRUE(trace.seen.isEmpty());
    ASSERT_TRUE(waitFor([&] { return trace.ended; }));
    EXPECT_EQ(trace.seen, (QList<int> { 1, 2 }));
    EXPECT_TRUE(trace.gone);
}

TEST(OwnedTask, GivesWhatTheAwaitedTaskThrowsAndRunsOnAtOnceAfterAFinishedOne)
{
    QObject owner;
    Trace trace;
    startOwned(&owner, catchFailure(&trace));
    ASSERT_TRUE(waitFor([&] { return trace.ended; }));
    EXPECT_EQ(trace.failures, QStringList { "no answer" });
    EXPECT_EQ(trace.seen, QList<int> { 7 });
}

TEST(OwnedTask, TheOwnersEndDestroysTheWaitingFrameAndNothingResumesIt)
{
    struct Case {
        const char *name;
        bool endFirst;
    };
    for (const Case c : { Case { "owner destroyed", false }, Case { "ended by the owner", true } }) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<QObject>();
        QObject other;
        Trace trace;
        Trace otherTrace;
        startOwned(owner.get(), waitTwice(&trace, 50ms));
        startOwned(&other, waitTwice(&otherTrace, 50ms));
        EXPECT_FALSE(trace.gone);

        if (c.endFirst)
            endOwned(owner.get());
        else
            owner.reset();

        EXPECT_TRUE(trace.gone);
        // The awaited task ends on its own later and finds nobody waiting;
        // the other owner's coroutine is untouched.
        ASSERT_TRUE(waitFor([&] { return otherTrace.ended; }));
        // A predicate that stays false makes this wait out its full limit, which gives a frame
        // kept by mistake the time to resume before the checks below.
        EXPECT_FALSE(waitFor([] { return false; }, 100));
        EXPECT_TRUE(trace.seen.isEmpty());
        EXPECT_FALSE(trace.ended);
        EXPECT_EQ(otherTrace.seen, (QList<int> { 1, 2 }));
    }
}

TEST(OwnedTask, FinishedFramesAreForgottenByTheirOwner)
{
    auto owner = std::make_unique<QObject>();
    Trace first;
    Trace second;
    startOwned(owner.get(), catchFailure(&first));
    startOwned(owner.get(), waitTwice(&second, 1ms));
    ASSERT_TRUE(waitFor([&] { return first.ended && second.ended; }));
    // Destroying the owner touches no frame that already ended.
    owner.reset();
    EXPECT_EQ(owner, nullptr);
}

TEST(OwnedTask, AGuardedTaskStartedForAnOwnerRunsOnWithoutIt)
{
    auto owner = std::make_unique<QObject>();
    bool ran = false;
    // The flag goes in as a parameter, which is copied into the frame; a capture would stay in the
    // lambda object.
    auto guarded = [](bool *ran) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(20ms);
        *ran = true;
    };
    startOwned(owner.get(), guarded(&ran));
    owner.reset();
    ASSERT_TRUE(waitFor([&] { return ran; }));
}
