// The whole tray application over a sample store on a private bus with a
// real StatusNotifierWatcher and a host: the label follows the store, a click
// on the item toggles the panel, the program's own opening never closes it,
// and the launch opens it by itself with --open-panel. Without a tray (no
// watcher, or no host behind it) the panel is a window, and it moves into
// and out of the tray as one comes and goes. Pictures of the tray label and
// the open panel go to the render folder.
#include "devmodes/demo.h"
#include "panel/links.h"
#include "panel/open_failure.h"
#include "screens/screens.h"
#include "shell/desktop/notifier.h"
#include "shell/tray/tray_item.h"
#include "shell/tray_app.h"
#include "shell/window/panel_window.h"
#include "shell/window/root_view.h"
#include "support/private_bus.h"
#include "support/program_process.h"
#include "watcher_support.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QTextEdit>
#include <QTest>
#include <chrono>
#include <thread>

namespace zephlow::test {
namespace {


// The app on a desktop with or without a tray.
class TrayAppFixture : public StoreTest {
protected:
    void startWatcher()
    {
        watcher.setProgram(QStringLiteral("status-notifier-watcher"));
        watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher.start();
        EXPECT_TRUE(watcher.waitForStarted());
        EXPECT_TRUE(waitFor([] { return bus().interface()->isServiceRegistered(kWatcher).value(); }));
    }

    void stopWatcher()
    {
        watcher.terminate();
        watcher.waitForFinished();
        EXPECT_TRUE(waitFor([] { return !bus().interface()->isServiceRegistered(kWatcher).value(); }));
    }

    void startHost() { EXPECT_TRUE(startTrayHost(host)); }

    void stopHost()
    {
        host.terminate();
        host.waitForFinished();
    }

    ~TrayAppFixture() override
    {
        app.reset();
        store.reset();
        stopHost();
        watcher.terminate();
        watcher.waitForFinished();
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // The app over the demo build's sample account.
    void start(TrayApp::Options options, TrayApp::Stage stage = {})
    {
        app = std::make_unique<TrayApp>(options);
        app->setStage(std::move(stage));
        Store::Parts storeParts = parts();
        storeParts.notifier.reset();
        storeParts.icon.reset();
        app->provide(storeParts);
        const AccountEngine::Preview sample = Demo::account(now);
        store = std::make_unique<Store>(QList<AccountEngine::Preview>{sample}, 64, storeParts);
        app->attach(*store);
        app->launch();
    }

    QVariant itemProperty(const char *name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(app->tray().service(), kItemPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kItemInterface << QString::fromLatin1(name);
        const QDBusReply<QDBusVariant> reply = bus().call(get, QDBus::BlockWithGui);
        EXPECT_TRUE(reply.isValid()) << name;
        return reply.value().variant();
    }

    void activate(QPoint at)
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(app->tray().service(), kItemPath, kItemInterface, QStringLiteral("Activate"));
        call << at.x() << at.y();
        bus().asyncCall(call);
    }

    // Whether the watcher comes to list an item of the program.
    [[nodiscard]] static ::testing::AssertionResult watcherListsItemOf(ProgramProcess &program)
    {
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(program.pid());
        return program.waitFor(
            [&] {
                const QStringList items = registeredItems(bus());
                return std::any_of(items.begin(), items.end(), [&](const QString &i) { return i.startsWith(item); });
            },
            std::chrono::seconds(10), "its item in the watcher");
    }

    [[nodiscard]] bool panelShown(bool shown)
    {
        return waitFor([&] { return app->panel().isVisible() == shown; }, 20000);
    }

    QProcess watcher;
    QProcess host;
    std::unique_ptr<TrayApp> app;
    std::unique_ptr<Store> store;
};

class TrayAppTest : public TrayAppFixture {
protected:
    TrayAppTest()
    {
        startWatcher();
        trayHost = std::make_unique<RegisteredHost>();
        EXPECT_TRUE(trayHost->registered());
    }

