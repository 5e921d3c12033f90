// The real program under a real window manager (openbox) with a real tray
// bar on each edge of the screen: a click on the tray item opens the panel
// against the bar, at every start and every opening, though the window
// manager reports the window elsewhere for a moment while it maps it. Runs
// on a display of its own: the window manager and the bar's reserved strip
// would change the screen the other desktop tests expect.
#include "support/private_bus.h"
#include "watcher_support.h"

#include "../devmodes/x_input.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace zephlow::test {
namespace {

// The Xvfb screen with-desktop starts.
const QRect kScreen(0, 0, 1280, 800);
constexpr int kPanelWidth = 400;
constexpr int kMargin = 8;

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// What an X tool prints; empty when it fails.
QByteArray x11Tool(const QString &tool, const QStringList &arguments)
{
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(10000) || run.exitCode() != 0)
        return {};
    return run.readAllStandardOutput();
}

bool watcherRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value();
}

// A process of the test's, ended with it.
struct Child : QProcess {
    ~Child() override
    {
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished();
        }
    }
};

struct Bar {
    const char *edge;
    // Whether the panel stands against the bar: where the panel is, given
    // where the bar is.
    std::function<void(const QRect &panel, const QRect &bar)> check;
};

void PrintTo(const Bar &bar, std::ostream *os)
{
    *os << "a bar at the " << bar.edge;
}

class PanelByTrayTest : public ::testing::TestWithParam<Bar> {
protected:
    static void SetUpTestSuite()
    {
        windowManager = new Child;
        windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager->setStandardOutputFile(QProcess::nullDevice());
        windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager->waitForStarted());
        ASSERT_TRUE(waitFor([] {
            return x11Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id");
        })) << "the window manager did not come up";
        // One watcher for every bar, as a desktop has: a bar that comes
        // finds it there.
        watcher = new Child;
        watcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher->start(QStringLiteral("status-notifier-watcher"), QStringList());
        ASSERT_TRUE(watcher->waitForStarted());
        ASSERT_TRUE(waitFor(watcherRuns));
    }

    static void TearDownTestSuite()
    {
        delete watcher;
        watcher = nullptr;
        delete windowManager;
        windowManager = nullptr;
    }

    // The bar's window: the host's one along the whole edge of the screen
    // it was asked for.
    std::optional<QRect> barOf(const QProcess &host, const QString &edge) const
    {
        for (const auto &[window, place] : x.placed(host.processId())) {
            const bool along = edge == u"bottom" ? place.width() == kScreen.width() && place.bottom() == kScreen.bottom()
                : edge == u"top"                 ? place.width() == kScreen.width() && place.top() == kScreen.top()
                : edge == u"left"                ? place.height() == kScreen.height() && place.left() == kScreen.left()
                                                 : place.height() == kScreen.height() && place.right() == kScreen.right();
            if (along)
                return place;
        }
        return std::nullopt;
    }

    // The program's panel window while it shows.
    std::optional<QRect> panelOf(const QProcess &program) const
    {
        for (const auto &[window, place] : x.placed(program.processId()))
            if (place.width() == kPanelWidth)
                return place;
        return std::nullopt;
    }

    static inline Child *windowManager = nullptr;
    static inline Child *watcher = nullptr;
    XInput x;
};

TEST_P(PanelByTrayTest, OpensAgainstTheBarAtEveryStartAndEveryOpening)
{
    const Bar &bar = GetParam();
    ASSERT_TRUE(x.connected());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        Child host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString edge = QLatin1String(bar.edge);
        ASSERT_TRUE(startTrayHost(host, QStringLiteral("--") + edge));
        ASSERT_TRUE(waitFor([] { return hostRegistered(QDBusConnection::sessionBus()); }, 30000));
        // A busy machine takes a while to show the bar where it belongs.
        std::optional<QRect> barPlace;
        ASSERT_TRUE(waitFor([&] { return (barPlace = barOf(host, edge)).has_value(); }, 30000)) << "no bar";
        // The item stands at the bar's end.
        const QPoint item = barPlace->width() == kScreen.width()
            ? QPoint(barPlace->right() - barPlace->height() / 2, barPlace->center().y())
            : QPoint(barPlace->center().x(), barPlace->bottom() - barPlace->width() / 2);

        Child program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ZEPHLOW_PROGRAM), {QStringLiteral("--no-notifications")});
        ASSERT_TRUE(program.waitForStarted());

        for (int opening = 1; opening <= 3; ++opening) {
            SCOPED_TRACE(::testing::Message() << "opening " << opening);
            // The bar shows the item a moment after the program registers
            // it: clicked until the panel comes.
            bool opened = false;
            for (int tries = 0; tries < 15 && !opened; ++tries) {
                x.click(item);
                opened = waitFor([&] { return panelOf(program).has_value(); }, 2000);
            }
            ASSERT_TRUE(opened) << "the panel did not open";
            // Where it settles, and where it stays.
            QTest::qWait(400);
            const std::optional<QRect> panel = panelOf(program);
            ASSERT_TRUE(panel);
            SCOPED_TRACE(::testing::Message() << "the panel at " << panel->x() << "," << panel->y() << " "
                                              << panel->width() << "x" << panel->height());
            EXPECT_TRUE(kScreen.contains(*panel));
            EXPECT_FALSE(panel->intersects(*barPlace));
            bar.check(*panel, *barPlace);

            ASSERT_TRUE(x.press(QStringLiteral("Escape")));
            ASSERT_TRUE(waitFor([&] { return !panelOf(program).has_value(); })) << "Escape did not close it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PanelByTray, PanelByTrayTest,
    ::testing::Values(
        Bar{"bottom",
            [](const QRect &panel, const QRect &bar) {
                EXPECT_EQ(panel.bottom() + 1, bar.top()) << "standing on the bar";
                EXPECT_EQ(panel.right() + 1, kScreen.right() + 1 - kMargin);
            }},
        Bar{"top",
            [](const QRect &panel, const QRect &bar) {
                EXPECT_EQ(panel.top(), bar.bottom() + 1) << "hanging from the bar";
                EXPECT_EQ(panel.right() + 1, kScreen.right() + 1 - kMargin);
            }},
        Bar{"left",
            [](const QRect &panel, const QRect &bar) {
                EXPECT_EQ(panel.left(), bar.right() + 1 + kMargin) << "beside the bar";
                // Its bottom at the click on the item, at the bar's end.
                EXPECT_GE(panel.bottom() + 1, bar.bottom() + 1 - bar.width());
                EXPECT_LE(panel.bottom(), bar.bottom());
            }},
        Bar{"right",
            [](const QRect &panel, const QRect &bar) {
                EXPECT_EQ(panel.right() + 1, bar.left() - kMargin) << "beside the bar";
                EXPECT_GE(panel.bottom() + 1, bar.bottom() + 1 - bar.width());
                EXPECT_LE(panel.bottom(), bar.bottom());
            }}),
    [](const auto &info) { return std::string(info.param.edge); });

} // namespace
} // namespace zephlow::test
