// A keyboard user changing settings in the panel over the demo account, on a
// real X display: after each kind of change the card made anew gives the
// focus back to the same control with its ring, Tab goes on in reading
// order, and a card that changes by itself leaves the focus where it is.
#include "devmodes/demo.h"
#include "screens/common/form_kit.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "panel_window_fixture.h"
#include "shell/window/root_view.h"
#include "ui/banners.h"
#include "ui/capped_scroll.h"
#include "ui/main_header.h"
#include "ui/paint_context.h"
#include "ui/panel_shell.h"
#include "ui/sub_header.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace zephlow::test {
namespace {

class SettingsKeyboardDesktopTest : public PanelWindowTest {
protected:
    void SetUp() override
    {
        services.services().launchesAtLogin = [this] { return loginItem; };
        services.services().setLaunchAtLogin = [this](bool on, const std::function<void(std::optional<QString>)> &done) {
            loginItem = on;
            done(std::nullopt);
        };
        openPanel({Demo::account(now)});
        if (HasFatalFailure())
            return;
        // Into Settings as a keyboard user gets there: Tab to the gear.
        IconButton *gear = root->shell()->header()->settingsButton();
        for (int i = 0; i < 40 && QApplication::focusWidget() != gear; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), gear);
        press(Qt::Key_Return);
        ASSERT_EQ(root->stack(), QList<Route>({Route::settings()}));
        ASSERT_TRUE(screen());
        spin();
    }

    SettingsScreen *screen() const { return dynamic_cast<SettingsScreen *>(root->shell()->content()); }
    static QString focusedKey() { return focused() ? focusKey(focused()) : QString(); }

    // Tabs until the control of that key has the focus.
    bool tabTo(const QString &key)
    {
        for (int i = 0; i < 120; ++i) {
            if (focusedKey() == key)
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }

    // The key of the control Tab goes to from the focused one; the focus
    // comes back after.
    QString nextKey()
    {
        QWidget *from = focused();
        press(Qt::Key_Tab);
        const QString next = focusedKey();
        press(Qt::Key_Backtab);
        EXPECT_EQ(focused(), from) << "Backtab comes back";
        return next;
    }

    // The focus on a control of that key, the ring around it and not
    // around its card.
    void expectRingedOn(const QString &key)
    {
        QWidget *w = focused();
        ASSERT_TRUE(w);
        EXPECT_EQ(focusKey(w), key) << w->metaObject()->className();
        EXPECT_TRUE(FocusRing::ringed(w));
        QWidget *ring = shownRing();
        ASSERT_TRUE(ring);
        const QRect control(w->mapTo(root.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(ring->geometry().intersects(control));
        EXPECT_LE(ring->geometry().height(), control.height() + 16) << "a ring around the control only";
    }

    // Runs pick on the menu the next key opens, once it shows on its item:
    // looked for until then, for up to ten seconds, since a busy machine can
    // take its time showing it.
    static void onMenu(const std::function<void(QMenu &)> &pick)
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, pick, tries = 0]() mutable {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            const bool shown = menu && menu->isVisible() && menu->activeAction();
            if (!shown && ++tries < 1000)
                return;
            poll->stop();
            poll->deleteLater();
            if (shown)
                pick(*menu);
        });
        poll->start();
    }