    std::unique_ptr<RegisteredHost> trayHost;
};

using NoTrayTest = TrayAppFixture;

// What an X tool prints; empty when it fails.
QByteArray x11Tool(const QString &tool, const QStringList &arguments)
{
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(10000) || run.exitCode() != 0)
        return {};
    return run.readAllStandardOutput();
}

TEST(TrayAppOptions, ReadsItsSwitchesWholeAndWithCase)
{
    struct Case {
        QStringList arguments;
        bool openPanel;
        bool noNotifications;
    };
    const Case cases[] = {
        {{"zephlow"}, false, false},
        {{"zephlow", "--open-panel"}, true, false},
        {{"zephlow", "--no-notifications", "--open-panel"}, true, true},
        {{"zephlow", "--Open-Panel", "--open-panel=1", "-no-notifications"}, false, false},
    };
    for (const Case &c : cases) {
        const TrayApp::Options options = TrayApp::Options::from(c.arguments);
        EXPECT_EQ(options.openPanel, c.openPanel) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(options.noNotifications, c.noNotifications) << c.arguments.join(' ').toStdString();
    }
}

// The store's waits, the poll's among them, come from the parts the app
// provides: each lasts its whole length. Each begins between a tenth and a
// quarter of a second past a half second, where a coarse timer would end it
// a twentieth early, more than a busy machine makes it late.
TEST(TrayAppParts, TheStoresWaitsNeverEndEarly)
{
    using namespace std::chrono;
    TrayApp app({});
    StoreParts parts;
    app.provide(parts);
    ASSERT_TRUE(parts.sleep);
    constexpr milliseconds kWait(2000);
    constexpr milliseconds kHalf(500);
    for (int i = 0; i < 2; ++i) {
        steady_clock::time_point begun;
        milliseconds into;
        do {
            into = duration_cast<milliseconds>(steady_clock::now().time_since_epoch() % kHalf);
            std::this_thread::sleep_for((milliseconds(150) - into + kHalf) % kHalf);
            begun = steady_clock::now();
            into = duration_cast<milliseconds>(begun.time_since_epoch() % kHalf);
        } while (into < milliseconds(100) || into >= milliseconds(230));
        blockOn(parts.sleep(kWait));
        const milliseconds waited = duration_cast<milliseconds>(steady_clock::now() - begun);
        EXPECT_GE(waited, kWait) << "begun " << into.count() << " ms past a half second";
    }
}

TEST_F(TrayAppTest, LabelFollowsTheStoreAndAClickTogglesThePanel)
{
    start({});
    ASSERT_EQ(app->tray().host(), TrayItem::Host::statusNotifier);
    ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
    ASSERT_TRUE(store->menuTitle().has_value());
    EXPECT_EQ(itemProperty("XAyatanaLabel").toString(), *store->menuTitle());
    // The launch started the store's polling: every account synced once.
    EXPECT_TRUE(waitFor([&] { return !syncs.isEmpty(); }));
    EXPECT_FALSE(app->panel().isVisible());

    activate({1200, 4});
    ASSERT_TRUE(panelShown(true));
    const QRect frame = app->panel().frameGeometry();
    EXPECT_EQ(frame.width(), PanelWindow::kWidth);
    EXPECT_LE(frame.right(), 1280 - 8);
    EXPECT_GE(frame.top(), 4);
    // Root view and panel are one: the shell with the overview tab.
    EXPECT_NE(app->root().shell(), nullptr);
    EXPECT_EQ(app->root().tab(), Tab::overview);

    for (const Scheme s : {Scheme::light, Scheme::dark}) {
        SchemeOverride scheme(s);
        QApplication::processEvents();
        save(app->panel().grab().toImage(), QStringLiteral("app-panel"), s);
        save(TrayItem::image(app->tray().look(), s, 2), QStringLiteral("app-tray-icon"), s);
    }

    activate({1200, 4});
    EXPECT_TRUE(panelShown(false));
}

TEST_F(TrayAppTest, OpeningByTheProgramNeverClosesThePanel)
{
    start({});
    ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
    app->openPanel();
    ASSERT_TRUE(panelShown(true));
    app->openPanel();
    QTest::qWait(200);
    EXPECT_TRUE(app->panel().isVisible());
}

// Until the panel first opens the tray item alone shows anything, so its
// screens are made only then, before the window takes their height.
TEST_F(TrayAppTest, ThePanelsScreensAreMadeAsItFirstOpens)
{
    start({});
    ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return !syncs.isEmpty(); }));
    EXPECT_EQ(app->root().screen(), nullptr);
    EXPECT_EQ(app->root().shell(), nullptr);

    std::optional<int> heightWhenShown;
    QObject::connect(&app->panel(), &PanelWindow::shown, [&] { heightWhenShown = app->panel().height(); });
    app->openPanel();
    ASSERT_TRUE(panelShown(true));
    EXPECT_NE(app->root().shell(), nullptr);
    EXPECT_EQ(heightWhenShown, 640);
}

