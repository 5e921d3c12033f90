#include "shell/tray_app.h"

#include "core/background_work.h"
#include "core/build_info.h"
#include "core/network.h"
#include "panel/open_failure.h"
#include "panel/panel_services.h"
#include "shell/desktop/analytics.h"
#include "shell/desktop/display_platform.h"
#include "shell/desktop/login_item.h"
#include "shell/desktop/notification_settings.h"
#include "shell/desktop/notifier.h"
#include "shell/desktop/updater.h"
#include "shell/tray/icon_animator.h"
#include "shell/tray/tray_item.h"
#include "shell/window/panel_opener.h"
#include "shell/window/panel_window.h"
#include "shell/window/root_view.h"
#include "ui/capped_scroll.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QSocketNotifier>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zephlow {

namespace {

// Ends the event loop on SIGINT, SIGTERM or SIGHUP, so a session's logout or
// Ctrl-C leaves through the normal exit and every file is closed cleanly.
// The handler only writes a byte; the loop does the rest. Until the loop
// runs no one reads that byte, and start-up may wait long (for a session bus
// that never answers, say): a signal then ends the program on the spot.
// Nothing is lost by that: every file is replaced whole or not at all.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_looping = 0;

void onSignal(int)
{
    if (!g_looping)
        ::_exit(0);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// First thing, before anything that may wait.
void catchSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Hands the signals to app's loop once it runs.
void quitOnSignals(QCoreApplication &app)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // The loop's first turn.
    QTimer::singleShot(0, &app, [] { g_looping = 1; });
}

// Says on standard error, once, that start-up still waits for the session
// bus after a while: one that takes the connection and never answers holds
// the start, and without a word the program would seem to hang. Told from a
// thread of its own, as the start itself is the one waiting.
class BusWaitNotice {
public:
    explicit BusWaitNotice(std::chrono::milliseconds after)
        : m_thread([this, after] {
            std::unique_lock lock(m_mutex);
            if (!m_answered.wait_for(lock, after, [this] { return m_done; }))
                std::fputs(TrayApp::kBusWaitMessage, stderr);
        })
    {
    }
    ~BusWaitNotice()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_answered.notify_one();
        m_thread.join();
    }
    BusWaitNotice(const BusWaitNotice &) = delete;
    BusWaitNotice &operator=(const BusWaitNotice &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_done = false;
    std::thread m_thread;
};

// The program's icon at the sizes window managers and taskbars pick from;
// a window with none shows the window manager's generic one.
QIcon programIcon()
{
    QSvgRenderer svg(QStringLiteral(":/shell/zephlow.svg"));
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        svg.render(&p);
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

const char *const TrayApp::kNoTrayMessage
    = "Zephlow: this desktop has no tray for its icon (no org.kde.StatusNotifierWatcher with a host "
      "registered on the session bus), so Zephlow opens as a window. It moves to the tray when one starts.\n";

const char *const TrayApp::kBusWaitMessage
    = "zephlow: waiting for the session bus (DBUS_SESSION_BUS_ADDRESS) to answer; start-up goes on once it "
      "does.\n";

TrayApp::Options TrayApp::Options::from(const QStringList &arguments)
{
    Options options;
    options.openPanel = arguments.contains(QStringLiteral("--open-panel"));
    options.noNotifications = arguments.contains(QStringLiteral("--no-notifications"));
    return options;
}

TrayApp::TrayApp(Options options, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_bus(bus)
{
}

TrayApp::~TrayApp()
{
    // The tray item and the panel read the store and the animator: they go
    // first.
    m_tray.reset();
    m_opener.reset();
    m_panel.reset();
    // The screens' services named the panel and the updater.
    if (m_store) {
        PanelServices &services = PanelServices::shared();
        services.closePanel = [] {};
        services.updatesAvailable = [] { return false; };
        services.checkForUpdates = [] {};
    }
}

void TrayApp::provide(StoreParts &parts)
{
    if (!parts.settings)
        parts.settings = std::make_shared<Settings>();
    const QPointer<TrayApp> self(this);
    if (!parts.stats) {
        Analytics::Parts statsParts;
        statsParts.settings = parts.settings;
        statsParts.store = [self]() -> Store * { return self ? self->m_store : nullptr; };
        statsParts.demo = BuildInfo::demo();
        statsParts.network = Network::shared();
        statsParts.launchAtLogin = [] { return LoginItem().enabled(); };
        m_analytics = std::make_shared<Analytics>(std::move(statsParts));
        parts.stats = m_analytics;
    }
    Updater::Parts updaterParts;
    updaterParts.demo = BuildInfo::demo();
    updaterParts.network = Network::shared();
    updaterParts.settings = parts.settings;
    m_updater = std::make_unique<Updater>(std::move(updaterParts));
    // The poll's wait among them: on a coarse timer each would end up to a
    // twentieth early, on a whole second.
    if (!parts.sleep)
        parts.sleep = &Store::sleepPrecisely;
    m_sleep = parts.sleep;

    DesktopNotifier::Parts notifierParts;
    notifierParts.bus = m_bus;
    // The notifier is shared with the store and may outlive the app.
    notifierParts.store = [self]() -> Store & { return self && self->m_store ? *self->m_store : Store::shared(); };
    notifierParts.openPanel = [self] {
        if (self)
            self->openPanel();
    };
    notifierParts.openFailed = [self](const Notification &notification, const QUrl &url) {
        if (self)
            self->showOpenFailure(notification.id, url);
    };
    notifierParts.stats = parts.stats;
    notifierParts.settings = parts.settings;
    m_notifier = std::make_shared<DesktopNotifier>(std::move(notifierParts));
    m_animator = std::make_shared<TrayIconAnimator>();

    parts.notifier = m_notifier;
    parts.icon = m_animator;
}

void TrayApp::attach(Store &store)
{
    Q_ASSERT(m_animator && !m_store);
    m_store = &store;
    // The screens ask for these as they are made, so they come first.
    PanelServices &services = PanelServices::shared();
    services.closePanel = [this] {
        if (m_panel && !m_panel->windowed())
            m_panel->hide();
    };
    const std::shared_ptr<DesktopNotifier> notifier = m_notifier;
    services.notificationsAllowed = [notifier] { return notifier->authorized(); };
    services.previewSound = [notifier] { notifier->previewSound(); };
    services.openNotificationSettings = NotificationSettings::opener();
    const std::shared_ptr<Analytics> analytics = m_analytics;
    services.usageStatsOffered = [analytics] { return analytics && analytics->offered(); };
    Updater *updater = m_updater.get();
    services.updatesAvailable = [updater] { return updater->available(); };
    services.checkForUpdates = [updater] {
        QCoro::Task<void> check = updater->check(true);
        Q_UNUSED(check);
    };

    // The screens are made when the panel first opens: until then only the
    // tray item and notifications show anything.
    RootView::Parts rootParts;
    rootParts.deferred = true;
    m_root = new RootView(store, std::move(rootParts));
    m_panel = std::make_unique<PanelWindow>(m_root);
    m_panel->setWindowIcon(programIcon());
    m_panel->followHeight(m_root, &RootView::contentHeightChanged);
    m_panel->sizer().setHeight(m_root->contentHeight());
    connect(m_panel.get(), &PanelWindow::aboutToOpen, m_root, &RootView::prepare);
    connect(m_panel.get(), &PanelWindow::shown, m_root, &RootView::shown);
    connect(m_panel.get(), &PanelWindow::becameKey, m_root, &RootView::windowBecameKey);
    connect(m_panel.get(), &PanelWindow::resignedKey, m_root, &RootView::windowResignedKey);

    m_tray = std::make_unique<TrayItem>(store, *m_animator, m_bus);
    connect(m_tray.get(), &TrayItem::activated, m_panel.get(), &PanelWindow::toggleAt);
    m_opener = std::make_unique<PanelOpener>(*m_panel);
    TrayItem *tray = m_tray.get();
    m_opener->setTrayPlace(tray, [tray] { return tray->lastActivation().trayGeometry; });
    // With nothing to show the tray item the panel is all the user has: an
    // ordinary window, until a host shows the item. While a watcher has yet
    // to answer it stays the tray's panel, so a desktop with a tray never
    // sees a window flash by.
    m_panel->setWindowed(tray->shown() == false);
    connect(tray, &TrayItem::shownChanged, this, &TrayApp::followTray);
}

void TrayApp::followTray(bool shown)
{
    if (shown) {
        m_panel->setWindowed(false);
        return;
    }
    if (m_panel->windowed())
        return;
    m_panel->setWindowed(true);
    // Once launched, the tray going away leaves the user nothing to click:
    // the window comes in its place. Before that the launch opens it.
    if (m_launched)
        openWindow();
}

void TrayApp::openWindow()
{
    if (!m_saidNoTray) {
        m_saidNoTray = true;
        std::fputs(kNoTrayMessage, stderr);
    }
    openPanel();
}

void TrayApp::launch()
{
    Q_ASSERT(m_store);
    m_notifier->setUp();
    // Queued behind whatever launching still has to do, as a task would be.
    QTimer::singleShot(0, this, [this] {
        m_store->start();
        if (m_analytics)
            m_analytics->start();
        m_updater->start();
        if (m_stage && !m_options.noNotifications)
            startOwned(this, m_stage(m_notifier, m_sleep));
        m_launched = true;
        if (m_panel->windowed())
            openWindow();
    });
    if (m_options.openPanel)
        QTimer::singleShot(kOpenPanelDelayMs, this, [this] { openPanel(); });
}

void TrayApp::openPanel()
{
    if (m_opener)
        m_opener->open();
}

void TrayApp::showOpenFailure(const QString &storyId, const QUrl &url)
{
    if (!m_root)
        return;
    // Made now, so the report has a screen to show in as the panel opens.
    m_root->prepare();
    m_root->openStory(storyId);
    OpenFailure *failure = OpenFailure::nearest(m_root->screen());
    if (failure)
        failure->setFailed(url);
    openPanel();
    // Into view, now that the panel lays it out.
    if (failure)
        CappedScroll::revealWhole(failure);
}

SingleInstance::Claim TrayApp::claimInstance()
{
    m_instance = std::make_unique<SingleInstance>(m_bus, [this] { openPanel(); });
    const SingleInstance::Claim claim = m_instance->claim();
    m_lockTrouble = m_instance->lockTrouble();
    if (claim != SingleInstance::Claim::first && claim != SingleInstance::Claim::noBus)
        m_instance.reset();
    return claim;
}

QString TrayApp::lockMessage(SingleInstance::Claim claim) const
{
    if (m_lockTrouble.isEmpty() || claim == SingleInstance::Claim::taken
        || claim == SingleInstance::Claim::elsewhere)
        return {};
    const QString remedy = QStringLiteral(
        "Remove the file, or make it yours again (a run with sudo leaves it root's), to put this right.");
    if (claim == SingleInstance::Claim::unlocked)
        return QStringLiteral(
            "Zephlow %1, and without a session bus it cannot tell whether it already runs, so it "
            "does not start. %2\n")
            .arg(m_lockTrouble, remedy);
    return QStringLiteral(
        "Zephlow %1: a start on another session bus could not tell that it already runs. %2\n")
        .arg(m_lockTrouble, remedy);
}

int TrayApp::run(int &argc, char **argv, const QStringList &arguments, const Additions &additions)
{
    catchSignals();
    DisplayPlatform::select();
    QApplication app(argc, argv);
    // First of all the quit's steps: what is let go of from then on, a cache
    // read it stops included, is left to the exit rather than freed.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { leaveFreesToTheExit(); });
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    // The panel closing must not end a tray application.
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);

    // Connecting and claiming the name wait for the bus.
    std::optional<BusWaitNotice> busWait(std::in_place, kBusWaitNoticeDelay);
    TrayApp tray(Options::from(arguments));
    // A second start reads no settings and no cache: it hands over to the
    // first, which opens its panel.
    const SingleInstance::Claim claim = tray.claimInstance();
    busWait.reset();
    // Never two instances without a word: a lock that cannot be taken is
    // told, and refuses the start where no bus name stands in for it.
    if (const QString message = tray.lockMessage(claim); !message.isEmpty())
        std::fputs(message.toLocal8Bit().constData(), stderr);
    if (claim == SingleInstance::Claim::unlocked)
        return 1;
    if (claim == SingleInstance::Claim::taken) {
        if (SingleInstance::openRunning(QDBusConnection::sessionBus()))
            return 0;
        std::fprintf(stderr, "Zephlow is already running but did not answer.\n");
        return 1;
    }
    if (claim == SingleInstance::Claim::elsewhere) {
        std::fprintf(stderr, "Zephlow is already running for this user, in another session.\n");
        return 1;
    }
    tray.setStage(additions.stage);
    StoreParts parts;
    if (additions.prepare)
        additions.prepare(parts);
    tray.provide(parts);
    Store::setSharedParts(std::move(parts));
    tray.attach(Store::shared());
    QTimer::singleShot(0, &tray, [&tray] { tray.launch(); });
    const int status = QApplication::exec();
    // Cache reads and frees under way end while the application they report
    // to is whole.
    waitForBackgroundWork();
    return status;
}

} // namespace zephlow
