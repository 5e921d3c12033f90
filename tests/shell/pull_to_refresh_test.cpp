// Pull to refresh: scroll steps in, one refresh out past the threshold,
// none below it, and a distance that never goes negative.
#include "../store/store_fixture.h"
#include "shell/window/pull_to_refresh.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zephlow::test {
namespace {

using Phase = PullGesture::Step::Phase;

// Each row feeds a fresh gesture and keeps the one distance it releases. Reaching the threshold
// isn't judged here: 59.9 is released just as 60 is, so the decision to refresh falls to whoever
// reads the release.
TEST(PullGesture, Sequences)
{
    struct Case {
        const char *name;
        QList<PullGesture::Step> steps;
        bool atTop;
        // The distance handed out when the gesture ends. nullopt means it never became a pull,
        // which is not the same as a pull of 0.
        std::optional<qreal> release;
    };
    // The clamp shows in the row that goes back down: 0 + 20 = 20, then 20 - 50 stops at 0, then +
    // 10 releases 10. A plain sum would be at -20 by then. Phaseless steps carry no end, so
    // handle() alone never releases them, though they add up to 60.
    const QList<Case> cases = {
        {"past the threshold", {{Phase::began, 0}, {Phase::changed, 30}, {Phase::changed, 30}, {Phase::ended, 0}}, true, 60},
        {"below it", {{Phase::began, 0}, {Phase::changed, 59.9}, {Phase::ended, 0}}, true, 59.9},
        {"first move down never pulls",
         {{Phase::began, 0}, {Phase::changed, -5}, {Phase::changed, 90}, {Phase::ended, 0}}, true, std::nullopt},
        {"not at the top", {{Phase::began, 0}, {Phase::changed, 90}, {Phase::ended, 0}}, false, std::nullopt},
        {"back down to zero, not below",
         {{Phase::began, 0}, {Phase::changed, 20}, {Phase::changed, -50}, {Phase::changed, 10}, {Phase::ended, 0}},
         true, 10},
        {"momentum ignored",
         {{Phase::began, 0}, {Phase::changed, 20}, {Phase::momentum, 80}, {Phase::ended, 0}}, true, 20},
        {"phaseless steps", {{Phase::none, 20}, {Phase::none, 20}, {Phase::none, 20}}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        PullGesture g;
        std::optional<qreal> release;
        for (const PullGesture::Step &s : c.steps) {
            const PullGesture::Output out = g.handle(s, true, [&] { return c.atTop; });
            // Tested after every step and not just at the end, so a dip below zero midway fails
            // even where a later step makes up for it.
            if (out.pull) {
                EXPECT_GE(*out.pull, 0) << c.name;
            }
            // Later steps may return an empty release, which must not wipe out one already seen.
            if (out.release)
                release = out.release;
        }
        EXPECT_EQ(release, c.release) << c.name;
    }
    // Without phases nothing marks the end, so pause() has to: 40 + 25 = 65 comes out, and the
    // gesture stops tracking.
    PullGesture phaseless;
    phaseless.handle({Phase::none, 40}, true, [] { return true; });
    phaseless.handle({Phase::none, 25}, true, [] { return true; });
    EXPECT_EQ(phaseless.pause().release, 65) << "a pause ends a phaseless gesture";
    EXPECT_FALSE(phaseless.tracking());
    // A pause with no gesture under way must release nothing, not a distance of 0.
    EXPECT_FALSE(PullGesture().pause().release);
    // The second argument switches pulling off. The list is at its top and 90 is far enough, so
    // only that switch can stop this pull.
    PullGesture disabled;
    disabled.handle({Phase::began, 0}, false, [] { return true; });
    EXPECT_FALSE(disabled.handle({Phase::changed, 90}, false, [] { return true; }).pull);
}

// The pose is flat at both ends: pulls of 0 and 3 are equally hidden, while 60 and 90 look the
// same, so pulling on past the threshold moves nothing. While refreshing, the disc is fully out
// even at a pull of 0.
TEST(PullIndicator, FollowsThePull)
{
    struct Case {
        qreal pull;
        bool refreshing;
        qreal opacity;
        qreal offset;
        bool armed;
    };
    for (const Case &c : {Case{0, false, 0, -34, false}, Case{3, false, 0, -34, false}, Case{30, false, 0.675, -8, false},
                          Case{60, false, 1, 10, true}, Case{90, false, 1, 10, true}, Case{0, true, 1, 10, true}}) {
        const PullIndicator i{c.pull, c.refreshing};
        EXPECT_DOUBLE_EQ(i.opacity(), c.opacity) << c.pull;
        EXPECT_DOUBLE_EQ(i.offset(), c.offset) << c.pull;
        EXPECT_EQ(i.armed(), c.armed) << c.pull;
    }
}

// Drives the spring by hand with fixed frame times, so nothing here depends on a timer. step()
// tells whether there is still movement, and retarget() alone must not move the pose.
TEST(PoseSpring, FollowsItsTargetWithoutJumping)
{
    const PullPose pulled = PullPose::of({45, false});
    const PullPose armed = PullPose::of({60, false});
    PoseSpring spring;
    EXPECT_FALSE(spring.step(0.016)) << "at rest on the hidden pose";
    EXPECT_EQ(spring.pose(), PullPose::of({}));

    spring.retarget(pulled, PullToRefresh::pullSpring);
    spring.step(0.016);
    EXPECT_GT(spring.pose().offset, PullPose::of({}).offset);
    EXPECT_LT(spring.pose().offset, pulled.offset) << "one frame in, the disc is on its way";

    // A new target mid-way carries on from where the disc is, faster than at
    // rest, since it keeps its speed.
    const PullPose before = spring.pose();
    spring.retarget(armed, PullToRefresh::pullSpring);
    EXPECT_EQ(spring.pose(), before);
    // A second spring to compare with: jump() puts it on the same pose without any speed, and it
    // then gets the same target. The speed carried over is the one difference left, so after an
    // equal frame the first spring must be ahead.
    PoseSpring fromRest;
    fromRest.retarget(before, {});
    fromRest.jump();
    fromRest.retarget(armed, PullToRefresh::pullSpring);
    spring.step(0.016);
    fromRest.step(0.016);
    EXPECT_GT(spring.pose().offset, fromRest.pose().offset);

    // It comes to rest on the target, also after a frame that came very late.
    for (int frame = 0; frame < 120 && spring.step(frame == 3 ? 2.0 : 0.016);)
        ++frame;
    // The loop ends when step() reports rest or after 120 frames, so a spring that never settles
    // fails here and doesn't hang the test. Frame 3 lasts two whole seconds, which must not throw
    // the disc off for good.
    EXPECT_FALSE(spring.moving());
    // Compared exactly: the spring has to land on the target itself, not merely close to it.
    EXPECT_EQ(spring.pose(), armed);
    EXPECT_DOUBLE_EQ(spring.pose().offset, 10);
}

// Runs a real PullToRefresh over a real scroll area. Wheel events are made by hand and sent
// straight to the viewport, so phases, deltas and the source device are all up to the test.
class PullTest : public StoreTest {
protected:
    PullTest()
    {
        content.resize(400, 300);
        auto *layout = new QVBoxLayout(&content);
        auto *inner = new QWidget;
        // Far taller than the 300 of the content, so the list has room to scroll. It starts at 0,
        // which is the top.
        inner->setMinimumHeight(2000);
        scroll = new QScrollArea;
        scroll->setWidget(inner);
        layout->addWidget(scroll);
        content.show();
        store = sampleStore({preview(QStringLiteral("a"))});
        // Waits take a moment, or last while the test holds them.
        pull = new PullToRefresh(*store, &content, [this](std::chrono::milliseconds) -> QCoro::Task<void> {
            // Sleeps at least once, so the waiting code always resumes from the event loop and
            // never within the call. The flag is read again after each millisecond, so a test ends
            // the wait by clearing it. The duration asked for is ignored.
            do
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            while (hold);
        });
    }

    // From the primary pointer, a mouse, unless another device is given.
    void wheel(Qt::ScrollPhase phase, int dy, bool pixels = true,
               const QPointingDevice *device = QPointingDevice::primaryPointingDevice())
    {
        const QPointF at(200, 150);
        // With pixels both deltas carry dy. Without them the pixel delta stays null and only the
        // angle is left, as from a device that reports no pixels.
        QWheelEvent event(at, content.mapToGlobal(at), pixels ? QPoint(0, dy) : QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized, device);
        event.setTimestamp(++stamp);
        // Delivered before the call returns, so a test can read the indicator on its next line.
        QApplication::sendEvent(scroll->viewport(), &event);
    }

    // The disc's top edge in the content, once its spring has settled.
    [[nodiscard]] int discTop() const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pull->moving(); }, 10000));
        // A hidden view gives -1000, far above the -34 of the hidden pose, so it can't be mistaken
        // for a position on screen.
        return pull->view()->isVisible() ? pull->view()->y() + 3 : -1000;
    }

    // Counts since the fixture was made, so a test that refreshes more than once compares with an
    // earlier count.
    [[nodiscard]] int refreshes() const { return int(stats->events.count(QStringLiteral("refresh_clicked from=pull"))); }

    // Lets an event claim to come from a touchpad on a machine that has none.
    QPointingDevice touchpad{QStringLiteral("touchpad"), 90, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger,
                             QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2, 3};
    QWidget content;
    QScrollArea *scroll = nullptr;
    std::unique_ptr<Store> store;
    PullToRefresh *pull = nullptr;
    bool hold = false;
    quint64 stamp = 0;
};