TEST_F(TrayAppTest, OpenPanelSwitchOpensItAfterLaunching)
{
    // Timed from before the launch, so a busy machine can make the opening
    // later but never earlier than its delay.
    QElapsedTimer launched;
    launched.start();
    start({.openPanel = true});
    std::optional<qint64> shownAfter;
    QObject::connect(&app->panel(), &PanelWindow::shown, [&] { shownAfter = launched.elapsed(); });
    EXPECT_FALSE(app->panel().isVisible());
    EXPECT_TRUE(panelShown(true));
    ASSERT_TRUE(shownAfter);
    EXPECT_GE(*shownAfter, TrayApp::kOpenPanelDelayMs);
}

TEST_F(TrayAppTest, StagesAfterTheStoreStartedUnlessNotificationsAreOff)
{
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "--no-notifications" : "notifications on");
        bool started = false;
        int staged = 0;
        start({.noNotifications = off}, [&](std::shared_ptr<Notifier> notifier, StoreParts::Sleep) {
            // The store has begun polling by then, and the app's notifier is
            // the one handed over.
            started = !syncs.isEmpty();
            EXPECT_EQ(notifier.get(), &app->notifier());
            ++staged;
            return []() -> QCoro::Task<void> { co_return; }();
        });
        EXPECT_TRUE(waitFor([&] { return !syncs.isEmpty() && staged == (off ? 0 : 1); }));
        QTest::qWait(50);
        EXPECT_EQ(staged, off ? 0 : 1);
        EXPECT_EQ(started, !off);
        app.reset();
        store.reset();
        syncs.clear();
    }
}

// A watcher with no host behind it: the program opens its window at once,
// with its icon, and says why. The panel moves into the tray when a host
// starts, comes back as a window when it stops, and again when the watcher
// goes.
TEST_F(NoTrayTest, AWatcherWithoutAHostIsNoTray)
{
    startWatcher();
    start({});
    ASSERT_TRUE(panelShown(true)) << "opened by the launch";
    EXPECT_TRUE(app->panel().windowed());
    EXPECT_EQ(app->tray().host(), TrayItem::Host::statusNotifier);
    EXPECT_FALSE(app->panel().windowIcon().isNull());

    startHost();
    ASSERT_TRUE(waitFor([&] { return !app->panel().windowed(); }, 20000));
    EXPECT_TRUE(panelShown(false));
    activate({1200, 4});
    ASSERT_TRUE(panelShown(true));
    EXPECT_TRUE(app->panel().windowFlags() & Qt::FramelessWindowHint);

    stopHost();
    ASSERT_TRUE(waitFor([&] { return app->panel().windowed(); }));
    EXPECT_TRUE(panelShown(true)) << "the window comes back in the tray's place";
    EXPECT_FALSE(app->panel().windowFlags() & Qt::FramelessWindowHint);
    app->panel().close();
    ASSERT_TRUE(panelShown(false));

    startHost();
    ASSERT_TRUE(waitFor([&] { return !app->panel().windowed(); }, 20000));
    stopWatcher();
    ASSERT_TRUE(waitFor([&] { return app->panel().windowed(); }));
    EXPECT_TRUE(panelShown(true));
}

// The built program with a bare watcher opens its window, carrying the
// program's icon, within a few seconds, and says why once.
TEST_F(NoTrayTest, ProgramOpensItsWindowBesideAWatcherWithoutAHost)
{
    startWatcher();
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    std::optional<ProgramWindow> window;
    ASSERT_TRUE(program.waitFor([&] { return (window = program.window(QStringLiteral("Zephlow"))).has_value(); },
        std::chrono::seconds(30), "its window"));
    const QByteArray icon = x11Tool(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window->id), QStringLiteral("_NET_WM_ICON")});
    EXPECT_TRUE(icon.startsWith("_NET_WM_ICON(CARDINAL) = ")) << icon.left(200).toStdString();
    EXPECT_TRUE(watcherListsItemOf(program)) << "the item waits in the watcher for a host";
    EXPECT_TRUE(program.terminate());
    EXPECT_EQ(program.err().count(TrayApp::kNoTrayMessage), 1);
}

