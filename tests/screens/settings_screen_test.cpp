// The settings screen over a store with fake keys and a fake Stripe.
#include "screens_support.h"

#include "core/build_info.h"
#include "panel/screen_table.h"
#include "screens/common/form_kit.h"
#include "screens/overview/overview_screen.h"
#include "screens/screens.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "support/seen_text.h"
#include "ui/banners.h"
#include "ui/buttons.h"
#include "ui/capped_scroll.h"
#include "ui/sub_header.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace zephlow::test {
namespace {

// Each test builds its own Store and then a SettingsScreen over it, drives the rows by object name
// or through the sections' own methods, and reads the result back from the store, the settings or
// the fakes. Changes to the store or settings reach the rows on a later turn of the event loop, so
// tests call spin() before they look at the rows again.
class SettingsScreenTest : public ScreenStoreTest {
protected:
    SettingsScreenTest()
    {
        // A count stands in for playing the sound, so a test can tell how often the screen asked
        // for a preview.
        services.services().previewSound = [this] { ++previews; };
    }
    // The navigation callback does nothing and the back callback only counts. That callback
    // captures the fixture, so a screen must not outlive it; screens are locals of the test
    // bodies, which end first.
    ScreenContext context(Store &store)
    {
        return {store, [](const Route &) {}, [this] { ++backs; }, Route::settings()};
    }
    // Finds a descendant by type and object name. A miss is recorded as a failure but does not
    // stop the test, and the caller gets null. Rows can be deleted and made anew, so look a widget
    // up again after spin() instead of keeping the pointer from before.
    template <class T>
    static T *child(QWidget *in, const QString &name)
    {
        T *found = in->findChild<T *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // Collects the non-empty label texts in the order findChildren gives them; the haptics and
    // usage test relies on that order when it reads the last one.
    static QStringList texts(QWidget *in)
    {
        QStringList list;
        // isVisibleTo() asks whether the label would show if the given widget did, so this also
        // works on a screen that has not been shown yet. isVisible() would be false for all its
        // labels.
        for (const QLabel *label : in->findChildren<QLabel *>())
            if (label->isVisibleTo(in) && !label->text().isEmpty())
                list << label->text();
        return list;
    }

    // Both counters start at zero in each test, because googletest makes a new fixture object for
    // every TEST_F.
    int previews = 0;
    int backs = 0;
};

TEST_F(SettingsScreenTest, FirstStartShowsTheDefaultsAndWritesNothing)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    // The spy starts after the account is added and before the screen is built, so it counts
    // writes caused by opening the screen and none that adding the account may have made.
    QSignalSpy writes(settings.get(), &Settings::changed);
    SettingsScreen screen(context(store), false);
    screen.show();
    spin();
    EXPECT_EQ(writes.count(), 0) << "opening the screen never writes a setting";
    EXPECT_EQ(previews, 0) << "opening the screen never plays the sound";

    EXPECT_EQ(child<PopUpButton>(&screen, "currency")->shownTitle(), "Automatic (USD)");
    EXPECT_EQ(child<Segmented>(&screen, "chartStyle")->selected(), 0);
    EXPECT_EQ(child<PopUpButton>(&screen, "avatarStyle")->shownTitle(), "Illustrated");
    struct Switch {
        QString name;
        bool on;
    };
    // The names are the object names of the switches, and the values are what each must show while
    // no setting has been written. A new default has to be changed here as well.
    const Switch switches[] = {
        {"chartChurn", false}, {"showPayments", false}, {"showEmails", true}, {"gravatar", true},
        {"backgroundMode", false}, {"notify.newSubscription", true}, {"notify.subscriptionChanged", true},
        {"notify.subscriptionCanceled", true}, {"notify.paymentReceived", false}, {"notify.paymentFailed", true},
        {"notify.refund", true}, {"notificationSound", true}, {"monthlyReminder", true}, {"haptics", true},
        {"shareUsageStats", true}, {"launchAtLogin", false},
    };
    for (const Switch &s : switches)
        EXPECT_EQ(child<MiniSwitch>(&screen, s.name)->isOn(), s.on) << s.name.toStdString();
    EXPECT_TRUE(texts(screen.notifications()).contains(SettingsTexts::backgroundNote(false)));
    EXPECT_EQ(screen.versionLabel()->text(), "Zephlow " + BuildInfo::version());
    // No update button is expected here; the footer test gets one by making updatesAvailable
    // answer true before it builds the screen.
    EXPECT_FALSE(screen.updatesButton());
    // One account gives the singular title. AccountRowsFollowTheStore checks the plural with two
    // accounts and the singular again with none.
    EXPECT_EQ(screen.accounts()->titleLabel()->text(), "Stripe account");
}

TEST_F(SettingsScreenTest, RowsAreMadeAnewOnlyWhenWhatTheyShowChanges)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    SettingsScreen screen(context(store), false);
    // A QPointer turns null when its widget is deleted, so it shows whether a row was made anew
    // without touching freed memory. The three rows come from different parts of the screen.
    const QList<QPointer<QWidget>> rows = {child<MiniSwitch>(&screen, "showEmails"),
                                           screen.accounts()->findChild<RowButton *>("addAccount"),
                                           child<PopUpButton>(&screen, "pollSeconds")};
    // A recompute and a new unread event change nothing these three rows show, so the same widgets
    // must still be there after the event loop has run.
    store.recompute();
    settings->setUnreadEventIds({QStringLiteral("evt_1")});
    spin();
    for (const QPointer<QWidget> &row : rows)
        EXPECT_TRUE(row && row->isVisibleTo(&screen));
    // The name is shown in the accounts card, so that card is rebuilt and its add row, rows[1], is
    // deleted with it. The showEmails switch, rows[0], stands elsewhere and must survive.
    store.renameAccount(store.accounts()[0].id, QStringLiteral("Renamed"));
    spin();
    EXPECT_FALSE(rows[1]) << "the accounts card follows the new name";
    EXPECT_TRUE(rows[0]);
}

