#include "shell/window/panel_opener.h"
#include "panel_content.h"
#include "shell/window/panel_window.h"
#include "support/private_bus.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace zephlow {

void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

// The Xvfb screen with-desktop starts; no window manager reserves any of it.
const QRect kScreen(0, 0, 1280, 800);

// Another window of the app, unrelated to the panel.
struct OtherWindow : QWidget {
    OtherWindow()
    {
        setGeometry(100, 500, 200, 100);
        show();
    }

    bool takeFocus()
    {
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }
};

class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kScreen); }

    // A click on the tray item that opens the panel; true once it has the focus.
    bool clickOpen(std::optional<QPoint> point, std::optional<QRect> tray = std::nullopt)
    {
        panel.toggleAt(point, tray);
        return panel.isVisible() && QTest::qWaitForWindowActive(&panel);
    }

    // Lets queued refits and the window system's answers arrive: after the
    // round trip the X server has answered all that was asked before, however
    // busy the machine.
    static void settle()
    {
        QTest::qWait(250);
        QGuiApplication::sync();
    }

    test::PanelContent content{300};
    PanelWindow panel{content.widget};
};

TEST_F(PanelWindowTest, OpensAtTheTrayItemInsideTheScreen)
{
    struct Case {
        const char *name;
        std::optional<QPoint> point;
        std::optional<QRect> tray;
        QRect frame;
    };
    // No bar under these clicks: the panel keeps a margin around the click
    // point.
    const Case cases[] = {
        {"click at the top right", QPoint(1270, 4), std::nullopt, QRect(872, 12, 400, 300)},
        {"click at the bottom left", QPoint(5, 790), std::nullopt, QRect(8, 482, 400, 300)},
        {"tray geometry at the top", std::nullopt, QRect(600, 0, 24, 24), QRect(412, 24, 400, 300)},
        {"the point wins over the geometry", QPoint(100, 10), QRect(600, 0, 24, 24), QRect(8, 18, 400, 300)},
        {"an empty geometry counts as none", QPoint(640, 0), QRect(), QRect(440, 8, 400, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clickOpen(c.point, c.tray));
        EXPECT_EQ(panel.geometry(), c.frame);
        EXPECT_EQ(panel.content()->geometry(), QRect(0, 0, 400, 300));
        panel.toggleAt(c.point, c.tray);
        EXPECT_FALSE(panel.isVisible());
    }
}

TEST_F(PanelWindowTest, AClickClosesTheOpenPanelAndTheNextOneReopensIt)
{
    QSignalSpy shown(&panel, &PanelWindow::shown);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));
    panel.toggleAt(QPoint(640, 0), std::nullopt);
    EXPECT_FALSE(panel.isVisible());
    // Closed by the click, not by losing the focus: the next click opens it.
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(PanelWindowTest, WithoutAPlaceOpensAtTheCursor)
{
    QCursor::setPos(700, 300);
    ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(700, 300); }));
    ASSERT_TRUE(clickOpen(std::nullopt, QRect()));
    EXPECT_EQ(panel.geometry(), QRect(500, 308, 400, 300));
}

TEST_F(PanelWindowTest, FollowsItsContentHeightWithTheEdgeAtTheTrayStill)
{
    struct Case {
        const char *name;
        QPoint point;
        PanelEdge edge;
        int edgeY;
    };
    const Case cases[] = {
        {"hanging from a top tray", QPoint(640, 0), PanelEdge::top, 8},
        {"standing on a bottom tray", QPoint(640, 800), PanelEdge::bottom, 792},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        content.block->setFixedHeight(300);
        ASSERT_TRUE(clickOpen(c.point));
        const auto stillEdge = [&] { return c.edge == PanelEdge::top ? panel.y() : panel.y() + panel.height(); };
        EXPECT_EQ(stillEdge(), c.edgeY);

        for (const int height : {420, 150}) {
            content.block->setFixedHeight(height);
            // The new height and the move that keeps the edge still may come
            // apart.
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel.height() == height && stillEdge() == c.edgeY; }))
                << panel.height() << " " << stillEdge();
            settle();
            EXPECT_EQ(panel.height(), height);
            EXPECT_EQ(stillEdge(), c.edgeY);
            EXPECT_EQ(panel.x(), 440);
            EXPECT_EQ(panel.content()->height(), height);
        }
        panel.toggleAt(c.point, std::nullopt);
    }
}

