// The preview sample accounts and their generated ledger.
#include "devmodes/preview.h"

#include "core/calendar.h"
#include "core/period.h"
#include "devmodes_support.h"
#include "support/qt_print.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Expected times are reckoned from this instant rather than written out, so they follow the
// current calendar's idea of where the history begins.
qint64 historyStart(const QDateTime &now)
{
    return PeriodWindow::historyStart(now, Calendar::current()).toSecsSinceEpoch();
}

TEST(SampleLedger, FirstEntriesPricesAndGaps)
{
    const QDateTime now = pinnedNow();
    const qint64 start = historyStart(now);
    const QList<LedgerEntry> ledger = Preview::sampleLedger("nw", 1.0, now);
    // Guards the fixed indexes used below.
    ASSERT_GT(ledger.size(), 40);

    const LedgerEntry &first = ledger[0];
    // The fee is 1900 * 29 / 1000 + 30 = 55 + 30 = 85 in whole numbers, which leaves 1815 net.
    EXPECT_EQ(first, (LedgerEntry{"nwt0", start, 1900, 85, 1815, "cus_0", "ch_nw0", "Subscription creation",
                         std::nullopt, 1900, "charge", "usd", "usd"}));
    // A refund comes 600 seconds after its charge, takes back the full amount without a fee, and
    // shares the charge's "ch_nw0".
    EXPECT_EQ(ledger[1], (LedgerEntry{"nwr0", start + 600, -1900, 0, -1900, std::nullopt, "ch_nw0", std::nullopt,
                             std::nullopt, std::nullopt, "refund", "usd", std::nullopt}));
    // Entry 2 is the second charge, as the refund took place 1.
    EXPECT_EQ(ledger[2].created - start, 24000);

    QList<qint64> prices;
    QList<qint64> refunded;
    qint64 previous = 0;
    for (const LedgerEntry &entry : ledger) {
        // Entries are in order of time; equal times are allowed.
        EXPECT_GE(entry.created, previous);
        previous = entry.created;
        if (entry.category == u"charge") {
            if (prices.size() < 12)
                prices << entry.amount;
            EXPECT_LT(entry.created, now.toSecsSinceEpoch());
            // The division drops the remainder: 2900 * 29 / 1000 is 84, so the fee is 114.
            EXPECT_EQ(entry.fee, entry.amount * 29 / 1000 + 30);
        } else {
            // Drops the account's two letters and the "r", so "nwr37" gives 37, the number of the
            // refunded charge.
            refunded << entry.id.mid(3).toLongLong();
        }
    }
    EXPECT_EQ(prices, (QList<qint64>{1900, 2900, 4900, 3900, 29900, 1900, 4900, 9900, 3900, 1900, 2900, 4900}));
    ASSERT_GE(refunded.size(), 3);
    // Every 37th charge is refunded, counting from charge 0.
    EXPECT_EQ(refunded.mid(0, 3), (QList<qint64>{0, 37, 74}));

    // Finds a charge by its number, since refunds shift the positions in the list. An unknown
    // number gives an empty entry, which fails the comparisons below.
    auto charge = [&](qint64 i) {
        for (const LedgerEntry &entry : ledger)
            if (entry.id == "nwt" + QString::number(i))
                return entry;
        return LedgerEntry{};
    };
    // Charge 40 comes round to the customer of charge 0 again.
    EXPECT_EQ(charge(40).customer, "cus_0");
    EXPECT_EQ(charge(6).description, "Subscription creation");
    EXPECT_EQ(charge(7).description, "Subscription cycle");
}

TEST(SampleLedger, ScaleStretchesGaps)
{
    const QDateTime now = pinnedNow();
    const qint64 start = historyStart(now);
    const QList<LedgerEntry> ledger = Preview::sampleLedger("lm", 0.45, now);
    // The refund of charge 0 sits between the first two charges.
    EXPECT_EQ(ledger[2].created - start, qint64(24000 / 0.45));
    // Longer gaps over the same stretch of time leave room for fewer entries.
    EXPECT_LT(ledger.size(), Preview::sampleLedger("lm", 1.0, now).size());
}

TEST(SampleLedger, EmptyWhenNowIsNotAfterTheHistoryStart)
{
    // Far back, the history start still lies before now; an invalid instant
    // gives no ledger at all.
    EXPECT_TRUE(Preview::sampleLedger("nw", 1.0, QDateTime()).isEmpty());
}

