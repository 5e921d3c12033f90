// The bar under a click on the tray item, found among the windows of other
// X clients on a display with no window manager (so no work area leaves any
// bar out), and the panel opened against it.
#include "panel_content.h"
#include "shell/window/panel_opener.h"
#include "shell/window/panel_window.h"
#include "shell/window/tray_bar_finder.h"
#include "x_windows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace zephlow {

void PrintTo(const QRect &r, std::ostream *os);

namespace test {
namespace {

// The Xvfb screen with-desktop starts.
const QRect kScreen(0, 0, 1280, 800);
const QList<quint32> kTopStrut{0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
const QList<quint32> kBottomStrut{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1279};
const QList<quint32> kRightStrut{0, 30, 0, 0, 0, 0, 0, 799, 0, 0, 0, 0};
const QByteArray kDock = "_NET_WM_WINDOW_TYPE_DOCK";
const QByteArray kNormal = "_NET_WM_WINDOW_TYPE_NORMAL";

class TrayBarFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.connected());
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kScreen);
    }

    XWindows windows;
};

TEST_F(TrayBarFinderTest, FindsTheDockUnderTheClick)
{
    struct Case {
        const char *name;
        // The windows, bottom to top.
        std::function<void(XWindows &)> show;
        QPoint click;
        std::optional<TrayBar> bar;
    };
    const QRect top(0, 0, 1280, 30);
    const Case cases[] = {
        {"a dock reserving the top", [&](XWindows &w) { w.show(top, {kDock, kTopStrut}); }, QPoint(1265, 15),
         TrayBar{top, BarSide::top}},
        {"a dock reserving nothing at the bottom",
         [](XWindows &w) { w.show(QRect(0, 770, 1280, 30), {kDock}); }, QPoint(1265, 785),
         TrayBar{QRect(0, 770, 1280, 30), BarSide::bottom}},
        {"a dock reserving the right", [](XWindows &w) { w.show(QRect(1250, 0, 30, 800), {kDock, kRightStrut}); },
         QPoint(1265, 785), TrayBar{QRect(1250, 0, 30, 800), BarSide::right}},
        {"the bar's tooltip over the click",
         [&](XWindows &w) {
             w.show(top, {kDock, kTopStrut});
             w.show(QRect(1200, 5, 80, 20), {std::nullopt, {}, true});
         },
         QPoint(1265, 15), TrayBar{top, BarSide::top}},
        {"a dock in a window manager's frame",
         [&](XWindows &w) {
             const xcb_window_t frame = w.show(top, {});
             w.show(QRect(0, 0, 1280, 30), {kDock, kTopStrut, false, frame});
         },
         QPoint(1265, 15), TrayBar{top, BarSide::top}},
        {"a program's window over the dock",
         [&](XWindows &w) {
             w.show(top, {kDock, kTopStrut});
             w.show(QRect(1000, 0, 280, 200), {kNormal});
         },
         QPoint(1265, 15), std::nullopt},
        {"a window of no kind over the dock",
         [&](XWindows &w) {
             w.show(top, {kDock, kTopStrut});
             w.show(QRect(1000, 0, 280, 200), {});
         },
         QPoint(1265, 15), std::nullopt},
        {"a click beside the dock", [&](XWindows &w) { w.show(top, {kDock, kTopStrut}); }, QPoint(1265, 45),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.show(windows);
        EXPECT_EQ(TrayBarFinder::at(c.click), c.bar);
        windows.closeAll();
    }
}

// With no window manager the whole screen is available, bar and all: the
// panel opens against the bar's inner edge all the same, never over it or
// the item, no taller than the room left, and the next click on the item
// closes it.
TEST_F(TrayBarFinderTest, ThePanelOpensAgainstABarTheWorkAreaLeavesIn)
{
    struct Case {
        const char *name;
        QRect bar;
        QList<quint32> strut;
        QPoint click;
        int height;
        QRect frame;
    };
    const Case cases[] = {
        {"at the top", QRect(0, 0, 1280, 30), kTopStrut, QPoint(1265, 15), 300, QRect(872, 30, 400, 300)},
        {"at the bottom", QRect(0, 770, 1280, 30), {}, QPoint(1265, 785), 300, QRect(872, 470, 400, 300)},
        {"at the top, taller than the room", QRect(0, 0, 1280, 30), kTopStrut, QPoint(1265, 15), 900,
         QRect(872, 30, 400, 770)},
        {"at the bottom, taller than the room", QRect(0, 770, 1280, 30), {}, QPoint(1265, 785), 900,
         QRect(872, 0, 400, 770)},
        {"on the right", QRect(1250, 0, 30, 800), kRightStrut, QPoint(1265, 785), 300, QRect(842, 485, 400, 300)},
    };
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        windows.show(c.bar, {kDock, c.strut});
        PanelContent content(c.height);
        PanelWindow panel(content.widget);
        panel.toggleAt(c.click, std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        EXPECT_EQ(panel.geometry(), c.frame);
        EXPECT_EQ(panel.content()->geometry(), QRect(QPoint(0, 0), c.frame.size()));
        // Its move and activation refit it from the same place.
        QTest::qWait(250);
        QGuiApplication::sync();
        EXPECT_EQ(panel.geometry(), c.frame);
        EXPECT_FALSE(panel.geometry().intersects(c.bar));
        panel.toggleAt(c.click, std::nullopt);
        EXPECT_FALSE(panel.isVisible()) << "the next click on the item closes it";
        windows.closeAll();
    }
}

TEST_F(TrayBarFinderTest, FindsTheBarsThatReserveAnEdge)
{
    const QRect top(0, 0, 1280, 30);
    const QRect bottom(0, 770, 1280, 30);
    windows.show(top, {kDock, kTopStrut});
    windows.show(bottom, {kDock, kBottomStrut});
    // Neither a dock reserving nothing nor a program's window with a strip.
    windows.show(QRect(1250, 100, 30, 600), {kDock});
    windows.show(QRect(100, 100, 300, 300), {kNormal, kRightStrut});
    const QList<TrayBar> bars = TrayBarFinder::reserving();
    EXPECT_EQ(bars, (QList<TrayBar>{TrayBar{top, BarSide::top}, TrayBar{bottom, BarSide::bottom}}));
}

// The panel the program opens by itself (--open-panel, a second start, a
// notification) with no click on the tray item known: where a click at the
// cursor would have it when the cursor rests on a bar, else at the cursor
// but off every bar that reserves an edge; never over a bar the work area
// leaves in.
TEST_F(TrayBarFinderTest, ThePanelOpenedByTheProgramGoesWhereAClickWould)
{
    struct Bar {
        QRect rect;
        QList<quint32> strut;
    };
    struct Case {
        const char *name;
        QList<Bar> bars;
        QPoint cursor;
        int height;
        QRect frame;
        // The cursor rests on the item: a click there closes the panel.
        bool onTheItem;
    };
    const Bar top{QRect(0, 0, 1280, 30), kTopStrut};
    const Bar bottom{QRect(0, 770, 1280, 30), kBottomStrut};
    const Case cases[] = {
        {"resting on a bottom bar reserving nothing", {Bar{bottom.rect, {}}}, QPoint(1265, 785), 900,
         QRect(872, 0, 400, 770), true},
        {"resting on a top bar", {top}, QPoint(1265, 15), 300, QRect(872, 30, 400, 300), true},
        {"away from a bottom bar", {bottom}, QPoint(640, 400), 900, QRect(440, 0, 400, 770), false},
        {"away from bars at the top and the bottom", {top, bottom}, QPoint(640, 300), 900,
         QRect(440, 30, 400, 740), false},
    };
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bar &bar : c.bars)
            windows.show(bar.rect, {kDock, bar.strut});
        QCursor::setPos(c.cursor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == c.cursor; }));
        PanelContent content(c.height);
        PanelWindow panel(content.widget);
        PanelOpener opener(panel);
        opener.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        EXPECT_EQ(panel.geometry(), c.frame);
        // Its move and activation refit it from the same place.
        QTest::qWait(250);
        QGuiApplication::sync();
        EXPECT_EQ(panel.geometry(), c.frame);
        for (const Bar &bar : c.bars)
            EXPECT_FALSE(panel.geometry().intersects(bar.rect));
        if (c.onTheItem) {
            panel.toggleAt(c.cursor, std::nullopt);
            EXPECT_FALSE(panel.isVisible()) << "a click on the item closes it";
        }
        windows.closeAll();
    }
}

} // namespace
} // namespace test
} // namespace zephlow