TEST_F(SettingsScreenTest, SwitchesWriteTheirSettings)
{
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    // A click flips the default: refund notices start on and end off, while chartChurn and
    // showPayments start off and end on. The values are read without spin() in between, so the
    // write has to happen within the click itself.
    child<MiniSwitch>(&screen, "notify.refund")->click();
    child<MiniSwitch>(&screen, "chartChurn")->click();
    child<MiniSwitch>(&screen, "showPayments")->click();
    child<Segmented>(&screen, "chartStyle");
    child<PopUpButton>(&screen, "avatarStyle")->choose(QStringLiteral("initials"));
    EXPECT_FALSE(settings->isEnabled(NoticeKind::refund));
    EXPECT_TRUE(settings->chartChurn());
    EXPECT_TRUE(store.showPayments());
    EXPECT_EQ(settings->avatarStyle(), AvatarStyle::initials);
    child<PopUpButton>(&screen, "currency")->choose(QStringLiteral("auto"));
    EXPECT_EQ(settings->currency(), "auto");

    // A value written elsewhere shows on the next turn.
    settings->setEnabled(NoticeKind::refund, true);
    spin();
    EXPECT_TRUE(child<MiniSwitch>(&screen, "notify.refund")->isOn());
}

// Opening the screen with a currency the menu does not offer must not replace the saved value, and
// the button shows an empty title instead of claiming another choice.
TEST_F(SettingsScreenTest, ASavedCurrencyNoLongerHeldStaysSavedAndMatchesNoEntry)
{
    settings->setCurrency(QStringLiteral("jpy"));
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    PopUpButton *currency = child<PopUpButton>(&screen, "currency");
    EXPECT_EQ(currency->shownTitle(), "");
    // No account was added, so the menu holds a single entry, the automatic one, which choose()
    // picks below by its value "auto".
    EXPECT_EQ(currency->entries().size(), 1);
    EXPECT_EQ(settings->currency(), "jpy");
    currency->choose(QStringLiteral("auto"));
    EXPECT_EQ(settings->currency(), "auto");
}

TEST_F(SettingsScreenTest, SoundPreviewPlaysOnlyWhenTheUserTurnsItOn)
{
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    // The screen is shown because the checks on the preview button use isVisible(), which is false
    // for a child of a hidden window whatever the setting is.
    screen.show();
    // The sound is on by default, so this first click turns it off and must play nothing. The
    // second click turns it on and brings the count to 1.
    child<MiniSwitch>(&screen, "notificationSound")->click();
    EXPECT_EQ(previews, 0);
    EXPECT_FALSE(settings->notificationSound());
    // The preview button follows the setting on a later turn, so the loop has to run before its
    // visibility is read.
    spin();
    EXPECT_FALSE(child<IconButton>(&screen, "previewSound")->isVisible());
    child<MiniSwitch>(&screen, "notificationSound")->click();
    EXPECT_EQ(previews, 1);
    spin();
    EXPECT_TRUE(child<IconButton>(&screen, "previewSound")->isVisible());

    // Background mode greys the sound row and changes the note.
    child<MiniSwitch>(&screen, "backgroundMode")->click();
    spin();
    EXPECT_TRUE(store.backgroundMode());
    // Only the sound row is disabled; the check on the refund switch shows that the kinds of
    // notice can still be chosen in background mode.
    EXPECT_FALSE(child<QWidget>(&screen, "soundRow")->isEnabled());
    EXPECT_TRUE(child<MiniSwitch>(&screen, "notify.refund")->isEnabled());
    EXPECT_TRUE(texts(screen.notifications()).contains(SettingsTexts::backgroundNote(true)));
}

