/*
 * Checks that a quit ends the coroutines still waiting and lets their frames go, and that waits
 * left alone end as usual. Most tests start a coroutine through waitOn, which notes in a WaitTrace
 * how its wait ended, then call Quitting::begin() and read the trace straight after it, so the
 * waits must have ended by the time that call returns. Others let the event loop end instead, or
 * move a fake boot-time clock by hand. The last one runs on the system's own clock.
 */
#include "core/quitting.h"

#include "core/background_work.h"
#include "core/http_get.h"
#include "core/owned_task.h"
#include "support/coro_wait.h"
#include "support/fake_boot_clock.h"
#include "support/fake_http_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace zephlow;
using namespace std::chrono_literals;

namespace {

// Sets its flag when the frame holding it goes.
struct FrameGone {
    // Not owned, and written as late as the frame's end, so the flag has to outlive the coroutine.
    bool *gone;
    ~FrameGone() { *gone = true; }
};

// How one wait went: ended and quit exclude each other, since one is set after the wait returns
// and the other where Quit is caught. Only gone set would mean the frame went without either.
struct WaitTrace {
    bool gone = false;
    bool quit = false;
    bool ended = false;
};

// Each of the waits that the quit ends, long enough never to end by itself
// in a test.
QCoro::Task<void> sleepLong()
{
    return Quitting::sleep(1h);
}

// Runs wait in a coroutine nobody awaits, as the program's own are run.
QCoro::Task<void> waitOn(WaitTrace *trace, std::function<QCoro::Task<void>()> wait)
{
    // Stands outside the try, so gone is set after ended or quit, and whoever sees gone may read
    // the other two. The callable is taken by value: the frame keeps its own copy after the
    // caller's temporary is destroyed.
    FrameGone witness { &trace->gone };
    try {
        co_await wait();
        trace->ended = true;
    } catch (const Quit &) {
        trace->quit = true;
    }
}

} // namespace

TEST(Quitting, TheQuitEndsEveryKindOfWaitAndTheFramesGo)
{
    FakeHttpServer server;
    server.setAnswer(QStringLiteral("/slow"), FakeAnswer::json("{}").after(1h));
    QNetworkAccessManager network;
    // The manager is the reply's parent. Declared after it, this pointer deletes the reply first,
    // so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.url(QStringLiteral("/slow")))));
    std::atomic_bool release = false;
    std::atomic_bool worked = false;
    std::atomic_bool told = false;

    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> wait;
    };
    const Case cases[] = {
        { "a sleep", [] { return sleepLong(); } },
        { "a reply", [&reply] { return Quitting::finished(reply.get()); } },
        { "work aside, waited for",
            [&release, &worked] {
                return aside([&release, &worked] {
                    while (!release)
                        std::this_thread::sleep_for(1ms);
                    worked = true;
                });
            } },
        // Ends only when told: the quit tells it before it waits for it.
        { "work aside that ends when told",
            [&told] {
                return aside([&told] {
                    while (!WorkStop::stopped())
                        std::this_thread::sleep_for(1ms);
                    told = true;
                });
            } },
    };
    WaitTrace traces[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The task object goes at the end of each round while its coroutine still waits. The frame
        // lives on without it, as the checks on gone below confirm.
        QCoro::Task<void> running = waitOn(&traces[i], cases[i].wait);
    }
    ASSERT_TRUE(server.waitForRequests(1));
    for (const WaitTrace &trace : traces)
        EXPECT_FALSE(trace.gone);

    // Has to come before begin(): this work looks only at release, never at WorkStop, and the quit
    // waits for it to finish.
    release = true;
    Quitting::begin();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(traces[i].quit);
        EXPECT_FALSE(traces[i].ended);
        EXPECT_TRUE(traces[i].gone);
    }
    EXPECT_TRUE(worked) << "the work is let finish first";
    EXPECT_TRUE(told);
    EXPECT_FALSE(WorkStop::stopped()) << "only the work's own thread is told";
}

TEST(Quitting, AWaitThatEndsByItselfGoesOnAsBefore)
{
    WaitTrace trace;
    QCoro::Task<void> running = waitOn(&trace, [] { return Quitting::sleep(1ms); });
    // Waits for gone, not ended, as it is set whichever way the wait went.
    ASSERT_TRUE(waitFor([&] { return trace.gone; }));
    EXPECT_TRUE(trace.ended);
    EXPECT_FALSE(trace.quit);
}

TEST(Quitting, OwnersStopBeforeTheWaitsEndSoNothingOfTheirsResumes)
{
    auto owner = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QStringList order;
    bool ownedGone = false;
    bool resumed = false;
    // The flags come in as parameters, which are copied into the frame; captures would stay in the
    // lambda object.
    auto owned = [](bool *gone, bool *resumed) -> OwnedTask {
        FrameGone witness { gone };
        co_await sleepLong();
        *resumed = true;
    };
    startOwned(owner.get(), owned(&ownedGone, &resumed));
    Quitting::atQuit(owner.get(), [&] {
        order << "owner";
        endOwned(owner.get());
    });
    Quitting::atQuit(gone.get(), [&] { order << "gone"; });
    gone.reset();
    // A wait that is not owned ends after the owners stopped.
    auto unowned = [](QStringList *order) -> QCoro::Task<void> {
        try {
            co_await sleepLong();
        } catch (const Quit &) {
            *order << "wait";
        }
    };
    QCoro::Task<void> running = unowned(&order);

    Quitting::begin();
    // The unowned coroutine adds "wait" as it catches Quit, so the list shows the stop ran before
    // that wait ended.
    EXPECT_EQ(order, (QStringList { "owner", "wait" })) << "a stop whose context went is not run";
    EXPECT_TRUE(ownedGone);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(ownedWaiting(owner.get()), 0);
}

