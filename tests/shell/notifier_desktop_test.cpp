// The notifier against notification servers on the private bus: a real
// dunst on the private display, and a small stand-in server that records
// what it is sent and sends signals from its own connection.
#include "notifier_support.h"
#include "private_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zephlow {
namespace {

using test::NotifierRig;
using test::waitFor;

const auto *const kGuard = ::testing::AddGlobalTestEnvironment(new PrivateBusGuard);

const QString kService = QLatin1StringView(DesktopNotifier::kService);
const QString kPath = QLatin1StringView(DesktopNotifier::kPath);
const QString kInterface = QLatin1StringView(DesktopNotifier::kInterface);

bool serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
}

// dunst with notifications that stay until they are closed.
class Dunst {
public:
    Dunst()
    {
        QFile config(m_dir.path() + QStringLiteral("/dunstrc"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[global]\n    markup = full\n"
                     "[urgency_low]\n    timeout = 0\n"
                     "[urgency_normal]\n    timeout = 0\n"
                     "[urgency_critical]\n    timeout = 0\n");
        config.close();
        start();
    }
    ~Dunst() { stop(); }

    void start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("dunst"), {QStringLiteral("-config"), m_dir.path() + QStringLiteral("/dunstrc")});
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(waitFor(serverRunning)) << "dunst did not take the notification name";
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        EXPECT_TRUE(waitFor([] { return !serverRunning(); }));
    }

    static QString ctl(const QStringList &arguments)
    {
        QProcess ctl;
        ctl.start(QStringLiteral("dunstctl"), arguments);
        EXPECT_TRUE(ctl.waitForFinished(5000));
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }
    static int displayed() { return ctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt(); }
    // Closes everything and gives the summaries, newest first.
    static QStringList closeAll()
    {
        ctl({QStringLiteral("close-all")});
        QStringList summaries;
        const QJsonArray history =
            QJsonDocument::fromJson(ctl({QStringLiteral("history")}).toUtf8())["data"].toArray().at(0).toArray();
        for (const QJsonValue &entry : history)
            summaries << entry["summary"]["data"].toString();
        return summaries;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

class NotifierDunst : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverRunning());
        dunst = std::make_unique<Dunst>();
        rig.notifier->setUp();
    }
    void post(const QString &id, const QString &title, const std::optional<QString> &open = std::nullopt)
    {
        rig.notifier->post(Notification{id, title, QStringLiteral("Acme & Co <b>paid</b>"), std::nullopt, open});
    }

    std::unique_ptr<Dunst> dunst;
    NotifierRig rig{std::nullopt};
};

TEST_F(NotifierDunst, ShowsAndReplacesByIdentifier)
{
    post("a", "first a");
    post("b", "only b");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 2; }));
    post("a", "second a");
    // Posted back to back: the second has to wait for the first's number.
    post("c", "first c");
    post("c", "second c");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 3; }));
    EXPECT_TRUE(waitFor([] { return Dunst::displayed() != 3; }, 500) == false);
    QStringList shown = Dunst::closeAll();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"only b", "second a", "second c"}));
}

TEST_F(NotifierDunst, ClosedNotificationsComeBackAsNew)
{
    post("a", "first a");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));
    Dunst::closeAll();
    post("a", "second a");
    post("b", "b");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 2; }));
}

TEST_F(NotifierDunst, ForgetsTheNumbersOfAServerThatWentAway)
{
    post("a", "a before");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));
    dunst->stop();
    dunst->start();
    // The new server numbers from the start again.
    post("b", "b");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));
    post("a", "a after");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 2; }));
}

TEST_F(NotifierDunst, RoutesEveryKindOfClick)
{
    for (const test::ClickCase &c : test::clickCases()) {
        SCOPED_TRACE(c.name);
        NotifierRig each{std::nullopt};
        each.notifier->setUp();
        each.notifier->post(test::clickNotification(c, QString::fromLatin1(c.name)));
        ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));
        Dunst::ctl({QStringLiteral("action"), QStringLiteral("0")});
        ASSERT_TRUE(waitFor([&] { return !each.stats->events.isEmpty(); }));
        test::expectClick(each, c);
        Dunst::closeAll();
        ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 0; }));
    }
}

TEST_F(NotifierDunst, IgnoresSignalsFromOtherConnections)
{
    post("r", "reminder", QStringLiteral("share"));
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));

    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    ASSERT_TRUE(intruder.isConnected());
    const QString target = QDBusConnection::sessionBus().baseService();
    for (uint id = 0; id < 64; ++id) {
        QDBusMessage broadcast = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        broadcast << id << QStringLiteral("default");
        intruder.send(broadcast);
        QDBusMessage aimed =
            QDBusMessage::createTargetedSignal(target, kPath, kInterface, QStringLiteral("ActionInvoked"));
        aimed << id << QStringLiteral("default");
        intruder.send(aimed);
    }
    // A round trip, so everything sent above has arrived before the real click.
    intruder.interface()->isServiceRegistered(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));

    Dunst::ctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(waitFor([&] { return !rig.stats->events.isEmpty(); }));
    EXPECT_FALSE(waitFor([&] { return rig.stats->events.size() > 1; }, 300));
    EXPECT_EQ(rig.stats->events, QStringList{"notification_clicked share"});
    EXPECT_EQ(rig.panelOpens, 1);
}

} // namespace
} // namespace zephlow
