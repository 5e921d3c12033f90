/*
 * Checks a spring's progress from 0 to 1 and the rectangle interpolation driven by such a
 * progress. The expected peaks come from closed formulas in two helpers, so the curve is not
 * tested against itself. Other tests sample the curve in millisecond steps to bound its overshoot
 * and to confirm that it stays settled.
 */
#include "ui/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zephlow {
namespace {

// When an underdamped spring first swings furthest past its target, and by
// how much: textbook results, worked out apart from the curve itself.
qreal peakTime(const Spring &s)
{
    // Half a period of the damped swing. The damping fraction must be below 1, since at 1 the root
    // is zero and there is no peak. A response of 0.5 with damping 0.3 peaks after about 0.262
    // seconds.
    const qreal w0 = 2 * std::numbers::pi / s.response;
    return std::numbers::pi / (w0 * std::sqrt(1 - s.dampingFraction * s.dampingFraction));
}

qreal peakOvershoot(const Spring &s)
{
    // Depends on the damping alone, not on the response: 0.3 gives about 0.372, so the bouncy
    // spring peaks near 1.372.
    const qreal z = s.dampingFraction;
    return std::exp(-std::numbers::pi * z / std::sqrt(1 - z * z));
}

TEST(Spring, ProgressAtKnownMoments)
{
    const Spring tabs; // the tab bar's spring
    const Spring bouncy{0.5, 0.3};
    const Spring critical{0.28, 1.0};
    struct Case {
        const char *name;
        Spring spring;
        qreal seconds;
        qreal expected;
        qreal tolerance;
    };
    // Peak rows are held to 1e-9 because both sides are exact formulas, while settled rows allow
    // the 0.001 that still counts as settled.
    const Case cases[] = {
        {"before the start", tabs, -0.1, 0, 0},
        {"at the start", tabs, 0, 0, 0},
        {"starts at rest", tabs, 0.0005, 0, 0.001},
        {"first peak", tabs, peakTime(tabs), 1 + peakOvershoot(tabs), 1e-9},
        {"first peak of a bouncy spring", bouncy, peakTime(bouncy), 1 + peakOvershoot(bouncy), 1e-9},
        {"settled", tabs, tabs.settleTime(), 1, 0.001},
        {"long after", tabs, 5, 1, 1e-9},
        {"bouncy settled", bouncy, bouncy.settleTime(), 1, 0.001},
        {"critical settled", critical, critical.settleTime(), 1, 0.001},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.spring.progress(c.seconds), c.expected, c.tolerance) << c.name;
}

TEST(Spring, CriticalNeverPassesTheTargetAndTabsPassItBarely)
{
    const Spring critical{0.28, 1.0};
    // Collects the highest progress of the default spring, which must pass 1 but by less than one
    // percent.
    qreal most = 0;
    for (qreal t = 0; t < 2; t += 0.001) {
        EXPECT_LE(critical.progress(t), 1.0);
        most = std::max(most, Spring{}.progress(t));
    }
    EXPECT_GT(most, 1.0);
    EXPECT_LT(most, 1.01);
}

TEST(Spring, TheTabSlideEndsWithinHalfASecond)
{
    // Sampling goes on for a second past this time, because a swinging curve can be near 1 at one
    // moment and leave it again.
    const qreal settle = Spring{}.settleTime();
    EXPECT_GT(settle, 0.3);
    EXPECT_LT(settle, 0.5);
    // Beyond the settle time the swing never comes back.
    for (qreal t = settle; t < settle + 1; t += 0.001)
        EXPECT_NEAR(Spring{}.progress(t), 1, 0.001);
}

TEST(Spring, InterpolateMovesCentreAndSize)
{
    const QRectF from(4, 4, 92, 40);
    const QRectF to(280, 4, 92, 40);
    struct Case {
        qreal progress;
        QRectF expected;
    };
    // The left edge travels 276, from 4 to 280. Half of that gives 4 + 138 = 142, and 1.01 gives 4
    // + 278.76 = 282.76, so progress is not clamped at 1.
    const Case cases[] = {
        {0, from},
        {1, to},
        {0.5, QRectF(142, 4, 92, 40)},
        {1.01, QRectF(282.76, 4, 92, 40)}, // an overshoot carries past the target
    };
    for (const Case &c : cases) {
        const QRectF r = Spring::interpolate(from, to, c.progress);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.progress;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.progress;
    }
    // With unequal sizes the width is interpolated as well: halfway from 10 to 30 is 20, which
    // around centre 10 puts the left edge at 0.
    const QRectF grown = Spring::interpolate(QRectF(0, 0, 10, 10), QRectF(0, 0, 30, 10), 0.5);
    EXPECT_EQ(grown, QRectF(0, 0, 20, 10)); // centres 5 and 15 meet at 10
}

} // namespace
} // namespace zephlow