// The built program itself: it starts without a mode, registers its item
// with the watcher and leaves with status 0 on SIGTERM.
TEST_F(TrayAppTest, ProgramRegistersItsItemAndEndsOnTerm)
{
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(watcherListsItemOf(program));
    EXPECT_TRUE(program.terminate());
}

// Launchers pass arguments of their own: a "--snapshot" without a folder is
// ignored, an option the program does not know is named once, and the app
// starts all the same.
TEST_F(TrayAppTest, ProgramGoesOnPastArgumentsItCannotFollow)
{
    ProgramProcess program;
    ASSERT_TRUE(program.start({"--no-notifications", "--no-notification", "--snapshot"}));
    EXPECT_TRUE(watcherListsItemOf(program));
    EXPECT_TRUE(program.terminate());
    const QByteArray err = program.err();
    EXPECT_EQ(err.count("'--no-notification'"), 1) << err.toStdString();
    EXPECT_EQ(err.count("zephlow --help"), 1) << err.toStdString();
    EXPECT_FALSE(err.contains("--snapshot")) << err.toStdString();
    EXPECT_EQ(program.out(), QByteArray());
}

// Without a tray the panel is an ordinary window from the start: decorated,
// in the taskbar, left open when another window takes the focus and hidden
// by its close button. It becomes the tray's panel once a watcher takes the
// item.
TEST_F(NoTrayTest, ThePanelIsAWindowUntilATrayStarts)
{
    start({});
    ASSERT_EQ(app->tray().host(), TrayItem::Host::systemTray);
    ASSERT_TRUE(app->panel().windowed());
    ASSERT_TRUE(panelShown(true)) << "opened by the launch";
    const Qt::WindowFlags flags = app->panel().windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_FALSE(flags & Qt::FramelessWindowHint);
    EXPECT_EQ(app->panel().windowTitle(), "Zephlow");
    EXPECT_NE(app->root().shell(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->panel()));

    QProcess other;
    other.setProgram(QCoreApplication::applicationFilePath());
    other.setArguments({QStringLiteral("--hold-focus")});
    other.start();
    ASSERT_TRUE(other.waitForReadyRead(10000));
    EXPECT_TRUE(waitFor([&] { return !app->panel().isActiveWindow(); }));
    QTest::qWait(200);
    EXPECT_TRUE(app->panel().isVisible()) << "a window stays open when the user turns away";
    other.terminate();
    other.waitForFinished();

    app->panel().close();
    EXPECT_TRUE(panelShown(false));
    app->openPanel();
    EXPECT_TRUE(panelShown(true)) << "a second start opens it again";

    startWatcher();
    ASSERT_TRUE(waitFor([&] {
        const QString service = app->tray().service();
        const QStringList items = registeredItems(bus());
        return !service.isEmpty()
            && std::any_of(items.begin(), items.end(), [&](const QString &i) { return i.startsWith(service); });
    }));
    QTest::qWait(100);
    EXPECT_TRUE(app->panel().windowed()) << "a watcher without a host shows no item";
    EXPECT_TRUE(app->panel().isVisible());
    RegisteredHost trayHost;
    ASSERT_TRUE(trayHost.registered());
    ASSERT_TRUE(waitFor([&] { return !app->panel().windowed(); }));
    EXPECT_TRUE(panelShown(false)) << "the tray's item opens it from now on";
    EXPECT_TRUE(app->panel().windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
    activate({1200, 4});
    ASSERT_TRUE(panelShown(true));
    EXPECT_EQ(app->panel().frameGeometry().width(), PanelWindow::kWidth);
    activate({1200, 4});
    EXPECT_TRUE(panelShown(false));
}

// The built program on a desktop without a tray says once why it shows a
// window, and puts its item in the tray that starts later.
TEST_F(NoTrayTest, ProgramSaysWhyOnceAndMovesToTheTray)
{
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    const QByteArray said = TrayApp::kNoTrayMessage;
    EXPECT_TRUE(program.waitFor([&] { return program.err().contains(said); }, std::chrono::seconds(20), "why"));

    startWatcher();
    EXPECT_TRUE(watcherListsItemOf(program));
    startHost();
    EXPECT_TRUE(program.waitFor([] { return hostRegistered(bus()); }, std::chrono::seconds(20), "the tray's host"));
    EXPECT_TRUE(program.terminate());
    EXPECT_EQ(program.err().count(said), 1) << program.err().toStdString();
    EXPECT_EQ(program.out(), QByteArray());
}

} // namespace
} // namespace zephlow::test

