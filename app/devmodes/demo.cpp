/*
 * Makes up the sample data of the demo: an account with customers, facts and a ledger, and a
 * series of notifications posted with pauses between them. Demo::account() sends a few
 * hand-written customers and then 64 days of pseudo-random ones through one Builder, which numbers
 * the facts and turns ages into dates before now. The generator starts from a fixed seed, so the
 * people and events repeat on each call and only their times move with now. The MRR and the number
 * of active subscriptions are constants, not sums over the facts. The notifications name the same
 * hand-written people but carry texts of their own.
 */
#include "devmodes/demo.h"

#include "core/build_info.h"
#include "core/piece_separator.h"

#include <array>
#include <chrono>

namespace zephlow {

namespace {

using namespace std::chrono_literals;

constexpr quint64 kSeed = 0x5EED;
constexpr qint64 kDays = 64;
// In seconds: 200 days of 86,400. The oldest generated fact is less than 65 days old, so a
// customer's creation date lies before their events.
constexpr qint64 kCustomerAge = 17280000;
constexpr double kMRR = 948240.0;
constexpr qint64 kActive = 187;
constexpr auto kFirstPostDelay = 1000ms;
constexpr auto kPostGap = 350ms;
constexpr QLatin1StringView kAccountId{"kb"};
constexpr QLatin1StringView kEmailDomain{"example.com"};
constexpr QLatin1StringView kCardReady{"Your MRR card is ready"};

constexpr std::array<const char *, 30> kFirstNames{"Olivia", "Liam", "Emma", "Noah", "Ava", "Elijah", "Sophia",
    "James", "Isabella", "Lucas", "Mia", "Mateo", "Amelia", "Ethan", "Harper", "Leo", "Evelyn", "Henry", "Aria",
    "Samuel", "Chloe", "Julian", "Nora", "Owen", "Zoe", "Gabriel", "Hannah", "Isaac", "Layla", "Caleb"};
constexpr std::array<const char *, 20> kLastNames{"Smith", "Garcia", "Chen", "Patel", "Müller", "Kowalski", "Nguyen",
    "Johansson", "Rossi", "Okafor", "Silva", "Tanaka", "Dubois", "Kim", "Novak", "Haddad", "Fischer", "Larsen",
    "Moreau", "Walsh"};
constexpr std::array<const char *, 10> kCompanies{"Bluefin Labs", "Cedar & Stone", "Parcel Robotics", "Mosaic Health",
    "Vantage Point", "Orbit Coffee", "Finch & Gray", "Lumina Learning", "Redwood Legal", "Tandem Travel"};

// Knuth's MMIX linear congruential generator, high 31 bits of each state.
class Generator {
public:
    // The multiplication is meant to overflow: unsigned arithmetic wraps at 2^64, which is the
    // modulus of this generator. The high bits are handed out because the low ones of such a
    // generator repeat quickly, the lowest merely alternating, and callers take remainders by
    // small numbers. Results lie between 0 and 2^31 - 1.
    quint64 draw()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return m_state >> 33;
    }

private:
    quint64 m_state = kSeed;
};

struct Person {
    QString key;
    QString name;
};

// Hand-written customers A to H.
const Person &person(char label)
{
    // Static, so the returned reference stays valid after the call. The label must be a capital
    // from A to H, as it is turned straight into an index: 'C' gives 2, Priya Raman.
    static const std::array<Person, 8> people{{
        {"maya", "Maya Okafor"},
        {"lucas", "Lucas Brennan"},
        {"priya", "Priya Raman"},
        {"daniel", "Daniel Novak"},
        {"sofia", "Sofia Marchetti"},
        {"harbor", "Harbor Studio"},
        {"kestrel", "Kestrel, LLC"},
        {"noah", "Noah Whitaker"},
    }};
    return people[size_t(label - 'A')];
}

QString emailOf(const QString &name)
{
    QString local;
    for (const QChar c : name.toLower())
        if (c.isLetter())
            local += c;
    return local + u'@' + kEmailDomain;
}

class Builder {
public:
    explicit Builder(const QDateTime &now)
        : m_now(now.toSecsSinceEpoch())
    {
    }

    void add(const QString &key, const QString &name, FactKind kind, const QString &phrase, qint64 ageSeconds,
        qint64 mrrDelta, std::optional<qint64> amount = std::nullopt)
    {
        // The customer is entered with their first fact; a later fact under the same key leaves
        // the entry as it is.
        if (!account.customers.contains(key))
            account.customers.insert(
                key, CustomerInfo{.name = name, .email = emailOf(name), .created = m_now - kCustomerAge});
        // The position in the list, read before the append, keeps ids apart when one customer has
        // several facts: Lucas Brennan's two become kblucas#1 and kblucas#2.
        const QString index = QString::number(account.facts.size());
        const QString subscription = QStringLiteral("sub_") + key;
        account.facts.append(Fact{
            .id = kAccountId + key + u'#' + index,
            .kind = kind,
            .amount = amount,
            .date = m_now - ageSeconds,
            .eventId = QStringLiteral("evt_demo") + index,
            .customerId = key,
            .subscriptionId = subscription,
            .phrase = phrase,
            .mrrDelta = mrrDelta,
            .currency = QStringLiteral("usd"),
            .url = Preview::subscriptionURL(subscription),
            .state = std::nullopt,
        });
    }

