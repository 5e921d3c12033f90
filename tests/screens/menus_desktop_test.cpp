// The panel's menus and pushed screens under the keyboard and the mouse, on
// a real X display, over the demo account and a second one: every menu
// opens on its chosen entry, the arrows inside it end nothing, Return keeps
// or picks what it should; a pushed screen opens on its Back button and
// gives the focus back where it was opened; a pointer press takes the ring.
#include "devmodes/demo.h"
#include "screens/activity/activity_screen.h"
#include "screens/activity/story_screen.h"
#include "screens/common/form_kit.h"
#include "screens/common/period_bar.h"
#include "screens/common/stat_tile.h"
#include "screens/mrr/movement_screen.h"
#include "screens/overview/overview_screen.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "screens/share/share_screen.h"
#include "panel_window_fixture.h"
#include "shell/window/root_view.h"
#include "ui/account_menu.h"
#include "ui/banners.h"
#include "ui/capped_scroll.h"
#include "ui/keyed_list.h"
#include "ui/main_header.h"
#include "ui/panel_shell.h"
#include "ui/sub_header.h"
#include "ui/tab_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace zephlow::test {
namespace {

// Types keys into the next menu that shows, once an entry is highlighted,
// and notes which one that was.
class MenuHand
{
public:
    explicit MenuHand(QList<Qt::Key> keys)
    {
        m_poll.setInterval(0);
        QObject::connect(&m_poll, &QTimer::timeout, [this, keys] {
            QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !menu->activeAction())
                return;
            m_poll.stop();
            highlighted = menu->activeAction()->text();
            for (Qt::Key key : keys)
                if (menu && menu->isVisible())
                    QTest::keyClick(menu, key);
            done = true;
        });
        m_poll.start();
    }

    QString highlighted;
    bool done = false;

private:
    QTimer m_poll;
};

class MenusDesktopTest : public PanelWindowTest {
protected:
    void SetUp() override
    {
        openPanel({Demo::account(now), preview(QStringLiteral("acct_beta"), QStringLiteral("Beta"))});
    }

    template <class T>
    T *child(const QString &name) const
    {
        return root->screen() ? root->screen()->findChild<T *>(name) : nullptr;
    }

    // Focus on the control as Tab gives it.
    static void keyboardFocus(QWidget *control)
    {
        control->setFocus(Qt::TabFocusReason);
        FocusRing::ring(control);
    }
};

// One menu of the panel: where it is, the control that opens it, where a
// click opens it, the value it sets and the title of its chosen entry.
struct MenuCase {
    const char *name;
    bool inSettings;
    std::function<QWidget *()> control;
    std::function<QPoint(QWidget *)> clickAt;
    std::function<QString()> value;
    std::function<QString()> chosenTitle;
};

QPoint centre(QWidget *w)
{
    return w->rect().center();
}