// 30 + 29 = 59 stays one short of the threshold, while 40 + 40 = 80 passes it.
TEST_F(PullTest, OneRefreshPastTheThresholdNoneBelow)
{
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 30);
    wheel(Qt::ScrollUpdate, 29);
    EXPECT_DOUBLE_EQ(pull->indicator().pull, 59);
    // Widgets sit on whole pixels, hence the rounding of the offset.
    EXPECT_EQ(discTop(), int(std::round(PullIndicator{59}.offset())));
    wheel(Qt::ScrollEnd, 0);
    EXPECT_EQ(refreshes(), 0);
    EXPECT_DOUBLE_EQ(pull->indicator().pull, 0);
    EXPECT_EQ(discTop(), -1000) << "springs back out of sight";

    // Keeps the refresh under way while discTop() waits for the spring. Otherwise it could be over
    // before the disc is looked at.
    hold = true;
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 40);
    wheel(Qt::ScrollUpdate, 40);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(pull->indicator().refreshing);
    // The store holds one account, so one refresh means one forced sync.
    EXPECT_EQ(syncs.filter(QStringLiteral("forced")).size(), 1);
    EXPECT_EQ(discTop(), 10) << "spins just under the top edge";

    // A pull while that refresh is under way starts nothing.
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 90);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_EQ(refreshes(), 1);
    hold = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pull->indicator().refreshing; }, 10000));
    EXPECT_EQ(discTop(), -1000);
}

