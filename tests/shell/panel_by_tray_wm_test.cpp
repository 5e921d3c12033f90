// The real program on desks as users have them: a screen of some size and
// scale, a real tray bar on one edge, and openbox (which keeps the bar out
// of its work area), fluxbox (which reads only the old _NET_WM_STRUT, not
// the partial one the bar sets, and so leaves the bar in) or no window
// manager at all (no work area). A click on the tray item opens the panel
// against the bar, never over it or the item, at every start and every
// opening, though a window manager may report the window elsewhere for a
// moment while it maps it; the panel is never taller than the room left,
// its tab bar shows whole and takes clicks, and the next click on the item
// closes it. Each desk is an X display of its own.
#include "support/private_bus.h"
#include "support/program_process.h"
#include "watcher_support.h"

#include "../devmodes/x_input.h"
#include "store/settings.h"
#include "sync/account_engine.h"
#include "ui/tab_bar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace zephlow::test {
namespace {

constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 640;
constexpr int kMargin = 8;
constexpr int kTabBarHeight = 64;
// Longer than GTK's double-click time.
constexpr qint64 kDoubleClickMs = 600;

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// A process of the test's, ended with it.
struct Child : QProcess {
    ~Child() override
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished();
        }
    }
};

bool watcherRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value();
}

// How the desk scales: not at all, by the X resource a desktop sets
// (Xft.dpi), or by Qt's own variable.
enum class Scale { none, xft, qt };

struct Desk {
    const char *name;
    const char *windowManager; // "openbox", "fluxbox" or "none"
    const char *edge;
    QSize screen;
    Scale scale = Scale::none;
    qreal ratio = 1;
    int starts = 1;
    int openings = 2;
    // A click on a tab label, once.
    bool tabs = false;
};

void PrintTo(const Desk &desk, std::ostream *os)
{
    *os << desk.name;
}

// An X server of its own, with the screen's size, at a number of its own:
// picked away from the low ones that programs take for the desktop's, and
// locked as a server started by number locks it, so that no other server
// takes it meanwhile. -noreset: a server whose last client leaves resets,
// refusing whoever connects meanwhile.
class Display {
public:
    explicit Display(QSize size)
    {
        for (int tries = 0; tries < 20 && m_name.isEmpty(); ++tries) {
            const int number = 1000 + int(QRandomGenerator::global()->bounded(9000));
            if (!free(number))
                continue;
            const QByteArray name = ':' + QByteArray::number(number);
            auto server = std::make_unique<Child>();
            server->setStandardOutputFile(QProcess::nullDevice());
            server->setStandardErrorFile(QProcess::nullDevice());
            server->start(QStringLiteral("Xvfb"),
                {QString::fromLatin1(name), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-auth"), QStringLiteral("/dev/null"),
                    QStringLiteral("-noreset")});
            if (!server->waitForStarted())
                continue;
            // Ready once it lets a client in; ours while it runs and shows
            // the screen asked for.
            std::optional<QSize> shown;
            waitFor([&] {
                if (server->state() == QProcess::NotRunning)
                    return true;
                XInput probe(name);
                shown = probe.connected() ? std::optional(probe.screenSize()) : std::nullopt;
                return shown.has_value();
            });
            if (shown == size && server->state() == QProcess::Running) {
                m_server = std::move(server);
                m_name = name;
            }
        }
    }

    [[nodiscard]] const QByteArray &name() const { return m_name; }

private:
    // No server holds the number: no lock, no socket file, no socket of the
    // abstract kind.
    static bool free(int number)
    {
        const QString n = QString::number(number);
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return false;
        QFile sockets(QStringLiteral("/proc/net/unix"));
        return !sockets.open(QIODevice::ReadOnly)
            || !sockets.readAll().contains(" @/tmp/.X11-unix/X" + n.toLatin1() + '\n');
    }

    std::unique_ptr<Child> m_server;
    QByteArray m_name;
};