TEST_F(PanelWindowTest, FollowsAHeightTheContentReportsInsteadOfItsSizeHint)
{
    QSlider reported;
    reported.setRange(0, 2000);
    reported.setValue(250);
    panel.followHeight(&reported, &QSlider::valueChanged);
    reported.setValue(260);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));
    EXPECT_EQ(panel.geometry(), QRect(440, 8, 400, 260));

    reported.setValue(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.height() == 500; })) << panel.height();
    content.block->setFixedHeight(100);
    settle();
    EXPECT_EQ(panel.height(), 500);
}

// Content taller than the room below the tray item: the window stops at
// the screen's bottom, and the content is laid out in what it has.
TEST_F(PanelWindowTest, GrowingPastTheScreenBottomStopsThere)
{
    ASSERT_TRUE(clickOpen(QPoint(640, 300)));
    content.block->setFixedHeight(700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.geometry() == QRect(440, 308, 400, 492); }))
        << ::testing::PrintToString(panel.geometry());
    settle();
    EXPECT_EQ(panel.geometry(), QRect(440, 308, 400, 492));
    EXPECT_EQ(panel.content()->geometry(), QRect(0, 0, 400, 492));
}

// A move of the open panel, such as the one to (0, 0) a window manager
// reports while it maps the window, puts it back by the tray item, whichever
// edge of the panel stands against it.
TEST_F(PanelWindowTest, AMovedPanelGoesBackToTheTrayItem)
{
    struct Case {
        const char *name;
        QPoint point;
        QPoint place;
    };
    const Case cases[] = {
        {"hanging from a top tray", QPoint(640, 0), QPoint(440, 8)},
        {"standing on a bottom tray", QPoint(640, 800), QPoint(440, 492)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clickOpen(c.point));
        ASSERT_EQ(panel.pos(), c.place);
        for (const QPoint moved : {QPoint(20, 60), QPoint(0, 0)}) {
            panel.move(moved);
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel.pos() == c.place; }))
                << panel.pos().x() << "," << panel.pos().y();
        }
        settle();
        EXPECT_EQ(panel.geometry(), QRect(c.place, QSize(400, 300)));
        panel.toggleAt(c.point, std::nullopt);
    }
}

TEST_F(PanelWindowTest, ClosesWhenAnotherWindowTakesTheFocus)
{
    QSignalSpy shown(&panel, &PanelWindow::shown);
    QSignalSpy becameKey(&panel, &PanelWindow::becameKey);
    QSignalSpy resignedKey(&panel, &PanelWindow::resignedKey);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(becameKey.count(), 1);

    OtherWindow other;
    ASSERT_TRUE(other.takeFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(resignedKey.count(), 1);
    // The other window's focus is not the panel's.
    EXPECT_EQ(becameKey.count(), 1);
}

TEST_F(PanelWindowTest, ClosesWhenAnotherApplicationTakesTheFocus)
{
    QSignalSpy resignedKey(&panel, &PanelWindow::resignedKey);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));

    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-focus")});
    ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readLine().trimmed(), "ready");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(resignedKey.count(), 1);
    other.kill();
    other.waitForFinished();
}

TEST_F(PanelWindowTest, StaysOpenWhileOneOfItsMenusIsOpen)
{
    QSignalSpy resignedKey(&panel, &PanelWindow::resignedKey);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));

    QMenu menu(panel.content());
    menu.addAction(QStringLiteral("Account"));
    menu.popup(panel.mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(resignedKey.count(), 0);

    menu.close();
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(resignedKey.count(), 0);
}

TEST_F(PanelWindowTest, StaysOpenWhileItsOwnDialogHasTheFocus)
{
    QSignalSpy becameKey(&panel, &PanelWindow::becameKey);
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));

    QDialog dialog(&panel);
    dialog.setGeometry(500, 200, 200, 100);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    settle();
    EXPECT_TRUE(panel.isVisible());

    dialog.close();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(becameKey.count(), 2);
}

