// The icon animation: its frames at sample times, its clock-driven ticks,
// restarts and the reduce-motion switch.
#include "manual_frame_timer.h"
#include "shell/tray/icon_animator.h"
#include "support/coro_wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace zephlow::test {
namespace {

// Equal up to the rounding of the clock's subtraction.
::testing::AssertionResult samePose(const std::optional<IconPose> &actual, const IconPose &expected)
{
    if (!actual)
        return ::testing::AssertionFailure() << "no frame";
    const auto close = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    // Presence is compared before the sizes, so neither optional is read while empty, and a
    // missing dot does not equal a dot of size 0.
    if (close(actual->angle, expected.angle) && close(actual->scale, expected.scale)
        && actual->dot.has_value() == expected.dot.has_value() && (!actual->dot || close(*actual->dot, *expected.dot)))
        return ::testing::AssertionSuccess();
    // A missing dot prints as -1, because 0 is a size that real frames have.
    return ::testing::AssertionFailure() << "angle " << actual->angle << " scale " << actual->scale << " dot "
                                         << actual->dot.value_or(-1) << ", expected angle " << expected.angle
                                         << " scale " << expected.scale << " dot " << expected.dot.value_or(-1);
}

// Drives the animator by hand: the tests set the clock and fire the timer, so no real time passes.
// The animator is declared last and so destroyed first, while the clock and switch its callbacks
// read still exist.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest()
    {
        auto owned = std::make_unique<ManualFrameTimer>();
        // Kept before ownership moves to the animator; the pointer is good only as long as the
        // animator holds the timer.
        timer = owned.get();
        animator = std::make_unique<TrayIconAnimator>(
            [this] { return now; }, [this] { return reduceMotion; }, std::move(owned));
        QObject::connect(animator.get(), &TrayIconAnimator::frameChanged, [this] { ++published; });
    }

    // Moves the clock to seconds after start and lets the timer fire.
    void tickAt(double seconds)
    {
        now = kStart + seconds;
        timer->fire();
    }

    // Not zero, so an animator that took the clock's reading for the elapsed time would fail:
    // 0.375 seconds in, the clock reads 1000.875.
    static constexpr double kStart = 1000.5;
    double now = kStart;
    bool reduceMotion = false;
    // Counts frameChanged signals, whether or not a frame is present when they arrive.
    int published = 0;
    ManualFrameTimer *timer = nullptr;
    std::unique_ptr<TrayIconAnimator> animator;
};

TEST(IconAnimatorFrames, SampleTimes)
{
    struct Row {
        double t;
        bool dot;
        double angle;
        double scale;
        std::optional<double> dotSize;
    };
    // 0.1875 is a quarter of the 0.75 second spin. The sine is the same at three quarters, so the
    // row at 0.5625 shares this value; halfway the shrink is deepest, 1 - 0.22 = 0.78. The angle
    // is eased: a quarter of the time covers 22.5 of the 360 degrees, half covers 180.
    const double shrinkAtQuarter = 1 - 0.22 * std::sin(M_PI / 4); // about 0.844
    const Row rows[] = {
        {0, false, 0, 1, std::nullopt},
        {0.1875, false, 22.5, shrinkAtQuarter, std::nullopt},
        {0.375, false, 180, 0.78, std::nullopt},
        {0.5625, false, 337.5, shrinkAtQuarter, std::nullopt},
        // With the dot the spin runs on the wide canvas, the dot not yet drawn.
        {0, true, 0, 1, 0.0},
        {0.1875, true, 22.5, shrinkAtQuarter, 0.0},
        {0.375, true, 180, 0.78, 0.0},
        // The pop: from nothing, overshooting, settling at full size.
        {0.75, true, 0, 1, 0.0},
        {0.95, true, 0, 1, 1.0999},
        {1.1, true, 0, 1, 1.0},
        {2.0, true, 0, 1, 1.0},
    };
    for (const Row &row : rows) {
        const IconPose pose = TrayIconAnimator::frameAt(row.t, row.dot);
        const std::string where = "t=" + std::to_string(row.t) + (row.dot ? " dot" : "");
        EXPECT_NEAR(pose.angle, row.angle, 1e-9) << where;
        EXPECT_NEAR(pose.scale, row.scale, 1e-9) << where;
        // An assertion that ends the test, since the next check reads the optional's value.
        ASSERT_EQ(pose.dot.has_value(), row.dotSize.has_value()) << where;
        if (row.dotSize) {
            // Looser than the angle and scale, because the table gives the overshoot rounded to
            // four decimals.
            EXPECT_NEAR(*pose.dot, *row.dotSize, 1e-3) << where;
        }
    }
    // The overshoot never shrinks the dot below nothing, early in the pop.
    for (double t = 0.75; t < 1.1; t += 0.005)
        EXPECT_GE(*TrayIconAnimator::frameAt(t, true).dot, 0.0) << t;
}

