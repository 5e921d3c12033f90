// The connect form and the first-run screen over a store with fake keys and
// a fake Stripe.
#include "screens_support.h"

#include "panel/screen_table.h"
#include "screens/common/form_kit.h"
#include "screens/screens.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/key_links.h"
#include "screens/settings/onboarding_screen.h"
#include "shell/window/root_view.h"
#include "ui/banners.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <map>

namespace zephlow::test {
namespace {

// Drives the connect form, alone and inside the first-run screen and the root view, against a
// Store whose clients talk to a fake Stripe server. An attempt runs asynchronously: submit() puts
// the form into its saving state, and a test waits until saving() is false, onDone has run or the
// account is there before it reads the outcome. Keyring trouble is staged with StalledKeys, which
// stops answering after stall(), while sleep.releaseNext() ends the store's wait without real time
// passing. The last tests measure heights and read pixels of rendered images. A store is declared
// before the form or screen that uses it, so it is destroyed after them.
const QString kNotAKey
    = QStringLiteral("That doesn't look like a Stripe key. It should start with rk_live_ (restricted) or sk_live_.");

// The server and the service overrides belong to the fixture, so they outlive the stores and forms
// that a test body creates as locals.
class ConnectFormTest : public StoreTest {
protected:
    ConnectFormTest()
    {
        // Runs before the test body, so a setAnswer() in a test comes later and changes one
        // endpoint while the others keep answering as set up here.
        allowAll(server);
        services.services().usageStatsOffered = [] { return true; };
    }
    Store::Parts stripeParts()
    {
        Store::Parts p = parts();
        // The base address is copied into the lambda, so the factory holds no reference to the
        // fixture. Whatever key is typed, the client made for it goes to the fake server.
        p.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
        return p;
    }
    // Sends real key events, which take the path of a user's typing, unlike setText(). Selecting
    // everything first makes the new text replace the old: without it, a key typed after "   "
    // would be appended to the spaces.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void pressReturn(QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Return); }
    // Both callbacks do nothing, so a screen can be built without a window or navigation around
    // it.
    static ScreenContext context(Store &store) { return {store, [](const Route &) {}, [] {}, Route::onboarding()}; }

