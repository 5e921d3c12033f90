// A restless user: seeded random walks of key presses and clicks (many a
// click with a key straight after it) over the real program, a window on an
// X display of its own (no tray). A walk fails when the program ends by
// itself with anything but a clean exit, or a checker writes a report; the
// walk pressing Quit ends its seed as a pass.
// Whatever the walk did, the settings file reads back afterwards.
//
// Replay one seed: ZEPHLOW_WALK_SEED=<seed>; ZEPHLOW_WALK_SECONDS=<s> sets
// the whole walk's time. Replaying gives the same keys and clicks; the
// program's own timing (animations, the sync) may still differ.
#include "core/build_info.h"
#include "core/keychain.h"
#include "store/settings.h"
#include "store/settings_file.h"
#include "store/store_parts.h"
#include "support/fake_stripe_server.h"
#include "support/private_bus.h"
#include "support/program_process.h"
#include "support/stripe_events.h"
#include "support/stripe_subscriptions.h"
#include "support/thread_stacks.h"
#include "sync/account_record.h"
#include "x_input.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

namespace zephlow::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Walked one after the other, each for a quarter of the walk's time at most,
// until that time is spent: a seed that finds Quit early leaves its time to
// the next ones.
const QList<quint32> kSeeds{1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kSeedsInTime = 4;

// Printed when a walk fails.
constexpr int kShownActions = 30;
// A checker's report, in whatever it is a report of.
constexpr std::array kReportMarks{"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
    "AddressSanitizer:DEADLYSIGNAL", "WARNING: AddressSanitizer"};

const QString kGoodKey = QStringLiteral("rk_test_restless0000aaaa");

// Runs the event loop for a while: the fake Stripe keeps answering.
void spin(milliseconds wait)
{
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

// The text from the first checker's report on, or none.
std::optional<QByteArray> report(const QByteArray &err)
{
    qsizetype first = -1;
    for (const char *mark : kReportMarks) {
        const qsizetype at = err.indexOf(mark);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return std::nullopt;
    return err.mid(std::max<qsizetype>(0, first - 200), 12000);
}

// A setting reads back with its own type, and a value it takes.
template <typename T>
::testing::AssertionResult readsBack(const QSettings::SettingsMap &map, const SettingKey<T> &key)
{
    if (!map.contains(key.key))
        return ::testing::AssertionSuccess();
    const std::optional<T> value = StoredForm<T>::read(map.value(key.key));
    if (!value)
        return ::testing::AssertionFailure() << key.key.toStdString() << " has another type";
    if (key.accepts && !key.accepts(*value))
        return ::testing::AssertionFailure() << key.key.toStdString() << " holds a value it never takes";
    return ::testing::AssertionSuccess();
}

// The file is the program's settings file, and every setting the panel
// changes reads back as what it is.
void expectValidSettings(const QString &path, quint32 seed)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "seed " << seed << ": no settings file at " << path.toStdString();
    QSettings::SettingsMap map;
    ASSERT_TRUE(SettingsFile::read(file, map)) << "seed " << seed << ": settings.json does not read back";
    EXPECT_FALSE(map.isEmpty()) << "seed " << seed;
    using K = SettingKeys;
    for (const ::testing::AssertionResult &result : {readsBack(map, K::accounts), readsBack(map, K::selection),
             readsBack(map, K::period), readsBack(map, K::menuBarMode), readsBack(map, K::menuBarMetric),
             readsBack(map, K::menuBarAccount), readsBack(map, K::pollSeconds), readsBack(map, K::currency),
             readsBack(map, K::showPayments), readsBack(map, K::subtractRecurringDiscounts),
             readsBack(map, K::churnOnSchedule), readsBack(map, K::backgroundMode), readsBack(map, K::showEmails),
             readsBack(map, K::notificationSound), readsBack(map, K::monthlyReminder), readsBack(map, K::haptics),
             readsBack(map, K::shareDesign), readsBack(map, K::shareSize), readsBack(map, K::shareName),
             readsBack(map, K::avatarStyle), readsBack(map, K::gravatar), readsBack(map, K::chartStyle),
             readsBack(map, K::chartChurn), readsBack(map, K::shareUsageStats)})
        EXPECT_TRUE(result) << "seed " << seed;
}

// What a user of the full build has: one account with sales, subscriptions
// and the events the activity tells of, on the fake Stripe.
void fillAccount(FakeStripeServer &server)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 day = 86400;
    const QStringList customers{"cus_ada", "cus_bo", "cus_cy", "cus_di", "cus_ed"};
    QList<QJsonObject> transactions;
    QList<QJsonObject> subscriptions;
    QList<QJsonObject> events;
    for (qsizetype i = 0; i < customers.size(); ++i) {
        const QString &customer = customers[i];
        server.setObject("customers/" + customer,
            QJsonObject{{"id", customer}, {"object", "customer"}, {"name", "Customer " + QString::number(i + 1)},
                {"email", customer.mid(4) + "@example.com"}, {"created", now - 40 * day}});
        QJsonObject subscription = SubscriptionBuilder()
                                       .set("id", "sub_" + customer.mid(4))
                                       .set("customer", customer)
                                       .set("created", now - (i + 1) * 5 * day)
                                       .items({item(price(900 + 600 * i, i == 3 ? "year" : "month"))})
                                       .json();
        if (i == 4)
            subscription["status"] = "canceled";
        subscriptions << subscription;
        events << EventBuilder("customer.subscription.created", subscription)
                      .id("evt_new_" + customer)
                      .created(now - (i + 1) * 5 * day)
                      .json();
        if (i == 4)
            events << EventBuilder("customer.subscription.deleted", subscription)
                          .id("evt_end_" + customer)
                          .created(now - 2 * day)
                          .json();
        for (int paid = 0; paid < 3; ++paid) {
            const qint64 at = now - (i * 3 + paid) * day - 3600;
            const QString id = QStringLiteral("%1_%2").arg(customer.mid(4)).arg(paid);
            transactions << QJsonObject{{"id", "txn_" + id}, {"object", "balance_transaction"},
                {"amount", 900 + 600 * i}, {"created", at}, {"currency", "usd"}, {"fee", 50},
                {"net", 850 + 600 * i}, {"reporting_category", "charge"}, {"type", "charge"},
                {"source", QJsonObject{{"id", "ch_" + id}, {"object", "charge"}, {"customer", customer}}}};
            QJsonObject charge = stripeCharge();
            charge["id"] = "ch_" + id;
            charge["customer"] = customer;
            charge["amount"] = 900 + 600 * i;
            events << EventBuilder("charge.succeeded", charge).id("evt_ch_" + id).created(at).json();
        }
    }
    QJsonObject failed = stripeInvoice();
    failed["customer"] = customers[1];
    events << EventBuilder("invoice.payment_failed", failed).id("evt_failed").created(now - day).json();
    server.setRows("balance_transactions", transactions);
    server.setRows("subscriptions", subscriptions);
    server.setRows("events", events);
    server.setRows("products", QList<QByteArray>{});
    server.setRows("customers", QList<QByteArray>{});
}

// One walk: the program in user folders of its own, and the keys and clicks
// of one seed.
class Walk {
public:
    Walk(quint32 seed, const QProcessEnvironment &shared, XInput &x)
        : m_seed(seed)
        , m_random(seed)
        , m_x(x)
    {
        m_environment = shared;
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            m_environment.insert(QString::fromLatin1(folder), m_home.path() + u'/' + QString::fromLatin1(folder));
    }

    // Where the program keeps its settings in this walk's folders.
    [[nodiscard]] QString settingsPath() const
    {
        return m_environment.value("XDG_CONFIG_HOME") + u'/' + BuildInfo::folderName() + "/settings.json";
    }

    // The full build starts with one account on the fake Stripe, its key in
    // the keyring.
    void connectAccount()
    {
        const AccountConfig account{"walk", "Restless", "rk_test_\u2026aaaa", false, 0, std::nullopt};
        KeyStore().save(kGoodKey, "account." + account.id);
        Settings settings(settingsPath());
        settings.setAccounts("[" + account.toJson() + "]");
    }

    // Starts the program and waits for its window.
    ::testing::AssertionResult start(milliseconds timeout)
    {
        if (::testing::AssertionResult started = m_run.start(arguments(), m_environment); !started)
            return started;
        return m_run.waitFor([&] { return !windows().isEmpty(); }, timeout, "its window");
    }

    // Walks until the deadline or until the program ends; true when it
    // ended by itself (the walk pressed Quit).
    bool walk(const QDeadlineTimer &deadline)
    {
        while (!deadline.hasExpired()) {
            if (m_program.state() != QProcess::Running)
                return true;
            step();
            spin(milliseconds(m_random.bounded(20, 90)));
        }
        return m_program.state() != QProcess::Running;
    }

    // Ends the program as a session's logout does, when it still runs; what
    // went wrong, if anything.
    std::optional<QString> finish(bool quitByItself, milliseconds timeout)
    {
        if (!quitByItself) {
            m_program.terminate();
            QElapsedTimer ending;
            ending.start();
            QDeadlineTimer deadline(timeout);
            while (m_program.state() != QProcess::NotRunning && !deadline.hasExpired())
                spin(50ms);
            std::printf("restless walk: SIGTERM, ended after %lld ms\n", static_cast<long long>(ending.elapsed()));
            if (m_program.state() != QProcess::NotRunning) {
                const QString stacks = threadStacks(m_program.processId());
                m_run.kill();
                return "the program did not end on SIGTERM; its threads were at:\n" + stacks;
            }
        }
        m_err += m_run.err();
        const std::optional<int> status = m_run.exitCode();
        if (const std::optional<QByteArray> found = report(m_err))
            return "a checker's report:\n" + QString::fromUtf8(*found);
        if (!status)
            return QStringLiteral("the program crashed (signal %1)").arg(m_program.exitCode());
        if (*status != 0)
            return QStringLiteral("the program exited with status %1").arg(*status);
        return m_fault;
    }

    [[nodiscard]] int actions() const { return m_actions; }

    // The last actions and the end of what the program said.
    [[nodiscard]] std::string replay() const
    {
        QString text = QStringLiteral("last %1 of %2 actions:\n")
                           .arg(std::min<int>(kShownActions, int(m_log.size())))
                           .arg(m_actions);
        for (const QString &line : m_log.mid(std::max<qsizetype>(0, m_log.size() - kShownActions)))
            text += "  " + line + u'\n';
        text += "program's last words:\n" + QString::fromUtf8(m_err.right(3000));
        text += QStringLiteral("\nreplay: ZEPHLOW_WALK_SEED=%1").arg(m_seed);
        return text.toStdString();
    }

private:
    [[nodiscard]] static QStringList arguments()
    {
        // The demo's sample notifications would only open windows of another
        // program over the panel.
        return BuildInfo::demo() ? QStringList{QStringLiteral("--no-notifications")} : QStringList{};
    }

    // The program's mapped windows, bottom to top.
    [[nodiscard]] QList<quint64> windows() const { return m_x.windows(m_program.processId()); }

    void note(const QString &action)
    {
        ++m_actions;
        m_log << QStringLiteral("%1: %2").arg(m_actions).arg(action);
        if (m_log.size() > kShownActions * 4)
            m_log.remove(0, m_log.size() - kShownActions);
    }

    // A second start hands over to the running program, which shows its
    // window again: what a user does after Escape or the close button. One
    // that cannot hand over (the first is on its way out) is noted; a crash
    // fails the walk.
    void reopen()
    {
        note(QStringLiteral("start again"));
        ProgramProcess second;
        if (const ::testing::AssertionResult started = second.start(arguments(), m_environment); !started) {
            note(QStringLiteral("the second start did not start: %1").arg(QString::fromStdString(started.message())));
            return;
        }
        // Past D-Bus's own 25 s for a call the running program never answers.
        const ::testing::AssertionResult ended
            = second.waitFor([&] { return !second.running(); }, 30s, "its hand-over");
        m_err += second.err();
        if (!ended) {
            second.kill();
            note(QStringLiteral("the second start still ran"));
        } else if (const std::optional<int> status = second.exitCode(); !status) {
            if (!m_fault)
                m_fault = "the second start crashed: " + QString::fromStdString(second.said());
        } else if (*status != 0) {
            note(QStringLiteral("the second start failed (status %1)").arg(*status));
        }
        const QDeadlineTimer shown(10s);
        while (windows().isEmpty() && !shown.hasExpired() && m_program.state() == QProcess::Running)
            spin(50ms);
    }

    // Keys go to the window with the focus (or to an open menu, which holds
    // the keyboard); without a window manager a closed dialog leaves the
    // focus nowhere, so the top titled window of the program takes it, as a
    // click on it would.
    void keepFocus(const QList<quint64> &shown)
    {
        if (shown.contains(m_x.focus()))
            return;
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (m_x.titled(*it)) {
                m_x.setFocus(*it);
                return;
            }
        }
    }

    void step()
    {
        QList<quint64> shown = windows();
        if (shown.isEmpty()) {
            // A window may be between its hiding and its showing.
            spin(300ms);
            shown = windows();
            if (shown.isEmpty() && m_program.state() == QProcess::Running)
                reopen();
            return;
        }
        const int roll = int(m_random.bounded(100));
        if (roll < 10) {
            click(shown);
            return;
        }
        // A click and a key straight after it, where a user's hand goes from
        // the mouse to the keyboard: the key acts on what was clicked.
        if (roll < 30) {
            if (click(shown))
                pressAfterClick();
            return;
        }
        if (roll < 34) {
            scroll(shown);
            return;
        }
        keepFocus(shown);
        const QString key = pickKey();
        note("key " + key);
        m_x.press(key);
    }

    [[nodiscard]] QString pickKey()
    {
        // Weighted so that each screen and menu is reached often: Tab moves
        // through controls, the arrows through menus and lists, Space and
        // Return press, Ctrl+digit changes tabs, Escape leaves.
        static const QList<std::pair<QString, int>> kKeys{{"Tab", 14}, {"shift+Tab", 6}, {"Up", 5}, {"Down", 6},
            {"Left", 4}, {"Right", 4}, {"space", 9}, {"Return", 8}, {"Escape", 3}, {"ctrl+1", 2}, {"ctrl+2", 2},
            {"ctrl+3", 2}, {"ctrl+4", 2}, {"letter", 5}};
        int total = 0;
        for (const auto &[key, weight] : kKeys)
            total += weight;
        int pick = int(m_random.bounded(total));
        for (const auto &[key, weight] : kKeys) {
            if (pick < weight)
                return key == u"letter" ? QString(QChar(u'a' + m_random.bounded(26))) : key;
            pick -= weight;
        }
        return QStringLiteral("Tab");
    }

    // A point inside one of the windows, the top one (an open menu or
    // dialog) most often, in fractions of its size so a replay hits the
    // same place.
    std::optional<QPoint> pickPoint(const QList<quint64> &shown, QString &where)
    {
        const quint64 window = m_random.bounded(4) == 0 ? shown[m_random.bounded(int(shown.size()))] : shown.last();
        const double across = m_random.generateDouble();
        const double down = m_random.generateDouble();
        const std::optional<QRect> frame = m_x.geometry(window);
        if (!frame || frame->isEmpty())
            return std::nullopt;
        const QPoint at(frame->x() + int(across * (frame->width() - 1)), frame->y() + int(down * (frame->height() - 1)));
        where = QStringLiteral("%1,%2 in %3 (%4x%5%6)")
                    .arg(at.x())
                    .arg(at.y())
                    .arg(window == shown.last() ? QStringLiteral("the top window") : QStringLiteral("a window below"))
                    .arg(frame->width())
                    .arg(frame->height())
                    .arg(m_x.titled(window) ? QStringLiteral(", titled") : QString());
        return at;
    }

    // False when there was no window to click.
    bool click(const QList<quint64> &shown)
    {
        QString where;
        const std::optional<QPoint> at = pickPoint(shown, where);
        if (!at)
            return false;
        note("click " + where);
        m_x.click(*at);
        return true;
    }

    // One of the keys that act on a control, with no pause after the click:
    // the program's own focus handling is what is tried. Only a click that
    // closed the focused window moves the X focus, as keys alone do.
    void pressAfterClick()
    {
        keepFocus(windows());
        static const QStringList kKeys{"space", "Return", "Tab", "Escape", "Up", "Down", "Left", "Right"};
        const QString &key = kKeys[m_random.bounded(int(kKeys.size()))];
        note("then key " + key);
        m_x.press(key);
    }

    void scroll(const QList<quint64> &shown)
    {
        QString where;
        const std::optional<QPoint> at = pickPoint(shown, where);
        if (!at)
            return;
        const bool down = m_random.bounded(3) != 0;
        const int turns = 1 + int(m_random.bounded(4));
        note(QStringLiteral("wheel %1 x%2 at %3").arg(down ? "down" : "up").arg(turns).arg(where));
        m_x.click(*at, down ? 5 : 4, turns);
    }

    const quint32 m_seed;
    QRandomGenerator m_random;
    XInput &m_x;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    ProgramProcess m_run;
    QProcess &m_program = m_run.process();
    QByteArray m_err;
    // What went wrong beside the program itself (a second start's crash).
    std::optional<QString> m_fault;
    QStringList m_log;
    int m_actions = 0;
};

