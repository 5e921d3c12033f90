// The panel's content over the demo account on a real X display: Ctrl-3
// shows a filled MRR tab, and a round trip from the movement screen into a
// customer story and back leaves the movement screen where it was scrolled.
#include "devmodes/demo.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/mrr_screen.h"
#include "screens/mrr/mrr_texts.h"
#include "screens/overview/overview_screen.h"
#include "screens/screens.h"
#include "screens/common/stat_tile.h"
#include "screens_support.h"
#include "shell/window/root_view.h"
#include "ui/capped_scroll.h"
#include "ui/scroll_memory.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace zephlow::test {
namespace {

class MrrDesktopTest : public StoreTest { };

// Uses real key presses and mouse clicks, so focus, shortcuts and hit testing take part in the
// navigation.
TEST_F(MrrDesktopTest, CtrlThreeShowsTheFilledTabAndMovementKeepsItsScroll)
{
    auto store = sampleStore({ Demo::account(now) });
    store->setPeriod(Period::last30);
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // Remembered offsets outlive the screens that stored them. Without this, an earlier test in
    // the same process could decide where the movement screen opens.
    ScrollMemory::forget(QStringLiteral("movement"));
    RootView root(*store, { table, [] {} });
    root.resize(400, 640);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    root.activateWindow();
    // Key events need an active window. Asserting it here makes a missing window manager show up
    // as this failure and not as a shortcut that does nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    QTest::keyClick(&root, Qt::Key_3, Qt::ControlModifier);
    spin();
    auto *tab = dynamic_cast<MrrScreen *>(root.screen());
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab->model().hero.figure, "\u2014");
    EXPECT_FALSE(tab->model().breakdown.isEmpty());
    save(root.grab().toImage(), QStringLiteral("desktop-mrr-tab"), Scheme::light);

    QTest::keyClick(&root, Qt::Key_1, Qt::ControlModifier);
    spin();
    auto *overview = dynamic_cast<OverviewScreen *>(root.screen());
    ASSERT_NE(overview, nullptr);
    QTest::mouseClick(overview->netNewTile(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MovementScreen *>(root.screen()) != nullptr; }));
    auto *movement = static_cast<MovementScreen *>(root.screen());
    ASSERT_FALSE(movement->rows().isEmpty());

    QScrollBar *bar = movement->scroll()->verticalScrollBar();
    // The bar gets its range only once the content is laid out; a value set before that would be
    // cut to the old maximum.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 100; }));
    // Near the end but not at it, so neither a reset to the top nor a jump to the bottom can pass
    // for a restored offset.
    bar->setValue(bar->maximum() - 30);
    spin();
    const int offset = bar->value();
    StoryRowView *row = movement->rows().last();
    ASSERT_TRUE(row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    // Two routes: the movement screen and the story on top of it.
    ASSERT_TRUE(waitFor([&] { return root.stack().size() == 2; }));
    QTest::keyClick(&root, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MovementScreen *>(root.screen()) != nullptr; }));
    // Asked for again, because the screen shown after going back need not be the object from
    // before.
    movement = static_cast<MovementScreen *>(root.screen());
    // Waits for the offset rather than reading it once, since it can only be reached after the
    // content has its height again.
    EXPECT_TRUE(waitFor([&] { return movement->scroll()->verticalScrollBar()->value() == offset; }))
        << movement->scroll()->verticalScrollBar()->value() << " instead of " << offset;
    save(root.grab().toImage(), QStringLiteral("desktop-movement-back"), Scheme::light);
}

} // namespace
} // namespace zephlow::test
