/*
 * Tests a scroll area whose height is capped, the thin indicator drawn over it and the memory that
 * brings an area back to its last offset. Most tests build a window around one area and one block
 * of fixed height, show it, let the posted layout passes finish and then move the scroll bar or
 * change the block. The thumb's geometry and the clamping of offsets are plain calculations and
 * are checked from tables without a window. Remembered offsets live in one store shared by all
 * areas, so those tests use a fixture that empties it before and after.
 */
#include "ui/capped_scroll.h"
#include "ui/scroll_indicator.h"
#include "ui/scroll_memory.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zephlow {
namespace {

// Content laid out like a screen's: a column holding one block of a height.
struct Column {
    QWidget *widget = new QWidget;
    // Declared after widget because it takes it as parent; members are initialised in the order of
    // declaration. The zero margins below make the block's height the height of the whole content.
    QWidget *block = new QWidget(widget);

    explicit Column(int height)
    {
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(block);
        block->setFixedHeight(height);
    }
};

// A window of the given height holding one CappedScroll.
struct Screen {
    // The order of the members matters: column must exist before scroll is built around its
    // widget. Adding scroll to the layout makes it a child of window, which then deletes it, so
    // destroying a Screen ends the area too.
    QWidget window;
    Column column;
    CappedScroll *scroll;

    Screen(int contentHeight, qreal cap, const std::optional<QString> &memory, bool fills, int windowHeight = 640)
        : column(contentHeight)
        , scroll(new CappedScroll(cap, memory, fills, column.widget))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        window.resize(400, windowHeight);
    }

    void show()
    {
        // Sizes and scroll ranges are only worth reading once the window is exposed and the layout
        // has settled, so the tests call this before they look at either.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }

    // Until nothing is left to do: layouts post their passes one after
    // another, and a busy machine must not cut the chain short.
    static void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5000); }

    [[nodiscard]] int offset() const { return scroll->verticalScrollBar()->value(); }
};

// Without filling, the height is the smaller of content and cap; with filling, it is the window's
// 800 whatever the cap. The bar has a range exactly when the content is taller than the area, so
// content of 540 under a cap of 540 does not scroll.
TEST(CappedScroll, HeightFollowsContentUpToTheCapUnlessItFills)
{
    struct Case {
        const char *name;
        bool fills;
        int content;
        qreal cap;
        int expected;
    };
    const Case cases[] = {
        {"short content", false, 200, 640, 200},
        {"tall content", false, 900, 640, 640},
        {"content at the cap", false, 540, 540, 540},
        {"filling ignores a larger cap", true, 200, 640, 800},
        {"filling ignores a smaller cap", true, 900, 100, 800},
    };
    for (const Case &c : cases) {
        Screen screen(c.content, c.cap, std::nullopt, c.fills, 800);
        screen.show();
        EXPECT_EQ(screen.scroll->height(), c.expected) << c.name;
        EXPECT_EQ(screen.scroll->verticalScrollBar()->maximum() > 0, c.content > screen.scroll->height()) << c.name;
    }
}

TEST(CappedScroll, CapHoldsBeforeTheFirstMeasurementAndHeightFollowsChanges)
{
    Screen screen(200, 640, std::nullopt, false, 800);
    EXPECT_FALSE(screen.scroll->measuredHeight().has_value());
    // Before it is shown the area has measured nothing and asks for the full cap. It must not
    // start out higher than that, even though its content turns out to be 200.
    EXPECT_EQ(screen.scroll->sizeHint().height(), 640);
    EXPECT_LE(screen.scroll->maximumHeight(), 640);

    screen.show();
    EXPECT_EQ(screen.scroll->measuredHeight(), 200);
    screen.column.block->setFixedHeight(100);
    // A new block height reaches the area through posted layout events, so its height is read only
    // after they have run.
    Screen::settle();
    EXPECT_EQ(screen.scroll->height(), 100);
    screen.column.block->setFixedHeight(700);
    Screen::settle();
    EXPECT_EQ(screen.scroll->height(), 640);
}

