// The usage statistics against a local capture server.
#include "shell/desktop/analytics.h"

#include "store/settings.h"
#include "support/coro_wait.h"
#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Runs Analytics against an HTTP server inside the test process and compares what arrives with the
// expected event names and properties. make() builds an object on the fixture's settings, clock
// and network, so calling it twice in one test acts as a relaunch that finds what the first run
// stored. Events queue inside the object until flushNow() pushes them out, after which sent()
// turns the received batches into text lines. Tests that care about later events first flush and
// clear the launch batch. A second fixture, built on StoreTest, checks the account summaries
// against a real store.
class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest() { server.setAnswer(QStringLiteral("/batch/"), FakeAnswer::json(R"({"status":1})")); }

    // Passing nullopt as key stands for a build without one, and such an object must already say
    // it is not offered before start() is called.
    std::unique_ptr<Analytics> make(std::optional<QString> key = QStringLiteral("phc_test"), bool demo = false)
    {
        Analytics::Parts parts;
        parts.settings = settings;
        parts.key = key ? key : std::optional<QString>(std::nullopt);
        parts.host = server.origin();
        parts.demo = demo;
        parts.network = &network;
        // The lambda reads now at the time of the call, so a test moves time by assigning the
        // member. It holds this, so the object must not outlive the fixture.
        parts.clock = [this] { return now; };
        parts.version = version;
        parts.firstReport = parts.secondReport = parts.heartbeat = std::chrono::milliseconds(0);
        // An hour is longer than a test runs, so the timer adds no batches of its own. Requests
        // then come from an explicit flush or from a full batch, which keeps request counts
        // predictable.
        parts.client.interval = std::chrono::hours(1);
        auto analytics = std::make_unique<Analytics>(std::move(parts));
        if (!key) {
            EXPECT_FALSE(analytics->offered());
        }
        return analytics;
    }
    // The events of every batch the server got, as "name key=value ...".
    QStringList sent() const
    {
        QStringList lines;
        for (const FakeRequest &request : server.requests()) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            for (const QJsonValue &item : body.value("batch").toArray()) {
                const QJsonObject event = item.toObject();
                QString line = event.value("event").toString();
                const QJsonObject properties = event.value("properties").toObject();
                // keys() comes back sorted, so the text does not depend on the order of insertion:
                // previous_version stands before version. Names starting with $ and the two
                // account counts are left out to keep the expected lines short. A boolean turns
                // into true or false.
                for (const QString &key : properties.keys())
                    if (!key.startsWith('$') && key != "accounts" && key != "live_accounts")
                        line += ' ' + key + '=' + properties.value(key).toVariant().toString();
                lines << line;
            }
        }
        return lines;
    }
    // Sends what is queued and waits until the server has it: flush() waits
    // for the answer only so long, which a busy machine can outlast. With
    // nothing queued, lets anything that would go anyway go.
    void flushNow(Analytics &analytics)
    {
        // Taken before the flush, so that a request arriving during flush() still counts towards
        // before + 1.
        const qsizetype before = server.requestCount();
        // An object may have no client, and one that is opted out sends nothing. Waiting for a
        // request in those cases would run into the time limit and fail the test.
        const bool queued
            = analytics.client() && !analytics.client()->optedOut() && analytics.client()->queued() > 0;
        analytics.flush();
        if (queued) {
            EXPECT_TRUE(server.waitForRequests(before + 1));
        } else {
            spin();
        }
    }
    // The condition is never met, so waitFor() runs for its full limit and gives pending network
    // work a chance to happen.
    static void spin() { waitFor([] { return false; }, 50); }

    FakeHttpServer server;
    QNetworkAccessManager network;
    QTemporaryDir dir;
    // Must stay declared below dir: members are initialised in declaration order, and this
    // initialiser reads dir.path().
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(dir.path() + "/settings.json");
    // 2025-06-15 12:00:00 UTC
    QDateTime now = QDateTime::fromSecsSinceEpoch(1749988800, Qt::UTC);
    // Reported with the life cycle events and stored as the last version seen, so the expected
    // texts below depend on it.
    QString version = QStringLiteral("1.4.0");
};

