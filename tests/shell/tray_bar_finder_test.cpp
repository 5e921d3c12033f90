// From the desktop's pixels, in which trays report clicks and X places its
// bars, to Qt's device-independent ones on scaled screens; and the edge a
// dock's reservation names.
#include "shell/window/tray_bar_finder.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << "QPointF(" << p.x() << ", " << p.y() << ")";
}

namespace zephlow {
namespace {

using Screen = TrayBarFinder::Screen;

// 1366 x 768 at 1.25, and a 1920 x 1080 at 2 to its right: Qt keeps each
// screen's top left where X has it.
const QList<Screen> kScaled{{QRect(0, 0, 1093, 614), 1.25}, {QRect(1366, 0, 960, 540), 2}};

TEST(TrayBarFinder, PointsScaleAboutTheirScreensTopLeft)
{
    struct Case {
        QPoint native;
        QPointF logical;
    };
    const Case cases[] = {
        {QPoint(0, 0), QPointF(0, 0)},
        {QPoint(1350, 753), QPointF(1080, 602.4)},
        {QPoint(1366, 0), QPointF(1366, 0)},
        {QPoint(3270, 1070), QPointF(1366 + 952, 535)},
        // Off every screen: as it is.
        {QPoint(-5, 2000), QPointF(-5, 2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.native));
        EXPECT_EQ(TrayBarFinder::toLogical(c.native, kScaled), c.logical);
        EXPECT_EQ(TrayBarFinder::toNative(c.logical, kScaled), c.native);
    }
    const QList<Screen> plain{{QRect(0, 0, 1280, 800), 1}};
    EXPECT_EQ(TrayBarFinder::toLogical(QPoint(1270, 4), plain), QPointF(1270, 4));
}

TEST(TrayBarFinder, RectanglesScaleOutwardsAndStillCoverTheirPixels)
{
    struct Case {
        const char *name;
        QRect native;
        QRect logical;
    };
    const Case cases[] = {
        {"top bar at 1.25", QRect(0, 0, 1366, 30), QRect(0, 0, 1093, 24)},
        {"bottom bar at 1.25", QRect(0, 738, 1366, 30), QRect(0, 590, 1093, 25)},
        {"bottom bar at 2", QRect(1366, 1050, 1920, 30), QRect(1366, 525, 960, 15)},
        {"on an unscaled screen", QRect(-1995, 6, 7, 8), QRect(-1995, 6, 7, 8)},
        {"off every screen", QRect(-5000, 6, 7, 8), QRect(-5000, 6, 7, 8)},
    };
    const QList<Screen> screens = kScaled + QList<Screen>{{QRect(-2000, 0, 1000, 1000), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayBarFinder::toLogical(c.native, screens), c.logical);
    }
}

TEST(TrayBarFinder, TheReservedSideIsTheWidestStrip)
{
    struct Case {
        QList<quint32> strut;
        std::optional<BarSide> side;
    };
    const Case cases[] = {
        // _NET_WM_STRUT_PARTIAL as the tray bar sets it.
        {{0, 0, 30, 0, 0, 0, 0, 0, 0, 1023, 0, 0}, BarSide::top},
        {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1023}, BarSide::bottom},
        // _NET_WM_STRUT.
        {{30, 0, 0, 0}, BarSide::left},
        {{0, 44, 0, 0}, BarSide::right},
        {{0, 0, 0, 0}, std::nullopt},
        {{0, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.strut));
        EXPECT_EQ(TrayBarFinder::reservedSide(c.strut), c.side);
    }
}

TEST(TrayBarFinder, AwayFromX11ThereIsNoBar)
{
    // The tests draw offscreen.
    EXPECT_EQ(TrayBarFinder::at(QPoint(10, 10)), std::nullopt);
}

} // namespace
} // namespace zephlow