// A message that appeared comes whole into view by no more than it takes;
// one already whole in view, even right at an edge, moves nothing.
TEST(CappedScroll, AMessageComesWholeIntoViewAndOneInViewStaysPut)
{
    // At offset 100 the view shows 100 to 740. A message at 720 ends at 760, so 20 more is enough
    // and the offset becomes 120; one at 900 ends at 940 and needs 300. A message above the view
    // is brought to its top edge instead: from 500 up to 300.
    struct Case {
        const char *name;
        int offset; // where the user has the area
        int top; // the message's place in the content
        int expected;
    };
    // The view is 640 high; the message 40.
    const Case cases[] = {
        {"whole in view at the bottom edge", 100, 100 + 640 - 41, 100},
        {"whole in view at the top edge", 100, 101, 100},
        {"below the view", 100, 900, 900 + 40 - 640},
        {"partly below the view", 100, 100 + 640 - 20, 120},
        {"above the view", 500, 300, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen(2000, 640, std::nullopt, true);
        // Created before the window is shown, so it becomes visible with it. It sits in no layout,
        // and as the block starts at the content's origin, its y is its place in the content.
        auto *message = new QWidget(screen.column.block);
        message->setGeometry(0, c.top, 200, 40);
        screen.show();
        screen.scroll->verticalScrollBar()->setValue(c.offset);
        // If the bar had not accepted the offset, a message staying put would prove nothing.
        ASSERT_EQ(screen.offset(), c.offset);
        CappedScroll::revealWhole(message);
        Screen::settle();
        EXPECT_EQ(screen.offset(), c.expected);
    }
}

// The thumb's share of the track is page / (maximum + page): 640 / 1920 of 640 is a third, about
// 213.3. Half way, it has moved by half of the remaining 426.7. With a maximum of 640000 the share
// would be under one pixel, so the least length of 28 applies. The right edge stays at x = 10 when
// hovering widens the thumb from 6 to 8.
TEST(ScrollIndicator, ThumbFollowsTheOffsetAndThePage)
{
    const ScrollIndicator::Style style;
    const QSizeF size(12, 644); // a track of 640 between the insets
    struct Case {
        const char *name;
        int maximum, page, value;
        bool hovered;
        QRectF expected;
    };
    const Case cases[] = {
        {"nothing to scroll", 0, 640, 0, false, {}},
        {"top, a third visible", 1280, 640, 0, false, {4, 2, 6, 640.0 / 3}},
        {"bottom", 1280, 640, 1280, false, {4, 2 + 640 - 640.0 / 3, 6, 640.0 / 3}},
        {"half way", 1280, 640, 640, false, {4, 2 + (640 - 640.0 / 3) / 2, 6, 640.0 / 3}},
        {"long content keeps a grabbable thumb", 640000, 640, 0, false, {4, 2, 6, 28}},
        {"hovered is wider", 1280, 640, 0, true, {2, 2, 8, 640.0 / 3}},
        {"an offset past the end stays on the track", 1280, 640, 5000, false, {4, 2 + 640 - 640.0 / 3, 6, 640.0 / 3}},
    };
    for (const Case &c : cases) {
        // With nothing to scroll the result is an empty rectangle. The tolerance is there because
        // thirds have no exact binary value.
        const QRectF r = ScrollIndicator::thumb(style, size, 0, c.maximum, c.page, c.value, c.hovered);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(ScrollIndicator, OverflowTakesNoWidthAndMovingShowsTheIndicator)
{
    Screen screen(2000, 640, std::nullopt, true);
    screen.show();
    // The content keeps the whole width: no scroll bar beside it.
    EXPECT_EQ(screen.column.widget->width(), screen.scroll->width());
    ScrollIndicator *indicator = screen.scroll->indicator();
    EXPECT_FALSE(indicator->showing());
    // While hidden, the indicator lets the mouse through to the content beneath it; it takes the
    // mouse only while it shows, as checked again after the wheel turn and after it fades.
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A wheel turn over the content scrolls it and wakes the indicator.
    const QPointF at(100, 100);
    // An angle delta of -120 is one notch of an ordinary wheel towards the user, which scrolls
    // down. There is no pixel delta, so the angle alone has to move the content.
    QWheelEvent wheel(at, screen.scroll->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(screen.scroll->viewport(), &wheel);
    EXPECT_GT(screen.offset(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->showing(); }, 10000));
    EXPECT_FALSE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    // QRect::right() is left + width - 1, so one is added to get the true edge, which must meet
    // the viewport's.
    EXPECT_EQ(indicator->geometry().right() + 1, screen.scroll->viewport()->width());

    // Dragging the thumb to the bottom of the track scrolls to the end.
    const QPoint grab = indicator->thumb().center().toPoint();
    QTest::mousePress(indicator, Qt::LeftButton, {}, grab);
    // The pointer goes 200 past the indicator's lower end, so the drag must stop at the maximum
    // instead of running beyond it.
    QTest::mouseMove(indicator, {grab.x(), indicator->height() + 200});
    QTest::mouseRelease(indicator, Qt::LeftButton, {}, {grab.x(), indicator->height() + 200});
    EXPECT_EQ(screen.offset(), screen.scroll->verticalScrollBar()->maximum());

    // It goes away again when nothing moves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !indicator->showing(); }, 10000));
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The upper limit is document - viewport, but at least 0: a document of 760 in a viewport of 640
// leaves 120, so 300 becomes 120, and one of 500 leaves nothing to scroll.
TEST(ScrollMemory, ClampKeepsTheOffsetWithinWhatCanBeScrolled)
{
    struct Case {
        const char *name;
        qreal remembered, document, viewport, expected;
    };
    const Case cases[] = {
        {"within", 300, 2000, 640, 300},
        {"at the end", 1360, 2000, 640, 1360},
        {"content became shorter", 300, 760, 640, 120},
        {"content shorter than the viewport", 300, 500, 640, 0},
        {"no content", 300, 0, 640, 0},
        {"top", 0, 2000, 640, 0},
        {"never above the top", -20, 2000, 640, 0},
        {"fractional", 12.5, 2000, 640, 12.5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScrollMemory::clampOffset(c.remembered, c.document, c.viewport), c.expected) << c.name;
}

// The store outlives each screen, so an offset left by one test would be restored in the next that
// uses the same key.
class ScrollMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ScrollMemory::offsets().clear(); }
    void TearDown() override { ScrollMemory::offsets().clear(); }

    // Held by pointer so that a test can destroy a screen half way and build another with the same
    // key. The area fills a window 640 high, so 2000 of content gives offsets from 0 to 1360.
    static std::unique_ptr<Screen> screen(const std::optional<QString> &key, int contentHeight = 2000)
    {
        return std::make_unique<Screen>(contentHeight, 640, key, true);
    }
};

TEST_F(ScrollMemoryTest, ComingBackToAScreenRestoresItsOffset)
{
    auto first = screen(QStringLiteral("movement"));
    first->show();
    first->scroll->verticalScrollBar()->setValue(300);
    // The offset is recorded as the bar moves, not when the screen closes, and it must survive the
    // screen's destruction.
    EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("movement")), 300);
    first.reset();

    auto again = screen(QStringLiteral("movement"));
    again->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again->offset() == 300; }, 10000));
}