TEST_F(PullTest, ANotchedWheelNeverPulls)
{
    // Whole notches without pixels or phase: a mouse wheel, however far it
    // turns and however long the pause after it; and a mouse's fine-grained
    // wheel, in eighths of a notch.
    for (const int notch : {120, 240, 120, 360})
        wheel(Qt::NoScrollPhase, notch, false);
    // 40 steps of 15 make 600, or five whole notches, so the sum alone would be plenty for a pull.
    for (int i = 0; i < 40; ++i)
        wheel(Qt::NoScrollPhase, 15, false);
    EXPECT_DOUBLE_EQ(pull->indicator().pull, 0);
    EXPECT_FALSE(pull->gesture().tracking());
    // Outlasts the pause that ends a phaseless gesture, so a timer started by mistake would have
    // fired by now.
    QTest::qWait(int(PullToRefresh::pauseEnds.count()) + 100);
    EXPECT_EQ(refreshes(), 0);
    EXPECT_TRUE(syncs.filter(QStringLiteral("forced")).isEmpty());
}

TEST_F(PullTest, SmoothScrollingWithoutPhasesPullsAndAPauseReleases)
{
    struct Case {
        const char *name;
        int dy;
        bool pixels;
        // Angles are divided by 6 to get points: 4 * 100 / 6 is about 66.7, and 4 * 20 pixels are
        // 80. Both are past 60, so both must refresh.
        qreal pulled; // after four steps
    };
    // A touchpad on X11: angles in fractions of a notch, or pixels.
    for (const Case &c : {Case{"angles", 100, false, 4 * 100 / 6.0}, Case{"pixels", 20, true, 80}}) {
        const int before = refreshes();
        // Angles alone from a mouse would count as a wheel, so that row needs the touchpad. Pixels
        // are enough to tell smooth scrolling, even from a mouse.
        for (int i = 0; i < 4; ++i)
            wheel(Qt::NoScrollPhase, c.dy, c.pixels, c.pixels ? QPointingDevice::primaryPointingDevice() : &touchpad);
        EXPECT_DOUBLE_EQ(pull->indicator().pull, c.pulled) << c.name;
        EXPECT_EQ(refreshes(), before) << c.name;
        // The pause's timer may come late on a busy machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes() > before; }, 10000)) << c.name;
        EXPECT_EQ(refreshes(), before + 1) << c.name;
        // A pull during a refresh starts nothing, so the next row has to wait for this one to
        // finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pull->indicator().refreshing; }, 10000)) << c.name;
    }
}