TEST_F(AnalyticsTest, ABuildWithoutAKeySendsNothing)
{
    // Two ways to be switched off: no key at all, then a key in demo mode. The calls that follow
    // must be harmless even though start() did not take effect.
    for (const bool demo : {false, true}) {
        std::unique_ptr<Analytics> analytics = demo ? make(QStringLiteral("phc_test"), true) : make(std::nullopt);
        EXPECT_FALSE(analytics->offered());
        analytics->start();
        EXPECT_FALSE(analytics->started());
        analytics->capture("app_quit", {{"from", "settings"}});
        analytics->panelOpened();
        analytics->flush();
        settings->setHaptics(false);
    }
    // A zero count proves something only after a stray request has had time to arrive.
    spin();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AnalyticsTest, StartSendsLaunchAndTheDaysActivityInOneBatch)
{
    auto analytics = make();
    analytics->start();
    ASSERT_TRUE(analytics->started());
    flushNow(*analytics);
    ASSERT_EQ(server.requestCount(), 1);
    const FakeRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/batch/");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("api_key").toString(), "phc_test");
    const QJsonObject first = body.value("batch").toArray().at(0).toObject();
    const QString id = first.value("distinct_id").toString();
    // 32 hexadecimal digits and 4 hyphens make 36 characters, so the id is stored without braces.
    EXPECT_EQ(id.size(), 36) << "a random UUID";
    EXPECT_EQ(settings->analyticsId(), id);
    // The default of -1 tells a missing property from a real zero. No store is given here, and the
    // count is still sent.
    EXPECT_EQ(first.value("properties").toObject().value("accounts").toInt(-1), 0);
    // The user is never identified: no event asks for a person profile.
    for (const QJsonValue &event : body.value("batch").toArray())
        EXPECT_EQ(event["properties"]["$process_person_profile"], QJsonValue(false)) << event["event"].toString().toStdString();
    // The order matters as well: the install comes before the opening, and the day's activity
    // comes last.
    EXPECT_EQ(sent(), (QStringList{"Application Installed version=1.4.0",
                                   "Application Opened from_background=false version=1.4.0",
                                   "app_launched launch_at_login=false", "app_active"}));

    // A second launch the same day: launched again, active not.
    auto again = make();
    again->start();
    flushNow(*again);
    // mid(4) skips the four events of the first launch. No install is reported now, because the
    // first launch stored its version in the shared settings.
    EXPECT_EQ(sent().mid(4), (QStringList{"Application Opened from_background=false version=1.4.0",
                                          "app_launched launch_at_login=false"}));
    // The id is read back from the settings and not drawn anew, so both launches count as one
    // user.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[1].body)["batch"][0]["distinct_id"].toString(), id);
}

TEST_F(AnalyticsTest, SettingChangesAreReportedAsText)
{
    auto analytics = make();
    analytics->start();
    flushNow(*analytics);
    // Drops the launch batch, so that sent() starts with the setting changes.
    server.clearRequests();
    settings->setHaptics(false);
    // Sets the value it already has, which must not produce an event.
    settings->setHaptics(false);
    settings->setHaptics(true);
    settings->setMenuBarMode(MenuBarMode::icon);
    // Selection events tell the scope and not the account, so moving from one account to another
    // gives scope=one twice, and clearing the selection gives scope=all.
    settings->setSelection(QStringLiteral("acct_1"));
    settings->setSelection(QStringLiteral("acct_2"));
    settings->setSelection(std::nullopt);
    settings->setPeriod(Period::last30);
    settings->setMenuBarAccount(QStringLiteral("acct_1")); // not watched
    flushNow(*analytics);
    // Nine setter calls give seven events: the repeated haptics value and the unwatched menu bar
    // account are missing. Values travel as text, a boolean as 0 or 1.
    EXPECT_EQ(sent(), (QStringList{"setting_changed setting=haptics value=0", "setting_changed setting=haptics value=1",
                                   "setting_changed setting=menuBarMode value=icon", "account_filter_changed scope=one",
                                   "account_filter_changed scope=one", "account_filter_changed scope=all",
                                   "period_changed period=last30"}));
}

TEST_F(AnalyticsTest, SwitchingOffStopsSendingAndOnSendsAgain)
{
    auto analytics = make();
    analytics->start();
    flushNow(*analytics);
    server.clearRequests();
    // The running object follows this setting without a restart. What happens while it is off is
    // dropped, not held back: neither the capture nor the haptics change turns up after switching
    // on again.
    settings->setShareUsageStats(false);
    analytics->capture("open_stripe_clicked", {{"from", "onboarding"}});
    settings->setHaptics(false);
    flushNow(*analytics);
    EXPECT_EQ(server.requestCount(), 0);
    settings->setShareUsageStats(true);
    analytics->capture("app_quit", {{"from", "settings"}});
    flushNow(*analytics);
    // Switching on is itself reported, ahead of the first event captured afterwards.
    EXPECT_EQ(sent(), (QStringList{"usage_stats_enabled", "app_quit from=settings"}));
}