// Every menu with a chosen entry, opened by the keyboard and by the mouse:
// it opens on that entry and Return keeps it; Down, Up and Escape change
// nothing; Down and Return pick the next entry, Up and Return the one before.
TEST_F(MenusDesktopTest, EveryMenuOpensOnItsChosenEntry)
{
    const QString beta = QStringLiteral("acct_beta");
    store->setPeriod(Period::thisYear);
    store->setSelection(beta);
    const auto popUp = [this](const char *name) {
        return [this, name]() -> QWidget * { return child<PopUpButton>(QString::fromLatin1(name)); };
    };
    const auto popUpValue = [this](const char *name) {
        return [this, name] {
            const auto *b = child<PopUpButton>(QString::fromLatin1(name));
            return b ? b->chosen().toString() : QStringLiteral("(gone)");
        };
    };
    const auto popUpTitle = [this](const char *name) {
        return [this, name] {
            const auto *b = child<PopUpButton>(QString::fromLatin1(name));
            return b ? menuText(b->shownTitle()) : QString();
        };
    };
    const auto settingsCase = [&](const char *name) {
        return MenuCase{name, true, popUp(name), centre, popUpValue(name), popUpTitle(name)};
    };
    const MenuCase cases[] = {
        {"period", false, [this]() -> QWidget * { return overview() ? overview()->periodBar() : nullptr; },
         [](QWidget *bar) { return PeriodBar::layout(bar->width()).at(4).center().toPoint(); },
         [this] { return store->period().rawValue(); },
         [this] { return store->period().longTitle(); }},
        {"accounts", false,
         [this]() -> QWidget * { return root->shell() ? root->shell()->header()->accountMenu() : nullptr; }, centre,
         [this] { return store->selection().value_or(QStringLiteral("all")); },
         [this] { return store->selection() ? QStringLiteral("Beta") : QStringLiteral("All accounts"); }},
        settingsCase("currency"),
        settingsCase("avatarStyle"),
        settingsCase("menuBarMetric"),
        settingsCase("menuBarAccount"),
        settingsCase("pollSeconds"),
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inSettings && root->stack().isEmpty())
            root->push(Route::settings());
        spin();
        // Chosen: an entry other than the first, the one Return used to take.
        if (auto *b = dynamic_cast<PopUpButton *>(c.control())) {
            b->choose(b->entries().last().value);
            spin();
        }
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(byMouse ? "by mouse" : "by keyboard");
            const auto run = [&](const QList<Qt::Key> &keys) {
                QWidget *control = c.control();
                if (!control)
                    return QStringLiteral("(no control)");
                MenuHand hand(keys);
                if (byMouse) {
                    QTest::mouseClick(control, Qt::LeftButton, {}, c.clickAt(control));
                } else {
                    keyboardFocus(control);
                    press(Qt::Key_Space);
                }
                // The header's menu shows without waiting for it.
                EXPECT_TRUE(waitFor([&] { return hand.done; }));
                EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
                spin();
                return hand.highlighted;
            };
            const QString before = c.value();
            EXPECT_EQ(run({Qt::Key_Return}), c.chosenTitle());
            EXPECT_EQ(c.value(), before) << "open and Return keep the chosen entry";
            run({Qt::Key_Down, Qt::Key_Up, Qt::Key_Escape});
            EXPECT_EQ(c.value(), before);
            run({Qt::Key_Down, Qt::Key_Return});
            EXPECT_NE(c.value(), before) << "Down picks the next entry";
            run({Qt::Key_Up, Qt::Key_Return});
            EXPECT_EQ(c.value(), before) << "Up picks the one before";
            EXPECT_TRUE(QApplication::focusWidget()) << "the focus is somewhere in the panel";
        }
    }
}

// The account row's menu has no chosen entry: it opens on its first, and
// the arrows and Escape inside it end nothing and change nothing.
TEST_F(MenusDesktopTest, TheAccountRowMenuTakesArrowsAndEscape)
{
    root->push(Route::settings());
    spin();
    const QList<AccountConfig> accounts = store->accounts();
    for (const bool byMouse : {false, true}) {
        QWidget *menuButton = child<QWidget>(QStringLiteral("rowMenu"));
        ASSERT_TRUE(menuButton);
        MenuHand hand({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Escape});
        if (byMouse) {
            QTest::mouseClick(menuButton, Qt::LeftButton, {}, menuButton->rect().center());
        } else {
            keyboardFocus(menuButton);
            press(Qt::Key_Return);
        }
        ASSERT_TRUE(waitFor([&] { return hand.done; }));
        EXPECT_EQ(hand.highlighted, QStringLiteral("Rename\u2026"));
        spin();
        EXPECT_EQ(store->accounts(), accounts);
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(QStringLiteral("rowMenu")));
    }
}

// Return on a tile or a row opens its screen with the focus on the Back
// button, ringed, so Space there goes back, and back on what opened it.
TEST_F(MenusDesktopTest, APushedScreenOpensOnItsBackButton)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> opener;
        std::function<bool()> opened;
        std::function<bool()> back;
        Qt::Key leave;
    };
    KeyedList *list = nullptr;
    QString row;
    const auto onOverview = [this] { return overview() != nullptr; };
    const auto onMovement = [this] { return dynamic_cast<MovementScreen *>(root->screen()) != nullptr; };
    const auto onStory = [this] { return dynamic_cast<StoryScreen *>(root->screen()) != nullptr; };
    const auto activityList = [this]() -> KeyedList * {
        auto *screen = dynamic_cast<ActivityScreen *>(root->screen());
        return screen ? screen->list() : nullptr;
    };
    const Case cases[] = {
        {"tile, Space on Back", [this]() -> QWidget * { return overview()->netNewTile(); }, onMovement, onOverview,
         Qt::Key_Space},
        {"tile, Escape", [this]() -> QWidget * { return overview()->netNewTile(); }, onMovement, onOverview,
         Qt::Key_Escape},
        {"activity row, Space on Back",
         [&]() -> QWidget * {
             root->select(Tab::activity);
             list = activityList();
             return list;
         },
         onStory, [&] { return activityList() != nullptr; }, Qt::Key_Space},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->select(Tab::overview);
        spin();
        QWidget *opener = c.opener();
        ASSERT_TRUE(opener);
        keyboardFocus(opener);
        // The list opens the story of its current row, wherever it was left.
        if (opener == list) {
            row = list->currentKey().value_or(QString());
            ASSERT_FALSE(row.isEmpty());
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor(c.opened));
        spin();
        auto *header = root->screen()->findChild<SubHeader *>();
        ASSERT_TRUE(header);
        EXPECT_EQ(QApplication::focusWidget(), header->backButton());
        EXPECT_TRUE(header->backButton()->ringed());
        ASSERT_TRUE(shownRing());
        save(root->grab().toImage(), QStringLiteral("desktop-focus-on-back"), Scheme::light);

        press(c.leave);
        ASSERT_TRUE(waitFor(c.back));
        spin();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        if (onOverview()) {
            EXPECT_EQ(focused, overview()->netNewTile());
        } else {
            EXPECT_EQ(focused, activityList());
            EXPECT_EQ(activityList()->currentKey(), row);
        }
        EXPECT_TRUE(FocusRing::ringed(focused));
    }
}