// Pixels or a phase rule a wheel out, whatever the device. Without them a mouse is always a wheel,
// and a touchpad is one only for whole notches: 120 is, but 130 leaves 10 over and is not.
TEST_F(PullTest, AMouseWheelIsKnownByItsDeviceOrItsWholeNotches)
{
    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();
    // The rows named after a mouse mean nothing if the platform's primary pointer is something
    // else.
    ASSERT_EQ(mouse->type(), QInputDevice::DeviceType::Mouse);
    struct Case {
        const char *name;
        const QPointingDevice *device;
        QPoint pixels;
        QPoint angle;
        Qt::ScrollPhase phase;
        bool mouseWheel;
    };
    for (const Case &c : {Case{"one notch", mouse, {}, {0, 120}, Qt::NoScrollPhase, true},
                          Case{"notches down", mouse, {}, {0, -240}, Qt::NoScrollPhase, true},
                          Case{"a sideways notch", mouse, {}, {120, 0}, Qt::NoScrollPhase, true},
                          Case{"a fine wheel's part of a notch", mouse, {}, {0, 15}, Qt::NoScrollPhase, true},
                          Case{"a fine wheel's notch and a bit", mouse, {}, {0, 130}, Qt::NoScrollPhase, true},
                          Case{"a mouse with pixels", mouse, {0, 12}, {0, 120}, Qt::NoScrollPhase, false},
                          Case{"a mouse with a phase", mouse, {}, {0, 120}, Qt::ScrollUpdate, false},
                          Case{"a touchpad's part of a notch", &touchpad, {}, {0, 15}, Qt::NoScrollPhase, false},
                          Case{"a touchpad's notch and a bit", &touchpad, {}, {0, 130}, Qt::NoScrollPhase, false},
                          Case{"a touchpad's whole notch", &touchpad, {}, {0, 120}, Qt::NoScrollPhase, true},
                          Case{"a touchpad with pixels", &touchpad, {0, 12}, {0, 120}, Qt::NoScrollPhase, false},
                          Case{"a touchpad with a phase", &touchpad, {}, {0, 120}, Qt::ScrollUpdate, false}}) {
        const QPointF at(10, 10);
        const QWheelEvent event(at, at, c.pixels, c.angle, Qt::NoButton, Qt::NoModifier, c.phase, false,
                                Qt::MouseEventNotSynthesized, c.device);
        EXPECT_EQ(PullToRefresh::mouseWheel(event), c.mouseWheel) << c.name;
    }
}

TEST_F(PullTest, AListScrolledDownNeverPulls)
{
    scroll->verticalScrollBar()->setValue(300);
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 90);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_EQ(refreshes(), 0);
    // The same point the wheel events use, so this is the answer that stopped the pull above.
    EXPECT_FALSE(pull->atTop(QPoint(200, 150)));
    EXPECT_TRUE(pull->atTop(QPoint(200, 5000))) << "no scroll area under the pointer";
}

TEST_F(PullTest, TheTopTestLooksAtNestedAreasUnderThePointer)
{
    // A short list inside the long one, at its top.
    auto *nestedContent = new QWidget;
    nestedContent->setMinimumHeight(1000);
    auto *nested = new QScrollArea(scroll->widget());
    nested->setWidget(nestedContent);
    nested->setGeometry(0, 0, 380, 100);
    // A child added to a parent already on screen stays hidden until it is shown.
    nested->show();
    // The nested area is 100 high at the top of the list, so y = 50 falls on it and y = 200 below
    // it.
    const QPoint overNested(200, 50);
    const QPoint besideNested(200, 200);
    struct Case {
        const char *name;
        int outer;
        int inner;
        QPoint at;
        bool atTop;
    };
    // Every area under the pointer has to be at its top, give or take one point: 1 still passes
    // and 2 does not.
    for (const Case &c : {Case{"both at their tops", 0, 0, overNested, true},
                          Case{"the nested one scrolled down", 0, 300, overNested, false},
                          Case{"the nested one scrolled but not under the pointer", 0, 300, besideNested, true},
                          Case{"within a point of the top", 1, 1, overNested, true},
                          Case{"the outer one scrolled down", 2, 0, besideNested, false}}) {
        // Both bars are set for each row, so none inherits a position from the row before.
        scroll->verticalScrollBar()->setValue(c.outer);
        nested->verticalScrollBar()->setValue(c.inner);
        EXPECT_EQ(pull->atTop(c.at), c.atTop) << c.name;
    }
}

} // namespace
} // namespace zephlow::test
