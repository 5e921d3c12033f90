// The panel's whole window over sample accounts, shown and active on a real
// X display as a user meets it, with the keys a keyboard user presses and
// the ring they see.
#pragma once

#include "screens/overview/overview_screen.h"
#include "screens/screens.h"
#include "screens_support.h"
#include "shell/window/root_view.h"
#include "ui/scroll_memory.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace zephlow::test {

class PanelWindowTest : public ScreenStoreTest {
protected:
    // Shows the window over these accounts and makes it the active one.
    void openPanel(const QList<AccountEngine::Preview> &accounts) { openPanel(sampleStore(accounts)); }

    // The same over a store of the test's own making; height: what the
    // window gives the panel, less than its 640 on a short screen.
    void openPanel(std::unique_ptr<Store> made, int height = 640)
    {
        root.reset();
        store = std::move(made);
        table = ScreenTable::standard();
        provideScreens(table);
        // The list's offset is remembered across the process: each test
        // starts at its top.
        ScrollMemory::forget(QStringLiteral("activity"));
        root = std::make_unique<RootView>(*store, RootView::Parts{table, [] {}});
        root->resize(400, height);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    void TearDown() override
    {
        root.reset();
        store.reset();
        ScreenStoreTest::TearDown();
    }

    // A key as the user presses it: to whatever has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // The ring's frame over the window, when it shows.
    QWidget *shownRing() const
    {
        QWidget *ring = root->findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
        return ring && ring->isVisible() ? ring : nullptr;
    }

    OverviewScreen *overview() const { return dynamic_cast<OverviewScreen *>(root->screen()); }

    std::unique_ptr<Store> store;
    ScreenTable table;
    std::unique_ptr<RootView> root;
};

} // namespace zephlow::test