    FakeStripeServer server;
    ServicesOverride services;
};

TEST_F(ConnectFormTest, ConnectIsEnabledByAnyTypedKeyWhileIdle)
{
    Store store(stripeParts());
    ConnectForm form(store, {});
    struct Row {
        const char *typed;
        bool enabled;
    };
    // Three spaces count as typed: the button looks only at whether the field is empty. Whether
    // the text can be a key is decided by the attempt, as the next test shows.
    for (const Row &row : {Row{"", false}, Row{"   ", true}, Row{"rk_live_x", true}}) {
        form.keyField()->edit()->setText(QString::fromLatin1(row.typed));
        EXPECT_EQ(form.connectButton()->isEnabled(), row.enabled) << '"' << row.typed << '"';
    }
}

TEST_F(ConnectFormTest, StoreErrorShowsInTheBannerAndKeepsTheFields)
{
    Store store(stripeParts());
    int done = 0;
    ConnectForm form(store, [&] { ++done; });
    // Blank but not empty, so the button can be clicked and the refusal has to come back through
    // the attempt itself.
    type(form.keyField()->edit(), QStringLiteral("   "));
    type(form.nameField()->edit(), QStringLiteral("Shop"));
    form.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
    ASSERT_TRUE(form.banner());
    EXPECT_EQ(form.banner()->messageLabel()->text(), kNotAKey);
    // The key comes back with its spaces, untrimmed, so a failed attempt leaves the user's text as
    // it was typed.
    EXPECT_EQ(form.keyField()->key(), "   ");
    EXPECT_EQ(form.nameField()->text(), "Shop");
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(store.accounts().isEmpty());

    // Editing keeps the banner; the next attempt clears it at once.
    type(form.keyField()->edit(), QStringLiteral("rk_live_good0001"));
    EXPECT_TRUE(form.banner());
    form.submit();
    // These checks run before the event loop turns again, so submit() itself must start the saving
    // state, drop the banner and change the button's title before it returns.
    EXPECT_TRUE(form.saving());
    EXPECT_FALSE(form.banner());
    EXPECT_EQ(form.connectButton()->text(), QStringLiteral("Checking key\u2026"));
    EXPECT_FALSE(form.connectButton()->active());
    ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
    EXPECT_FALSE(form.error());
}

TEST_F(ConnectFormTest, SuccessEmptiesTheFormAndCallsOnDoneOnce)
{
    Store store(stripeParts());
    OpenedLinks links;
    int done = 0;
    ConnectForm form(store, [&] { ++done; });
    // Marks the first step done beforehand, so that the checks after the attempt can tell that
    // success resets this mark as well as the two fields.
    form.openStripe();
    EXPECT_TRUE(form.firstStep()->done());
    type(form.keyField()->edit(), QStringLiteral("rk_live_good0002"));
    // Return in the name field submits too, here with the name left empty.
    pressReturn(form.nameField()->edit());
    ASSERT_TRUE(waitFor([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(form.keyField()->key(), "");
    EXPECT_EQ(form.nameField()->text(), "");
    EXPECT_FALSE(form.openedStripe());
    EXPECT_FALSE(form.firstStep()->done());
    EXPECT_FALSE(form.error());
    ASSERT_EQ(store.accounts().size(), 1);
    // An empty name lets the store name the account.
    EXPECT_EQ(store.accounts()[0].name, "Acme Shop");
}

TEST_F(ConnectFormTest, ReturnConnectsOnlyWithAKeyAndNotTwice)
{
    Store store(stripeParts());
    ConnectForm form(store, {});
    pressReturn(form.keyField()->edit());
    pressReturn(form.nameField()->edit());
    // Lets queued work run before the count is read; a request started late by either Return would
    // otherwise be missed.
    spin();
    EXPECT_EQ(server.requestCount(), 0);

    // The delay of 200 ms keeps the first attempt under way while the other three submissions
    // below arrive. With an instant answer they could fall after its end and would not test the
    // guard.
    server.setAnswer(QStringLiteral("balance_transactions"),
                     FakeAnswer::json(R"({"object":"list","data":[]})").after(std::chrono::milliseconds(200)));
    type(form.keyField()->edit(), QStringLiteral("rk_live_slow0003"));
    pressReturn(form.keyField()->edit());
    pressReturn(form.keyField()->edit());
    pressReturn(form.nameField()->edit());
    form.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
    // Four submissions, two by Return in the key field, one by Return in the name field and one by
    // click, lead to one request and one account.
    EXPECT_EQ(server.requests(QStringLiteral("balance_transactions")).size(), 1);
    EXPECT_EQ(store.accounts().size(), 1);
}

TEST_F(ConnectFormTest, AFormClosedDuringTheAttemptLetsTheStoreFinish)
{
    Store store(stripeParts());
    server.setAnswer(QStringLiteral("balance_transactions"),
                     FakeAnswer::json(R"({"object":"list","data":[]})").after(std::chrono::milliseconds(150)));
    int done = 0;
    // Created on the heap so that it can be deleted in the middle of the attempt, while the store
    // and the counter that the callback refers to live on.
    auto *form = new ConnectForm(store, [&] { ++done; });
    form->keyField()->edit()->setText(QStringLiteral("rk_live_gone0004"));
    form->submit();
    delete form;
    ASSERT_TRUE(waitFor([&] { return store.accounts().size() == 1; }));
    // The account is there, but a completion still queued for the deleted form would run only now;
    // the count is read after it had its chance.
    spin();
    EXPECT_EQ(done, 0);
}

// A keyring that takes the save and never answers: the button spins, the
// UI thread goes on, and after the store's 5 s wait the form says why.
TEST_F(ConnectFormTest, ASilentKeyringSpinsThenSaysSoWhileTheUIGoesOn)
{
    // Shared with the store, so the test can stall, inspect and release the very keyring that the
    // store is using.
    const auto stalled = std::make_shared<StalledKeys>();
    Store::Parts p = stripeParts();
    p.keys = stalled;
    Store store(p);
    ConnectForm form(store, {});
    form.resize(360, 640);
    form.show();
    // Stalled only after the store and the form are built, so the calls made while they start are
    // still answered.
    stalled->stall();
    type(form.keyField()->edit(), QStringLiteral("rk_live_silent0005"));
    form.connectButton()->click();
    // The save showing up in the call log means the attempt has reached the keyring, so the checks
    // below look at the form during that wait.
    ASSERT_TRUE(waitFor([&] { return stalled->calls().last().startsWith("save account."); }));

    UITicks ticks;
    EXPECT_TRUE(ticks.keepsTurning());
    EXPECT_TRUE(form.saving());
    EXPECT_TRUE(form.connectButton()->busy());
    EXPECT_TRUE(form.connectButton()->spinning());
    EXPECT_EQ(form.connectButton()->text(), QStringLiteral("Checking key\u2026"));
    EXPECT_FALSE(form.banner());

    // Exactly one wait is running, the 5 s one. Releasing it stands for the time having passed, so
    // the test does not take five seconds.
    ASSERT_EQ(sleep.running(), 1);
    EXPECT_EQ(sleep.waits.last().length, std::chrono::seconds(5));
    sleep.releaseNext();
    ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
    ASSERT_TRUE(form.banner());
    EXPECT_EQ(form.banner()->messageLabel()->text(), Store::keyringSilentText());
    EXPECT_FALSE(form.connectButton()->busy());
    EXPECT_EQ(form.keyField()->key(), "rk_live_silent0005") << "the key stays for another try";
    EXPECT_TRUE(store.accounts().isEmpty());
    // Lets the held calls go before the form and the store are destroyed.
    stalled->release();
}

TEST_F(ConnectFormTest, AKeyEchoedByTheServerNeverReachesTheScreen)
{
    Store store(stripeParts());
    const QString key = QStringLiteral("rk_live_secret0123456789");
    // The error text quotes the full key, as a server might, so the message must be masked on its
    // way to the banner.
    server.setAnswer(QStringLiteral("events"), FakeStripeServer::error(400, "Bad key " + key + " given"));
    ConnectForm form(store, {});
    form.keyField()->edit()->setText(key);
    form.submit();
    ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
    ASSERT_TRUE(form.banner());
    const QString shown = form.banner()->messageLabel()->text();
    EXPECT_FALSE(shown.contains(key)) << shown.toStdString();
    // Of the 24 characters of rk_live_secret0123456789 the prefix "rk_live_" and the last four,
    // "6789", remain with an ellipsis between them. The words around the key are untouched.
    EXPECT_EQ(shown, QStringLiteral("Bad key rk_live_\u20266789 given"));
}

TEST_F(ConnectFormTest, OpenStripeOpensTheCreationPageAndRecordsEveryPress)
{
    Store store(stripeParts());
    OpenedLinks links;
    ConnectForm form(store, {});
    // Pressed twice on purpose: the step is already done after the first press, yet the second
    // must open the page and be recorded again.
    form.openStripeButton()->click();
    form.openStripeButton()->click();
    EXPECT_EQ(links.urls, (QList<QUrl>{KeyLinks::createKeyURL(), KeyLinks::createKeyURL()}));
    EXPECT_EQ(stats->events, (QStringList{"open_stripe_clicked from=onboarding", "open_stripe_clicked from=onboarding"}));
    EXPECT_TRUE(form.firstStep()->done());
}

// A desktop that opens no browser: no done mark for a page that did not
// open, but a sentence that says so and the address to copy; a later press
// that opens it takes both away.
TEST_F(ConnectFormTest, OpenStripeWithoutABrowserShowsTheAddressToCopy)
{
    Store store(stripeParts());
    OpenedLinks links;
    links.opens = false;
    ConnectForm form(store, {});
    // The form has not been shown yet, so isVisible() would be false for each child. isVisibleTo()
    // tells whether the label would show together with the form.
    EXPECT_FALSE(form.openFailureLabel()->isVisibleTo(&form));
    form.openStripeButton()->click();
    EXPECT_TRUE(form.openFailed());
    EXPECT_FALSE(form.openedStripe());
    EXPECT_FALSE(form.firstStep()->done());
    EXPECT_TRUE(form.openFailureLabel()->isVisibleTo(&form));
    EXPECT_EQ(form.openFailureLabel()->text(), "Zephlow couldn't open a browser. Copy this address into one:");
    QTextEdit *address = form.addressText();
    EXPECT_TRUE(address->isVisibleTo(&form));
    EXPECT_EQ(address->toPlainText(), KeyLinks::createKeyURL().toString(QUrl::FullyEncoded));
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_TRUE(address->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(address->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // Whole at the form's width: wrapped over lines, none cut off.
    form.resize(368, form.heightForWidth(368));
    form.show();
    QCoreApplication::processEvents();
    // The box is at least as tall as its wrapped text needs at the width it got, so no line is
    // hidden.
    EXPECT_GE(address->height(), address->heightForWidth(address->width()));
    EXPECT_LE(address->width(), form.width());
    address->selectAll();
    // Soft wraps add no characters to a selection. Had the address been broken with real line
    // breaks, the selected text would contain separators and the pasted address would not work.
    EXPECT_EQ(address->textCursor().selectedText(), address->toPlainText()) << "copied without the wraps";
    // The press is counted although no page opened.
    EXPECT_EQ(stats->events, QStringList{"open_stripe_clicked from=onboarding"});

    links.opens = true;
    form.openStripeButton()->click();
    EXPECT_FALSE(form.openFailed());
    EXPECT_TRUE(form.firstStep()->done());
    EXPECT_FALSE(form.openFailureLabel()->isVisibleTo(&form));
}

// The desktop's own opener, found on the PATH: its exit status says whether
// a browser took the page, which it is given as one argument.
TEST_F(ConnectFormTest, TheDesktopsOpenerTellsWhetherThePageOpened)
{
    Store store(stripeParts());
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // Restores PATH in its destructor, so a failed ASSERT, which returns from the test early, does
    // not leave the later tests with the changed path.
    struct PathOverride {
        QByteArray saved = qgetenv("PATH");
        ~PathOverride() { qputenv("PATH", saved); }
    } path;
    // With the temporary directory as the whole PATH, the lookup can find only the xdg-open
    // written below. The script names its shell by absolute path and so still starts.
    qputenv("PATH", QFile::encodeName(bin.path()));
    struct Row {
        int status;
        bool opened;
    };
    for (const Row &row : {Row{3, false}, Row{0, true}}) {
        SCOPED_TRACE(row.status);
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script writes its argument count and first argument to a file beside itself, then
        // exits with the row's status. Only %1 is a place marker for arg(); the %s is left for the
        // shell's printf.
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.args\"\nexit %1\n")
                         .arg(row.status)
                         .toUtf8());
        // Closing writes out the buffered script and must come before it is run: Linux refuses to
        // execute a file that is still open for writing.
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ConnectForm form(store, {});
        form.openStripe();
        // The result is known only when the opener process has exited, so either flag may end the
        // wait; the checks after it tell which one was right.
        ASSERT_TRUE(waitFor([&] { return form.openFailed() || form.openedStripe(); }));
        EXPECT_EQ(form.openedStripe(), row.opened);
        EXPECT_EQ(form.openFailed(), !row.opened);
        EXPECT_EQ(form.openFailureLabel()->isVisibleTo(&form), !row.opened);
        QFile args(opener.fileName() + QStringLiteral(".args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // The count of 1 shows that the address arrived as a single argument, not split or joined
        // by others. The script writes this file before it exits, so it is complete once the
        // status is known.
        EXPECT_EQ(QString::fromUtf8(args.readAll()),
                  QStringLiteral("1\n") + KeyLinks::createKeyURL().toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    }
}

TEST_F(ConnectFormTest, NoteSharesTotalsOnlyWhereStatisticsCanBeTurnedOff)
{
    // The flag only adds to the text: the first two sentences are the same for both values, and
    // true appends the one about the shared totals.
    EXPECT_EQ(ConnectForm::note(false),
              "It's saved in the keyring and only ever sent to Stripe. Zephlow only reads your data.");
    EXPECT_EQ(ConnectForm::note(true),
              "It's saved in the keyring and only ever sent to Stripe. Zephlow only reads your data. To see who uses "
              "Zephlow, it shares the account name with its MRR and revenue totals; turn that off in Settings.");
}

TEST_F(ConnectFormTest, QuitRecordsAndEndsAlsoDuringAnAttempt)
{
    Store store(stripeParts());
    int quits = 0;
    // A counter takes the place of quitting, so the test process goes on and can see that one
    // press quits once.
    services.services().quit = [&] { ++quits; };
    server.setAnswer(QStringLiteral("balance_transactions"),
                     FakeAnswer::json(R"({"object":"list","data":[]})").after(std::chrono::milliseconds(100)));
    OnboardingScreen screen(context(store));
    screen.form()->keyField()->edit()->setText(QStringLiteral("rk_live_quit0005"));
    screen.form()->submit();
    screen.quitButton()->click();
    // Read straight after the click, while the delayed answer is still outstanding: quitting does
    // not wait for the attempt.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(stats->events.last(), "app_quit from=onboarding");
    // Nothing really quit, so the attempt is still running; it is waited out before the screen and
    // the store go away.
    ASSERT_TRUE(waitFor([&] { return !screen.form()->saving(); }));
}

// The last account removed while the keyring is silent: the first-run
// screen it leads to names the key left behind, until the user says OK.
TEST_F(ConnectFormTest, FirstRunScreenNamesAKeyTheKeyringDidNotRemove)
{
    const auto stalled = std::make_shared<StalledKeys>();
    // The part after "account." must equal the id in the settings written next, since that is how
    // the account and its key are matched. Both have to be in place before the store is built.
    stalled->items = {{"account.aaaa0001", "rk_live_one"}};
    settings->setAccounts("[" + accountConfig("aaaa0001", "Only").toJson() + "]");
    Store::Parts p = stripeParts();
    p.keys = stalled;
    Store store(p);
    OnboardingScreen screen(context(store));
    screen.resize(400, 800);
    screen.show();
    // Looks the rows up afresh on each call, because notices come and go while the screen stays.
    // Rows that exist but are hidden do not count.
    const auto notices = [&] {
        QStringList shown;
        for (QWidget *widget : screen.findChildren<QWidget *>())
            if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(&screen))
                shown << row->textLabel()->text();
        return shown;
    };
    EXPECT_TRUE(notices().isEmpty());

    stalled->stall();
    store.removeAccount("aaaa0001");
    // Ends the store's wait for the silent keyring, so the removal counts as unanswered and the
    // key is listed as left behind.
    sleep.releaseNext();
    spin();
    EXPECT_EQ(notices(), store.unremovedKeys());
    ASSERT_EQ(notices().size(), 1);
    // "Only" is the account's name from the settings above, so this checks that the notice names
    // the account.
    EXPECT_TRUE(notices()[0].startsWith("Only was removed"));
    renderWidget(QStringLiteral("first-run-unremoved-key"), screen, Scheme::light);

    for (QWidget *widget : screen.findChildren<QWidget *>())
        if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(&screen))
            row->actionButton()->click();
    spin();
    EXPECT_TRUE(notices().isEmpty());
    // The press must clear the store's list as well as the row; otherwise the notice would return
    // with the next screen built on this store.
    EXPECT_TRUE(store.unremovedKeys().isEmpty());
    stalled->release();
}

// A settings file the start could not read leads to the first-run screen:
// it says why the accounts are not there, where the file was kept and that
// the keys are still in the keyring, until the user says OK.
TEST_F(ConnectFormTest, FirstRunScreenSaysTheSettingsFileCouldNotBeRead)
{
    {
        // The inner block closes the file, and so writes it out, before the store reads it. The
        // JSON stops inside a string, so it cannot be parsed.
        QFile file(settings->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"accounts": {"@type": "data", "value": "W3siaWQ)");
    }
    Store store(stripeParts());
    ASSERT_TRUE(store.unreadSettings());
    OnboardingScreen screen(context(store));
    screen.resize(400, 800);
    screen.show();
    // Returns the rows themselves rather than their texts, since the action button of the one
    // found is pressed below.
    const auto notices = [&] {
        QList<HintRow *> shown;
        for (QWidget *widget : screen.findChildren<QWidget *>())
            if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(&screen))
                shown << row;
        return shown;
    };
    ASSERT_EQ(notices().size(), 1);
    const QString text = notices()[0]->textLabel()->text();
    EXPECT_EQ(text, *store.unreadSettings());
    // The unreadable file is kept under its own name with ".unreadable" added, and the notice
    // gives the absolute path so the user can find it.
    EXPECT_TRUE(text.contains(QFileInfo(settings->filePath() + ".unreadable").absoluteFilePath()));
    EXPECT_TRUE(text.contains(u"still in the keyring"));
    renderWidget(QStringLiteral("first-run-unreadable-settings"), screen, Scheme::light);

    notices()[0]->actionButton()->click();
    spin();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_FALSE(store.unreadSettings());
}

TEST_F(ConnectFormTest, FirstRunScreenTakesItsOwnHeightInThePanel)
{
    Store store(stripeParts());
    ScreenTable table = ScreenTable::standard();
    // Puts the real screens into the table, which must happen before the table is handed to the
    // root view's parts.
    provideScreens(table);
    RootView::Parts rootParts;
    rootParts.screens = table;
    rootParts.tap = [] {};
    RootView root(store, rootParts);
    root.show();
    ASSERT_TRUE(root.onboarding());
    auto *screen = qobject_cast<QWidget *>(root.onboarding());
    const int own = screen->heightForWidth(400);
    // A loose range around the natural height at 400 wide: it catches a collapsed or overgrown
    // layout without failing on small font differences.
    EXPECT_GT(own, 500);
    EXPECT_LT(own, 760);
    EXPECT_EQ(root.contentHeight(), own);

    // An error makes it taller, and the panel follows.
    auto *onboarding = static_cast<OnboardingScreen *>(root.onboarding());
    // Not a key by its prefix, so the attempt ends in an error, and the banner adds height.
    onboarding->form()->keyField()->edit()->setText(QStringLiteral("nope"));
    onboarding->form()->submit();
    ASSERT_TRUE(waitFor([&] { return !onboarding->form()->saving(); }));
    spin();
    EXPECT_GT(root.contentHeight(), own);
    // Growing is not enough: the panel must take exactly the height that the screen now asks for
    // at this width.
    EXPECT_EQ(root.contentHeight(), screen->heightForWidth(400));
}

// The notice of a key the keyring did not remove makes the first-run screen
// taller, and the panel follows without squeezing the form.
TEST_F(ConnectFormTest, FirstRunScreenGrowsForAKeyNotice)
{
    const auto stalled = std::make_shared<StalledKeys>();
    stalled->items = {{"account.aaaa0001", "rk_live_one"}};
    settings->setAccounts("[" + accountConfig("aaaa0001", "Only").toJson() + "]");
    Store::Parts p = stripeParts();
    p.keys = stalled;
    Store store(p);
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    RootView::Parts rootParts;
    rootParts.screens = table;
    rootParts.tap = [] {};
    RootView root(store, rootParts);
    root.resize(400, 800);
    root.show();
    stalled->stall();
    store.removeAccount("aaaa0001");
    spin();
    ASSERT_TRUE(root.onboarding());
    auto *screen = static_cast<OnboardingScreen *>(root.onboarding());
    // Measured once the removal has led to the first-run screen but before the keyring wait is
    // released, so this is the height without the notice.
    const int own = screen->heightForWidth(400);
    sleep.releaseNext();
    spin();
    ASSERT_EQ(store.unremovedKeys().size(), 1);
    EXPECT_GT(root.contentHeight(), own);
    EXPECT_EQ(root.contentHeight(), screen->heightForWidth(400));
    // Gives the window the height it reports, as the panel would. If the notice's height were
    // missing from that number, the form would be squeezed and the check below would fail.
    root.resize(400, root.contentHeight());
    spin();
    ConnectForm *form = screen->form();
    EXPECT_GE(form->height(), form->heightForWidth(form->width()));
    stalled->release();
}

// The share of pixels in a rectangle (in points) that stand out from the
// panel's colour.
double inked(const QImage &image, const QRectF &points, Scheme scheme)
{
    const QColor panel = Palette::panel().at(scheme);
    // Turns points into image pixels and clips to the image, so the loops do not read outside it
    // when a rectangle reaches past the edge.
    const QRect pixels = QRectF(points.topLeft() * kRenderScale, points.size() * kRenderScale).toRect()
        & image.rect();
    qint64 marked = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds one when the three channel differences sum to more than 12. Off by 4 in each
            // channel gives 12 and still counts as panel; 5, 4 and 4 give 13 and count as ink.
            marked += std::abs(c.red() - panel.red()) + std::abs(c.green() - panel.green())
                    + std::abs(c.blue() - panel.blue())
                > 12;
        }
    // A rectangle wholly outside the image leaves no pixels, and 0 is returned instead of dividing
    // by zero.
    return pixels.isEmpty() ? 0 : double(marked) / (qint64(pixels.width()) * pixels.height());
}

// Mean lightness from 0 to 1, sampled at every fourth pixel both ways. The image must not be
// empty, or the divisor is zero.
double lightness(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += image.pixelColor(x, y).lightnessF();
    // Rounds up to match the loops: a height of 10 is sampled at 0, 4 and 8, and (10 + 3) / 4
    // gives 3.
    return sum / ((image.height() + 3) / 4 * ((image.width() + 3) / 4));
}

TEST_F(ConnectFormTest, Renders)
{
    Store store(stripeParts());
    OpenedLinks links;
    std::map<Scheme, double> lightnessOf;
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        OnboardingScreen screen(context(store));
        screen.resize(400, screen.heightForWidth(400));
        const QImage onboarding = renderWidget(QStringLiteral("onboarding"), screen, scheme);
        EXPECT_GT(inked(onboarding, QRectF(QPointF(), screen.size()), scheme), 0.05) << "not blank";

        ConnectForm form(store, {});
        form.openStripe();
        form.keyField()->edit()->setText(QStringLiteral("sk_test_wrong"));
        form.nameField()->edit()->setText(QStringLiteral("My product"));
        server.setAnswer(QStringLiteral("balance_transactions"),
                         FakeStripeServer::error(401, "Invalid API Key provided"));
        form.submit();
        ASSERT_TRUE(waitFor([&] { return !form.saving(); }));
        // Sized only after the attempt has ended, so that the height includes the error banner.
        form.resize(368, form.heightForWidth(368));
        form.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(QStringLiteral("connect-form-error"), form, scheme);
        // A child's rectangle in the form's coordinates and in points, as inked() and probe() are
        // given them; mapTo() also works for children nested in the cards.
        const auto placed = [&](const QWidget *child) {
            return QRectF(QPointF(child->mapTo(&form, QPoint(0, 0))), QSizeF(child->size()));
        };

        // The fields show their frames, symbols and texts; the banner its
        // tint and message.
        const QWidget *fields[] = {form.keyField(), form.nameField()};
        for (const QWidget *field : fields)
            EXPECT_GT(inked(image, placed(field), scheme), 0.1) << field->metaObject()->className();
        ASSERT_TRUE(form.banner());
        // A higher share than for the fields, because the banner's tint fills its whole box while
        // a field shows mostly lines and text.
        EXPECT_GT(inked(image, placed(form.banner()), scheme), 0.3);
        // Connect is filled with the scheme's accent, beside its title.
        const QRectF connect = placed(form.connectButton());
        // Ten points in from the left edge at mid-height, which hits the button's fill and not its
        // centred title or its rounded corners.
        const QColor fill = probe(image, {connect.left() + 10, connect.center().y()});
        const QColor accent = Palette::accent().at(scheme);
        EXPECT_LT(std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green())
                + std::abs(fill.blue() - accent.blue()),
            12)
            << fill.name().toStdString();
        // Between the cards lies the bare panel.
        const QRectF gap(0, placed(form.firstStep()).bottom() + 2, form.width(), 3);
        // The strip is 3 points high and starts 2 points below the first card, clear of its edge,
        // so hardly a pixel in it may differ from the panel.
        EXPECT_LT(inked(image, gap, scheme), 0.02);
        lightnessOf[scheme] = lightness(image);
    }
    // Compares the two passes of the loop: if the scheme were ignored, both images would be about
    // equally light and the margin of 0.3 would not be reached.
    EXPECT_GT(lightnessOf[Scheme::light], lightnessOf[Scheme::dark] + 0.3);
}

} // namespace
} // namespace zephlow::test
