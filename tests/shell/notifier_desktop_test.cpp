// The notifier against notification servers on the private bus: a real
// dunst on the private display, and a small stand-in server that records
// what it is sent and sends signals from its own connection.
#include "notifier_support.h"
#include "support/coro_wait.h"
#include "support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zephlow {
namespace {

using test::NotifierRig;

const QString kService = QLatin1StringView(DesktopNotifier::kService);
const QString kPath = QLatin1StringView(DesktopNotifier::kPath);
const QString kInterface = QLatin1StringView(DesktopNotifier::kInterface);

// Asks the bus whether the notification name has an owner, whichever server that is. The tests use
// it to wait for a server to come as well as to go.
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
        // Closed before the start, so that the buffered text is on disk when dunst reads it.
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
        // A started process has not necessarily taken its name on the bus yet, and a notification
        // posted before that would not reach it.
        ASSERT_TRUE(waitFor(serverRunning)) << "dunst did not take the notification name";
    }
    // Does nothing when dunst is not running, so a test may stop it and leave the destructor to
    // call this again. Waiting for the name to be free lets the next server, or the next test's
    // check that none is running, begin from a clear bus.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        EXPECT_TRUE(waitFor([] { return !serverRunning(); }));
    }

    // Blocks until dunstctl ends. Trimming takes off the final newline of the output.
    static QString ctl(const QStringList &arguments)
    {
        QProcess ctl;
        ctl.start(QStringLiteral("dunstctl"), arguments);
        EXPECT_TRUE(ctl.waitForFinished(5000));
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }
    // toInt() gives 0 for anything that is no number, so an empty answer counts as nothing
    // displayed.
    static int displayed() { return ctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt(); }
    // Closes everything and gives the summaries, newest first.
    static QStringList closeAll()
    {
        // Closing moves the notifications into dunst's history, where their summaries can be read
        // as JSON. Nothing here clears the history, so a later call can give earlier summaries
        // again.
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
    // dunst has to own the name before the notifier is set up, and no other server may be there,
    // as it would get the notifications in dunst's place.
    void SetUp() override
    {
        ASSERT_FALSE(serverRunning());
        dunst = std::make_unique<Dunst>();
        rig.notifier->setUp();
    }
    void post(const QString &id, const QString &title, const std::optional<QString> &open = std::nullopt)
    {
        // The body holds an "&" and tags on purpose: dunst runs with markup on here, so they go
        // through the escaping too.
        const NoticeText body = NoticeText::of(u"Acme & Co <b>paid</b>");
        rig.notifier->post(Notification{id, NoticeText::of(title), body, std::nullopt, open});
    }

    // Declared before the rig, so the notifier is destroyed first, while its server is still
    // running.
    std::unique_ptr<Dunst> dunst;
    NotifierRig rig{std::nullopt};
};

TEST_F(NotifierDunst, ShowsAndReplacesByIdentifier)
{
    post("a", "first a");
    post("b", "only b");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 2; }));
    // "a" already has a number by now, so this replaces the first one and the count stays at 2
    // until "c" adds the third.
    post("a", "second a");
    // Posted back to back: the second has to wait for the first's number.
    post("c", "first c");
    post("c", "second c");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 3; }));
    // Three may show for a moment before a fourth appears, so half a second is spent making sure
    // that none does.
    EXPECT_FALSE(waitFor([] { return Dunst::displayed() != 3; }, 500));
    QStringList shown = Dunst::closeAll();
    shown.sort();
    // Summaries start with a left-to-right mark, U+200E. They were sorted first, since the order
    // of showing is not the point here.
    EXPECT_EQ(shown, (QStringList{"\u200eonly b", "\u200esecond a", "\u200esecond c"}));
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
    // "b" now has the number that "a" had on the old server. If the notifier still used the old
    // number, this would replace "b" and the count would stay at 1.
    post("a", "a after");
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 2; }));
}