// A press of the pointer anywhere takes the ring away: after Escape out of
// Settings the ring is on the gear, and a click on a tab or on a control
// that does not take the focus leaves no ring anywhere.
TEST_F(MenusDesktopTest, APointerPressTakesTheRing)
{
    IconButton *gear = root->shell()->header()->settingsButton();
    keyboardFocus(gear);
    press(Qt::Key_Return);
    ASSERT_EQ(root->stack(), QList<Route>({Route::settings()}));
    press(Qt::Key_Escape);
    ASSERT_TRUE(root->stack().isEmpty());
    ASSERT_TRUE(gear->ringed());
    ASSERT_TRUE(shownRing());

    TabButton *activity = root->shell()->tabBar()->button(1);
    QTest::mouseClick(activity, Qt::LeftButton, {}, activity->rect().center());
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ActivityScreen *>(root->screen()) != nullptr; }));
    spin();
    EXPECT_FALSE(gear->ringed());
    EXPECT_FALSE(shownRing());

    // A click that opens a menu: while it shows, no ring is left on the
    // control that had it.
    keyboardFocus(gear);
    ASSERT_TRUE(shownRing());
    AccountMenu *accounts = root->shell()->header()->accountMenu();
    ASSERT_TRUE(accounts);
    bool ringWhileOpen = true;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->activeAction())
            return;
        look.stop();
        ringWhileOpen = shownRing() != nullptr;
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    look.start();
    QTest::mouseClick(accounts, Qt::LeftButton, {}, accounts->rect().center());
    ASSERT_TRUE(waitFor([&] { return !look.isActive() && !QApplication::activePopupWidget(); }));
    EXPECT_FALSE(ringWhileOpen);
    // Closed by a key, the menu leaves the focus on the control it belongs
    // to, not on the one the ring was taken from.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == accounts; }));
    EXPECT_FALSE(gear->ringed());
}

// The arrows stop on "More" without opening its menu, the ring then around
// that segment; Down, Return or Space opens it there, on the period shown.
TEST_F(MenusDesktopTest, ArrowsStopOnMoreAndAKeyThereOpensItsMenu)
{
    store->setPeriod(Period::last30);
    spin();
    PeriodBarView *bar = overview()->periodBar();
    keyboardFocus(bar);
    const QRectF more = PeriodBar::layout(bar->width()).at(4);

    // Each menu that opens: the item it shows highlighted; closed at once.
    QStringList opened;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->activeAction())
            return;
        opened << menu->activeAction()->text();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    watch.start();
    const auto key = [](Qt::Key k) {
        press(k);
        EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
        spin();
    };

    key(Qt::Key_Right);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(store->period(), Period::last30);
    EXPECT_EQ(bar->focusShape().rect, more);
    save(root->grab().toImage(), QStringLiteral("desktop-focus-on-more"), Scheme::light);
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Space})
        key(k);
    EXPECT_EQ(opened, QStringList(3, Period(Period::thisMonth).longTitle()));
    EXPECT_EQ(QApplication::focusWidget(), bar);
    EXPECT_TRUE(FocusRing::ringed(bar));
    EXPECT_EQ(bar->focusShape().rect, more) << "Escape leaves the keys on More";
    EXPECT_EQ(store->period(), Period::last30);

    // Back onto a direct segment, which the arrow picks; the ring goes
    // around the bar again.
    key(Qt::Key_Left);
    EXPECT_EQ(store->period(), Period::last30);
    EXPECT_EQ(bar->focusShape().rect, QRectF(bar->rect()));
    key(Qt::Key_Left);
    EXPECT_EQ(store->period(), Period::last7);

    // With a period of the menu chosen, Down opens it on that period.
    store->setPeriod(Period::thisYear);
    spin();
    opened.clear();
    key(Qt::Key_Down);
    EXPECT_EQ(opened, QStringList{Period(Period::thisYear).longTitle()});
}

