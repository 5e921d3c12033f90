// The focus ring and where the focus goes: a held button keeps it, a menu
// opens on its current item and gives the focus back, and the ring follows
// the keyboard, never the mouse, and stays in the window it belongs to.
#include "ui/buttons.h"
#include "ui/focus_ring.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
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

    // The click took the ring away and left the keys on the button: once
    // free, Return presses it.
    work->setHeld(false);
    EXPECT_FALSE(work->ringed());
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
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second) << "Tab moves on from the focus the window gave";
    press(Qt::Key_Backtab);
    ASSERT_TRUE(first->ringed());
    press(Qt::Key_Return);
    ASSERT_TRUE(first->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_TRUE(second->ringed());
}

// Runs check once the menu shows with an active item, then types keys into
// it; the last one should close it.
void whenShown(QMenu &menu, const std::function<void()> &check, const QList<Qt::Key> &keys)
{
    auto *poll = new QTimer(&menu);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, &menu, [&menu, poll, check, keys] {
        if (!menu.isVisible() || !menu.activeAction())
            return;
        poll->stop();
        check();
        for (Qt::Key key : keys)
            QTest::keyClick(&menu, key);
    });
    poll->start();
}

void whenShown(QMenu &menu, const std::function<void()> &check, Qt::Key key)
{
    whenShown(menu, check, QList<Qt::Key>{key});
}

