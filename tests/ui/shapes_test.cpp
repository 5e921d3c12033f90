// Smoothed corners: where the curve runs, and when a shape falls back to
// circular arcs.
#include "ui/shapes.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(ContinuousCorners, KeepTheRectangleAndEaseIntoTheEdges)
{
    const QRectF box(0, 0, 1000, 1000);
    const QPainterPath smooth = Shapes::rounded(box, 200);
    const QPainterPath arcs = Shapes::circular(box, 200);
    EXPECT_EQ(smooth.boundingRect(), box);

    struct Case {
        const char *name;
        QPointF point;
        bool inSmooth, inArcs;
    };
    // Near the left edge, 180 down from the top: the arc is within a
    // point of the edge there, the smoothed corner still 3.5 points away.
    const QList<Case> cases{
        {"well inside", {100, 100}, true, true},
        {"on the diagonal, outside both", {50, 50}, false, false},
        {"beside the edge where the arc has almost ended", {2.2, 180}, false, true},
        {"past both corners' reach", {2, 400}, true, true},
        {"the same at the opposite corner", {997.8, 820}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(smooth.contains(c.point), c.inSmooth);
        EXPECT_EQ(arcs.contains(c.point), c.inArcs);
    }
}

TEST(ContinuousCorners, SmallShapesAndCapsulesStayCircular)
{
    struct Case {
        const char *name;
        QRectF box;
        qreal radius;
        bool circular;
    };
    const QList<Case> cases{
        {"capsule", {0, 0, 80, 20}, 10, true},
        {"radius too large for the side", {0, 0, 40, 40}, 14, true},
        {"no radius", {0, 0, 40, 40}, 0, true},
        {"card", {0, 0, 368, 90}, 16, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool same = Shapes::rounded(c.box, c.radius) == Shapes::circular(c.box, c.radius);
        EXPECT_EQ(same, c.circular);
    }
}

TEST(ContinuousCorners, AKeptPathIsMovedToEachRectangle)
{
    const QPainterPath first = Shapes::rounded(QRectF(0, 0, 200, 100), 16);
    const QPainterPath moved = Shapes::rounded(QRectF(30.5, 40, 200, 100), 16);
    EXPECT_EQ(moved.boundingRect(), QRectF(30.5, 40, 200, 100));
    EXPECT_EQ(moved, first.translated(30.5, 40));
}

} // namespace
} // namespace zephlow