// The panel is asked to close first (the shell keeps a window that stands
// in for a missing tray), then the test goes out.
TEST_F(SettingsScreenTest, SendTestClosesThePanelAndSendsATest)
{
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    QStringList events;
    services.services().closePanel = [&] { events << "close panel"; };
    child<TextButton>(&screen, "sendTest")->click();
    EXPECT_EQ(events, QStringList{"close panel"});
    // The event is recorded at the click, before the fake sleep is released. The notification
    // itself is posted only after that wait.
    EXPECT_EQ(stats->events.last(), "test_notification_sent");
    // The send is waiting on the fake sleep. Without this release nothing would be posted and the
    // size check below would fail.
    sleep.releaseNext();
    ASSERT_EQ(notes->posts.size(), 1);
    // The title starts with U+200E, the left-to-right mark, which is invisible but part of the
    // text, so a comparison without it would fail.
    EXPECT_EQ(notes->posts[0].title.text(), QString::fromUtf8("\u200eNew Subscription"));
}

TEST_F(SettingsScreenTest, NotificationsNotAllowedOffersTheDesktopsSettingsWhereKnown)
{
    Store store(stripeParts());
    // The permission answer comes from a coroutine, so the screen is built first and takes the
    // answer in later; the checks that depend on it follow a spin().
    services.services().notificationsAllowed = []() -> QCoro::Task<bool> { co_return false; };
    {
        // This screen lives only inside the block. It is gone before openNotificationSettings is
        // set, so the desktop without a settings page and the one with it are tested on two
        // separate screens.
        SettingsScreen screen(context(store), false);
        screen.resize(400, screen.sizeHint().height());
        screen.show();
        spin();
        EXPECT_FALSE(screen.findChild<TextButton *>("openNotificationSettings"));
        EXPECT_FALSE(texts(screen.notifications()).contains("Click a notification to open it in Stripe."));
        // Nothing to open, but the user is told why no notification comes.
        QLabel *off = child<QLabel>(&screen, "notificationsOff");
        ASSERT_TRUE(off);
        EXPECT_TRUE(off->isVisibleTo(&screen));
        EXPECT_EQ(off->text(), "This desktop isn't showing notifications");
        EXPECT_EQ(off->palette().color(QPalette::WindowText), Palette::orange().at(Scheme::light));
        // The test button stays even though notifications are off.
        EXPECT_TRUE(screen.findChild<TextButton *>("sendTest"));
        for (const Scheme scheme : {Scheme::light, Scheme::dark})
            renderWidget(QStringLiteral("settings-notifications-off"), *screen.notifications(), scheme);
    }
    int opened = 0;
    services.services().openNotificationSettings = [&] { ++opened; };
    SettingsScreen screen(context(store), false);
    // This reads the section as first built, before show() and spin(). The button that opens the
    // desktop's settings is looked for only after both.
    EXPECT_TRUE(texts(screen.notifications()).contains("Click a notification to open it in Stripe."));
    screen.show();
    spin();
    // The plain "notificationsOff" text is for desktops where nothing can be opened; here the
    // button takes its place.
    EXPECT_FALSE(screen.findChild<QLabel *>("notificationsOff"));
    child<TextButton>(&screen, "openNotificationSettings")->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(SettingsScreenTest, OpenAtLoginFailureRevertsWithoutTryingAgain)
{
    Store store(stripeParts());
    QList<bool> asked;
    bool registered = false;
    // This value steers the fake below. While it holds a text, registration fails with that text
    // and registered stays false; after reset(), registered follows what was asked.
    std::optional<QString> failure = QStringLiteral("Couldn't write the startup entry.");
    services.services().launchesAtLogin = [&] { return registered; };
    // The fake calls done() before it returns, so the screen gets its answer while the click is
    // still being handled.
    services.services().setLaunchAtLogin = [&](bool on, const std::function<void(std::optional<QString>)> &done) {
        asked << on;
        if (!failure)
            registered = on;
        done(failure);
    };
    SettingsScreen screen(context(store), false);
    child<MiniSwitch>(&screen, "launchAtLogin")->click();
    spin();
    // Exactly one request may have gone out. If turning the switch back counted as a user's
    // change, the list would read true, false.
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_EQ(child<QLabel>(&screen, "loginError")->text(), "Couldn't write the startup entry.");
    EXPECT_FALSE(child<MiniSwitch>(&screen, "launchAtLogin")->isOn());
    // The change is reported to the statistics only once it took effect, so a failed attempt must
    // leave no launchAtLogin event.
    EXPECT_FALSE(stats->events.join(',').contains("launchAtLogin"));

    failure.reset();
    child<MiniSwitch>(&screen, "launchAtLogin")->click();
    spin();
    // The switch had gone back to off, so the second click asks for true again. Success also
    // removes the error left from the first try.
    EXPECT_EQ(asked, (QList<bool>{true, true}));
    EXPECT_FALSE(screen.findChild<QLabel *>("loginError"));
    EXPECT_TRUE(child<MiniSwitch>(&screen, "launchAtLogin")->isOn());
    EXPECT_EQ(stats->events.last(), "setting_changed setting=launchAtLogin value=true");
}

TEST_F(SettingsScreenTest, AccountRowsFollowTheStore)
{
    Store store(stripeParts());
    const QString first = add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    SettingsScreen screen(context(store), false);
    AccountsSection *accounts = screen.accounts();
    EXPECT_EQ(accounts->titleLabel()->text(), "Stripe account");
    const QString second = add(store, QStringLiteral("rk_test_second000"), QStringLiteral("Second"));
    spin();
    EXPECT_EQ(accounts->titleLabel()->text(), "Stripe accounts");
    // The row shows a key as its prefix, an ellipsis and its last four characters:
    // "rk_test_second000" becomes "rk_test_", U+2026 and "d000".
    EXPECT_TRUE(texts(accounts).contains(QStringLiteral("rk_test_\u2026d000")));

    // Rename: blanks around the name go; blanks alone keep the old name.
    accounts->startRename(second);
    spin();
    QLineEdit *edit = accounts->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "Second");
    // The field opens with the current name in it, so the text is selected first and the typing
    // replaces it. Otherwise the result would hold both names.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("  Renamed  "));
    QTest::keyClick(edit, Qt::Key_Return);
    spin();
    EXPECT_EQ(store.account(second)->name, "Renamed");
    EXPECT_FALSE(screen.state().renaming);
    accounts->startRename(second);
    spin();
    // The field is looked up again because the first one belonged to the rename that has ended.
    edit = accounts->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("   "));
    // The save is called directly here, where the first rename went through the Return key. A name
    // of three blanks is empty once trimmed, so "Renamed" must stay.
    accounts->saveRename(second);
    EXPECT_EQ(store.account(second)->name, "Renamed");

    // Removal asks inline; removing the last account empties the store.
    accounts->askRemove(first);
    spin();
    EXPECT_TRUE(accounts->findChild<TextButton *>());
    // remove() acts at once, without a click on the inline question. Both accounts are removed
    // before the loop runs, and the key items have to be gone along with the rows.
    accounts->remove(first);
    accounts->remove(second);
    spin();
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_TRUE(keys->items.isEmpty());
    EXPECT_EQ(accounts->titleLabel()->text(), "Stripe account");
}