// The ring's frame in that window, when it shows.
QWidget *shownRing(const QWidget *window)
{
    auto *ring = window->findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    return ring && ring->isVisible() ? ring : nullptr;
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

// The arrows inside a menu move the focus into the menu, a window of its
// own: the ring stays on the control the menu belongs to, in its window,
// though that control sits in a scrolled list, and the pick is the right one.
// (Where the focus goes after the menu, the desktop tests see: here the
// closed menu stays the active window.)
TEST(FocusRing, ArrowKeysInAMenuLeaveTheRingOnItsOwner)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *area = new QScrollArea(&window);
    column->addWidget(area);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    auto *owner = new TextButton(QStringLiteral("Interval"), Palette::accent(), content);
    rows->addWidget(owner);
    area->setWidget(content);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    owner->setFocus(Qt::TabFocusReason);
    FocusRing::ring(owner);
    ASSERT_TRUE(shownRing(&window));

    QMenu menu(owner);
    menu.addAction(QStringLiteral("10 seconds"));
    QAction *chosen = menu.addAction(QStringLiteral("15 seconds"));
    QAction *next = menu.addAction(QStringLiteral("30 seconds"));
    QAction *picked = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&](QAction *a) { picked = a; });
    bool ringInMenu = true;
    bool ringOnOwner = false;
    bool menuFocused = false;
    whenShown(menu, [] {}, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down});
    auto *check = new QTimer(&menu);
    check->setInterval(0);
    QObject::connect(check, &QTimer::timeout, &menu, [&] {
        if (!menu.isVisible() || menu.activeAction() != next)
            return;
        check->stop();
        menuFocused = menu.hasFocus();
        ringInMenu = shownRing(&menu);
        ringOnOwner = shownRing(&window);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    check->start();
    FocusRing::exec(menu, owner, owner->mapToGlobal(QPoint(0, owner->height())), chosen);

    EXPECT_EQ(picked, next);
    EXPECT_TRUE(menuFocused) << "the arrows give the menu the focus";
    EXPECT_FALSE(ringInMenu);
    EXPECT_TRUE(ringOnOwner);
}

// A menu whose owner is made afresh while it shows (a card that follows the
// store) closes whole, and nothing is deleted twice.
TEST(FocusRing, AMenuOutlivesItsOwner)
{
    Window w;
    w.add(QStringLiteral("Before"));
    QPointer<TextButton> owner = w.add(QStringLiteral("Avatars"));
    w.show();
    owner->setFocus(Qt::TabFocusReason);
    {
        QMenu menu(owner);
        menu.addAction(QStringLiteral("Illustrated"));
        menu.addAction(QStringLiteral("Initials"));
        whenShown(menu, [&] { delete owner; }, {Qt::Key_Down, Qt::Key_Escape});
        FocusRing::exec(menu, owner, owner->mapToGlobal(QPoint(0, owner->height())));
        EXPECT_FALSE(owner);
    }
    QApplication::processEvents();
}

// Any press of the pointer takes the ring away, also one on a control that
// does not take the focus.
TEST(FocusRing, APointerPressTakesTheRingAway)
{
    Window w;
    TextButton *first = w.add(QStringLiteral("First"));
    TextButton *second = w.add(QStringLiteral("Second"));
    w.show();
    first->setFocus(Qt::TabFocusReason);
    FocusRing::ring(first);
    ASSERT_TRUE(first->ringed());
    ASSERT_TRUE(shownRing(&w.window));

    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(QApplication::focusWidget(), second) << "the click gives the focus to what it clicked";
    EXPECT_FALSE(first->ringed());
    EXPECT_FALSE(second->ringed());
    EXPECT_FALSE(shownRing(&w.window));

    // The next Tab moves on from the clicked button, with the ring.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), second);
    EXPECT_TRUE(QApplication::focusWidget() && FocusRing::ringed(QApplication::focusWidget()));
    EXPECT_TRUE(shownRing(&w.window));
}

// Where a route leaves the focus: ringed when the user came by the keys and
// the route was theirs; never for a quiet one (a notification's), whatever
// was pressed last. Without a ring the first Tab or Backtab shows it where
// it is instead of moving on from a place no one sees; a click on it hands
// it the keys, as any click does, and Tab moves on from there.
TEST(FocusRing, ARouteRingsAfterKeysOnlyAndTheFirstTabShowsWhereItIs)
{
    enum class Last { keys, click, windowCameUp };
    struct Case {
        const char *name;
        Last last;
        bool quiet;
        Qt::Key first;
        bool ringed;
        bool clickedThen = false;
    };
    const Case cases[] = {
        {"after keys", Last::keys, false, Qt::Key_Tab, true},
        {"after keys, quiet", Last::keys, true, Qt::Key_Tab, false},
        {"after keys, quiet, Backtab", Last::keys, true, Qt::Key_Backtab, false},
        {"after a click", Last::click, false, Qt::Key_Tab, false},
        {"after a click, quiet", Last::click, true, Qt::Key_Tab, false},
        {"as the window came up", Last::windowCameUp, false, Qt::Key_Tab, false},
        {"after a click, then a click on it", Last::click, false, Qt::Key_Tab, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        TextButton *before = w.add(QStringLiteral("Before"));
        TextButton *to = w.add(QStringLiteral("To"));
        TextButton *after = w.add(QStringLiteral("After"));
        auto *text = new QLabel(QStringLiteral("Text"), &w.window);
        w.column->addWidget(text);
        w.show();
        before->setFocus(Qt::ActiveWindowFocusReason);
        if (c.last == Last::keys)
            press(Qt::Key_Shift);
        else if (c.last == Last::click)
            QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());

        FocusRing::arrive(to, c.quiet);
        ASSERT_EQ(QApplication::focusWidget(), to);
        EXPECT_EQ(FocusRing::ringed(to), c.ringed);
        EXPECT_EQ(shownRing(&w.window) != nullptr, c.ringed);
        EXPECT_EQ(FocusRing::engaged(to), c.ringed) << "no key acts on a control the user did not reach";
        if (c.clickedThen) {
            QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
            EXPECT_TRUE(FocusRing::engaged(to));
        }
        QWidget *next = c.first == Qt::Key_Tab ? after : before;
        press(c.first);
        if (c.ringed || c.clickedThen) {
            EXPECT_EQ(QApplication::focusWidget(), next) << "Tab moves on";
            continue;
        }
        EXPECT_EQ(QApplication::focusWidget(), to);
        EXPECT_TRUE(FocusRing::ringed(to));
        EXPECT_TRUE(shownRing(&w.window));
        press(c.first);
        EXPECT_EQ(QApplication::focusWidget(), next) << "the next one moves on";
        EXPECT_TRUE(FocusRing::ringed(next));
    }
}

// A place whose widget was no Tab stop, and is gone, finds nothing to go
// back to, whatever stops the part still has.
TEST(FocusRing, APlaceOffTheTabStopsThatIsGoneRestoresNothing)
{
    for (const bool withStops : {true, false}) {
        Window w;
        TextButton *button = w.add(QStringLiteral("Only"));
        auto *text = new QLabel(QStringLiteral("Selectable"), &w.window);
        text->setFocusPolicy(Qt::ClickFocus);
        w.column->addWidget(text);
        w.show();
        button->setVisible(withStops);
        text->setFocus(Qt::MouseFocusReason);
        const FocusPlace place = FocusPlace::of(&w.window);
        ASSERT_FALSE(place.isEmpty());
        delete text;
        EXPECT_FALSE(place.restore(&w.window)) << withStops;
    }
}

// The Tab stops of a part read as the eye reads it, whatever order they were
// made in: line by line from the top, each line from its leading edge. A
// control beside a taller one stands on its line though their tops differ; a
// widget inside a moved child counts where it shows; what a scroll area holds
// is read where the area stands, in its content's order, however far the
// area is scrolled.
TEST(FocusRing, TabStopsReadAsTheScreenShowsThem)
{
    enum class In { scope, moved, scrolled };
    struct Stop {
        const char *name;
        QRect rect; // in the scope, or in the scroll area's content
        In in = In::scope;
    };
    // Made in this order, which is not the order on screen.
    const Stop made[] = {
        {"send", {260, 300, 100, 28}}, // the last line
        {"row b", {10, 500, 200, 40}, In::scrolled},
        {"tile right", {200, 120, 180, 60}, In::moved},
        {"switch", {330, 16, 40, 18}}, // beside the field, 6 points lower
        {"retry 2", {300, 70, 60, 24}},
        {"field", {20, 10, 280, 30}},
        {"row a", {10, 0, 200, 40}, In::scrolled},
        {"tile left", {20, 120, 180, 60}, In::moved},
        {"retry 1", {300, 44, 60, 24}},
    };
    struct Case {
        Qt::LayoutDirection direction;
        QStringList order;
    };
    const Case cases[] = {
        {Qt::LeftToRight,
         {"field", "switch", "retry 1", "retry 2", "tile left", "tile right", "row a", "row b", "send"}},
        {Qt::RightToLeft,
         {"switch", "field", "retry 1", "retry 2", "tile right", "tile left", "row a", "row b", "send"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction == Qt::LeftToRight ? "left to right" : "right to left");
        QWidget window;
        window.resize(400, 340);
        auto *scope = new QWidget(&window);
        scope->setGeometry(0, 0, 400, 340);
        // The tiles inside a child moved up by 20.
        auto *moved = new QWidget(scope);
        moved->setGeometry(0, -20, 400, 360);
        // Rows in a list scrolled far down: the first starts far above the
        // view, yet after the tiles above it.
        auto *area = new QScrollArea(scope);
        // The panel's scroll areas are no Tab stops of their own.
        area->setFocusPolicy(Qt::NoFocus);
        area->setGeometry(20, 190, 360, 100);
        auto *list = new QWidget;
        list->resize(340, 600);
        area->setWidget(list);
        for (const Stop &stop : made) {
            QWidget *parent = stop.in == In::moved ? moved : stop.in == In::scrolled ? list : scope;
            auto *w = new TextButton(QString::fromLatin1(stop.name), Palette::accent(), parent);
            w->setGeometry(stop.in == In::moved ? stop.rect.translated(0, 20) : stop.rect);
        }
        window.setLayoutDirection(c.direction);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        area->verticalScrollBar()->setValue(450);
        ASSERT_LT(list->mapTo(scope, QPoint(0, 0)).y(), -200);
        QStringList order;
        for (QWidget *w : FocusPlace::stops(scope)) {
            auto *button = qobject_cast<TextButton *>(w);
            order << (button ? button->text() : QString::fromLatin1(w->metaObject()->className()));
        }
        EXPECT_EQ(order, c.order);
    }
}

// What a part names for the ring is held only while it lives.
TEST(FocusRing, NamedControlsAreHeldWeakly)
{
    QWidget scope;
    auto *field = new QWidget(&scope);
    auto *frame = new QWidget(&scope);
    FocusRing::setOpening(&scope, field);
    FocusRing::setTarget(field, frame);
    EXPECT_EQ(FocusRing::opening(&scope), field);
    delete field;
    EXPECT_EQ(FocusRing::opening(&scope), nullptr);
    delete frame;
}

} // namespace
} // namespace zephlow