    static QAction *item(QMenu &menu, const QString &title)
    {
        for (QAction *action : menu.actions())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    bool loginItem = false;
};

// Each kind of change by keys: the control changed has the focus again,
// ringed, and Tab goes on to the control that followed it before.
TEST_F(SettingsKeyboardDesktopTest, AChangedCardGivesTheFocusBackToTheSameControl)
{
    struct Case {
        const char *name;
        QString key;
        std::function<void()> change;
        std::function<void()> check;
    };
    const QString account = store->accounts()[0].id;
    const QString oldName = store->accounts()[0].name;
    const QList<Case> cases{
        {"switch-space", QStringLiteral("launchAtLogin"), [] { press(Qt::Key_Space); },
         [this] { EXPECT_TRUE(loginItem); }},
        {"segmented-arrows", QStringLiteral("chartStyle"),
         [this] {
             press(Qt::Key_Right);
             spin();
             expectRingedOn(QStringLiteral("chartStyle"));
             EXPECT_EQ(store->settings().chartStyle(), ChartStyle::wave);
             press(Qt::Key_Left);
         },
         [this] { EXPECT_EQ(store->settings().chartStyle(), ChartStyle::bars); }},
        {"menu-pick", QStringLiteral("avatarStyle"),
         [] {
             onMenu([](QMenu &menu) {
                 menu.setActiveAction(item(menu, QStringLiteral("Initials")));
                 QTest::keyClick(&menu, Qt::Key_Return);
             });
             press(Qt::Key_Space);
         },
         [this] { EXPECT_EQ(store->settings().avatarStyle(), AvatarStyle::initials); }},
        {"rename-return", QStringLiteral("rowMenu:") + account,
         [this, account] {
             onMenu([](QMenu &menu) {
                 menu.setActiveAction(item(menu, QStringLiteral("Rename\u2026")));
                 QTest::keyClick(&menu, Qt::Key_Return);
             });
             press(Qt::Key_Space);
             spin();
             // The editor opens with the focus in its field.
             auto *edit = qobject_cast<QLineEdit *>(focused());
             ASSERT_TRUE(edit);
             expectRingedOn(QStringLiteral("rename:") + account);
             press(Qt::Key_End);
             QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral(" 2"));
             press(Qt::Key_Return);
         },
         [this, oldName] { EXPECT_EQ(store->accounts()[0].name, oldName + QStringLiteral(" 2")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tabTo(c.key));
        const QString next = nextKey();
        ASSERT_FALSE(next.isEmpty());
        const QPointer<QWidget> before = focused();
        c.change();
        spin();
        c.check();
        EXPECT_TRUE(before.isNull() || before != focused()) << "the card was made anew";
        expectRingedOn(c.key);
        save(root->grab().toImage(), QStringLiteral("desktop-settings-ring-") + QLatin1String(c.name),
             PaintContext::of(root.get()).scheme);
        // Tab reads on from here, to what followed before and lies below or
        // to the right.
        const QRect from(focused()->mapTo(root.get(), QPoint(0, 0)), focused()->size());
        press(Qt::Key_Tab);
        EXPECT_EQ(focusedKey(), next);
        ASSERT_TRUE(focused());
        const QPoint to = focused()->mapTo(root.get(), QPoint(0, 0));
        EXPECT_TRUE(to.y() > from.center().y() || (to.y() >= from.top() && to.x() > from.left()))
            << focusedKey().toStdString();
    }
}

// The Tray item card is made anew whenever what it shows changes (its figure,
// its interval); focus in it stays on its control, focus elsewhere stays
// where it is, and Tab still reads on.
TEST_F(SettingsKeyboardDesktopTest, ACardChangingByItselfLeavesTheFocusAlone)
{
    const auto newFigure = [this] {
        const QPointer<QWidget> picker = screen()->menuBar()->findChild<QWidget *>(QStringLiteral("pollSeconds"));
        // What the card shows changes without the user: here its interval.
        store->setPollSeconds(store->pollSeconds() == 30 ? 60 : 30);
        spin();
        EXPECT_TRUE(picker.isNull() || !picker->isVisible()) << "the card was made anew";
    };
    for (const QString &key : {QStringLiteral("pollSeconds"), QStringLiteral("haptics")}) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(tabTo(key));
        const QString next = nextKey();
        newFigure();
        expectRingedOn(key);
        press(Qt::Key_Tab);
        EXPECT_EQ(focusedKey(), next);
    }
}

// The links in the credits under the cards: Tab reaches each one in reading
// order with the ring around that link alone, Return or Space opens it in
// the browser, and Tab past the last goes on to the footer.
TEST_F(SettingsKeyboardDesktopTest, TheCreditLinksAreReachedOneByOneAndOpenByKey)
{
    OpenedLinks opened;
    const QStringList targets{QStringLiteral("https://rsms.me/inter/"), QStringLiteral("https://fonts.google.com/icons"),
        QStringLiteral("https://docs.stripe.com/keys"), QStringLiteral("https://status.stripe.com")};
    ASSERT_TRUE(tabTo(QStringLiteral("credit")));
    QRect previous;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].toStdString());
        if (i > 0)
            press(Qt::Key_Tab);
        QWidget *label = focused();
        ASSERT_TRUE(label);
        ASSERT_EQ(focusKey(label), QStringLiteral("credit"));
        EXPECT_TRUE(FocusRing::ringed(label));
        QWidget *ring = shownRing();
        ASSERT_TRUE(ring);
        const QRect line(label->mapTo(root.get(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(ring->geometry().intersects(line));
        EXPECT_LT(ring->geometry().width(), line.width() / 2) << "around the link, not the line";
        EXPECT_TRUE(root->rect().contains(ring->geometry())) << "scrolled into view";
        // Each next link lies on from the one before, in reading order (in
        // the credits' own place: the screen scrolls on the way).
        const QRect place(label->parentWidget()->mapFrom(root.get(), ring->geometry().topLeft()), ring->size());
        EXPECT_TRUE(previous.isNull() || place.top() > previous.top()
                    || (place.top() == previous.top() && place.left() > previous.left()));
        previous = place;
        press(i % 2 == 0 ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_EQ(opened.urls.size(), i + 1);
        EXPECT_EQ(opened.urls.last(), QUrl(targets[i]));
    }
    press(Qt::Key_Tab);
    ASSERT_TRUE(focused());
    EXPECT_NE(focusKey(focused()), QStringLiteral("credit")) << "Tab leaves the credits after the last link";
    // Back from the footer with the credits scrolled out of view: the last
    // link comes into view with its whole ring.
    auto *scroll = screen()->findChild<CappedScroll *>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(0);
    spin();
    press(Qt::Key_Backtab);
    ASSERT_TRUE(shownRing());
    EXPECT_EQ(focused()->parentWidget()->mapFrom(root.get(), shownRing()->geometry().topLeft()), previous.topLeft())
        << "back on the last link";
    EXPECT_EQ(shownRing()->height(), previous.height()) << "the whole ring in view";
    press(Qt::Key_Return);
    EXPECT_EQ(opened.urls.last(), QUrl(targets.last()));
}

// A click gives the focus to what was clicked, without a ring: Space then
// acts there and Tab goes on from there.
TEST_F(SettingsKeyboardDesktopTest, AClickedControlTakesTheNextKey)
{
    const auto churn = [this] { return screen()->findChild<MiniSwitch *>(QStringLiteral("chartChurn")); };
    ASSERT_TRUE(churn());
    auto *scroll = screen()->findChild<CappedScroll *>();
    scroll->ensureWidgetVisible(churn());
    spin();
    const bool was = store->settings().chartChurn();
    QTest::mouseClick(churn(), Qt::LeftButton, {}, churn()->rect().center());
    ASSERT_TRUE(waitFor([&] { return store->settings().chartChurn() != was; }));
    spin();
    EXPECT_EQ(focused(), churn());
    EXPECT_FALSE(shownRing()) << "no ring after a click";
    press(Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return store->settings().chartChurn() == was; })) << "Space toggles it back";
    spin();
    ASSERT_EQ(focused(), churn());

    // Tab moves on at once, to the control after it.
    QTest::mouseClick(churn(), Qt::LeftButton, {}, churn()->rect().center());
    spin();
    const QList<QWidget *> stops = FocusPlace::stops(screen());
    const qsizetype at = stops.indexOf(churn());
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, stops.size());
    QWidget *next = stops[at + 1];
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), next);
    EXPECT_TRUE(FocusRing::ringed(next));
}