namespace zephlow::test {
namespace {

// The built program started again while the app runs: it asks the running
// app to open its panel and leaves with status 0. The command-line modes
// still run on their own.
TEST_F(TrayAppTest, ASecondStartOpensTheRunningPanelAndLeaves)
{
    start({});
    ASSERT_EQ(app->claimInstance(), SingleInstance::Claim::first);
    EXPECT_TRUE(bus().interface()->isServiceRegistered(SingleInstance::service()).value());
    const auto run = [&](const QStringList &arguments) {
        ProgramProcess program;
        EXPECT_TRUE(program.start(arguments));
        // The event loop runs meanwhile: the program's call is answered here.
        EXPECT_TRUE(program.waitForEnd(std::chrono::seconds(60))) << arguments.join(u' ').toStdString();
        const std::optional<int> code = program.exitCode();
        EXPECT_TRUE(code) << program.said();
        return std::pair(code.value_or(-1), program.out());
    };

    const auto [checkCode, report] = run({QStringLiteral("--check")});
    EXPECT_EQ(checkCode, 0);
    EXPECT_FALSE(report.isEmpty()) << "the check mode ran its report";
    EXPECT_FALSE(app->panel().isVisible());

    const auto [code, output] = run({});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_TRUE(panelShown(true));
    EXPECT_TRUE(bus().interface()->isServiceRegistered(SingleInstance::service()).value()) << "still the first's";
}

// Two apps in one session: the second finds the name taken.
TEST_F(TrayAppTest, TheNameIsClaimedOnce)
{
    start({});
    ASSERT_EQ(app->claimInstance(), SingleInstance::Claim::first);
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    SingleInstance second(other, [] {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::taken);
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

// Without a tray the window is all the user has: "Send test" sends a test
// and leaves it open, Escape on a pushed screen goes back and at the top
// minimizes it, and a second start brings it back.
TEST_F(NoTrayTest, TheOnlyWindowStaysUntilTheUserPutsItAway)
{
    // The program's screens, as its main gives them, for this test only.
    ScreenTable &table = ScreenTable::shared();
    const ScreenTable saved = table;
    provideScreens(table);
    const std::unique_ptr<void, std::function<void(void *)>> restore(&table, [&](void *) { table = saved; });
    start({});
    ASSERT_TRUE(app->panel().windowed());
    ASSERT_TRUE(panelShown(true));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->panel()));
    app->root().push(Route::settings());
    QAbstractButton *sendTest = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sendTest = app->root().findChild<QAbstractButton *>(QStringLiteral("sendTest"));
        return sendTest != nullptr;
    }));
    // Pressed by the keyboard, wherever the screen is scrolled.
    sendTest->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sendTest, Qt::Key_Space);
    QTest::qWait(300);
    EXPECT_TRUE(app->panel().isVisible()) << "Send test leaves the window";
    EXPECT_FALSE(app->panel().isMinimized());
    EXPECT_EQ(app->root().stack(), QList<Route>{Route::settings()});

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return app->root().stack().isEmpty(); }));
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_FALSE(app->panel().isMinimized()) << "Escape on a pushed screen only goes back";
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return app->panel().isMinimized(); }));
    EXPECT_TRUE(app->panel().isVisible()) << "minimized, not taken away";

    app->openPanel();
    EXPECT_TRUE(waitFor([&] { return !app->panel().isMinimized() && app->panel().isVisible(); }))
        << "a second start brings it back";
}

