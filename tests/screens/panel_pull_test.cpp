// Pulling the whole panel down over the real screens: the activity tab
// refreshes from a pull at its top and not from one over its scrolled list,
// and the disc is drawn over that tab's content (pictures for people to
// look at).
#include "../ui/render_support.h"
#include "devmodes/demo.h"
#include "screen_fixture.h"
#include "screens/activity/activity_screen.h"
#include "screens/screens.h"
#include "shell/window/root_view.h"
#include "ui/capped_scroll.h"
#include "ui/scroll_memory.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace zephlow::test {
namespace {

class PanelPullTest : public ScreenTest {
protected:
    PanelPullTest()
    {
        store = sampleStore({Demo::account(now)});
        ScreenTable table = ScreenTable::standard();
        provideScreens(table);
        ScrollMemory::forget(QStringLiteral("activity"));
        RootView::Parts parts{table, [] {}};
        // The refresh's waits last while the test holds them.
        parts.sleep = [this](std::chrono::milliseconds) -> QCoro::Task<void> {
            do
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            while (hold);
        };
        root = std::make_unique<RootView>(*store, parts);
        root->resize(400, 640);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        root->select(Tab::activity);
        spin();
        activity = dynamic_cast<ActivityScreen *>(root->screen());
    }

    ~PanelPullTest() override
    {
        hold = false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !root->pull()->indicator().refreshing; }, 10000));
    }

    // A touchpad gesture, or a part of one, sent where Qt would: to the
    // widget under a point of the panel.
    void gesture(QPoint at, int points, bool begin = true, bool lift = true)
    {
        QWidget *under = root->childAt(at);
        ASSERT_NE(under, nullptr);
        const QPointF local = under->mapFrom(root.get(), QPointF(at));
        QList<std::pair<Qt::ScrollPhase, int>> steps;
        if (begin)
            steps.append({Qt::ScrollBegin, 0});
        for (int done = 0; done < points; done += 15)
            steps.append({Qt::ScrollUpdate, std::min(15, points - done)});
        if (lift)
            steps.append({Qt::ScrollEnd, 0});
        for (const auto &[phase, dy] : steps) {
            QWheelEvent event(local, under->mapToGlobal(local), QPoint(0, dy), QPoint(0, dy), Qt::NoButton,
                              Qt::NoModifier, phase, false);
            event.setTimestamp(++stamp);
            QApplication::sendEvent(under, &event);
        }
    }

    // How many pixels of a box (in points) two pictures do not share.
    static int changed(const QImage &a, const QImage &b, const QRectF &box)
    {
        int count = 0;
        const QRect pixels(QPoint(int(box.left() * kRenderScale), int(box.top() * kRenderScale)),
                           QPoint(int(box.right() * kRenderScale), int(box.bottom() * kRenderScale)));
        for (int y = std::max(0, pixels.top()); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += !near(a.pixelColor(x, y), b.pixelColor(x, y), 6);
        return count;
    }

    // Pixels of a box near a colour.
    static int tinted(const QImage &image, const QRectF &box, const QColor &colour)
    {
        int count = 0;
        for (int y = int(box.top() * kRenderScale); y < int(box.bottom() * kRenderScale); ++y)
            for (int x = int(box.left() * kRenderScale); x < int(box.right() * kRenderScale); ++x)
                count += near(image.pixelColor(x, y), colour, 24);
        return count;
    }

    [[nodiscard]] QPoint overTheList() const
    {
        const QRect box(activity->scroll()->mapTo(root.get(), QPoint(0, 0)), activity->scroll()->size());
        return box.center();
    }

    [[nodiscard]] qsizetype refreshes() const { return stats->events.count(QStringLiteral("refresh_clicked from=pull")); }

    std::unique_ptr<Store> store;
    std::unique_ptr<RootView> root;
    ActivityScreen *activity = nullptr;
    bool hold = false;
    quint64 stamp = 0;
};

TEST_F(PanelPullTest, TheActivityTabRefreshesFromItsTopOnly)
{
    ASSERT_NE(activity, nullptr);
    QScrollBar *bar = activity->scroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300) << "the demo's stories overflow the tab";

    // Scrolled down, the list under the pointer is not at its top.
    bar->setValue(300);
    EXPECT_FALSE(root->pull()->atTop(overTheList()));
    gesture(overTheList(), 90);
    EXPECT_EQ(refreshes(), 0);
    EXPECT_FALSE(root->pull()->indicator().refreshing);
    EXPECT_TRUE(syncs.filter(QStringLiteral("forced")).isEmpty());

    // Back at its top, one pull refreshes the account once.
    bar->setValue(0);
    hold = true;
    gesture(overTheList(), 90);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(syncs.filter(QStringLiteral("forced")), QStringList{QStringLiteral("kb forced")});
    EXPECT_TRUE(root->pull()->indicator().refreshing);
    EXPECT_EQ(root->screen(), activity) << "the tab stays as it was";

    hold = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root->pull()->indicator().refreshing; }, 10000));
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(PanelPullTest, TheDiscIsDrawnOverTheTabsContent)
{
    ASSERT_NE(activity, nullptr);
    const auto settle = [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !root->pull()->moving(); }, 10000)); };
    const qreal size = PullIndicatorStyle{}.size;
    const auto disc = [&](qreal top) { return QRectF(root->width() / 2.0 - size / 2, top, size, size); };

    QImage still[2];
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        still[int(scheme)] = renderToImage(*root, context(scheme), Palette::panel().at(scheme));

    // Mid-pull, the disc hangs over the header at the top edge, its arrow
    // not yet in the accent colour.
    gesture(overTheList(), 45, true, false);
    settle();
    const QRectF pulled = disc(std::round(PullIndicator{45}.offset()));
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QImage image = renderWidget(QStringLiteral("panel-pull-activity"), *root, scheme);
        EXPECT_GT(changed(image, still[int(scheme)], pulled), 100) << schemeName(scheme).toStdString();
        EXPECT_EQ(tinted(image, pulled, Palette::accent().at(scheme)), 0) << schemeName(scheme).toStdString();
    }

    // Let go past the threshold: it spins just under the edge in the accent.
    hold = true;
    gesture(overTheList(), 30, false);
    settle();
    ASSERT_TRUE(root->pull()->indicator().refreshing);
    EXPECT_EQ(root->pull()->view()->parentWidget(), root.get());
    const QRectF spinning = disc(PullIndicatorStyle{}.refreshingOffset);
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QImage image = renderWidget(QStringLiteral("panel-pull-activity-refreshing"), *root, scheme);
        EXPECT_GT(changed(image, still[int(scheme)], spinning), 100) << schemeName(scheme).toStdString();
        EXPECT_GT(tinted(image, spinning, Palette::accent().at(scheme)), 10) << schemeName(scheme).toStdString();
    }
}

} // namespace
} // namespace zephlow::test