TEST_F(ScrollMemoryTest, AnOffsetBeyondShorterContentComesBackClampedAndIsRememberedSo)
{
    ScrollMemory::offsets().insert(QStringLiteral("movement"), 300);
    auto shorter = screen(QStringLiteral("movement"), 760);
    shorter->show();
    // 760 - 640 leaves 120 to scroll. The clamped value also replaces the 300 in the store, so
    // longer content later would come back to 120.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shorter->offset() == 120; }, 10000));
    EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("movement")), 120);
}

TEST_F(ScrollMemoryTest, HidingStopsRecordingAndShowingAgainRestores)
{
    auto s = screen(QStringLiteral("activity"));
    s->show();
    s->scroll->verticalScrollBar()->setValue(250);
    s->window.hide();
    // Moving the bar while the window is hidden must not overwrite the 250, or showing it again
    // would start at the top.
    s->scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("activity")), 250);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->offset() == 250; }, 10000));
}

TEST_F(ScrollMemoryTest, NothingPositiveNothingRestored)
{
    // Zero and negative entries move nothing, and merely showing the area does not rewrite them
    // either: -40 stays -40 in the store.
    for (qreal remembered : {0.0, -40.0}) {
        ScrollMemory::offsets().insert(QStringLiteral("activity"), remembered);
        auto s = screen(QStringLiteral("activity"));
        s->show();
        EXPECT_EQ(s->offset(), 0);
        EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("activity")), remembered);
    }
}

TEST_F(ScrollMemoryTest, ForgottenKeyStartsAtTheTop)
{
    auto first = screen(QStringLiteral("activity"));
    first->show();
    first->scroll->verticalScrollBar()->setValue(400);
    // The screen goes before its key is forgotten, so no living area can record the offset again.
    first.reset();
    ScrollMemory::forget(QStringLiteral("activity"));
    EXPECT_FALSE(ScrollMemory::offsets().contains(QStringLiteral("activity")));

    auto again = screen(QStringLiteral("activity"));
    again->show();
    EXPECT_EQ(again->offset(), 0);
}

// Both areas are alive and write to the same entry, which holds whatever moved last: 100, then 50,
// then 120. The store never grows a second entry for them.
TEST_F(ScrollMemoryTest, AreasSharingAKeyShareOneEntryAndTheLatestWins)
{
    auto a = screen(QStringLiteral("shared"));
    auto b = screen(QStringLiteral("shared"));
    a->show();
    b->show();
    a->scroll->verticalScrollBar()->setValue(100);
    b->scroll->verticalScrollBar()->setValue(50);
    EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("shared")), 50);
    a->scroll->verticalScrollBar()->setValue(120);
    EXPECT_EQ(ScrollMemory::offsets().value(QStringLiteral("shared")), 120);
    EXPECT_EQ(ScrollMemory::offsets().size(), 1);
}

// An area built without a key has no memory object at all, so scrolling it leaves the store empty.
TEST_F(ScrollMemoryTest, WithoutAKeyNothingIsRecorded)
{
    auto s = screen(std::nullopt);
    s->show();
    EXPECT_EQ(s->scroll->memory(), nullptr);
    s->scroll->verticalScrollBar()->setValue(300);
    EXPECT_TRUE(ScrollMemory::offsets().isEmpty());
}

} // namespace
} // namespace zephlow