// A removal the keyring does not answer: the row goes at once, and after
// the store's wait a notice above the rows names the key item left behind,
// until the user says OK.
TEST_F(SettingsScreenTest, AKeyTheKeyringDidNotRemoveIsNamedUntilDismissed)
{
    // The test keeps its own handle on the keys it gives to the store, so it can make them stop
    // answering and start again while the store is using them.
    const auto stalled = std::make_shared<StalledKeys>();
    Store::Parts p = stripeParts();
    p.keys = stalled;
    Store store(p);
    const QString first = add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    const QString second = add(store, QStringLiteral("rk_live_second000"), QStringLiteral("Second"));
    SettingsScreen screen(context(store), false);
    screen.resize(400, 900);
    screen.show();
    AccountsSection *accounts = screen.accounts();
    // The notices on screen; rows made anew go later.
    const auto notices = [&] {
        // HintRow has no meta-object of its own, so findChildren cannot tell it.
        QList<HintRow *> shown;
        // All widgets are walked and filtered by cast, by visibility and by part of the message,
        // so other hint rows in the card are not counted.
        for (QWidget *widget : accounts->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(accounts)
                && row->textLabel()->text().contains(u"keyring didn't answer"))
                shown << row;
        return shown;
    };
    // Waits still pending from the two adds are let go first, so the single releaseNext() further
    // down meets the wait that the removal starts. The stall begins only after both keys have been
    // stored.
    sleep.releaseAll();
    stalled->stall();
    accounts->askRemove(second);
    accounts->remove(second);
    spin();
    // The account is already gone from the store while the keyring is still silent, and no notice
    // may appear until the wait is over.
    EXPECT_EQ(store.accounts().size(), 1);
    EXPECT_TRUE(notices().isEmpty());

    sleep.releaseNext();
    spin();
    ASSERT_EQ(notices().size(), 1);
    HintRow *notice = notices()[0];
    // The row shows the store's own text unchanged, and that text names the item by the account's
    // id, so the user can find it in the keyring.
    EXPECT_EQ(notice->textLabel()->text(), store.unremovedKeys().value(0));
    EXPECT_TRUE(notice->textLabel()->text().contains(
        QStringLiteral("\u201CZephlow API key (account.") + second + QStringLiteral(")\u201D")));
    renderWidget(QStringLiteral("settings-accounts-unremoved-key"), *accounts, Scheme::light);
    ASSERT_TRUE(notice->actionButton());
    // The click has to clear the store's list and not just hide the row; otherwise the notice
    // would return when the card is next made anew.
    notice->actionButton()->click();
    spin();
    EXPECT_TRUE(store.unremovedKeys().isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    // The held-up keys answer only now, after the notice was dismissed. The remaining account must
    // not be touched by that.
    stalled->release();
    EXPECT_EQ(store.account(first)->name, "First");
}

// A locked account says why: a keyring item that holds no usable key reads
// differently from one that could not be read; the overview's banners say
// the same.
TEST_F(SettingsScreenTest, ALockedAccountSaysWhetherItsItemHoldsNoUsableKey)
{
    // The accounts are written as a JSON list before the store is built, because the store takes
    // up its accounts from the settings when it is constructed.
    settings->setAccounts("[" + accountConfig("aaaa0001", "Broken").toJson() + ","
        + accountConfig("aaaa0002", "Missing").toJson() + "]");
    // The first account's item holds a line break and more text after the key, so it can be read
    // but not used. The second account has no item at all. These are the two cases the messages
    // must tell apart.
    keys->items = {{"account.aaaa0001", "rk_live_abcd1234\r\nX-Injected: yes"}};
    Store store(stripeParts());
    // A locked account gets no engine, so building the store must send no request to the server.
    EXPECT_TRUE(engineKeys.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
    SettingsScreen screen(context(store), false);
    screen.resize(400, 900);
    screen.show();
    spin();
    AccountsSection *accounts = screen.accounts();
    QStringList hints;
    for (QWidget *widget : accounts->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(accounts))
            hints << row->textLabel()->text();
    // The hints come in the order of the accounts: the unusable item of "Broken" first, then
    // "Missing".
    EXPECT_EQ(hints,
        (QStringList{"The keyring's item for this key isn't a usable Stripe key. Remove the account and add the key "
                     "again.",
            "Zephlow couldn't read this key from the keyring. Remove the account and add the key again."}));
    renderWidget(QStringLiteral("settings-accounts-unusable-key"), *accounts, Scheme::light);

    // The overview is built over the same store, so both screens describe the same state. Its
    // banners put the account's name before the message, which the settings rows do not need.
    OverviewScreen overview({store, [](const Route &) {}, [] {}, Route::overview()});
    overview.resize(400, 800);
    QStringList banners;
    for (const ErrorBanner *banner : overview.banners())
        banners << banner->messageLabel()->text();
    EXPECT_EQ(banners, (QStringList{"Broken: " + Store::unusableKeyText(), "Missing: " + Store::lockedText()}));
}

// A settings file the start could not read: above the accounts the user
// adds again, a notice says where the file was kept and that the keys are
// still in the keyring, until the user says OK.
TEST_F(SettingsScreenTest, ASettingsFileThatCouldNotBeReadIsNamedAboveTheAccounts)
{
    {
        // The file is cut off in the middle of its JSON. The block closes it, which flushes the
        // text to disk, before the store is built and reads it.
        QFile file(settings->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"accounts\": ");
    }
    Store store(stripeParts());
    ASSERT_TRUE(store.unreadSettings());
    // Adding an account after the failed read must not clear the notice, which has to stand until
    // the user dismisses it.
    add(store, QStringLiteral("rk_live_again0000"), QStringLiteral("Again"));
    SettingsScreen screen(context(store), false);
    screen.resize(400, 900);
    screen.show();
    AccountsSection *accounts = screen.accounts();
    const auto notices = [&] {
        QList<HintRow *> shown;
        for (QWidget *widget : accounts->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(accounts))
                shown << row;
        return shown;
    };
    // Here every visible hint row is counted, so the notice must be the only one in the card.
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0]->textLabel()->text(), *store.unreadSettings());
    // The unreadable file is kept beside the settings file, under its name with ".unreadable"
    // added, and the notice gives the full path.
    EXPECT_TRUE(notices()[0]->textLabel()->text().contains(
        QFileInfo(settings->filePath() + ".unreadable").absoluteFilePath()));
    renderWidget(QStringLiteral("settings-accounts-unreadable-settings"), *accounts, Scheme::light);

    notices()[0]->actionButton()->click();
    spin();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_FALSE(store.unreadSettings());
    // Dismissing the notice clears only the notice; the account added meanwhile stays.
    EXPECT_EQ(store.accounts().size(), 1);
}