TEST_F(PanelWindowTest, TheTrayClickThatTookTheFocusClosesTheOpenPanel)
{
    ASSERT_TRUE(clickOpen(QPoint(640, 0)));
    OtherWindow other;
    ASSERT_TRUE(other.takeFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }));

    // The click on the tray item that took the focus arrives just after.
    panel.toggleAt(QPoint(640, 0), std::nullopt);
    settle();
    EXPECT_FALSE(panel.isVisible());

    // A click of its own, later, opens it again.
    QTest::qWait(600);
    EXPECT_TRUE(clickOpen(QPoint(640, 0)));
}

TEST_F(PanelWindowTest, TheOpenerShowsButNeverCloses)
{
    QSignalSpy shown(&panel, &PanelWindow::shown);
    PanelOpener opener(panel);
    QObject tray;
    std::optional<QRect> trayGeometry = QRect(1000, 0, 24, 24);
    opener.setTrayPlace(&tray, [&] { return trayGeometry; });

    opener.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(panel.geometry(), QRect(812, 24, 400, 300));

    opener.open();
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(shown.count(), 1);

    // A click on the tray item does close it.
    panel.toggleAt(QPoint(1012, 12), std::nullopt);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PanelWindowTest, TheOpenerFallsBackToTheLastClickThenTheCursor)
{
    PanelOpener opener(panel);
    QCursor::setPos(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(300, 200); }));

    opener.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(panel.geometry(), QRect(100, 200, 400, 300)) << "no tray place known: the cursor";
    panel.toggleAt(std::nullopt, std::nullopt);

    ASSERT_TRUE(clickOpen(QPoint(1200, 0)));
    panel.toggleAt(std::nullopt, std::nullopt);
    {
        // A tray that does not know its place, then one that is gone.
        QObject tray;
        opener.setTrayPlace(&tray, [] { return std::optional<QRect>(); });
        opener.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        EXPECT_EQ(panel.geometry(), QRect(872, 8, 400, 300));
        panel.toggleAt(std::nullopt, std::nullopt);
        opener.setTrayPlace(&tray, [] { return std::optional<QRect>(QRect(0, 0, 24, 24)); });
    }
    opener.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(panel.geometry(), QRect(872, 8, 400, 300));
}

// The room a refit keeps the window in is never empty while a screen is
// there: a frame read while the window manager maps the window may reach
// past the screen, and an empty room would leave the window unbounded.
TEST(PanelSizerRoom, IsNeverEmptyWhileThereIsAScreen)
{
    struct Case {
        const char *name;
        QList<TrayBar> bars;
        QMargins frame;
        QRect room;
    };
    const TrayBar bottom{QRect(0, 770, 1280, 30), BarSide::bottom};
    const Case cases[] = {
        {"the screen", {}, {}, kScreen},
        {"less a title bar", {}, QMargins(0, 30, 0, 0), QRect(0, 30, 1280, 770)},
        {"less the bar", {bottom}, {}, QRect(0, 0, 1280, 770)},
        {"a frame larger than the screen", {bottom}, QMargins(900, 500, 380, 300), QRect(0, 0, 1280, 770)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelSizer::room(QPointF(1265, 785), c.bars, c.frame), c.room);
    }
}

// Escape at the top level closes the tray's panel; the window that stands in
// for a missing tray is the user's only one: Escape minimizes it, keeping it
// and its taskbar entry, the next opening brings it back, and only its close
// button hides it.
TEST_F(PanelWindowTest, EscapeClosesThePanelAndMinimizesTheWindow)
{
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "window" : "tray panel");
        panel.setWindowed(windowed);
        PanelOpener opener(panel);
        opener.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        QTest::keyClick(&panel, Qt::Key_Escape);
        settle();
        EXPECT_EQ(panel.isVisible(), windowed);
        EXPECT_EQ(panel.isMinimized(), windowed);
        if (!windowed)
            continue;
        EXPECT_FALSE(panel.isHidden()) << "a minimized window keeps its taskbar entry";
        opener.open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        EXPECT_FALSE(panel.isMinimized()) << "opening again restores it";
        EXPECT_TRUE(panel.isVisible());
        panel.close();
        EXPECT_FALSE(panel.isVisible()) << "the close button hides it";
    }
}

} // namespace
} // namespace zephlow