// The surroundings every walk shares: the display and bus of with-desktop,
// no service reachable but the fake Stripe, and no browser or file manager
// started by a link (a stand-in for xdg-open, on the PATH first).
QProcessEnvironment walkEnvironment(const QTemporaryDir &tools, const std::optional<QUrl> &stripe)
{
    QProcessEnvironment environment = programEnvironment();
    closeServices(environment);
    if (stripe)
        environment.insert(QStringLiteral("ZEPHLOW_STRIPE_API"), stripe->toString());
    const QString opener = tools.path() + "/xdg-open";
    QFile script(opener);
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    environment.insert(QStringLiteral("PATH"), tools.path() + u':' + environment.value(QStringLiteral("PATH")));
    return environment;
}

TEST(RestlessUser, RandomKeysAndClicksNeverEndTheProgram)
{
    QList<quint32> seeds = kSeeds;
    if (const QByteArray chosen = qgetenv("ZEPHLOW_WALK_SEED"); !chosen.isEmpty())
        seeds = {chosen.toUInt()};
    bool given = false;
    const int seconds = qEnvironmentVariableIntValue("ZEPHLOW_WALK_SECONDS", &given);
    const milliseconds budget = std::chrono::seconds(given && seconds > 0 ? seconds : ZEPHLOW_WALK_SECONDS);
    // A checked program takes seconds to start and to end.
    const milliseconds slack = std::chrono::seconds(ZEPHLOW_WALK_SLACK_SECONDS);

    XInput x;
    ASSERT_TRUE(x.connected()) << "no X display";
    FakeStripeServer server;
    if (!BuildInfo::demo())
        fillAccount(server);
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QProcessEnvironment environment
        = walkEnvironment(tools, BuildInfo::demo() ? std::nullopt : std::optional(server.origin()));

    QElapsedTimer spent;
    spent.start();
    for (const quint32 seed : seeds) {
        const milliseconds left = budget - milliseconds(spent.elapsed());
        if (left < 5s)
            break;
        const milliseconds share = std::min<milliseconds>(left, budget / kSeedsInTime);
        std::printf("restless walk: seed %u for %lld s\n", seed,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(share).count()));
        std::fflush(stdout);

        Walk walk(seed, environment, x);
        if (!BuildInfo::demo())
            walk.connectAccount();
        const ::testing::AssertionResult started = walk.start(slack);
        if (!started) {
            ADD_FAILURE() << "seed " << seed << ": " << started.message() << '\n' << walk.replay();
            continue;
        }
        const bool quit = walk.walk(QDeadlineTimer(share));
        if (const std::optional<QString> fault = walk.finish(quit, slack)) {
            ADD_FAILURE() << "seed " << seed << ": " << fault->toStdString() << '\n' << walk.replay();
            continue;
        }
        std::printf("restless walk: seed %u passed, %d actions%s\n", seed, walk.actions(),
            quit ? ", then it quit" : "");
        std::fflush(stdout);
        expectValidSettings(walk.settingsPath(), seed);
    }
}

} // namespace
} // namespace zephlow::test