// A notification's dashboard link that no browser took: the panel opens on
// the notification's story with the address to copy (the listed story its
// fact joined, for a notification named after that fact), or on the
// overview when that story is gone; either way the report shows as the
// panel opens.
TEST_F(TrayAppTest, ANotificationsLinkNoBrowserTookShowsInThePanel)
{
    ScreenTable &table = ScreenTable::shared();
    const ScreenTable saved = table;
    provideScreens(table);
    const std::unique_ptr<void, std::function<void(void *)>> restore(&table, [&](void *) { table = saved; });
    Links &links = Links::shared();
    const auto savedOpen = links.open;
    const std::unique_ptr<void, std::function<void(void *)>> restoreLinks(&links, [&](void *) { links.open = savedOpen; });
    QStringList asked;
    links.open = [&](const QUrl &url, Links::Done done) {
        asked << url.toString();
        done(false);
    };

    start({});
    ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return !store->data().stories.isEmpty(); }));
    const QString story = store->data().stories.first().id;
    // A notification about a fact that joined a listed story is named after
    // that fact: the story it joined opens.
    const auto joined = std::find_if(store->data().stories.cbegin(), store->data().stories.cend(),
        [](const Story &s) { return s.facts.size() >= 2; });
    ASSERT_NE(joined, store->data().stories.cend());
    const QString joinedFact = joined->accountId.view().toString() + u':' + joined->facts.last().id.toString();
    const QUrl url(QStringLiteral("https://dashboard.stripe.com/customers/cus_1?x=%C3%A9"));
    struct Case {
        const char *name;
        QString id;
        QList<Route> stack;
        Tab tab;
    };
    const Case cases[] = {
        {"story", story, {Route::story(story)}, Tab::activity},
        {"fact_joined_a_story", joinedFact, {Route::story(joined->id.toString())}, Tab::activity},
        {"story_gone", QStringLiteral("gone"), {}, Tab::overview},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        app->notifier().click(Notification{c.id, NoticeText::of(u"t"), NoticeText::of(u"b"), url, std::nullopt});
        EXPECT_EQ(asked, QStringList{url.toString()});
        ASSERT_TRUE(panelShown(true));
        EXPECT_EQ(app->root().stack(), c.stack);
        EXPECT_EQ(app->root().tab(), c.tab);
        OpenFailure *failure = OpenFailure::nearest(app->root().screen());
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->address()->toPlainText(), url.toString(QUrl::FullyEncoded));
        // Scrolled into the panel's view, wherever its screen holds it, once
        // the opened panel's layout has settled: two looks find it in the
        // same place.
        int lastTop = -1;
        EXPECT_TRUE(waitFor([&] {
            const QRect inPanel(failure->mapTo(&app->panel(), QPoint()), failure->size());
            const bool settled = inPanel.top() == std::exchange(lastTop, inPanel.top());
            return settled && app->panel().rect().contains(inPanel);
        }));
        save(app->panel().grab().toImage(), QStringLiteral("app-notification-link-failed-") + QLatin1StringView(c.name),
            Scheme::light);
        app->panel().hide();
        ASSERT_TRUE(panelShown(false));
    }
}

// "Send test" with a tray closes the panel, so the notification is not
// under it; the window of a desktop without a tray is the user's only one
// and stays. The test is sent either way.
TEST_F(NoTrayTest, SendTestClosesOnlyTheTraysPanel)
{
    ScreenTable &table = ScreenTable::shared();
    const ScreenTable saved = table;
    provideScreens(table);
    const std::unique_ptr<void, std::function<void(void *)>> restore(&table, [&](void *) { table = saved; });
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "tray" : "window");
        std::unique_ptr<RegisteredHost> trayHost;
        if (tray) {
            startWatcher();
            trayHost = std::make_unique<RegisteredHost>();
            ASSERT_TRUE(trayHost->registered());
        }
        start({});
        if (tray) {
            ASSERT_TRUE(waitFor([&] { return !app->tray().service().isEmpty(); }));
            app->openPanel();
        }
        ASSERT_EQ(app->panel().windowed(), !tray);
        ASSERT_TRUE(panelShown(true));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app->panel()));
        app->root().push(Route::settings());
        QAbstractButton *sendTest = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sendTest = app->root().findChild<QAbstractButton *>(QStringLiteral("sendTest"));
            return sendTest != nullptr;
        }));
        stats->events.clear();
        sendTest->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sendTest, Qt::Key_Space);
        EXPECT_EQ(stats->events, QStringList{"test_notification_sent"});
        if (tray) {
            EXPECT_TRUE(panelShown(false)) << "the tray's panel closes";
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(app->panel().isVisible()) << "the only window stays";
            EXPECT_FALSE(app->panel().isMinimized());
        }
        app.reset();
        store.reset();
        trayHost.reset();
        if (tray)
            stopWatcher();
    }
}

} // namespace
} // namespace zephlow::test
