// The real program on desks as users have them: a screen of some size and
// scale, a real tray bar on one edge, and openbox (which keeps the bar out
// of its work area), fluxbox (which reads only the old _NET_WM_STRUT, not
// the partial one the bar sets, and so leaves the bar in) or no window
// manager at all (no work area). A click on the tray item opens the panel
// against the bar, never over it or the item, at every start and every
// opening, though a window manager may report the window elsewhere for a
// moment while it maps it; the panel is never taller than the room left,
// its tab bar shows whole and takes clicks, and the next click on the item
// closes it. The panel the program opens by itself (--open-panel, a second
// start) with the cursor resting on the item goes where a click there
// would have it. The first frame the screen shows of the panel is where it
// stays. Each desk is an X display of its own.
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

// What opens the panel first at each start, the cursor resting on the item
// for those that are no click: a click on the item, the program's
// --open-panel, or a second start, which hands over to the first.
enum class Opener { click, openPanel, secondStart };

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
    Opener opener = Opener::click;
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
            // bottom over the bar, stays hidden. And it leaves the
            // background alone: its wallpaper setter, failing here, says so
            // in a window that takes the focus from the panel.
            ASSERT_TRUE(config.isValid());
            ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral(".fluxbox")));
            const QString overlay = config.filePath(QStringLiteral(".fluxbox/overlay"));
            QFile style(overlay);
            ASSERT_TRUE(style.open(QIODevice::WriteOnly));
            style.write("background: unset\n");
            style.close();
            QFile init(config.filePath(QStringLiteral(".fluxbox/init")));
            ASSERT_TRUE(init.open(QIODevice::WriteOnly));
            init.write("session.configVersion: 13\nsession.screen0.toolbar.visible: false\n"
                       "session.screen0.rootCommand:\nsession.styleOverlay: "
                + overlay.toLocal8Bit() + '\n');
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

    // Whether one of the program's windows has the keyboard focus.
    bool focused(const QProcess &program) const
    {
        const quint64 focus = x->focus();
        for (const auto &[window, place] : x->placed(program.processId()))
            if (window == focus)
                return true;
        return false;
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

    // What is wrong with where the panel stands, for a bar at the desk's
    // edge; nothing once it stands where it belongs.
    QStringList faultsBesideTheBar(const QRect &panel, const QRect &bar, QPoint item) const
    {
        const Desk &desk = GetParam();
        const QRect screen(QPoint(0, 0), desk.screen);
        // A scaled panel's edges land within a pixel of where they are meant.
        const int slack = desk.ratio == 1 ? 0 : 1;
        const int margin = qRound(kMargin * desk.ratio);
        const int wanted = qRound(kPanelHeight * desk.ratio);
        QStringList faults;
        const auto check = [&](bool holds, const char *what) {
            if (!holds)
                faults << QLatin1String(what);
        };
        const auto near = [&](int value, int meant, int within) { return std::abs(value - meant) <= within; };
        check(screen.contains(panel), "off the screen");
        check(!panel.intersects(bar), "over the bar");
        check(!panel.contains(item), "over the item");
        const QString edge = QLatin1String(desk.edge);
        if (edge == u"top" || edge == u"bottom") {
            check(near(panel.right() + 1, screen.right() + 1 - margin, slack), "not at the margin of the screen's end");
            const int room = screen.height() - bar.height();
            check(near(panel.height(), std::min(wanted, room), 2 * slack), "not as tall as it wants or the room");
            if (edge == u"top")
                check(near(panel.top(), bar.bottom() + 1, slack), "not hanging from the bar");
            else
                check(near(panel.bottom() + 1, bar.top(), slack), "not standing on the bar");
        } else {
            if (edge == u"left")
                check(near(panel.left(), bar.right() + 1 + margin, slack), "not beside the bar");
            else
                check(near(panel.right() + 1, bar.left() - margin, slack), "not beside the bar");
            check(panel.bottom() <= item.y() && panel.bottom() + 1 >= item.y() - 1,
                  "its bottom not at the click on the item");
        }
        return faults;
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
        const auto tabs = [&] { return x->grab(bar); };
        // The highlight slides: what shows once two looks 150 ms apart
        // agree, taken only once the program has shown what is waited for.
        const auto steady = [&](const std::function<bool(const QImage &)> &shows) {
            QImage last;
            waitFor([&] {
                const QImage now = tabs();
                if (now.isNull() || !shows(now))
                    return false;
                QTest::qWait(150);
                last = tabs();
                return last == now;
            });
            return last;
        };
        const QRect second = item(1);
        const QRect inBar = second.translated(-bar.topLeft());
        const QRect firstInBar = item(0).translated(-bar.topLeft());
        const QImage first = steady(&painted);
        ASSERT_FALSE(first.isNull()) << "the tab bar never showed";
        const QImage firstContent = x->grab(content);
        x->click(second.center());
        const QImage picked = steady([&](const QImage &look) {
            return look.copy(inBar) != first.copy(inBar) && look.copy(firstInBar) != first.copy(firstInBar);
        });
        EXPECT_FALSE(picked.isNull()) << "the highlight did not go from the first tab to the second";
        EXPECT_TRUE(waitFor([&] { return x->grab(content) != firstContent; })) << "the content did not change";
        save(QStringLiteral("second-tab"));

        x->click(item(0).center());
        const QImage back = steady([&](const QImage &look) {
            return look.copy(inBar) == first.copy(inBar) && look.copy(firstInBar) == first.copy(firstInBar);
        });
        EXPECT_FALSE(back.isNull()) << "the highlight did not come back to the first tab";
    }

    // Whether a look at the screen shows something drawn: more than one
    // colour.
    static bool painted(const QImage &look)
    {
        const QImage plain = look.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != plain.pixel(0, 0))
                    return true;
        return false;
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
        // The user rests the cursor on the item: no click.
        if (desk.opener != Opener::click)
            x->click(item, 1, 0);

        QStringList arguments{QStringLiteral("--no-notifications")};
        if (desk.opener == Opener::openPanel)
            arguments << QStringLiteral("--open-panel");
        Child program;
        program.setProcessEnvironment(forProgram);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ZEPHLOW_PROGRAM), arguments);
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
            // Each place the screen showed the panel at, in turn.
            QList<QRect> seen;
            const auto look = [&] {
                const std::optional<QRect> panel = panelOf(program);
                if (panel && (seen.isEmpty() || seen.last() != *panel))
                    seen.append(*panel);
                return panel;
            };
            bool opened = false;
            if (opening == 1 && desk.opener == Opener::openPanel) {
                opened = waitFor([&] { return ended() || look().has_value(); }, 30000);
            } else if (opening == 1 && desk.opener == Opener::secondStart) {
                Child second;
                second.setProcessEnvironment(forProgram);
                second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                second.start(QStringLiteral(ZEPHLOW_PROGRAM), arguments);
                ASSERT_TRUE(second.waitForStarted());
                opened = waitFor([&] { return ended() || look().has_value(); }, 30000);
                ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000))
                    << "the second start did not leave";
                EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << "the second start crashed";
                EXPECT_EQ(second.exitCode(), 0);
            } else {
                // The bar shows the item a moment after the program
                // registers it: clicked until the panel comes.
                for (int tries = 0; tries < 15 && !opened; ++tries) {
                    clickItem(item);
                    opened = waitFor([&] { return ended() || look().has_value(); }, 2000);
                }
            }
            ASSERT_FALSE(ended()) << gone;
            opened = opened && look().has_value();
            if (!opened)
                save(QStringLiteral("not-opened"));
            ASSERT_TRUE(opened) << "the panel did not open";
            // Where it settles: where it showed first.
            std::optional<QRect> panel;
            waitFor([&] {
                panel = look();
                return ended() || (panel && faultsBesideTheBar(*panel, *bar, item).isEmpty());
            });
            ASSERT_FALSE(ended()) << gone;
            ASSERT_TRUE(panel) << "the panel closed by itself";
            QStringList places;
            for (const QRect &place : seen)
                places << QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
            SCOPED_TRACE(::testing::Message() << "the panel at " << places.join(QStringLiteral(", then ")).toStdString()
                                              << "; the bar at " << bar->x() << "," << bar->y() << " " << bar->width()
                                              << "x" << bar->height());
            EXPECT_EQ(faultsBesideTheBar(*panel, *bar, item).join(QStringLiteral(", ")).toStdString(), "");
            EXPECT_EQ(seen.size(), 1) << "the panel moved after it showed";
            EXPECT_TRUE(waitFor([&] { return painted(x->grab(*panel)); })) << "the panel shows nothing";
            if (opening == 1 && start == 1)
                save(QStringLiteral("opened"));
            if (desk.tabs && !tabsTried) {
                tabsTried = true;
                expectTabsTakeClicks(*panel);
            }
            EXPECT_EQ(look(), panel) << "the panel did not stay where it settled";

            // The item is not under the panel: the next click on it closes
            // the panel. The last opening is closed by Escape: the panel has
            // the keys at every opening.
            if (opening < desk.openings) {
                clickItem(item);
                ASSERT_TRUE(waitFor([&] { return ended() || !panelOf(program).has_value(); }))
                    << "a click on the item did not close it";
            } else {
                // A busy window manager hands the focus over a while after
                // the panel shows.
                ASSERT_TRUE(waitFor([&] { return ended() || focused(program); })) << "the panel never took the keys";
                ASSERT_FALSE(ended()) << gone;
                ASSERT_TRUE(x->press(QStringLiteral("Escape")));
                ASSERT_TRUE(waitFor([&] { return ended() || !panelOf(program).has_value(); }))
                    << "Escape did not close it";
            }
            ASSERT_FALSE(ended()) << gone;
        }

        // A crash on the way out fails the start as well.
        program.terminate();
        ASSERT_TRUE(waitFor([&] { return ended(); }, 30000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program crashed on its way out";
        EXPECT_EQ(program.exitCode(), 0);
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
        Desk{"fluxbox_top_1920x1080_qt_2", "fluxbox", "top", kFullHd, Scale::qt, 2, 1, 2, true},
        // Opened by the program itself, the cursor resting on the item,
        // where the work area leaves the bar in.
        Desk{"fluxbox_bottom_1024x600_open_panel", "fluxbox", "bottom", kSmall, Scale::none, 1, 1, 2, false,
             Opener::openPanel},
        Desk{"fluxbox_top_open_panel", "fluxbox", "top", kLaptop, Scale::none, 1, 1, 2, false, Opener::openPanel},
        Desk{"no_window_manager_bottom_open_panel", "none", "bottom", kLaptop, Scale::none, 1, 1, 2, false,
             Opener::openPanel},
        Desk{"no_window_manager_top_1024x600_open_panel", "none", "top", kSmall, Scale::none, 1, 1, 2, false,
             Opener::openPanel},
        Desk{"fluxbox_bottom_second_start", "fluxbox", "bottom", kLaptop, Scale::none, 1, 1, 2, false,
             Opener::secondStart},
        Desk{"fluxbox_top_1024x600_second_start", "fluxbox", "top", kSmall, Scale::none, 1, 1, 2, false,
             Opener::secondStart},
        Desk{"no_window_manager_bottom_1024x600_second_start", "none", "bottom", kSmall, Scale::none, 1, 1, 2, false,
             Opener::secondStart},
        Desk{"no_window_manager_top_second_start", "none", "top", kLaptop, Scale::none, 1, 1, 2, false,
             Opener::secondStart}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zephlow::test