// A click on a control the view shows only in part, half under the header
// above it or behind its bottom edge, brings its whole row into view, as Tab
// does; a click on one in view leaves the view where it is.
TEST_F(SettingsKeyboardDesktopTest, AClickOnAHalfHiddenControlBringsItIntoView)
{
    // The one that shows: the card makes its rows anew after a change.
    const auto control = [this]() -> MiniSwitch * {
        for (MiniSwitch *s : screen()->findChildren<MiniSwitch *>(QStringLiteral("backgroundMode")))
            if (s->isVisible())
                return s;
        return nullptr;
    };
    ASSERT_TRUE(control());
    auto *scroll = screen()->findChild<CappedScroll *>();
    QScrollBar *bar = scroll->verticalScrollBar();
    QWidget *viewport = scroll->viewport();
    const auto inView = [&](QWidget *w) {
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    enum class Hidden { top, none, bottom };
    struct Case {
        const char *name;
        Hidden hidden;
    };
    const Case cases[] = {
        {"half under the header", Hidden::top},
        {"in view", Hidden::none},
        {"half behind the bottom edge", Hidden::bottom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MiniSwitch *button = control();
        const QRect r(button->mapTo(scroll->widget(), QPoint(0, 0)), button->size());
        const int middle = r.top() + r.height() / 2;
        const int offset = c.hidden == Hidden::top      ? middle
                           : c.hidden == Hidden::bottom ? middle - viewport->height()
                                                        : middle - viewport->height() / 2;
        bar->setValue(offset);
        spin();
        ASSERT_EQ(bar->value(), offset);
        ASSERT_EQ(inView(button), c.hidden == Hidden::none);
        // On the half that shows.
        const int y = c.hidden == Hidden::top ? r.height() * 3 / 4 : c.hidden == Hidden::bottom ? r.height() / 4
                                                                                            : r.height() / 2;
        const bool was = store->backgroundMode();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(r.width() / 2, y));
        ASSERT_TRUE(waitFor([&] { return store->backgroundMode() != was; })) << "the click did its work";
        spin();
        ASSERT_TRUE(control());
        EXPECT_TRUE(inView(control()->parentWidget())) << "the whole row";
        if (c.hidden == Hidden::none) {
            EXPECT_EQ(bar->value(), offset);
        }
        EXPECT_FALSE(shownRing());
    }
}

// The arrows stay inside their control: Up on Back stays on Back (it once
// went round to Quit), and Up then Return goes back.
TEST_F(SettingsKeyboardDesktopTest, ArrowsOnBackStayOnBack)
{
    auto *header = screen()->findChild<SubHeader *>();
    ASSERT_TRUE(header);
    ASSERT_EQ(focused(), header->backButton());
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right}) {
        press(key);
        EXPECT_EQ(focused(), header->backButton());
    }
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    EXPECT_TRUE(root->stack().isEmpty()) << "back, and the program still runs";
}