TEST(Quitting, TheEndOfTheEventLoopIsTheQuit)
{
    WaitTrace trace;
    QCoro::Task<void> running = waitOn(&trace, [] { return sleepLong(); });
    // A quit asked for before exec() would have no effect; the timer fires once the loop runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(trace.quit);
    EXPECT_TRUE(trace.gone);
}

TEST(Quitting, ARequestUnderWayEndsWithTheQuitNotWithAFailure)
{
    FakeHttpServer server;
    server.setAnswer(QStringLiteral("/slow"), FakeAnswer::json("{}").after(1h));
    bool answered = false;
    bool quit = false;
    auto get = [](QUrl url, bool *answered, bool *quit) -> QCoro::Task<void> {
        try {
            (void)co_await HttpGet::get(QNetworkRequest(url), {});
            *answered = true;
        } catch (const Quit &) {
            *quit = true;
        }
    };
    QCoro::Task<void> running = get(server.url(QStringLiteral("/slow")), &answered, &quit);
    ASSERT_TRUE(server.waitForRequests(1));
    Quitting::begin();
    // A request that reported the quit as a failed answer would return normally and set answered
    // instead.
    EXPECT_TRUE(quit);
    EXPECT_FALSE(answered);
}

// A wait measured on the boot-time clock keeps counting while the computer
// sleeps: the clock moves on in a suspend, no steady time passes, and a wait
// whose time ran out meanwhile ends as the computer wakes.
TEST(Quitting, AWaitOnTheBootClockCountsThroughASuspend)
{
    struct Step {
        std::chrono::milliseconds by;
        bool ended;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    // Each a wait of 15 s, the poll's.
    const Case cases[] = {
        { "asleep past its end", { { 40s, true } } },
        { "awake for a while, then asleep past its end", { { 5s, false }, { 30s, true } } },
        { "asleep for part of it, then awake to its end",
            { { 10s, false }, { 4999ms, false }, { 1ms, true } } },
        { "asleep to its very end", { { 15s, true } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeBootClock clock;
        WaitTrace trace;
        QCoro::Task<void> running
            = waitOn(&trace, [&clock] { return Quitting::sleepThroughSuspend(15s, clock); });
        // Steps add up: 10 s and 4999 ms make 14999 ms, so the wait of 15000 ms still holds, and 1
        // ms more ends it. The trace is read as soon as advance() returns.
        for (const Step &step : c.steps) {
            clock.advance(step.by);
            EXPECT_EQ(trace.ended, step.ended) << step.by.count() << " ms on";
        }
        EXPECT_TRUE(trace.gone);
        EXPECT_FALSE(trace.quit);
        EXPECT_EQ(clock.alarmsSet(), 0);
    }
}

TEST(Quitting, TheQuitEndsAWaitOnTheBootClock)
{
    test::FakeBootClock clock;
    WaitTrace trace;
    QCoro::Task<void> running
        = waitOn(&trace, [&clock] { return Quitting::sleepThroughSuspend(15s, clock); });
    Quitting::begin();
    EXPECT_TRUE(trace.quit);
    EXPECT_TRUE(trace.gone);
    // The clock never moved, so the alarm did not ring: the quit has to withdraw it.
    EXPECT_EQ(clock.alarmsSet(), 0);
}

// The kernel's clock rings at its time, never before, and at once for a
// time already passed.
TEST(Quitting, TheKernelsBootClockRingsNeverEarly)
{
    BootClock &clock = BootClock::system();
    for (const std::chrono::nanoseconds from :
        { std::chrono::nanoseconds(20ms), -std::chrono::nanoseconds(1s) }) {
        SCOPED_TRACE(from.count());
        const std::chrono::nanoseconds at = clock.now() + from;
        std::optional<std::chrono::nanoseconds> rang;
        // Declared after rang, which its callback writes, so the alarm is destroyed first.
        std::unique_ptr<BootClock::Alarm> alarm = clock.alarm(at, [&] { rang = clock.now(); });
        ASSERT_TRUE(waitFor([&] { return rang.has_value(); }));
        // For the time 1 s in the past this holds anyway; that round shows that the alarm rings at
        // all.
        EXPECT_GE(*rang, at);
    }
    WaitTrace trace;
    QCoro::Task<void> running = waitOn(&trace, [] { return Quitting::sleepThroughSuspend(5ms); });
    ASSERT_TRUE(waitFor([&] { return trace.gone; }));
    EXPECT_TRUE(trace.ended);
}