    void add(char label, FactKind kind, const QString &phrase, qint64 ageSeconds, qint64 mrrDelta,
        std::optional<qint64> amount = std::nullopt)
    {
        add(person(label).key, person(label).name, kind, phrase, ageSeconds, mrrDelta, amount);
    }

    Preview::Account account;

private:
    qint64 m_now;
};

struct Outcome {
    FactKind kind;
    QString phrase;
    qint64 mrrDelta;
};

Outcome outcome(Generator &random)
{
    // The bounds are cumulative, so a share is the distance to the bound before: 30% Starter, 12%
    // Pro, 8% Starter with seats, 16% more seats, 10% upgrades, 4% trials, 12% cancellations and
    // 8% downgrades. The deltas are in cents and must agree with the phrase: $39 plus a $12 seat
    // is 5100.
    const quint64 value = random.draw() % 100;
    if (value < 30)
        return {FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo)"), 3900};
    if (value < 42)
        return {FactKind::signup, QStringLiteral("subscribed to Pro ($99/mo)"), 9900};
    if (value < 50)
        return {FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo) with Extra seats"), 5100};
    if (value < 66) {
        // This branch alone draws twice more, in separate statements so that their order is fixed.
        // With from 3 and added 2 the phrase reads "from 3 to 5" and the delta is 2400.
        const qint64 from = 1 + qint64(random.draw() % 4);
        const qint64 added = 1 + qint64(random.draw() % 2);
        return {FactKind::moreSeats,
            QStringLiteral("increased Extra seats from %1 to %2").arg(from).arg(from + added), 1200 * added};
    }
    if (value < 76)
        return {FactKind::upgrade, QStringLiteral("upgraded from Starter ($39/mo) to Pro ($99/mo)"), 6000};
    if (value < 80)
        return {FactKind::trial, QStringLiteral("started a trial of Pro ($99/mo)"), 0};
    if (value < 92)
        return {FactKind::canceled, QStringLiteral("canceled Starter ($39/mo)"), -3900};
    return {FactKind::downgrade, QStringLiteral("downgraded from Pro ($99/mo) to Starter ($39/mo)"), -6000};
}

} // namespace

bool Demo::enabled()
{
    static const bool enabled = BuildInfo::demo();
    return enabled;
}

void Demo::prepareDefaults(Settings &settings)
{
    settings.setShowEmails(false);
    settings.setNotificationSound(false);
    settings.setMonthlyReminder(false);
    settings.setBackgroundMode(false);
    settings.setMenuBarMetric(MenuBarMetric::today);
}

QList<Notification> Demo::notifications()
{
    using Part = NoticeText::Part;
    const QString sub = QStringLiteral("New Subscription");
    const QString update = QStringLiteral("Subscription Update");
    // The views point at string literals, which live as long as the program, so the rows can hold
    // them without a copy.
    const QStringView starter = u"%1 subscribed to Starter ($39/mo) · +$39/mo MRR";
    const QStringView again = u"%1 is active again after being past due";
    auto name = [](char label) { return Part::text(person(label).name); };
    struct Row {
        QString title;
        QStringView body;
        Part part;
    };
    const QList<Row> rows{
        {sub, starter, name('H')},
        {sub, starter, name('E')},
        {update, u"%1 added Extra seats ($12/mo) · +$12/mo MRR", name('E')},
        {sub, starter, name('D')},
        {update, u"%1 added Extra seats ($12/mo) and increased Extra seats from 1 to 2 · +$24/mo MRR",
            name('D')},
        {sub, u"%1 subscribed to Pro ($99/mo) with Extra seats · +$111/mo MRR", name('C')},
        {update, u"%1 increased Extra seats from 1 to 2 · +$12/mo MRR", name('C')},
        {update, u"%1 increased Extra seats from 2 to 3 · +$12/mo MRR", name('C')},
        {update, u"%1 increased Extra seats from 3 to 5 · +$24/mo MRR", name('C')},
        {update, again, name('B')},
        {kCardReady, u"Your %1 MRR card is ready to share.", Part::text(QStringLiteral("October"))},
        {QStringLiteral("Payment Received"), u"%1 paid $49.00", name('A')},
        {update, again, name('A')},
    };
    QList<Notification> notifications;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        // The %1 stays in the body, and the name travels beside it as a part. The middle dot in
        // the texts is a placeholder for the separator that PieceSeparator supplies. The title
        // doubles as the mark of the one notification that opens "share", so changing the row's
        // title away from kCardReady would lose that.
        notifications.append(Notification{
            .id = QStringLiteral("demo") + QString::number(i),
            .title = NoticeText::of(row.title),
            .body = NoticeText::of(
                row.body.toString().replace(QStringLiteral(" \u00b7 "), PieceSeparator::spaced()), {row.part}),
            .url = std::nullopt,
            .open = row.title == kCardReady ? std::optional<QString>(QStringLiteral("share")) : std::nullopt,
        });
    }
    return notifications;
}