TEST_F(AnalyticsTest, PanelOpeningsCloserThanThreeSecondsCountOnce)
{
    auto analytics = make();
    analytics->start();
    flushNow(*analytics);
    server.clearRequests();
    analytics->panelOpened();
    // Openings fall at 0, 3000 and 3100 ms. Exactly three seconds is far enough apart to count,
    // while the third comes 100 ms after a counted one and is dropped, leaving two.
    now = now.addMSecs(3000);
    analytics->panelOpened();
    now = now.addMSecs(100);
    analytics->panelOpened();
    flushNow(*analytics);
    EXPECT_EQ(sent(), (QStringList{"panel_opened", "panel_opened"}));
}

TEST_F(AnalyticsTest, LifeCycleEventsTellInstallsUpdatesAndComingToTheFront)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QStringList first;
    };
    const QList<Case> cases{
        {"first run", std::nullopt, {"Application Installed version=1.4.0"}},
        {"same version", QStringLiteral("1.4.0"), {}},
        {"older version", QStringLiteral("1.3.2"), {"Application Updated previous_version=1.3.2 version=1.4.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The settings are shared by the cases and each launch writes 1.4.0 into them, so the
        // stored version has to be set anew for each case. nullopt stands for a first run.
        settings->setValue(SettingKey<std::optional<QString>>{"analyticsAppVersion", std::nullopt}, c.stored);
        auto analytics = make();
        analytics->start();
        analytics->applicationStateChanged(Qt::ApplicationActive); // already in front at launch
        // Inactive followed by Hidden is one move to the background and gives a single
        // Backgrounded event. The next Active then opens with from_background=true.
        analytics->applicationStateChanged(Qt::ApplicationInactive);
        analytics->applicationStateChanged(Qt::ApplicationHidden);
        analytics->applicationStateChanged(Qt::ApplicationActive);
        flushNow(*analytics);
        QStringList lifeCycle;
        for (const QString &line : sent())
            if (line.startsWith("Application"))
                lifeCycle << line;
        const QStringList after{"Application Opened from_background=false version=1.4.0",
                                "Application Backgrounded", "Application Opened from_background=true version=1.4.0"};
        EXPECT_EQ(lifeCycle, c.first + after);
        // The running version is stored in each case, so the next launch has the right one to
        // compare with.
        EXPECT_EQ(settings->value(SettingKey<std::optional<QString>>{"analyticsAppVersion", std::nullopt}), "1.4.0");
    }
}

TEST_F(AnalyticsTest, SwitchedOffTheLifeCycleIsRecordedButNotSent)
{
    settings->setShareUsageStats(false);
    auto analytics = make();
    // Stores the version although nothing is sent. Without that, the launch after switching on
    // would look like a first run.
    analytics->start();
    analytics->applicationStateChanged(Qt::ApplicationInactive);
    flushNow(*analytics);
    EXPECT_EQ(server.requestCount(), 0);

    // Switching on later reports no install that is past.
    settings->setShareUsageStats(true);
    auto next = make();
    next->start();
    flushNow(*next);
    EXPECT_FALSE(sent().join('\n').contains("Installed"));
    EXPECT_TRUE(sent().contains("Application Opened from_background=false version=1.4.0"));
}

TEST_F(AnalyticsTest, TwentyEventsGoWithoutBeingAsked)
{
    auto analytics = make();
    analytics->start(); // four events
    // 4 launch events and 16 captures make 20, which fills a batch. The request must then leave
    // without a call to flush().
    for (int i = 0; i < 16; ++i)
        analytics->capture("tab_viewed", {{"tab", "overview"}});
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(sent().size(), 20);
    EXPECT_EQ(analytics->client()->queued(), 0);
}

TEST_F(AnalyticsTest, ABatchTheServiceCouldNotTakeIsSentAgain)
{
    // Serves for one request; after it the fixture's standing answer with status 1 applies again.
    server.enqueue(QStringLiteral("/batch/"), FakeAnswer::text(503, "busy"));
    auto analytics = make();
    analytics->start();
    analytics->client()->flush();
    ASSERT_TRUE(server.waitForRequests(1));
    // Waits until the refusal has been handled. Four events in the queue mean that the batch is
    // whole and ready for the second flush.
    ASSERT_TRUE(waitFor([&] { return analytics->client()->queued() == 4; }));
    analytics->client()->flush();
    ASSERT_TRUE(server.waitForRequests(2));
    // The server also records the request it refused, so the first four lines are the failed
    // attempt and the next four the repeat.
    EXPECT_EQ(sent().mid(4).size(), 4);
    EXPECT_EQ(sent().mid(4).last(), "app_active");
}

TEST_F(AnalyticsTest, TheQueueIsBounded)
{
    AnalyticsClient::Options options;
    options.key = "k";
    options.host = FakeHttpServer::unusedOrigin();
    options.queueLimit = 3;
    // Far above the limit of 3, so the ten captures cannot fill a batch and start a send. They
    // leave 3 in the queue.
    options.batchSize = 100;
    AnalyticsClient client(options);
    for (int i = 0; i < 10; ++i)
        client.capture(QString::number(i));
    EXPECT_EQ(client.queued(), 3);
}

TEST_F(AnalyticsTest, KeysTravelOnlyOverHttpsOrToThisMachine)
{
    EXPECT_EQ(AnalyticsClient::batchURL(QUrl("https://eu.example.com")), QUrl("https://eu.example.com/batch/"));
    EXPECT_EQ(AnalyticsClient::batchURL(QUrl("http://127.0.0.1:8000")), QUrl("http://127.0.0.1:8000/batch/"));
    // A refused host gives no address at all, so there is nothing a key could be sent to.
    EXPECT_EQ(AnalyticsClient::batchURL(QUrl("http://example.com")), std::nullopt);
}

TEST(AnalyticsDollars, HalvesAwayFromZero)
{
    // The amounts are in cents: 1050 is 10.50 and becomes 11, 1049 becomes 10, and -1050 goes down
    // to -11.
    EXPECT_EQ(Analytics::wholeDollars(1050), 11);
    EXPECT_EQ(Analytics::wholeDollars(1049), 10);
    EXPECT_EQ(Analytics::wholeDollars(-1050), -11);
    // Pins the size and the end of the list, so adding or removing a watched setting means
    // changing these two lines too.
    EXPECT_EQ(Analytics::watchedSettings().size(), 24);
    EXPECT_EQ(Analytics::watchedSettings().last(), "notify.refund");
}

} // namespace
} // namespace zephlow::test