// "Add another Stripe account" opens the connect form with the focus in its
// key field, by a click as by keys, so the key pasted or typed next goes
// there; the ring shows after keys only.
TEST_F(SettingsKeyboardDesktopTest, AddingAnAccountPutsTheFocusInTheKeyField)
{
    struct Case {
        const char *name;
        bool keys;
        Qt::Key key = Qt::Key_Space;
    };
    const Case cases[] = {{"by Space", true}, {"by Return", true, Qt::Key_Return}, {"by a click", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keys) {
            ASSERT_TRUE(tabTo(QStringLiteral("addAccount")));
            press(c.key);
        } else {
            auto *add = screen()->findChild<RowButton *>(QStringLiteral("addAccount"));
            ASSERT_TRUE(add);
            CappedScroll::reveal(add);
            spin();
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        }
        ASSERT_TRUE(waitFor([this] { return screen()->findChild<ConnectForm *>() != nullptr; }));
        spin();
        ConnectForm *form = screen()->findChild<ConnectForm *>();
        QLineEdit *edit = form->keyField()->edit();
        EXPECT_EQ(focused(), edit);
        EXPECT_EQ(FocusRing::ringed(edit), c.keys);
        EXPECT_EQ(shownRing() != nullptr, c.keys);
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("rk_test_1"));
        EXPECT_EQ(form->keyField()->key(), QStringLiteral("rk_test_1"));
        save(root->grab().toImage(),
             QStringLiteral("desktop-settings-add-account-") + QString::fromLatin1(c.name).replace(' ', '-'),
             Scheme::light);
        // Closed again for the next case, back on the row that opened it.
        for (TextButton *cancel : screen()->findChildren<TextButton *>())
            if (focusKey(cancel) == QStringLiteral("cancelAdding"))
                cancel->click();
        ASSERT_TRUE(waitFor([this] { return screen()->findChild<ConnectForm *>() == nullptr; }));
        spin();
    }
}

// The connect form's error comes into view when it appears, below the form's
// last line.
TEST_F(SettingsKeyboardDesktopTest, TheConnectFormsErrorComesIntoView)
{
    auto *add = screen()->findChild<RowButton *>(QStringLiteral("addAccount"));
    ASSERT_TRUE(add);
    add->click();
    spin();
    auto *form = screen()->findChild<ConnectForm *>();
    ASSERT_TRUE(form);
    auto *scroll = screen()->findChild<CappedScroll *>();
    scroll->verticalScrollBar()->setValue(0);
    spin();
    QTest::keyClicks(form->keyField()->edit(), QStringLiteral("   "));
    form->connectButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->banner() != nullptr; }));
    ErrorBanner *banner = form->banner();
    QWidget *viewport = scroll->viewport();
    EXPECT_TRUE(waitFor([&] {
        const QRect view(viewport->mapTo(root.get(), QPoint(0, 0)), viewport->size());
        return view.contains(QRect(banner->mapTo(root.get(), QPoint(0, 0)), banner->size()));
    })) << "the whole message in view";
    save(root->grab().toImage(), QStringLiteral("desktop-connect-error-in-view"), Scheme::light);
}

} // namespace
} // namespace zephlow::test