TEST(PreviewAccounts, TwoFixedAccounts)
{
    const QDateTime now = pinnedNow();
    const qint64 nowT = now.toSecsSinceEpoch();
    const QList<Preview::Account> accounts = Preview::accounts(now);
    ASSERT_EQ(accounts.size(), 2);
    const Preview::Account &nw = accounts[0];
    const Preview::Account &lm = accounts[1];
    EXPECT_EQ(nw.config, (AccountConfig{"nw", "Northwind", QStringLiteral("rk_live_\u2026nw9Q"), true, 0, std::nullopt}));
    EXPECT_EQ(lm.config, (AccountConfig{"lm", "Lumen", QStringLiteral("rk_live_\u2026lm9Q"), true, 1, std::nullopt}));
    EXPECT_EQ(nw.mrr.value("usd"), 998100.0);
    // The scaled figure comes from floating-point arithmetic, so it is compared with a small
    // tolerance.
    EXPECT_DOUBLE_EQ(lm.mrr.value("usd"), 998100 * 0.45);
    EXPECT_EQ(nw.active, 142);
    // 142 * 0.45 is 63.9, and the expected count is that cut down, not rounded.
    EXPECT_EQ(lm.active, 63);
    EXPECT_EQ(nw.facts.size(), 8);
    EXPECT_EQ(lm.facts.size(), 3);
    EXPECT_EQ(nw.customers.size(), 6);
    EXPECT_EQ(lm.customers.size(), 3);

    // cus_a: three facts four minutes apart, the last four minutes before
    // its reference point.
    QStringList ids;
    // Seconds before now. The reference point is itself 240 seconds back, so the last fact is 240
    // + 240 = 480 back and the others 240 more each.
    QList<qint64> ages;
    QStringList events;
    for (qsizetype i = 0; i < 3; ++i) {
        ids << nw.facts[i].id;
        ages << nowT - nw.facts[i].date;
        events << nw.facts[i].eventId;
    }
    EXPECT_EQ(ids, (QStringList{"nwcus_a#0", "nwcus_a#1", "nwcus_a#2"}));
    EXPECT_EQ(ages, (QList<qint64>{960, 720, 480}));
    EXPECT_EQ(events, (QStringList{"evt_cus_a0", "evt_cus_a1", "evt_cus_a2"}));
    // A one-fact story m minutes back lies 60 m + 240 seconds back.
    EXPECT_EQ(nowT - nw.facts[3].date, 38 * 60 + 240);
    EXPECT_EQ(nw.facts[3].url, QUrl("https://dashboard.stripe.com/subscriptions/sub_cus_b"));

    // Counts the accounts that hold "cus_e"; a key occurs once per account, so 1 means exactly one
    // of the two has it.
    int persons = 0;
    for (const Preview::Account &account : accounts)
        for (auto it = account.customers.cbegin(); it != account.customers.cend(); ++it) {
            // 17280000 seconds are 200 days.
            EXPECT_EQ(it->created, nowT - 17280000);
            // The address is tested for presence first, as it is optional and must not be read
            // when unset.
            EXPECT_TRUE(it->email && it->email->contains(u'@'));
            persons += it.key() == u"cus_e" ? 1 : 0;
        }
    EXPECT_EQ(persons, 1);
}

TEST(PreviewStore, WritesNothingToTheUsersSettings)
{
    const QString userSettings = Settings().filePath();
    // A file left by an earlier run would make the check at the end fail for the wrong reason.
    QFile::remove(userSettings);
    {
        // The store lives in a block of its own so that anything it might write while being
        // destroyed is also done before the file is looked for.
        std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30);
        // A changed setting has to take effect in the store's own settings without reaching the
        // user's file.
        store->setPeriod(Period::allTime);
        EXPECT_EQ(store->currencySetting(), "usd");
        EXPECT_EQ(store->settings().period(), Period::allTime);
        EXPECT_TRUE(store->quiet());
        EXPECT_EQ(store->orderedEngines().size(), 2);
    }
    EXPECT_FALSE(QFile::exists(userSettings));
    // Freshly read settings still say "auto", although the preview store was using "usd".
    EXPECT_EQ(Settings().currency(), "auto");
}

} // namespace
} // namespace zephlow::test