#include "../store/store_fixture.h"
#include "devmodes/demo.h"

namespace zephlow::test {
namespace {

// The settings, the clock value now and sampleStore() come from StoreTest; this class adds the
// server and the network.
class AnalyticsSummaryTest : public StoreTest {
protected:
    AnalyticsSummaryTest() { server.setAnswer(QStringLiteral("/batch/"), FakeAnswer::json(R"({"status":1})")); }

    FakeHttpServer server;
    QNetworkAccessManager network;
};

TEST_F(AnalyticsSummaryTest, EachAccountIsSummarisedOncePerLocalDay)
{
    auto store = sampleStore({Demo::account(now)});
    store->recompute();
    Analytics::Parts parts;
    parts.settings = settings;
    // The lambda refers to the local store, which is declared before analytics and so is destroyed
    // after it.
    parts.store = [&store] { return store.get(); };
    parts.key = QStringLiteral("phc_test");
    parts.host = server.origin();
    parts.network = &network;
    parts.clock = [this] { return now; };
    parts.firstReport = parts.secondReport = parts.heartbeat = std::chrono::milliseconds(0);
    Analytics analytics(std::move(parts));
    analytics.start();
    analytics.reportAccounts();
    // The second call on the same day must add nothing, because the first has recorded the day for
    // this account.
    analytics.reportAccounts();
    analytics.flush();
    ASSERT_TRUE(server.waitForRequests(1));

    QList<QJsonObject> summaries;
    for (const FakeRequest &request : server.requests())
        for (const QJsonValue &item : QJsonDocument::fromJson(request.body).object().value("batch").toArray())
            if (item["event"].toString() == "stripe_account_summary")
                summaries << item["properties"].toObject();
    ASSERT_EQ(summaries.size(), 1) << "once a day";
    const AccountConfig &account = store->accounts()[0];
    EXPECT_EQ(summaries[0].value("account_name").toString(), account.name);
    EXPECT_EQ(summaries[0].value("live").toBool(), account.livemode);
    // The expected figures are computed from the same store at the same time, so the test holds no
    // amounts that would change with the demo data.
    const DashboardData data = store->compute(store->orderedEngines(), now);
    ASSERT_TRUE(data.mrr);
    EXPECT_EQ(summaries[0].value("mrr_usd").toInteger(), Analytics::wholeDollars(*store->usd(*data.mrr, now)));
    EXPECT_TRUE(summaries[0].contains("revenue_30d_usd"));
    // The all-time figure is present exactly when the data is complete; a total over part of the
    // history would be too low.
    EXPECT_EQ(summaries[0].contains("revenue_all_time_usd"), data.complete);
    // Maps the account's id to the day of its last summary, which is what holds back a second one.
    EXPECT_EQ(settings->analyticsAccountDays(), (QMap<QString, QString>{{account.id, "2025-06-15"}}));
}

} // namespace
} // namespace zephlow::test