TEST_F(AnimatorTest, SpinWithoutDotRunsForThreeQuartersOfASecond)
{
    animator->play(false);
    EXPECT_FALSE(animator->frame()) << "the first frame comes with the first tick";
    EXPECT_TRUE(timer->active());

    tickAt(0.375);
    ASSERT_TRUE(animator->frame());
    EXPECT_TRUE(samePose(animator->frame(), TrayIconAnimator::frameAt(0.375, false)));
    EXPECT_FALSE(animator->frame()->dot);

    tickAt(0.7499);
    EXPECT_TRUE(animator->frame());
    tickAt(0.75);
    EXPECT_FALSE(animator->frame()) << "the label falls back to its icon";
    EXPECT_FALSE(timer->active());
    // One signal for each of the three ticks, the last included: it announces that the frame is
    // gone.
    EXPECT_EQ(published, 3);
}

TEST_F(AnimatorTest, DottedAnimationPopsAndEndsAtOnePointOneSeconds)
{
    animator->play(true);
    tickAt(0.1875);
    // Size 0 rather than no dot, which is what keeps the wide canvas during the spin.
    EXPECT_EQ(animator->frame()->dot, 0.0);
    tickAt(0.95);
    EXPECT_NEAR(*animator->frame()->dot, 1.1, 1e-3);
    // Past the 0.75 seconds at which the undotted animation ends, the pop is still running.
    tickAt(1.0999);
    EXPECT_TRUE(animator->frame());
    tickAt(1.1);
    EXPECT_FALSE(animator->frame());
    EXPECT_FALSE(timer->active());
}

TEST_F(AnimatorTest, LateTickShowsALaterFrame)
{
    animator->play(true);
    // One tick after a long stall lands in the pop, not in the spin.
    tickAt(0.95);
    EXPECT_TRUE(samePose(animator->frame(), TrayIconAnimator::frameAt(0.95, true)));
    // A tick far beyond the end clears the frame instead of holding the last pose.
    tickAt(5);
    EXPECT_FALSE(animator->frame());
}

TEST_F(AnimatorTest, PlayAgainRestartsFromTheBeginningWithOneTimer)
{
    animator->play(true);
    tickAt(0.9);
    // Restarted at 0.9 seconds, without the dot this time.
    animator->play(false);
    EXPECT_EQ(timer->starts, 2);
    EXPECT_TRUE(timer->active());
    // 1.275 seconds after the first play, which would have ended at 1.1; a frame here shows that
    // time is counted from the second play.
    tickAt(0.9 + 0.375);
    EXPECT_TRUE(samePose(animator->frame(), TrayIconAnimator::frameAt(0.375, false)));
    tickAt(0.9 + 0.75);
    EXPECT_FALSE(animator->frame()) << "ends after the spin, without the pop of the first play";
}

// The switch is checked when play() is called: it turns away the new animation but does not stop
// one already running.
TEST_F(AnimatorTest, ReduceMotionPublishesNothingAndLeavesARunningAnimation)
{
    reduceMotion = true;
    animator->play(true);
    EXPECT_FALSE(timer->active());
    EXPECT_EQ(timer->starts, 0);
    EXPECT_EQ(published, 0);

    reduceMotion = false;
    // The clock still stands at kStart, so this animation's times equal those given to tickAt.
    animator->play(false);
    tickAt(0.2);
    reduceMotion = true;
    animator->play(true);
    EXPECT_TRUE(timer->active());
    tickAt(0.4);
    // A restart at 0.2 would show the pose for 0.2 seconds, with a dot of size 0; the expected
    // pose is 0.4 seconds in and has no dot.
    EXPECT_TRUE(samePose(animator->frame(), TrayIconAnimator::frameAt(0.4, false))) << "the first animation goes on";
}

TEST(IconAnimatorTimer, RealTimerFinishesOnItsOwn)
{
    // The default clock and timer: the spin ends by itself on the main loop.
    TrayIconAnimator animator({}, [] { return false; });
    int frames = 0;
    QObject::connect(&animator, &TrayIconAnimator::frameChanged, [&] { ++frames; });
    animator.play(false);
    // frame() is also empty before the first tick, so without the frames check the wait would end
    // at once.
    waitFor([&] { return frames > 0 && !animator.frame(); }, 5000);
    EXPECT_FALSE(animator.frame());
    EXPECT_GE(frames, 1);
    // At that rate 0.75 seconds give about 45 signals; the limit leaves some room.
    EXPECT_LE(frames, 60) << "at most 60 frames a second";
}

} // namespace
} // namespace zephlow::test