// The fields the user asks for take the typing at once: the key field of
// the add row and the rename field, also after the accounts card was made
// anew around them.
TEST_F(SettingsScreenTest, FieldsTheUserAsksForTakeTheTyping)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    SettingsScreen screen(context(store), false);
    screen.resize(400, 640);
    screen.show();
    QApplication::setActiveWindow(&screen);
    // Keyboard focus needs an active window. Without this wait the keys sent below might reach no
    // field, and the test would fail for a reason that is not the screen's.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    AccountsSection *accounts = screen.accounts();

    child<RowButton>(accounts, "addAccount")->click();
    spin();
    ASSERT_TRUE(accounts->connectForm());
    // A null widget sends the keys to whatever holds the focus. Sending them to the field itself
    // would pass even if the form had not taken the focus.
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("rk_live_typed"));
    EXPECT_EQ(accounts->connectForm()->keyField()->key(), "rk_live_typed");
    // The new name rebuilds the accounts card while the form is open. Both the typed text and the
    // focus must carry over, so the next four keys complete "rk_live_typed" to
    // "rk_live_typed0000".
    store.renameAccount(store.accounts()[0].id, QStringLiteral("Renamed"));
    spin();
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("0000"));
    EXPECT_EQ(accounts->connectForm()->keyField()->key(), "rk_live_typed0000");
    accounts->setAdding(false);
    spin();

    accounts->startRename(store.accounts()[0].id);
    spin();
    // The field is taken from the application's focus instead of being searched for, which proves
    // that the rename field took the focus by itself.
    QLineEdit *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "Renamed");
    edit->selectAll();
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("Main"));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    spin();
    EXPECT_EQ(store.accounts()[0].name, "Main");
}

