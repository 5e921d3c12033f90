/*
 * Builds sample accounts by arithmetic and from fixed stories, with no random numbers, and wraps
 * them in a store. accounts() calls make() for each account, which joins a generated ledger with
 * facts dated back from the given instant; store() then puts such accounts over a settings object.
 * Money is in cents throughout. The ledger, the facts and the headline figures are produced
 * independently, so changing one does not adjust the others.
 */
#include "devmodes/preview.h"

#include "core/calendar.h"
#include "core/endpoints.h"
#include "core/period.h"

#include <QTemporaryDir>
#include <array>

namespace zephlow {

namespace {


constexpr std::array<qint64, 6> kPrices{1900, 2900, 4900, 9900, 3900, 29900};
constexpr qint64 kRefundAmount = -1900;
constexpr qint64 kRefundDelay = 600;
constexpr qint64 kPreviewCustomerAge = 17280000;
constexpr double kFullMRR = 998100;
constexpr double kFullActive = 142;

LedgerEntry charge(const QString &id, qint64 i, qint64 t)
{
    // The i / 3 term shifts the price cycle, so the pattern repeats after 18 charges instead of 6,
    // and the "Subscription creation" rows (each sixth) do not all get the first price. For i = 3,
    // (21 + 1) % 6 = 4 gives 3900.
    const qint64 price = kPrices[size_t((7 * i + i / 3) % qint64(kPrices.size()))];
    // 2.9% rounded down plus 30 cents: for 1900 that is 55 + 30 = 85, leaving a net of 1815.
    const qint64 fee = price * 29 / 1000 + 30;
    const QString n = QString::number(i);
    return LedgerEntry{
        .id = id + u't' + n,
        .created = t,
        .amount = price,
        .fee = fee,
        .net = price - fee,
        .customer = QStringLiteral("cus_") + QString::number(i % 40),
        .chargeId = QStringLiteral("ch_") + id + n,
        .description = i % 6 == 0 ? QStringLiteral("Subscription creation") : QStringLiteral("Subscription cycle"),
        .exchangeRate = std::nullopt,
        .sourceAmount = price,
        .category = QStringLiteral("charge"),
        .currency = QStringLiteral("usd"),
        .sourceCurrency = QStringLiteral("usd"),
    };
}

// Takes the same i as the charge it refunds, so both build the same chargeId while "t" and "r"
// keep the entry ids apart. The amount is fixed at the lowest entry of kPrices, so a refund cannot
// exceed its charge; a cheaper price would break that.
LedgerEntry refund(const QString &id, qint64 i, qint64 t)
{
    const QString n = QString::number(i);
    return LedgerEntry{
        .id = id + u'r' + n,
        .created = t + kRefundDelay,
        .amount = kRefundAmount,
        .fee = 0,
        .net = kRefundAmount,
        .chargeId = QStringLiteral("ch_") + id + n,
        .category = QStringLiteral("refund"),
        .currency = QStringLiteral("usd"),
    };
}


// The phrases are plain text beside separately typed numbers, so edit them together: $39 to $99
// goes with an mrrDelta of 6000. Refund amounts are positive here, unlike the negative ones in the
// ledger.
QList<Preview::SampleStory> northwindStories()
{
    return {
        {"cus_a", "Brightline Labs", "billing@brightline.example", 4,
            {{FactKind::signup, "subscribed to Pro ($99/mo)", 9900, std::nullopt},
                {FactKind::payment, "paid $99.00", 0, 9900},
                {FactKind::addOn, "added Social Posting ×3 ($36/mo)", 3600, std::nullopt}}},
        {"cus_b", "Quarry & Co", "accounts@quarry.example", 38,
            {{FactKind::upgrade, "upgraded from Starter ($39/mo) to Pro ($99/mo)", 6000, std::nullopt}}},
        {"cus_c", "Tidewater Analytics", "ops@tidewater.example", 130,
            {{FactKind::cancelScheduled, "scheduled a cancellation for Nov 28", 0, std::nullopt}}},
        {"cus_e", "Marta Lindqvist", "marta.lindqvist@mail.example", 900,
            {{FactKind::refund, "was refunded $19.00", 0, 1900}}},
        {"cus_g", "Northgate Logistics", "finance@northgate.example", 1500,
            {{FactKind::canceled, "canceled Starter ($39/mo) (too expensive)", -3900, std::nullopt}}},
        {"cus_h", "Pinecrest Health", "it@pinecrest.example", 2900,
            {{FactKind::moreSeats, "increased Seats from 4 to 6", 2400, std::nullopt}}},
    };
}

QList<Preview::SampleStory> lumenStories()
{
    return {
        {"cus_d", "Orchard Software", "billing@orchard.example", 75,
            {{FactKind::paymentFailed, "had a $29.00 payment fail (attempt 2)", 0, 2900}}},
        {"cus_f", "Fernhill Media", "hello@fernhill.example", 410,
            {{FactKind::trial, "started a trial of Team ($49/mo)", 0, std::nullopt}}},
        {"cus_i", "Saltmarsh Design", "studio@saltmarsh.example", 2100,
            {{FactKind::signup, "subscribed to Team ($49/mo) with Extra storage", 5900, std::nullopt}}},
    };
}

} // namespace

QList<LedgerEntry> Preview::sampleLedger(const QString &id, double scale, const QDateTime &now)
{
    const qint64 nowT = now.toSecsSinceEpoch();
    const qint64 startT = PeriodWindow::historyStart(now, Calendar::current()).toSecsSinceEpoch();
    QList<LedgerEntry> entries;
    // This also keeps span above 0 for the division in the loop.
    if (startT >= nowT)
        return entries;
    const double span = double(nowT - startT);
    qint64 t = startT;
    for (qint64 i = 0;; ++i) {
        entries.append(charge(id, i, t));
        // Entries stay ascending because the next charge comes later than this refund's 600
        // seconds: at scale 1 the shortest gap is about 14400 / 2.2 = 6545 seconds.
        if (i % 37 == 0)
            entries.append(refund(id, i, t));
        // Runs from 4 to 12 hours in seconds, in a cycle of nine steps: 14400, 32400, 18000 and so
        // on. The divisor then grows from 0.6 towards 2.2, so the first gap at scale 1 is 14400 /
        // 0.6 = 24000 seconds.
        const double base = double(14400 + (18000 * i) % 32400);
        // Charges grow denser towards now, so sales rise over the history.
        const double divisor = (double(t - startT) / span) * 1.6 + 0.6;
        t += qint64(base / divisor / scale);
        if (t >= nowT)
            break;
    }
    return entries;
}

Preview::Account Preview::make(const QString &id, const QString &name, qint64 color, double scale,
    const QDateTime &now, const QList<SampleStory> &stories)
{
    const qint64 nowT = now.toSecsSinceEpoch();
    Account account;
    account.config = AccountConfig{
        .id = id,
        .name = name,
        .keyHint = keyHint(id + QStringLiteral("9Q")),
        .livemode = true,
        .color = color,
        .keychainName = std::nullopt,
    };
    account.ledger = sampleLedger(id, scale, now);
    for (const SampleStory &story : stories) {
        // Only the customers of stories get an entry; the numbered ones that charge() makes up
        // have none. The age of 17280000 seconds is 200 days.
        account.customers.insert(story.customerId,
            CustomerInfo{.name = story.name, .email = story.email, .created = nowT - kPreviewCustomerAge});
        const qsizetype n = story.facts.size();
        for (qsizetype j = 0; j < n; ++j) {
            const SampleFact &sample = story.facts[j];
            // One subscription per customer, so the facts of a story share its id and page.
            const QString subscription = QStringLiteral("sub_") + story.customerId;
            // Facts of a story lie 240 seconds apart, oldest first, the last one 240 seconds
            // before the reference point. With minutesAgo = 4 and three facts, they are 960, 720
            // and 480 seconds old.
            account.facts.append(Fact{
                .id = id + story.customerId + u'#' + QString::number(j),
                .kind = sample.kind,
                .amount = sample.amount,
                .date = nowT - qint64(story.minutesAgo * 60 + double(240 * (n - j))),
                .eventId = QStringLiteral("evt_") + story.customerId + QString::number(j),
                .customerId = story.customerId,
                .subscriptionId = subscription,
                .phrase = sample.phrase,
                .mrrDelta = sample.mrrDelta,
                .currency = QStringLiteral("usd"),
                .url = subscriptionURL(subscription),
                .state = std::nullopt,
            });
        }
    }
    account.mrr.insert(QStringLiteral("usd"), kFullMRR * scale);
    // The cast drops the fraction: at scale 0.45, 142 becomes 63.
    account.active = qint64(kFullActive * scale);
    return account;
}

// The order matters: the snapshot mode takes the first account alone for its single and away
// stores.
QList<Preview::Account> Preview::accounts(const QDateTime &now)
{
    return {
        make(QStringLiteral("nw"), QStringLiteral("Northwind"), 0, 1.0, now, northwindStories()),
        make(QStringLiteral("lm"), QStringLiteral("Lumen"), 1, 0.45, now, lumenStories()),
    };
}

QString Preview::keyHint(const QString &tail)
{
    return QStringLiteral("rk_live_") + QChar(0x2026) + tail;
}

QUrl Preview::subscriptionURL(const QString &subscription)
{
    return QUrl(Endpoints::stripeDashboard().toString(QUrl::FullyEncoded) + QStringLiteral("/subscriptions/")
        + subscription);
}

std::unique_ptr<Store> Preview::store(const QList<Account> &accounts, qint64 history, Store::Parts parts)
{
    // A caller's own settings are kept, which lets several sample stores share one file, as the
    // snapshot mode does.
    if (!parts.settings) {
        // The folder lives exactly as long as the settings over it.
        auto folder = std::make_shared<QTemporaryDir>();
        parts.settings = std::shared_ptr<Settings>(
            new Settings(folder->filePath(QStringLiteral("settings.json"))), [folder](Settings *settings) {
                // The deleter still holds folder during this call, so the directory is removed
                // only after the settings are gone.
                delete settings;
            });
    }
    return std::make_unique<Store>(accounts, history, std::move(parts));
}

} // namespace zephlow
