// The panel on a screen with less room than its 640: the window gives the
// root less height, the header and the tab bar stay whole, and what lies
// between them (a tab's screen, Settings, the first-run screen) scrolls; a
// keyboard user walking every control with Tab finds each one brought into
// view.
#include "devmodes/demo.h"
#include "panel_window_fixture.h"
#include "ui/capped_scroll.h"
#include "ui/main_header.h"
#include "ui/panel_shell.h"
#include "ui/sub_header.h"
#include "ui/tab_bar.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace zephlow::test {
namespace {

class ShortPanelTest : public PanelWindowTest {
protected:
    // The area around the focused control that scrolls, if any.
    static CappedScroll *scrollAround(QWidget *w)
    {
        for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto *area = qobject_cast<CappedScroll *>(p))
                return area;
        return nullptr;
    }

    // Walks every control once with Tab, from the one focused now: each one
    // shows whole inside the window and inside the view of the area it
    // scrolls in. The controls met, by count.
    int walk(int most = 150)
    {
        QWidget *first = focused();
        int met = 0;
        for (int i = 0; i < most; ++i) {
            press(Qt::Key_Tab);
            spin();
            QWidget *now = focused();
            if (!now || now == first)
                break;
            ++met;
            const QRect r(now->mapTo(root.get(), QPoint(0, 0)), now->size());
            SCOPED_TRACE(::testing::Message() << now->metaObject()->className() << " " << now->objectName().toStdString()
                                              << " at " << r.y() << "+" << r.height());
            EXPECT_TRUE(root->rect().contains(r)) << "outside the window";
            if (CappedScroll *area = scrollAround(now)) {
                const QRect view(area->viewport()->mapTo(root.get(), QPoint(0, 0)), area->viewport()->size());
                if (r.height() <= view.height()) {
                    EXPECT_TRUE(view.contains(r)) << "not brought into view";
                }
            }
        }
        return met;
    }
};

TEST_F(ShortPanelTest, ATabKeepsHeaderAndTabBarWholeAndItsScreenScrolls)
{
    auto made = sampleStore({Demo::account(now)});
    openPanel(std::move(made), 400);
    ASSERT_FALSE(HasFatalFailure());
    PanelShell *shell = root->shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->geometry(), QRect(0, 0, 400, 400));
    ASSERT_NE(shell->header(), nullptr);
    ASSERT_NE(shell->tabBar(), nullptr);
    EXPECT_EQ(shell->header()->geometry(), QRect(0, 0, 400, 52));
    EXPECT_EQ(shell->tabBar()->geometry(), QRect(0, 336, 400, 64));
    EXPECT_EQ(shell->contentArea(), QRect(0, 52, 400, 284));
    EXPECT_EQ(root->contentHeight(), 640) << "it still asks for its full height";
    for (const Tab tab : {Tab::overview, Tab::mrr}) {
        SCOPED_TRACE(Tabs::rawValue(tab).toStdString());
        root->select(tab);
        spin();
        auto *area = shell->content()->findChild<CappedScroll *>();
        ASSERT_NE(area, nullptr);
        EXPECT_LE(area->viewport()->height(), 284);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
        EXPECT_GT(walk(), 3);
    }
}

TEST_F(ShortPanelTest, SettingsScrollUnderTheirWholeHeader)
{
    auto made = sampleStore({Demo::account(now)});
    openPanel(std::move(made), 360);
    ASSERT_FALSE(HasFatalFailure());
    // Into Settings as a keyboard user gets there: Tab to the gear.
    IconButton *gear = root->shell()->header()->settingsButton();
    for (int i = 0; i < 40 && focused() != gear; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), gear);
    press(Qt::Key_Return);
    ASSERT_EQ(root->stack(), QList<Route>({Route::settings()}));
    spin();
    PanelShell *shell = root->shell();
    ASSERT_NE(shell, nullptr);
    auto *header = shell->content()->findChild<SubHeader *>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(QRect(header->mapTo(root.get(), QPoint(0, 0)), header->size()).top(), 0);
    auto *area = shell->content()->findChild<CappedScroll *>();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(walk(), 10);
    EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the walk went down the settings";
}

TEST_F(ShortPanelTest, TheFirstRunScreenScrolls)
{
    openPanel(std::make_unique<Store>(parts()), 300);
    ASSERT_FALSE(HasFatalFailure());
    QWidget *onboarding = root->onboarding();
    ASSERT_NE(onboarding, nullptr);
    EXPECT_GT(root->contentHeight(), 300) << "a screen taller than the room";
    CappedScroll *area = scrollAround(onboarding);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(QRect(area->mapTo(root.get(), QPoint(0, 0)), area->size()), QRect(0, 0, 400, 300));
    EXPECT_EQ(onboarding->width(), 400);
    EXPECT_EQ(onboarding->height(), root->contentHeight()) << "laid out whole, inside the scroll";
    EXPECT_GE(walk(), 3);
}

} // namespace
} // namespace zephlow::test