// A picker Tab reaches takes the arrow keys; one that merely holds the
// focus lets them go by.
TEST_F(SettingsScreenTest, ArrowKeysPickASegmentOnceTabReachesThePicker)
{
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    screen.resize(400, 640);
    screen.show();
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    auto *picker = child<Segmented>(&screen, "chartStyle");
    QSignalSpy picks(picker, &Segmented::picked);
    // With a focus reason other than Tab the picker holds the focus but ignores the arrow key, so
    // no pick is signalled.
    picker->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(picks.count(), 0);
    // setFocus() on a widget that already has the focus does nothing, so the focus is dropped
    // first and the Tab reason arrives with a real change.
    picker->clearFocus();
    picker->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker, Qt::Key_Right);
    // The first Right moves from segment 0 to 1, the last one. The second has nowhere to go and
    // must neither wrap round nor signal again, so the count stays at 1.
    QTest::keyClick(picker, Qt::Key_Right);
    ASSERT_EQ(picks.count(), 1) << "the last segment stays picked";
    EXPECT_EQ(picks[0][0].toInt(), 1);
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(picker->selected(), 0);
}

// The connect form's error names the account inside an English sentence:
// a right-to-left name is isolated, so the sentence still reads left to right.
TEST_F(SettingsScreenTest, AKeyAlreadyConnectedNamesItsAccountInALeftToRightSentence)
{
    Store store(stripeParts());
    struct Case {
        QString key;
        QString name;
    };
    // Hebrew, Arabic, a Hebrew name with a Latin word, and a plain Latin name. The last shows that
    // the same sentence holds where no isolation is needed.
    const Case cases[] = {
        {QStringLiteral("rk_live_hebrew000"),
            QStringLiteral("\u05D7\u05D1\u05E8\u05EA \u05D4\u05D8\u05DB\u05E0\u05D5")},
        {QStringLiteral("rk_live_arabic000"), QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u062a\u0642")},
        {QStringLiteral("rk_live_mixed0000"), QStringLiteral("\u05D7\u05D1\u05E8\u05EA Labs")},
        {QStringLiteral("rk_live_latin0000"), QStringLiteral("First")},
    };
    for (const Case &c : cases)
        add(store, c.key, c.name);
    for (const Case &c : cases) {
        // Adding a key a second time fails, and the returned text is the sentence that names the
        // account already holding it.
        const std::optional<QString> failure = blockOn(store.addAccount(c.key, QString()));
        ASSERT_TRUE(failure) << c.key.toStdString();
        EXPECT_FALSE(failure->isRightToLeft()) << c.key.toStdString();
        EXPECT_EQ(seen(*failure), "This key is already connected as " + seen(c.name) + ".") << c.key.toStdString();
    }
}

TEST_F(SettingsScreenTest, AddRowOpensAFreshFormThatClosesOnSuccess)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    SettingsScreen screen(context(store), false);
    AccountsSection *accounts = screen.accounts();
    child<RowButton>(accounts, "addAccount")->click();
    spin();
    ASSERT_TRUE(accounts->connectForm());
    // Text is left in the form before it is closed. It must be gone when the form opens again, in
    // contrast to a rebuild of the card, which keeps it.
    accounts->connectForm()->keyField()->edit()->setText(QStringLiteral("rk_live_typed0000"));
    accounts->setAdding(false);
    spin();
    EXPECT_FALSE(accounts->connectForm());
    accounts->setAdding(true);
    spin();
    ASSERT_TRUE(accounts->connectForm());
    EXPECT_EQ(accounts->connectForm()->keyField()->key(), "") << "a reopened form starts empty";

    // A key already connected is the store's error, shown in the form.
    accounts->connectForm()->keyField()->edit()->setText(QStringLiteral("rk_live_first0000"));
    accounts->connectForm()->submit();
    // Submitting runs on through the event loop, so the test waits until saving ends. After a
    // failure the form stays open, and the error is read from its banner.
    ASSERT_TRUE(waitFor([&] { return !accounts->connectForm()->saving(); }));
    ASSERT_TRUE(accounts->connectForm()->banner());
    EXPECT_EQ(accounts->connectForm()->banner()->messageLabel()->text(), "This key is already connected as First.");

    accounts->connectForm()->keyField()->edit()->setText(QStringLiteral("rk_live_another00"));
    accounts->connectForm()->submit();
    // On success the form goes away, so the wait watches the store instead of the form. The spin()
    // after it lets the screen close the add row.
    ASSERT_TRUE(waitFor([&] { return store.accounts().size() == 2; }));
    spin();
    EXPECT_FALSE(screen.state().adding);
    EXPECT_FALSE(accounts->connectForm());
}