class PanelBesideTheBarTest : public ::testing::TestWithParam<Desk> {
protected:
    static void SetUpTestSuite()
    {
        // One watcher for every bar, as a desktop has: a bar that comes finds
        // it there.
        watcher = new Child;
        watcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher->start(QStringLiteral("status-notifier-watcher"), QStringList());
        ASSERT_TRUE(watcher->waitForStarted());
        ASSERT_TRUE(waitFor(watcherRuns));
        // An account, so that the panel shows its tabs; it has no key, so it
        // never reaches Stripe.
        const AccountConfig account{QStringLiteral("acct_wm"), QStringLiteral("Acme"),
            QStringLiteral("rk_test_\u2026wmwm"), false, 0, std::nullopt};
        Settings settings;
        settings.setAccounts("[" + account.toJson() + "]");
        ASSERT_TRUE(settings.flush());
    }

    static void TearDownTestSuite()
    {
        delete watcher;
        watcher = nullptr;
    }

    void SetUp() override
    {
        const Desk &desk = GetParam();
        display.emplace(desk.screen);
        ASSERT_FALSE(display->name().isEmpty()) << "no X display of its own could be started";
        x.emplace(display->name());
        ASSERT_TRUE(x->connected());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display->name()));
        for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"})
            environment.remove(QString::fromLatin1(name));
        if (desk.scale == Scale::xft)
            x->setResources(QByteArrayLiteral("Xft.dpi:\t") + QByteArray::number(qRound(96 * desk.ratio)) + '\n');
    }

    void startWindowManager(const QString &name)
    {
        if (name == u"none")
            return;
        windowManager.setProcessEnvironment(environment);
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        if (name == u"fluxbox") {
            // In a home of its own: its toolbar, which would stand at the
            // bottom over the bar, stays hidden.
            ASSERT_TRUE(config.isValid());
            ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral(".fluxbox")));
            QFile init(config.filePath(QStringLiteral(".fluxbox/init")));
            ASSERT_TRUE(init.open(QIODevice::WriteOnly));
            init.write("session.configVersion: 13\nsession.screen0.toolbar.visible: false\n");
            init.close();
            QProcessEnvironment own = environment;
            own.insert(QStringLiteral("HOME"), config.path());
            windowManager.setProcessEnvironment(own);
            windowManager.start(name, QStringList());
        } else {
            windowManager.start(name, {QStringLiteral("--sm-disable")});
        }
        ASSERT_TRUE(windowManager.waitForStarted());
        ASSERT_TRUE(waitFor([&] {
            QProcess xprop;
            xprop.setProcessEnvironment(environment);
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return xprop.waitForFinished(10000) && xprop.readAllStandardOutput().contains("window id");
        })) << "the window manager did not come up";
    }

    // The bar's window: the host's one along the whole edge of the screen
    // it was asked for.
    std::optional<QRect> barOf(const QProcess &host, const QString &edge) const
    {
        const QRect screen(QPoint(0, 0), GetParam().screen);
        for (const auto &[window, place] : x->placed(host.processId())) {
            const bool along = edge == u"bottom" ? place.width() == screen.width() && place.bottom() == screen.bottom()
                : edge == u"top"                 ? place.width() == screen.width() && place.top() == screen.top()
                : edge == u"left"                ? place.height() == screen.height() && place.left() == screen.left()
                                                 : place.height() == screen.height() && place.right() == screen.right();
            if (along)
                return place;
        }
        return std::nullopt;
    }

    // A process's windows, for a failure's message.
    QString placesOf(const QProcess &process) const
    {
        QStringList places;
        for (const auto &[window, place] : x->placed(process.processId()))
            places << QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
        return places.join(QStringLiteral("; "));
    }

    // The program's panel window while it shows.
    std::optional<QRect> panelOf(const QProcess &program) const
    {
        const int width = qRound(kPanelWidth * GetParam().ratio);
        for (const auto &[window, place] : x->placed(program.processId()))
            if (place.width() == width)
                return place;
        return std::nullopt;
    }

    // A click on the tray item, never so soon after the last one that the
    // bar takes the two for a double click.
    void clickItem(QPoint item)
    {
        if (lastClick.isValid())
            QTest::qWait(std::max(0, int(kDoubleClickMs - lastClick.elapsed())));
        x->click(item);
        lastClick.start();
    }

    // Where the panel stands, for a bar at the desk's edge.
    void expectBesideTheBar(const QRect &panel, const QRect &bar, QPoint item) const
    {
        const Desk &desk = GetParam();
        const QRect screen(QPoint(0, 0), desk.screen);
        // A scaled panel's edges land within a pixel of where they are meant.
        const int slack = desk.ratio == 1 ? 0 : 1;
        const int margin = qRound(kMargin * desk.ratio);
        const int wanted = qRound(kPanelHeight * desk.ratio);
        EXPECT_TRUE(screen.contains(panel));
        EXPECT_FALSE(panel.intersects(bar)) << "over the bar";
        EXPECT_FALSE(panel.contains(item)) << "over the item";
        const QString edge = QLatin1String(desk.edge);
        if (edge == u"top" || edge == u"bottom") {
            EXPECT_NEAR(panel.right() + 1, screen.right() + 1 - margin, slack);
            const int room = screen.height() - bar.height();
            if (edge == u"top") {
                EXPECT_NEAR(panel.top(), bar.bottom() + 1, slack) << "hanging from the bar";
                EXPECT_NEAR(panel.height(), std::min(wanted, room), 2 * slack);
            } else {
                EXPECT_NEAR(panel.bottom() + 1, bar.top(), slack) << "standing on the bar";
                EXPECT_NEAR(panel.height(), std::min(wanted, room), 2 * slack);
            }
        } else if (edge == u"left") {
            EXPECT_NEAR(panel.left(), bar.right() + 1 + margin, slack) << "beside the bar";
            EXPECT_LE(panel.bottom(), item.y()) << "its bottom at the click on the item";
            EXPECT_GE(panel.bottom() + 1, item.y() - 1);
        } else {
            EXPECT_NEAR(panel.right() + 1, bar.left() - margin, slack) << "beside the bar";
            EXPECT_LE(panel.bottom(), item.y());
            EXPECT_GE(panel.bottom() + 1, item.y() - 1);
        }
    }

    // A click on the second tab's label and then on the first: each takes
    // the bar's highlight to it, and back, and the content changes with it.
    void expectTabsTakeClicks(const QRect &panel)
    {
        const qreal ratio = GetParam().ratio;
        const TabBarLayout layout = TabBarLayout::make(QSizeF(kPanelWidth, kTabBarHeight), 4);
        const QRect bar(panel.x(), panel.bottom() + 1 - qRound(kTabBarHeight * ratio), panel.width(),
            qRound(kTabBarHeight * ratio));
        const auto item = [&](int index) {
            const QRectF r = layout.item(index);
            return QRect(bar.x() + qRound(r.x() * ratio), bar.y() + qRound(r.y() * ratio), qRound(r.width() * ratio),
                qRound(r.height() * ratio));
        };
        const QRect content(panel.x(), panel.y() + panel.height() / 4, panel.width(), panel.height() / 3);
        const auto settled = [&](const std::function<QImage()> &look) {
            // The highlight slides: what shows once two looks agree.
            QImage last = look();
            for (int tries = 0; tries < 40; ++tries) {
                QTest::qWait(150);
                QImage now = look();
                if (now == last)
                    return now;
                last = now;
            }
            return last;
        };
        const auto tabs = [&] { return x->grab(bar); };
        const QImage first = settled(tabs);
        const QImage firstContent = x->grab(content);
        ASSERT_FALSE(first.isNull());
        const QRect second = item(1);
        x->click(second.center());
        const QImage picked = settled(tabs);
        const QRect inBar = second.translated(-bar.topLeft());
        const QRect firstInBar = item(0).translated(-bar.topLeft());
        EXPECT_NE(picked.copy(inBar), first.copy(inBar)) << "the second tab did not take the highlight";
        EXPECT_NE(picked.copy(firstInBar), first.copy(firstInBar)) << "the first tab kept the highlight";
        EXPECT_NE(x->grab(content), firstContent) << "the content did not change";
        save(QStringLiteral("second-tab"));

        x->click(item(0).center());
        const QImage back = settled(tabs);
        EXPECT_EQ(back.copy(inBar), first.copy(inBar)) << "the second tab kept the highlight";
        EXPECT_EQ(back.copy(firstInBar), first.copy(firstInBar)) << "the first tab did not take it back";
    }

    // The whole screen, for people to look at.
    void save(const QString &what) const
    {
        const QString folder = QDir::current().filePath(QStringLiteral("renders"));
        QDir().mkpath(folder);
        x->grab(QRect(QPoint(0, 0), GetParam().screen))
            .save(QStringLiteral("%1/panel-beside-the-bar-%2-%3.png").arg(folder, QLatin1String(GetParam().name), what));
    }

    static inline Child *watcher = nullptr;
    std::optional<Display> display;
    std::optional<XInput> x;
    QProcessEnvironment environment;
    QTemporaryDir config;
    Child windowManager;
    QElapsedTimer lastClick;
};