TEST_F(NotifierDunst, RoutesEveryKindOfClick)
{
    // One notifier for every case, as in the program: a notifier made and
    // dropped per case would race its own signal subscriptions on the bus.
    for (const test::ClickCase &c : test::clickCases()) {
        SCOPED_TRACE(c.name);
        // The loop below takes any recorded event as this case's click, so those of the case
        // before have to go first.
        rig.forget();
        rig.notifier->post(test::clickNotification(c, QString::fromLatin1(c.name)));
        ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));
        // Now and then (once in some hundreds) dunst does nothing for an
        // action asked the moment a notification shows: asked again while
        // nothing came of it.
        bool clicked = false;
        for (int attempt = 0; attempt < 4 && !clicked; ++attempt) {
            // The action goes to a notification by its position, not its identifier, which is why
            // exactly one has to be on display.
            Dunst::ctl({QStringLiteral("action"), QStringLiteral("0")});
            clicked = waitFor([&] { return !rig.stats->events.isEmpty(); }, 3000);
        }
        ASSERT_TRUE(clicked);
        test::expectClick(rig, c);
        // The next case waits for a count of 1, which this notification would satisfy if it were
        // still there.
        Dunst::closeAll();
        ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 0; }));
    }
}

TEST_F(NotifierDunst, IgnoresSignalsFromOtherConnections)
{
    post("r", "reminder", QStringLiteral("share"));
    ASSERT_TRUE(waitFor([] { return Dunst::displayed() == 1; }));

    // A connection of its own has its own unique name on the bus, so its signals come from another
    // sender than the notification server.
    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    ASSERT_TRUE(intruder.isConnected());
    const QString target = QDBusConnection::sessionBus().baseService();
    // The notifier's number for the reminder is not known here, so a range is tried that a newly
    // started server's first number falls in.
    for (uint id = 0; id < 64; ++id) {
        QDBusMessage broadcast = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        broadcast << id << QStringLiteral("default");
        intruder.send(broadcast);
        // A broadcast reaches those who subscribed to it, while a targeted signal is delivered
        // straight to this process's connection. Both ways have to be ignored.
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
    // Further events could still be on their way, so a moment is given for a second one to turn
    // up. With the checks below, this shows that exactly one click counted.
    EXPECT_FALSE(waitFor([&] { return rig.stats->events.size() > 1; }, 300));
    EXPECT_EQ(rig.stats->events, QStringList{"notification_clicked share"});
    EXPECT_EQ(rig.panelOpens, 1);
}

// A notification server that records every Notify and numbers from 1.
class FakeServer : public QDBusVirtualObject {
public:
    // What one Notify call carried, as far as the tests look at it. A replacesId of 0 means a new
    // notification rather than a replacement.
    struct Call {
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // The object is registered before the name, so whoever sees the name appear can already be
    // answered.
    explicit FakeServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities))
    {
        EXPECT_TRUE(m_bus.isConnected());
        EXPECT_TRUE(m_bus.registerVirtualObject(kPath, this));
        EXPECT_TRUE(m_bus.registerService(kService));
    }
    ~FakeServer() override
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        // Qt keeps connections by name, so without this the next server made here would get the
        // old connection back.
        QDBusConnection::disconnectFromBus(kName);
    }

    QString introspect(const QString &) const override { return {}; }
    // Returning false makes Qt answer with an error, so calls this server does not know fail at
    // once instead of leaving the caller waiting.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kInterface)
            return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QStringLiteral("GetCapabilities")) {
            connection.send(message.createReply(QVariant(m_capabilities)));
        } else if (message.member() == QStringLiteral("GetServerInformation")) {
            connection.send(message.createReply(QVariantList{"fake", "zephlow", "1", "1.2"}));
        } else if (message.member() == QStringLiteral("Notify") && args.size() == 8) {
            const uint replaces = args[1].toUInt();
            // The hints arrive still packed as a D-Bus argument and have to be cast to a map; the
            // other arguments convert directly.
            calls.append({replaces, args[3].toString(), args[4].toString(), args[5].toStringList(),
                qdbus_cast<QVariantMap>(args[6])});
            // A replacement keeps its number and does not use up a new one: a new post, its
            // replacement and another new post get 1, 1 and 2.
            connection.send(message.createReply(QVariant(replaces ? replaces : ++m_last)));
        } else {
            return false;
        }
        return true;
    }

    // Sent from the server's own connection to the client, as servers do.
    void signal(const QString &name, const QVariantList &args)
    {
        // Aimed at the shared session connection of this process, the one the notifier is expected
        // to listen on.
        QDBusMessage message = QDBusMessage::createTargetedSignal(
            QDBusConnection::sessionBus().baseService(), kPath, kInterface, name);
        message.setArguments(args);
        m_bus.send(message);
    }
    void click(uint id) { signal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}); }
    void close(uint id) { signal(QStringLiteral("NotificationClosed"), {id, 2u}); }

    QList<Call> calls;