QCoro::Task<void> Demo::postNotifications(std::shared_ptr<Notifier> notifier, Store::Sleep sleep)
{
    // The list lives in the coroutine's frame and the notifier is held by a shared pointer, so
    // both last through the sleeps after the caller has gone on. Thirteen notifications take 1 +
    // 13 × 0.35 = 5.55 seconds of sleep.
    const QList<Notification> series = notifications();
    co_await sleep(kFirstPostDelay);
    for (const Notification &notification : series) {
        notifier->post(notification);
        co_await sleep(kPostGap);
    }
}

bool Demo::notificationsSuppressed(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--no-notifications"));
}

Preview::Account Demo::account(const QDateTime &now)
{
    Builder builder(now);
    // Ages are seconds before now, so a smaller one is later: B's payment fails at 64800, 18 hours
    // ago, and recovers at 10920, about three hours ago. Deltas are cents that fit the phrase: Pro
    // with five seats is 9900 + 5 × 1200 = 15900. F's cancellation takes back exactly what the
    // signup four minutes earlier added.
    builder.add('A', FactKind::recovered, QStringLiteral("is active again after being past due"), 2940, 0);
    builder.add('B', FactKind::paymentFailed, QStringLiteral("had a $129.00 payment fail and went past due"), 64800,
        0, 12900);
    builder.add('B', FactKind::recovered, QStringLiteral("is active again after being past due"), 10920, 0);
    builder.add('C', FactKind::signup, QStringLiteral("subscribed to Pro ($99/mo) with Extra seats ×5"), 11400, 15900);
    builder.add(
        'D', FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo) with Extra seats ×2"), 18300, 6300);
    builder.add('E', FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo) with Extra seats"), 32700, 5100);
    builder.add('F', FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo)"), 51120, 3900);
    builder.add('F', FactKind::cancelScheduled, QStringLiteral("scheduled a cancellation for Nov 30"), 50880, -3900);
    builder.add('G', FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo)"), 51600, 3900);
    builder.add('H', FactKind::signup, QStringLiteral("subscribed to Starter ($39/mo)"), 65700, 3900);

    // The order of the draws is part of the result: one draw more, fewer or moved changes the
    // customers and events that come after it.
    Generator random;
    qint64 generated = 0;
    for (qint64 day = 1; day <= kDays; ++day) {
        // Two or three events a day, so 128 to 192 over the 64 days.
        const quint64 count = 2 + random.draw() % 2;
        for (quint64 n = 0; n < count; ++n) {
            // Between 6 h and 22 h 39 min on top of the whole days, so the ranges of two days do
            // not overlap. Day 1 starts 30 hours back, before the oldest hand-written event at 18
            // h 15 min.
            const qint64 ageMinutes = 1440 * day + 360 + qint64(random.draw() % 1000);
            QString name;
            // One name in five is a company. First and last name are drawn in separate statements,
            // which fixes which draw goes to which.
            if (random.draw() % 5 == 0) {
                name = QString::fromUtf8(kCompanies[random.draw() % kCompanies.size()]);
            } else {
                name = QString::fromUtf8(kFirstNames[random.draw() % kFirstNames.size()]);
                name += u' ' + QString::fromUtf8(kLastNames[random.draw() % kLastNames.size()]);
            }
            // Each generated event gets a customer of its own, so an upgrade or a cancellation is
            // that customer's only fact. The digits after the h keep these keys apart from the
            // hand-written ones, such as harbor.
            const QString key = u'h' + QString::number(generated++);
            const Outcome made = outcome(random);
            builder.add(key, name, made.kind, made.phrase, ageMinutes * 60, made.mrrDelta);
        }
    }

    Preview::Account &account = builder.account;
    account.config = AccountConfig{
        .id = kAccountId,
        .name = QStringLiteral("Zephlow"),
        .keyHint = Preview::keyHint(QStringLiteral("k7Qd")),
        .livemode = true,
        .color = 0,
        .keychainName = std::nullopt,
    };
    account.ledger = Preview::sampleLedger(kAccountId, 1.0, now);
    account.mrr.insert(QStringLiteral("usd"), kMRR);
    account.active = kActive;
    // account is a reference to the builder's member, so a plain return would copy it; the move
    // hands its contents over, and the builder is not used afterwards.
    return std::move(account);
}

} // namespace zephlow