TEST_P(PanelBesideTheBarTest, OpensAgainstTheBarAtEveryStartAndEveryOpening)
{
    const Desk &desk = GetParam();
    const QString edge = QLatin1String(desk.edge);
    QProcessEnvironment forProgram = environment;
    closeServices(forProgram);
    if (desk.scale == Scale::qt)
        forProgram.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(desk.ratio));
    bool tabsTried = false;

    for (int start = 1; start <= desk.starts; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        Child host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ASSERT_TRUE(startTrayHost(host, QStringLiteral("--") + edge, environment));
        ASSERT_TRUE(waitFor([] { return hostRegistered(QDBusConnection::sessionBus()); }, 30000));
        if (start == 1) {
            // The window manager comes after the first bar, as a session
            // starts them: openbox now and then leaves unmapped a bar that
            // asks to be mapped while it is starting.
            ASSERT_TRUE(waitFor([&] { return !x->placed(host.processId()).isEmpty(); }, 30000))
                << "the bar never showed";
            startWindowManager(QLatin1String(desk.windowManager));
            ASSERT_FALSE(HasFatalFailure());
        }
        // A busy machine takes a while to show the bar where it belongs.
        std::optional<QRect> bar;
        ASSERT_TRUE(waitFor([&] { return (bar = barOf(host, edge)).has_value(); }, 30000))
            << "no bar; the host " << (host.state() == QProcess::Running ? "runs" : "ended") << ", its windows: "
            << placesOf(host).toStdString();
        // The item stands at the bar's end.
        const QPoint item = bar->width() == desk.screen.width()
            ? QPoint(bar->right() - bar->height() / 2, bar->center().y())
            : QPoint(bar->center().x(), bar->bottom() - bar->width() / 2);

        Child program;
        program.setProcessEnvironment(forProgram);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ZEPHLOW_PROGRAM), {QStringLiteral("--no-notifications")});
        ASSERT_TRUE(program.waitForStarted());
        // Every wait ends when the program does, which then fails the test
        // at once (what it said is above): a program that is gone has no
        // panel, which would read as a closed one.
        const auto ended = [&] { return program.state() != QProcess::Running; };
        const char *gone = "the program ended";
        ASSERT_TRUE(waitFor(
            [&] { return ended() || !registeredItems(QDBusConnection::sessionBus()).isEmpty(); }, 30000))
            << "the program's item never came";
        ASSERT_FALSE(ended()) << gone;

        for (int opening = 1; opening <= desk.openings; ++opening) {
            SCOPED_TRACE(::testing::Message() << "opening " << opening);
            // The bar shows the item a moment after the program registers
            // it: clicked until the panel comes.
            bool opened = false;
            for (int tries = 0; tries < 15 && !opened; ++tries) {
                clickItem(item);
                waitFor([&] { return ended() || panelOf(program).has_value(); }, 2000);
                ASSERT_FALSE(ended()) << gone;
                opened = panelOf(program).has_value();
            }
            if (!opened)
                save(QStringLiteral("not-opened"));
            ASSERT_TRUE(opened) << "the panel did not open";
            // Where it settles, and where it stays.
            QTest::qWait(400);
            ASSERT_FALSE(ended()) << gone;
            const std::optional<QRect> panel = panelOf(program);
            ASSERT_TRUE(panel);
            SCOPED_TRACE(::testing::Message() << "the panel at " << panel->x() << "," << panel->y() << " "
                                              << panel->width() << "x" << panel->height() << ", the bar at "
                                              << bar->x() << "," << bar->y() << " " << bar->width() << "x"
                                              << bar->height());
            expectBesideTheBar(*panel, *bar, item);
            if (opening == 1 && start == 1)
                save(QStringLiteral("opened"));
            if (desk.tabs && !tabsTried) {
                tabsTried = true;
                expectTabsTakeClicks(*panel);
            }

            // The item is not under the panel: the next click on it closes
            // the panel. The last opening is closed by Escape: the panel has
            // the keys at every opening.
            if (opening < desk.openings) {
                clickItem(item);
                ASSERT_TRUE(waitFor([&] { return ended() || !panelOf(program).has_value(); }))
                    << "a click on the item did not close it";
            } else {
                ASSERT_TRUE(x->press(QStringLiteral("Escape")));
                ASSERT_TRUE(waitFor([&] { return ended() || !panelOf(program).has_value(); }))
                    << "Escape did not close it";
            }
            ASSERT_FALSE(ended()) << gone;
        }
    }
}