private:
    static inline const QString kName = QStringLiteral("fake-notification-server");
    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName);
    QStringList m_capabilities;
    uint m_last = 0;
};

// The notifier set up against a stand-in server that can do what it is told.
class NotifierFake : public ::testing::Test {
protected:
    // A new server with these capabilities, and a new notifier set up for it.
    void start(const QStringList &capabilities)
    {
        // The old server has to be gone from the bus before the new one asks for the same name, or
        // the new one could not own it.
        server.reset();
        ASSERT_TRUE(waitFor([] { return !serverRunning(); }));
        server = std::make_unique<FakeServer>(capabilities);
        rig = std::make_unique<NotifierRig>(std::nullopt);
        rig->notifier->setUp();
        // Asked after the capabilities on the same connection, so answered
        // after them too.
        ASSERT_TRUE(blockOn(rig->notifier->authorized()));
    }
    // Posts and waits for the call to arrive. The reference points into the server's list, so it
    // holds until the next call is added or the server is replaced; callers that need it longer
    // take a copy.
    const FakeServer::Call &posted(const Notification &notification)
    {
        const qsizetype before = server->calls.size();
        rig->notifier->post(notification);
        EXPECT_TRUE(waitFor([&] { return server->calls.size() > before; }));
        return server->calls.last();
    }

    std::unique_ptr<NotifierRig> rig;
    std::unique_ptr<FakeServer> server;
};