// The arrows stay inside a pop-up button: Down and Up open its menu, as on a
// combo box, and Left and Right do nothing; none takes the focus elsewhere.
TEST_F(MenusDesktopTest, ArrowsOnAPopUpButtonOpenItsMenuAndNeverLeaveIt)
{
    const auto settingsChild = [this](const char *name) {
        return [this, name]() -> QWidget * {
            if (root->stack().isEmpty())
                root->push(Route::settings());
            spin();
            return child<QWidget>(QString::fromLatin1(name));
        };
    };
    const std::pair<const char *, std::function<QWidget *()>> cases[] = {
        {"accounts",
         [this]() -> QWidget * {
             root->select(Tab::overview);
             spin();
             return root->shell()->header()->accountMenu();
         }},
        {"currency", settingsChild("currency")},
        {"avatarStyle", settingsChild("avatarStyle")},
        {"menuBarMetric", settingsChild("menuBarMetric")},
        {"menuBarAccount", settingsChild("menuBarAccount")},
        {"pollSeconds", settingsChild("pollSeconds")},
        {"rowMenu", settingsChild("rowMenu")},
    };
    for (const auto &[name, control] : cases) {
        SCOPED_TRACE(name);
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) {
            QWidget *button = control();
            ASSERT_TRUE(button);
            keyboardFocus(button);
            const bool opens = key == Qt::Key_Down || key == Qt::Key_Up;
            MenuHand hand({Qt::Key_Escape});
            press(key);
            if (opens) {
                EXPECT_TRUE(waitFor([&] { return hand.done; })) << "the menu opens";
            }
            EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
            spin();
            EXPECT_EQ(hand.done, opens);
            EXPECT_EQ(focused(), control()) << "the keys stay on the button";
        }
    }
}

// With two accounts the header reads as it stands: the account menu, then
// refresh and settings.
TEST_F(MenusDesktopTest, TheHeaderReadsFromItsAccountMenu)
{
    MainHeader *header = root->shell()->header();
    ASSERT_TRUE(header->accountMenu());
    keyboardFocus(header->accountMenu());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), header->refreshButton());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), header->settingsButton());
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), header->accountMenu());
}

// The mean luminance of an image, 0 to 255.
double meanLuminance(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            sum += 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
        }
    return rgb.isNull() ? 0 : sum / (double(rgb.width()) * rgb.height());
}

// Every menu of the panel is drawn in the panel's scheme: dark over the dark
// panel, light over the light one, and an open menu follows a switch.
TEST_F(MenusDesktopTest, EveryMenuFollowsTheScheme)
{
    store->setSelection(QStringLiteral("acct_beta"));
    struct Case {
        const char *name;
        bool inSettings;
        std::function<QWidget *()> control;
    };
    const auto popUp = [this](const char *name) {
        return [this, name]() -> QWidget * { return child<QWidget>(QString::fromLatin1(name)); };
    };
    const Case cases[] = {
        {"period", false, [this]() -> QWidget * { return overview() ? overview()->periodBar() : nullptr; }},
        {"accounts", false,
         [this]() -> QWidget * { return root->shell() ? root->shell()->header()->accountMenu() : nullptr; }},
        {"currency", true, popUp("currency")},
        {"avatarStyle", true, popUp("avatarStyle")},
        {"menuBarMetric", true, popUp("menuBarMetric")},
        {"menuBarAccount", true, popUp("menuBarAccount")},
        {"pollSeconds", true, popUp("pollSeconds")},
        {"rowMenu", true, popUp("rowMenu")},
    };
    // Opens the control's menu, and measures it in each scheme in
    // turn while it is open before closing it.
    const auto measure = [](QWidget *control, const QList<Scheme> &schemes) {
        QList<double> seen;
        QImage last;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !menu->activeAction())
                return;
            poll.stop();
            for (const Scheme s : schemes) {
                Appearance::instance().setOverride(s);
                spin();
                last = menu->grab().toImage();
                seen << meanLuminance(last);
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        poll.start();
        // By the mouse: More on the period bar, the middle of any other.
        const auto *bar = dynamic_cast<PeriodBarView *>(control);
        const QPoint at = bar ? PeriodBar::layout(bar->width()).at(4).center().toPoint() : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        EXPECT_TRUE(waitFor([&] { return seen.size() == schemes.size(); }));
        EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
        return std::pair{seen, last};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SchemeOverride dark(Scheme::dark);
        if (c.inSettings && root->stack().isEmpty())
            root->push(Route::settings());
        spin();
        QWidget *control = c.control();
        ASSERT_TRUE(control);
        const auto [dark1, image] = measure(control, {Scheme::dark});
        ASSERT_EQ(dark1.size(), 1);
        EXPECT_LT(dark1[0], 100) << "a dark menu in the dark scheme";
        save(image, QStringLiteral("desktop-menu-") + QString::fromLatin1(c.name), Scheme::dark);
        // Opened in the light scheme, then switched while open.
        Appearance::instance().setOverride(Scheme::light);
        spin();
        const auto [both, _] = measure(c.control(), {Scheme::light, Scheme::dark});
        ASSERT_EQ(both.size(), 2);
        EXPECT_GT(both[0], 150) << "a light menu in the light scheme";
        EXPECT_LT(both[1], 100) << "the open menu follows the switch";
    }
}