TEST_F(SettingsScreenTest, MenuBarRowsFollowModeAndAccounts)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("First"));
    SettingsScreen screen(context(store), false);
    EXPECT_TRUE(screen.findChild<PopUpButton *>("menuBarMetric"));
    EXPECT_FALSE(screen.findChild<PopUpButton *>("menuBarAccount")) << "one account: no For row";
    const QString second = add(store, QStringLiteral("rk_live_second000"), QStringLiteral("Second"));
    spin();
    PopUpButton *account = child<PopUpButton>(&screen, "menuBarAccount");
    EXPECT_EQ(account->shownTitle(), "All accounts");
    // An account is chosen by its id, not by its title, so two accounts with the same name would
    // still be told apart.
    account->choose(second);
    EXPECT_EQ(store.menuBarAccount(), second);
    spin();
    // The "All accounts" entry has an empty string as its value, and the settings keep that choice
    // as no account at all instead of an empty id.
    child<PopUpButton>(&screen, "menuBarAccount")->choose(QString());
    EXPECT_EQ(settings->menuBarAccount(), std::nullopt);

    child<Segmented>(&screen, "menuBarMode");
    // With only an icon in the menu bar there is no figure to choose, so the metric and account
    // rows go. The polling row does not depend on the mode and stays.
    store.setMenuBarMode(MenuBarMode::icon);
    spin();
    EXPECT_FALSE(screen.findChild<PopUpButton *>("menuBarMetric"));
    EXPECT_FALSE(screen.findChild<PopUpButton *>("menuBarAccount"));
    EXPECT_TRUE(screen.findChild<PopUpButton *>("pollSeconds"));
    // Entries are chosen by their value in seconds, so 60 selects the one titled "minute".
    child<PopUpButton>(&screen, "pollSeconds")->choose(qint64(60));
    EXPECT_EQ(store.pollSeconds(), 60);
    EXPECT_EQ(child<PopUpButton>(&screen, "pollSeconds")->shownTitle(), "minute");
}

TEST_F(SettingsScreenTest, AccountNamesShowAsTheyStandInTheForMenu)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("R&D Tools"));
    add(store, QStringLiteral("rk_live_second000"), QStringLiteral("Shop"));
    SettingsScreen screen(context(store), false);
    // The menu is made without a parent, so the test owns it and has to delete it.
    const std::unique_ptr<QMenu> menu(child<PopUpButton>(&screen, "menuBarAccount")->makeMenu(nullptr));
    // Two actions come before the accounts, which puts the names at indexes 2 and 3. iconText() is
    // the action's text without shortcut marks: "R&&D Tools" gives "R&D Tools", while an undoubled
    // '&' would give "RD Tools".
    ASSERT_EQ(menu->actions().size(), 4);
    // A menu reads a single '&' as the mark of a shortcut letter.
    EXPECT_EQ(menu->actions().at(2)->iconText(), "R&D Tools");
    EXPECT_EQ(menu->actions().at(3)->iconText(), "Shop");
}

TEST_F(SettingsScreenTest, CreditLinksTakeTheAccentColourInBothSchemes)
{
    Store store(stripeParts());
    SettingsScreen screen(context(store), false);
    screen.resize(400, screen.sizeHint().height());
    screen.show();
    spin();
    const QList<QLabel *> credits = screen.findChildren<QLabel *>("credit");
    ASSERT_EQ(credits.size(), 2);
    // Two colours count as near when their channel differences add up to less than 24: 7 in each
    // channel makes 21 and passes, 8 in each makes 24 and does not.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
            < 24;
    };
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        const QImage image = renderWidget(QStringLiteral("settings-credits"), *credits[1], scheme);
        const QColor accent = Palette::accent().at(scheme);
        int accented = 0;
        // Pure blue is Qt's default link colour, so any such pixel would mean that a link did not
        // take the palette's accent.
        int pureBlue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                accented += near(c, accent);
                pureBlue += near(c, QColor(0, 0, 255));
            }
        // Smoothed letter edges blend with the background and may not match, so the check asks for
        // a minimum of matching pixels and not an exact number.
        EXPECT_GT(accented, 40) << "the links are drawn in the accent colour";
        EXPECT_EQ(pureBlue, 0);
    }
}

TEST_F(SettingsScreenTest, FooterChecksForUpdatesWhereAvailableAndQuits)
{
    Store store(stripeParts());
    int checks = 0;
    int quits = 0;
    // This is set before the screen is built, because the button is expected right after
    // construction, without a turn of the event loop.
    services.services().updatesAvailable = [] { return true; };
    services.services().checkForUpdates = [&] { ++checks; };
    services.services().quit = [&] { ++quits; };
    SettingsScreen screen(context(store), false);
    ASSERT_TRUE(screen.updatesButton());
    screen.updatesButton()->click();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(stats->events.last(), "update_check_clicked");
    screen.quitButton()->click();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(stats->events.last(), "app_quit from=settings");
    // The header's back button goes through the back callback of the ScreenContext, which the
    // fixture counts.
    screen.header()->backButton()->click();
    EXPECT_EQ(backs, 1);
}