TEST_F(NotifierFake, SoundFollowsTheSwitchAndTheServer)
{
    struct Case {
        const char *name;
        QStringList capabilities;
        bool on;
        // Played by us rather than the server.
        bool played;
    };
    // The notifier plays the sound itself in one case out of four: the switch is on and the server
    // does not list "sound".
    const QList<Case> cases{
        {"server_plays", {"actions", "sound"}, true, false},
        {"we_play", {"actions"}, true, true},
        {"off_server_plays", {"actions", "sound"}, false, false},
        {"off_we_play", {"actions"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.capabilities);
        // Set after start(), which makes a new rig and with it new settings.
        rig->settings->setNotificationSound(c.on);
        const FakeServer::Call call = posted(test::note("n"));
        // The installed entry's name, so desktops group the notifications
        // under the program.
        if (c.on) {
            // Compared as a whole map, so an extra hint fails too. The sound file is named even to
            // a server that does not list "sound"; who plays it is checked below.
            EXPECT_EQ(call.hints,
                (QVariantMap{{"desktop-entry", "zephlow"}, {"sound-file", DesktopNotifier::soundFile()}}));
        } else {
            EXPECT_EQ(call.hints, (QVariantMap{{"desktop-entry", "zephlow"}, {"suppress-sound", true}}));
        }
        EXPECT_EQ(rig->sounds, c.played ? QStringList{DesktopNotifier::soundFile()} : QStringList{});
        // Actions come in pairs of key and label, so this is one action, the default, with an
        // empty label.
        EXPECT_EQ(call.actions, (QStringList{"default", ""}));
    }
}

TEST_F(NotifierFake, TheSwitchCountsAtEachPost)
{
    start({"sound"});
    // The switch is changed twice on one notifier with no new setUp, so a value remembered from
    // the start would fail one of the two checks.
    rig->settings->setNotificationSound(false);
    EXPECT_TRUE(posted(test::note("a")).hints.contains("suppress-sound"));
    rig->settings->setNotificationSound(true);
    EXPECT_TRUE(posted(test::note("b")).hints.contains("sound-file"));
}

TEST_F(NotifierFake, EscapesTheBodyForServersThatReadMarkup)
{
    // The body has special characters in the pattern and in the part put in for %1, to check that
    // both are escaped where the server reads markup and neither where it does not. The summary
    // goes out as plain text to both servers.
    const Notification note{"n", NoticeText::of(u"Tom & Jerry <i>"),
        NoticeText::of(u"%1 <a href='x'>paid</a>", {NoticeText::Part::text("Tom & Jerry")}), std::nullopt,
        std::nullopt};
    start({"body", "body-markup"});
    // A copy, because the second start() below destroys this server along with its list.
    const FakeServer::Call markup = posted(note);
    EXPECT_EQ(markup.summary, QString::fromUtf8("\u200eTom & Jerry <i>"));
    EXPECT_EQ(
        markup.body, QString::fromUtf8("\u200eTom &amp; Jerry &lt;a href=&#39;x&#39;&gt;paid&lt;/a&gt;"));

    start({"body"});
    const FakeServer::Call plain = posted(note);
    EXPECT_EQ(plain.summary, note.title.text());
    EXPECT_EQ(plain.body, QString::fromUtf8("\u200eTom & Jerry <a href='x'>paid</a>"));
}

TEST_F(NotifierFake, ForgetsClosedNotifications)
{
    start({"actions", "body"});
    const Notification reminder = test::note("reminder", std::nullopt, QStringLiteral("share"));
    const Notification other = test::note("other", std::nullopt, QStringLiteral("mrr"));
    // Both numbers are 0 as neither was posted before; the server then gives out 1 and 2, which
    // the signals below rely on.
    ASSERT_EQ(posted(reminder).replacesId, 0u);
    ASSERT_EQ(posted(other).replacesId, 0u);
    // Server numbers 1 and 2; a click on the second shows both are known.
    server->click(2);
    ASSERT_TRUE(waitFor([&] { return rig->stats->events.size() == 1; }));

    server->close(1);
    // Signals from one connection arrive in the order sent. When the click on 2 has been recorded,
    // the one on 1 has been dealt with as well, and two "mrr" events show that it counted for
    // nothing.
    server->click(1);
    server->click(2);
    ASSERT_TRUE(waitFor([&] { return rig->stats->events.size() == 2; }));
    EXPECT_EQ(rig->stats->events, (QStringList{"notification_clicked mrr", "notification_clicked mrr"}));
    EXPECT_EQ(rig->panelOpens, 0);

    // The closed one goes out as new, while the one still open is replaced under its number 2.
    EXPECT_EQ(posted(reminder).replacesId, 0u);
    EXPECT_EQ(posted(other).replacesId, 2u);
}

TEST_F(NotifierFake, ClicksOnlyTheDefaultAction)
{
    start({"actions"});
    posted(test::note("r", std::nullopt, QStringLiteral("share")));
    // Sent before the real click, so it has already been handled when the first event arrives; had
    // it counted, there would be two events and two openings of the panel.
    server->signal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("other")});
    server->click(1);
    ASSERT_TRUE(waitFor([&] { return !rig->stats->events.isEmpty(); }));
    EXPECT_FALSE(waitFor([&] { return rig->stats->events.size() > 1; }, 200));
    EXPECT_EQ(rig->panelOpens, 1);
}

} // namespace
} // namespace zephlow