constexpr QSize kLaptop(1280, 800);
constexpr QSize kSmall(1024, 600);
constexpr QSize kCommon(1366, 768);
constexpr QSize kFullHd(1920, 1080);

INSTANTIATE_TEST_SUITE_P(PanelBesideTheBar, PanelBesideTheBarTest,
    ::testing::Values(
        // openbox keeps the bar out of the screen's available area.
        Desk{"openbox_bottom", "openbox", "bottom", kLaptop, Scale::none, 1, 2, 3},
        Desk{"openbox_top", "openbox", "top", kLaptop, Scale::none, 1, 2, 3},
        Desk{"openbox_left", "openbox", "left", kLaptop, Scale::none, 1, 1, 3},
        Desk{"openbox_right", "openbox", "right", kLaptop, Scale::none, 1, 1, 3},
        // fluxbox and no window manager leave it in.
        Desk{"fluxbox_top", "fluxbox", "top", kLaptop, Scale::none, 1, 2, 3},
        Desk{"fluxbox_bottom", "fluxbox", "bottom", kLaptop, Scale::none, 1, 2, 3},
        Desk{"no_window_manager_top", "none", "top", kLaptop, Scale::none, 1, 2, 3},
        Desk{"no_window_manager_bottom", "none", "bottom", kLaptop, Scale::none, 1, 2, 3},
        // Screens shorter than the panel.
        Desk{"openbox_bottom_1024x600", "openbox", "bottom", kSmall, Scale::none, 1, 1, 2, true},
        Desk{"openbox_top_1024x600", "openbox", "top", kSmall, Scale::none, 1, 1, 2, true},
        Desk{"fluxbox_bottom_1024x600", "fluxbox", "bottom", kSmall, Scale::none, 1, 1, 2, true},
        Desk{"no_window_manager_top_1024x600", "none", "top", kSmall, Scale::none, 1, 1, 2, true},
        Desk{"openbox_bottom_1366x768_xft_125", "openbox", "bottom", kCommon, Scale::xft, 1.25, 1, 2, true},
        Desk{"fluxbox_top_1366x768_qt_125", "fluxbox", "top", kCommon, Scale::qt, 1.25, 1, 2, true},
        Desk{"no_window_manager_bottom_1366x768_xft_125", "none", "bottom", kCommon, Scale::xft, 1.25, 1, 2, true},
        Desk{"openbox_bottom_1920x1080_xft_2", "openbox", "bottom", kFullHd, Scale::xft, 2, 1, 2, true},
        Desk{"fluxbox_top_1920x1080_qt_2", "fluxbox", "top", kFullHd, Scale::qt, 2, 1, 2, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zephlow::test