// The menu a right click opens in a text field is the toolkit's own (Undo,
// Cut, Copy, Paste): it takes the panel's scheme like the panel's menus, in
// every field the panel has, and follows a switch while open.
TEST_F(MenusDesktopTest, TextFieldMenusFollowTheScheme)
{
    const QString beta = QStringLiteral("acct_beta");
    const auto accounts = [this]() -> AccountsSection * {
        auto *settings = dynamic_cast<SettingsScreen *>(root->screen());
        return settings ? settings->accounts() : nullptr;
    };
    struct Case {
        const char *name;
        std::function<void()> open;
        std::function<QLineEdit *()> field;
    };
    const auto inSettings = [this] {
        if (root->stack().isEmpty())
            root->push(Route::settings());
    };
    const Case cases[] = {
        {"key field",
         [&] {
             inSettings();
             accounts()->setAdding(true);
         },
         [&]() -> QLineEdit * { return accounts()->connectForm()->keyField()->edit(); }},
        {"name field", [&] { accounts()->setAdding(true); },
         [&]() -> QLineEdit * { return accounts()->connectForm()->nameField()->edit(); }},
        {"rename field", [&] { accounts()->startRename(beta); },
         [&]() -> QLineEdit * {
             for (QLineEdit *edit : accounts()->findChildren<QLineEdit *>())
                 if (edit->placeholderText() == QStringLiteral("Name"))
                     return edit;
             return nullptr;
         }},
        {"Name on card",
         [this] {
             while (!root->stack().isEmpty())
                 root->pop();
             root->select(Tab::share);
         },
         [this]() -> QLineEdit * {
             auto *share = dynamic_cast<ShareScreen *>(root->screen());
             return share ? share->nameEdit() : nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        spin();
        QLineEdit *field = c.field();
        ASSERT_TRUE(field);
        CappedScroll::revealWhole(field);
        spin();
        ASSERT_TRUE(field->isVisible());
        for (const Scheme opened : {Scheme::dark, Scheme::light}) {
            SchemeOverride scheme(opened);
            spin();
            QList<double> seen;
            QImage image;
            QTimer poll;
            poll.setInterval(0);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible())
                    return;
                poll.stop();
                spin();
                image = menu->grab().toImage();
                seen << meanLuminance(image);
                // Switched while open.
                Appearance::instance().setOverride(opened == Scheme::dark ? Scheme::light : Scheme::dark);
                spin();
                seen << meanLuminance(menu->grab().toImage());
                QTest::keyClick(menu, Qt::Key_Escape);
            });
            poll.start();
            // A right click, as the user makes it: the press opens the menu.
            const QPoint at = field->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
            QApplication::sendEvent(field, &event);
            EXPECT_TRUE(waitFor([&] { return seen.size() == 2; }));
            EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
            ASSERT_EQ(seen.size(), 2);
            if (opened == Scheme::dark) {
                EXPECT_LT(seen[0], 100) << "a dark menu in the dark scheme";
                EXPECT_GT(seen[1], 150) << "the open menu follows the switch";
                save(image, QStringLiteral("desktop-field-menu-") + QString::fromLatin1(c.name).replace(u' ', u'-'),
                     Scheme::dark);
            } else {
                EXPECT_GT(seen[0], 150) << "a light menu in the light scheme";
                EXPECT_LT(seen[1], 100) << "the open menu follows the switch";
            }
        }
    }
}

} // namespace
} // namespace zephlow::test