TEST_F(SettingsScreenTest, HapticsAndUsageGroupsOnlyWhereOffered)
{
    Store store(stripeParts());
    struct Case {
        bool haptics, usage;
        const char *lastText;
    };
    // lastText is how the last visible label of the section begins. It shows which group ends the
    // card: usage if offered, else haptics, else the login row.
    const Case cases[] = {
        {true, true, "Which screens"},
        {true, false, "A light tap"},
        {false, true, "Which screens"},
        // No haptics on this desktop and no statistics in this build.
        {false, false, "Open at login"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "haptics " << c.haptics << ", usage " << c.usage);
        // The flag is copied into the function, so the service does not depend on the loop
        // variable after this round.
        services.services().hapticsOffered = [on = c.haptics] { return on; };
        services.services().usageStatsOffered = [on = c.usage] { return on; };
        SettingsScreen screen(context(store), false);
        EXPECT_EQ(bool(screen.general()->findChild<MiniSwitch *>("haptics")), c.haptics);
        EXPECT_EQ(bool(screen.general()->findChild<MiniSwitch *>("shareUsageStats")), c.usage);
        const QStringList shown = texts(screen.general());
        EXPECT_TRUE(shown.last().startsWith(c.lastText)) << shown.join('|').toStdString();
        // A divider above each group shown, none after the last row.
        // Divider has no meta-object of its own, so findChildren would take any widget.
        const QList<QWidget *> widgets = screen.general()->card()->findChildren<QWidget *>();
        const auto dividers = std::count_if(
            widgets.begin(), widgets.end(), [](QWidget *w) { return dynamic_cast<Divider *>(w) != nullptr; });
        // The expected count is one divider for each group offered, so the four cases give 2, 1, 1
        // and 0.
        EXPECT_EQ(dividers, int(c.haptics) + int(c.usage));
    }
}

TEST_F(SettingsScreenTest, Renders)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first0000"), QStringLiteral("Acme Analytics"));
    add(store, QStringLiteral("rk_test_second000"), QStringLiteral("A very long account name that is cut"));
    services.services().updatesAvailable = [] { return true; };
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SettingsScreen screen(context(store), false);
        // The second account is put into its removal question, so the pictures show that inline
        // state beside an ordinary row.
        screen.accounts()->askRemove(store.accounts()[1].id);
        spin();
        // heightForWidth() is -1 for a widget whose height does not depend on its width; the size
        // hint is used then.
        screen.resize(400, screen.heightForWidth(400) > 0 ? screen.heightForWidth(400) : screen.sizeHint().height());
        screen.show();
        spin();
        renderWidget(QStringLiteral("settings"), screen, scheme);
        const std::pair<const char *, QWidget *> sections[] = {
            {"settings-accounts", screen.accounts()}, {"settings-display", screen.display()},
            {"settings-menu-bar", screen.menuBar()}, {"settings-notifications", screen.notifications()},
            {"settings-general", screen.general()}};
        for (const auto &[name, section] : sections)
            renderWidget(QString::fromLatin1(name), *section, scheme);
    }
    // The long name is cut at its end; the badge and the buttons keep their size.
    SettingsScreen narrow(context(store), false);
    narrow.accounts()->askRemove(store.accounts()[1].id);
    spin();
    narrow.resize(400, narrow.sizeHint().height());
    narrow.show();
    spin();
    const QList<ElidedLabel *> names = narrow.accounts()->findChildren<ElidedLabel *>("accountName");
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->shown(), "Acme Analytics");
    EXPECT_TRUE(names[1]->shown().endsWith(QChar(0x2026))) << names[1]->shown().toStdString();
    // With the ellipsis taken off, what is shown must be the beginning of the full name. This
    // proves the cut is at the end, and that text() still holds the whole name.
    EXPECT_TRUE(names[1]->text().startsWith(names[1]->shown().chopped(1)));

    // The panel's form: the header and footer stay, the cards scroll.
    SettingsScreen panel(context(store), true);
    panel.resize(400, 640);
    panel.show();
    spin();
    EXPECT_TRUE(panel.scroll());
    // The header and the footer take part of the 640 pixels, so the scroll area has to be lower
    // than the panel.
    EXPECT_LT(panel.scroll()->height(), 640);
    renderWidget(QStringLiteral("settings-panel"), panel, Scheme::light);
}

TEST_F(SettingsScreenTest, ThePictureVariantShowsEverySectionUnscrolled)
{
    Store store(stripeParts());
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // PictureContext asks for a customer detail, and an empty one serves here because the settings
    // screen is not about a customer.
    const CustomerDetail none;
    ASSERT_TRUE(table.row(Route::Kind::settings).picture);
    // The picture entry is a factory whose widget the caller owns. The cast below checks that the
    // table's settings row really makes a SettingsScreen.
    std::unique_ptr<QWidget> made(
        table.row(Route::Kind::settings).picture(PictureContext{context(store), nullptr, none}));
    auto *screen = dynamic_cast<SettingsScreen *>(made.get());
    ASSERT_NE(screen, nullptr);
    // No scroll area means that the picture holds all the sections at full height and not just the
    // part a panel would show.
    EXPECT_EQ(screen->scroll(), nullptr);
}

} // namespace
} // namespace zephlow::test
