// The demo account generator, the demo defaults and the staged notifications.
#include "devmodes/demo.h"

#include "devmodes_support.h"
#include "support/coro_wait.h"
#include "support/qt_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

namespace zephlow::test {
namespace {

// Pins the generated demo account to exact counts, dates and texts at a fixed instant, so a change
// in the generator's data or order shows up here. The account is a list of facts plus a map of
// customers by id, and each fact leads to its customer through its customer id. Facts before index
// 10 are written by hand and the rest are generated, so loops over generated facts start at this
// constant. Later tests check which settings the demo overwrites, and run the notification
// sequence on a simulated clock against names from the same account.
const qsizetype kHandWritten = 10;
// The generator's company table.
const QStringList kCompanies{"Bluefin Labs", "Cedar & Stone", "Parcel Robotics", "Mosaic Health", "Vantage Point",
    "Orbit Coffee", "Finch & Gray", "Lumina Learning", "Redwood Legal", "Tandem Travel"};

TEST(DemoAccount, GeneratedCounts)
{
    const Preview::Account account = Demo::account(pinnedNow());
    // 10 hand-written facts plus 162 generated ones; the six counts by kind below add up to that
    // 162. The assertion stops the test before the loop indexes a shorter list.
    ASSERT_EQ(account.facts.size(), 172);
    QHash<FactKind, int> kinds;
    qint64 deltas = 0;
    int companies = 0;
    for (qsizetype i = kHandWritten; i < account.facts.size(); ++i) {
        const Fact &fact = account.facts[i];
        ++kinds[fact.kind];
        deltas += fact.mrrDelta;
        // Needs every generated fact to carry a customer id whose record has a name, since both
        // optionals are dereferenced unchecked.
        companies += kCompanies.contains(*account.customers.value(*fact.customerId).name) ? 1 : 0;
    }
    EXPECT_EQ(kinds.value(FactKind::signup), 84);
    EXPECT_EQ(kinds.value(FactKind::moreSeats), 25);
    EXPECT_EQ(kinds.value(FactKind::canceled), 17);
    EXPECT_EQ(kinds.value(FactKind::upgrade), 16);
    EXPECT_EQ(kinds.value(FactKind::downgrade), 13);
    EXPECT_EQ(kinds.value(FactKind::trial), 7);
    EXPECT_EQ(deltas, 423300);
    EXPECT_EQ(companies, 34);
    // Fewer than the 172 facts, because two hand-written customers have two facts each: 8
    // hand-written customers and 162 generated ones.
    EXPECT_EQ(account.customers.size(), 170);
    EXPECT_EQ(account.mrr, (QHash<QString, double>{{"usd", 948240.0}}));
    EXPECT_EQ(account.active, 187);
    EXPECT_EQ(account.config.id, "kb");
    EXPECT_EQ(account.config.name, "Zephlow");
    EXPECT_TRUE(account.config.keyHint.startsWith(QStringLiteral("rk_live_\u2026")));
    // The prefix with its ellipsis is 9 characters, which leaves 4 for the visible end of the key.
    EXPECT_EQ(account.config.keyHint.size(), 13);
}

TEST(DemoAccount, FirstGeneratedFactsAndDays)
{
    const QDateTime now = pinnedNow();
    const qint64 nowT = now.toSecsSinceEpoch();
    const Preview::Account account = Demo::account(now);
    const Fact &first = account.facts[kHandWritten];
    EXPECT_EQ(first.id, "kbh0#10");
    EXPECT_EQ(first.eventId, "evt_demo10");
    // Ages count back from the given instant: 1991 minutes is 119460 seconds, a little over 1.38
    // days, so the whole-day division below gives 1.
    EXPECT_EQ(nowT - first.date, 1991 * 60);
    EXPECT_EQ(first.kind, FactKind::signup);
    EXPECT_EQ(first.phrase, "subscribed to Starter ($39/mo) with Extra seats");
    // In cents, and 1200 more than the $39 in the phrase: the delta covers the extra seats as well
    // as the plan.
    EXPECT_EQ(first.mrrDelta, 5100);
    EXPECT_FALSE(first.amount);
    EXPECT_TRUE(kCompanies.contains(*account.customers.value("h0").name));
    EXPECT_EQ(first.url, QUrl("https://dashboard.stripe.com/subscriptions/sub_h0"));

    // Day 1 holds two facts and day 2 three: facts are days old by their day.
    auto day = [&](qsizetype i) { return (nowT - account.facts[i].date) / 86400; };
    EXPECT_EQ(day(10), 1);
    EXPECT_EQ(day(11), 1);
    EXPECT_EQ(day(12), 2);
    EXPECT_EQ(day(14), 2);
    EXPECT_EQ(day(15), 3);

    qint64 youngest = std::numeric_limits<qint64>::max();
    qint64 oldest = 0;
    for (qsizetype i = kHandWritten; i < account.facts.size(); ++i) {
        youngest = std::min(youngest, nowT - account.facts[i].date);
        oldest = std::max(oldest, nowT - account.facts[i].date);
        EXPECT_FALSE(account.facts[i].amount);
    }
    // Bounds in seconds: the youngest generated fact is at least 30 hours old, which keeps all of
    // them out of the last day.
    EXPECT_GE(youngest, 1800 * 60);
    EXPECT_LE(oldest, 93519 * 60);
    // The upper bound of 93519 minutes is about 64.9 days, so it agrees with the last fact falling
    // on day 64.
    EXPECT_EQ(day(account.facts.size() - 1), 64);
}

TEST(DemoAccount, HandWrittenFactsAndCustomers)
{
    const QDateTime now = pinnedNow();
    const qint64 nowT = now.toSecsSinceEpoch();
    const Preview::Account account = Demo::account(now);
    // What is expected of one fact: its position in the list, its age in seconds before now, and
    // its money in cents.
    struct Row {
        qsizetype index;
        FactKind kind;
        qint64 age;
        qint64 delta;
        std::optional<qint64> amount;
    };
    // The hand-written list is not sorted by age: index 1 is 18 hours old while index 2, the same
    // customer's recovery, is about 3 hours old. Code that reads these facts by position must not
    // assume newest first.
    const QList<Row> rows{
        {0, FactKind::recovered, 2940, 0, std::nullopt},
        {1, FactKind::paymentFailed, 64800, 0, 12900},
        {2, FactKind::recovered, 10920, 0, std::nullopt},
        {3, FactKind::signup, 11400, 15900, std::nullopt},
        {7, FactKind::cancelScheduled, 50880, -3900, std::nullopt},
        {9, FactKind::signup, 65700, 3900, std::nullopt},
    };
    for (const Row &row : rows) {
        const Fact &fact = account.facts[row.index];
        EXPECT_EQ(fact.kind, row.kind) << row.index;
        EXPECT_EQ(nowT - fact.date, row.age) << row.index;
        EXPECT_EQ(fact.mrrDelta, row.delta) << row.index;
        EXPECT_EQ(fact.amount, row.amount) << row.index;
        // The id joins the account id, the customer id and the position in the list, so inserting
        // or moving a fact changes the ids after it.
        EXPECT_EQ(fact.id, "kb" + *fact.customerId + "#" + QString::number(row.index));
        EXPECT_EQ(fact.subscriptionId, "sub_" + *fact.customerId);
        EXPECT_EQ(fact.currency, "usd");
    }
    EXPECT_EQ(account.facts[7].phrase, "scheduled a cancellation for Nov 30");
    // B and F have two facts each, and one record.
    EXPECT_EQ(account.facts[1].customerId, account.facts[2].customerId);
    EXPECT_EQ(account.facts[6].customerId, account.facts[7].customerId);

    // G is "<Word>, LLC": its address keeps the letters only.
    const CustomerInfo company = account.customers.value(*account.facts[8].customerId);
    EXPECT_TRUE(company.name->endsWith(", LLC"));
    EXPECT_EQ(company.email, company.name->toLower().remove(", ") + "@example.com");
    // 17280000 seconds is 200 days, the same for hand-written and generated customers.
    for (const CustomerInfo &customer : account.customers)
        EXPECT_EQ(customer.created, nowT - 17280000);
}

TEST(DemoAccount, SameNowSameAccountLaterNowShiftsDates)
{
    const QDateTime now = pinnedNow();
    const Preview::Account a = Demo::account(now);
    const Preview::Account b = Demo::account(now);
    EXPECT_EQ(a.config, b.config);
    EXPECT_EQ(describe(a.facts), describe(b.facts));
    EXPECT_EQ(a.customers, b.customers);
    EXPECT_EQ(a.ledger, b.ledger);

    // Seven hours and five seconds: the odd seconds would expose dates rounded to a minute, an
    // hour or a day.
    const qint64 shift = 3600 * 7 + 5;
    const Preview::Account later = Demo::account(now.addSecs(shift));
    ASSERT_EQ(later.facts.size(), a.facts.size());
    for (qsizetype i = 0; i < a.facts.size(); ++i) {
        // Only the date is moved, and describe() compares every other field too, so ids, phrases
        // and amounts must not vary with this shift.
        Fact moved = a.facts[i];
        moved.date += shift;
        EXPECT_EQ(describe(later.facts[i]), describe(moved));
    }
    for (auto it = a.customers.cbegin(); it != a.customers.cend(); ++it) {
        CustomerInfo moved = it.value();
        *moved.created += shift;
        EXPECT_EQ(later.customers.value(it.key()), moved);
    }
}

TEST(DemoDefaults, OverwriteTheUsersChoices)
{
    // Declared before the settings so that the folder outlives the object that uses a file in it.
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    settings.setShowEmails(true);
    settings.setBackgroundMode(true);
    settings.setMenuBarMetric(MenuBarMetric::mrr);
    settings.setPeriod(Period::thisYear);

    Demo::prepareDefaults(settings);
    EXPECT_FALSE(settings.showEmails());
    EXPECT_FALSE(settings.notificationSound());
    EXPECT_FALSE(settings.monthlyReminder());
    EXPECT_FALSE(settings.backgroundMode());
    EXPECT_EQ(settings.menuBarMetric(), MenuBarMetric::today);
    // The period is not among the demo's defaults, so the value set above survives.
    EXPECT_EQ(settings.period(), Period::thisYear);
}

// Keeps each notification together with the simulated time at which it was posted, so the test can
// check timing without waiting.
class RecordingNotifier : public Notifier {
public:
    void post(const Notification &notification) override { posted.append({notification, *elapsed}); }
    QList<std::pair<Notification, std::chrono::milliseconds>> posted;
    // Must point at a live clock before the first post, because post() dereferences it without a
    // check.
    std::chrono::milliseconds *elapsed = nullptr;
};

TEST(DemoNotifications, ThirteenPostsAfterASecondThenEvery350ms)
{
    using namespace std::chrono_literals;
    std::chrono::milliseconds elapsed{0};
    QList<std::chrono::milliseconds> sleeps;
    auto notifier = std::make_shared<RecordingNotifier>();
    notifier->elapsed = &elapsed;
    // Stands in for real waiting: it records the wait, advances the clock and finishes at once.
    // The co_return makes the lambda a coroutine, and its captured locals and the closure itself
    // must outlive the run, which blockOn() ensures by returning only when the task is done.
    Store::Sleep sleep = [&](std::chrono::milliseconds wait) -> QCoro::Task<void> {
        sleeps.append(wait);
        elapsed += wait;
        co_return;
    };
    blockOn(Demo::postNotifications(notifier, sleep));

    ASSERT_EQ(notifier->posted.size(), 13);
    EXPECT_EQ(notifier->posted.first().second, 1000ms);
    // The thirteenth post comes twelve gaps after the first, at 1000 + 4200 = 5200 ms.
    EXPECT_EQ(notifier->posted.last().second, 1000ms + 12 * 350ms);
    // One opening second plus a 350 ms wait for each of the 13 posts, so a wait also follows the
    // last post.
    EXPECT_EQ(sleeps.size(), 14);
    EXPECT_EQ(sleeps.last(), 350ms);
    for (qsizetype i = 0; i < 13; ++i) {
        const Notification &n = notifier->posted[i].first;
        EXPECT_EQ(n.id, "demo" + QString::number(i));
        EXPECT_FALSE(n.url);
        EXPECT_EQ(n.open.has_value(), i == 10) << i;
    }
    // postNotifications() is given no instant, so these comparisons also need customer names that
    // do not depend on the time.
    const Preview::Account account = Demo::account(pinnedNow());
    auto nameOf = [&](qsizetype fact) { return *account.customers.value(*account.facts[fact].customerId).name; };
    // A left-to-right mark opens every title and body checked here, and the plain strings would
    // not match without it. The word joiner after the slash in the next body keeps "$39/mo" from
    // breaking across lines.
    const QString lrm = QStringLiteral("\u200e");
    EXPECT_EQ(notifier->posted[0].first.title.text(), lrm + "New Subscription");
    EXPECT_EQ(notifier->posted[0].first.body.text(),
        lrm + nameOf(9) + QStringLiteral(" subscribed to Starter ($39/\u2060mo) · +$39/\u2060mo MRR"));
    EXPECT_EQ(notifier->posted[10].first.title.text(), lrm + "Your MRR card is ready");
    EXPECT_EQ(notifier->posted[10].first.body.text(), lrm + "Your October MRR card is ready to share.");
    EXPECT_EQ(notifier->posted[10].first.open, "share");
    EXPECT_EQ(notifier->posted[11].first.body.text(), lrm + nameOf(0) + " paid $49.00");
    EXPECT_EQ(
        notifier->posted[12].first.body.text(), lrm + nameOf(0) + " is active again after being past due");
}

// The switch is matched as a whole argument with its case, at any position, even the first. A
// value appended with "=" makes it a different argument, so notifications stay on.
TEST(DemoNotifications, SuppressedOnlyByTheExactSwitch)
{
    struct Row {
        QStringList arguments;
        bool suppressed;
    };
    const QList<Row> rows{
        {{"zephlow"}, false},
        {{"zephlow", "--no-notifications"}, true},
        {{"zephlow", "--no-notifications=1"}, false},
        {{"zephlow", "--No-Notifications"}, false},
        {{"--no-notifications", "zephlow"}, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Demo::notificationsSuppressed(row.arguments), row.suppressed) << row.arguments.join(u' ').toStdString();
}

} // namespace
} // namespace zephlow::test
