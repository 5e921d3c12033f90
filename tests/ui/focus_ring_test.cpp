// The focus ring and where the focus goes: a held button keeps it, a menu
// opens on its current item and gives the focus back, and the ring follows
// the keyboard, never the mouse.
#include "ui/buttons.h"
#include "ui/focus_ring.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

void press(Qt::Key key)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key);
}

struct Window {
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);

    TextButton *add(const QString &title)
    {
        auto *b = new TextButton(title, Palette::accent(), &window);
        column->addWidget(b);
        return b;
    }
    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// A button busy with its work is held: the focus stays on it, and neither
// keys nor clicks do anything until it is let go.
TEST(FocusRing, AHeldButtonKeepsTheFocusAndTakesNoPress)
{
    Window w;
    TextButton *work = w.add(QStringLiteral("Connect"));
    TextButton *quit = w.add(QStringLiteral("Quit"));
    int works = 0;
    int quits = 0;
    QObject::connect(work, &QAbstractButton::clicked, [&] {
        ++works;
        work->setHeld(true);
    });
    QObject::connect(quit, &QAbstractButton::clicked, [&] { ++quits; });
    w.show();

    work->setFocus(Qt::TabFocusReason);
    FocusRing::ring(work);
    press(Qt::Key_Space);
    EXPECT_EQ(works, 1);
    EXPECT_TRUE(work->held());
    EXPECT_FALSE(work->active());
    EXPECT_EQ(QApplication::focusWidget(), work);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    QTest::mouseClick(work, Qt::LeftButton, {}, work->rect().center());
    EXPECT_EQ(works, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(QApplication::focusWidget(), work);

    work->setHeld(false);
    press(Qt::Key_Return);
    EXPECT_EQ(works, 2);
    EXPECT_EQ(quits, 0);
}

// Focus that moves on because a clicked control went away shows no ring;
// the same after keys does.
TEST(FocusRing, TheRingFollowsTheKeyboardOnly)
{
    Window w;
    TextButton *first = w.add(QStringLiteral("First"));
    TextButton *second = w.add(QStringLiteral("Second"));
    QObject::connect(first, &QAbstractButton::clicked, first, &QWidget::hide);
    w.show();

    first->setFocus(Qt::ActiveWindowFocusReason);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_TRUE(first->isHidden());
    ASSERT_EQ(QApplication::focusWidget(), second) << "Qt hands the focus on as Tab would";
    EXPECT_FALSE(second->ringed());
    EXPECT_FALSE(FocusRing::fromKeyboard());

    first->show();
    first->setFocus(Qt::ActiveWindowFocusReason);
    press(Qt::Key_Tab); // rings the button that has the focus
    ASSERT_TRUE(first->ringed());
    press(Qt::Key_Return);
    ASSERT_TRUE(first->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_TRUE(second->ringed());
}

// Runs check once the menu shows with an active item, then closes it with
// key.
void whenShown(QMenu &menu, const std::function<void()> &check, Qt::Key key)
{
    auto *poll = new QTimer(&menu);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, &menu, [&menu, poll, check, key] {
        if (!menu.isVisible() || !menu.activeAction())
            return;
        poll->stop();
        check();
        QTest::keyClick(&menu, key);
    });
    poll->start();
}

// A menu opens on its current item, so Return picks it at once; a pick that
// makes the owner afresh leaves the focus on the new one, where the old was.
TEST(FocusRing, AMenuOpensOnItsCurrentItemAndGivesTheFocusBack)
{
    Window w;
    w.add(QStringLiteral("Before"));
    QPointer<TextButton> owner = w.add(QStringLiteral("Period"));
    w.show();
    owner->setFocus(Qt::TabFocusReason);

    QMenu menu;
    QAction *week = menu.addAction(QStringLiteral("Week"));
    QAction *month = menu.addAction(QStringLiteral("Month"));
    menu.addAction(QStringLiteral("Year"));
    QAction *picked = nullptr;
    TextButton *remade = nullptr;
    for (QAction *a : menu.actions())
        QObject::connect(a, &QAction::triggered, [&, a] {
            picked = a;
            // The pick rebuilds the row that held the menu's button.
            delete owner;
            remade = w.add(QStringLiteral("Period"));
        });
    QAction *shown = nullptr;
    whenShown(menu, [&] { shown = menu.activeAction(); }, Qt::Key_Return);
    FocusRing::exec(menu, owner, owner->mapToGlobal(QPoint(0, owner->height())), month);
    EXPECT_EQ(shown, month);
    EXPECT_EQ(picked, month);
    ASSERT_TRUE(remade);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.focusWidget() == remade; }));

    // Without a current item, the first one.
    picked = nullptr;
    whenShown(menu, [&] { shown = menu.activeAction(); }, Qt::Key_Escape);
    FocusRing::exec(menu, remade, remade->mapToGlobal(QPoint(0, remade->height())));
    EXPECT_EQ(shown, week);
    EXPECT_EQ(picked, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.focusWidget() == remade; }));
}

} // namespace
} // namespace zephlow
