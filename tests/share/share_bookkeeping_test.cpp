// The daily MRR history the store records after each recompute, and the
// monthly card reminder around a month's end.
#include "share/share_bookkeeping.h"

#include "share/share_store.h"

#include "../store/store_fixture.h"
#include "core/background_work.h"
#include "support/calendar_support.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// The expected hours below equal these UTC hours, so apart from the Berlin test they hold only
// while the process's local zone is UTC.
QDateTime utcTime(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

qint64 utcSecs(int y, int m, int d, int h = 0, int min = 0)
{
    return utcTime(y, m, d, h, min).toSecsSinceEpoch();
}

// Values are QVariant rather than QString so that a test can plant an entry of the wrong type. A
// plain literal becomes a QString inside the QVariant and so compares equal to the stored text.
QVariantMap days(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// recorded() doesn't touch settings: it takes the stored map and returns the whole new one, or
// nullopt when the day's text is unchanged and no write is needed.
TEST(ShareHistoryTest, RecordedKeepsOneTextPerDay)
{
    const QString today = QStringLiteral("2025-06-15");
    // Nothing stored yet.
    std::optional<QVariantMap> out = ShareBookkeeping::recorded(std::nullopt, "all", today, "990 usd");
    ASSERT_TRUE(out);
    // The history is nested: selection, then ISO day, then the amount and currency as one text.
    EXPECT_EQ(*out, (QVariantMap{{"all", days({{"2025-06-15", "990 usd"}})}}));
    // The same text again writes nothing.
    EXPECT_FALSE(ShareBookkeeping::recorded(out, "all", today, "990 usd"));
    // A new figure or currency replaces the day's text; yesterday stays.
    const QVariantMap withYesterday{{"all", days({{"2025-06-14", "980 usd"}, {"2025-06-15", "990 usd"}})}};
    out = ShareBookkeeping::recorded(withYesterday, "all", today, "900 eur");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (QVariantMap{{"all", days({{"2025-06-14", "980 usd"}, {"2025-06-15", "900 eur"}})}}));
    // Zero is a value.
    out = ShareBookkeeping::recorded(std::nullopt, "acct_1", today, "0 usd");
    EXPECT_EQ(out->value("acct_1").toMap().value(today), QStringLiteral("0 usd"));
}

TEST(ShareHistoryTest, BadEntriesCostOnlyThemselves)
{
    // A day of another type, and a selection of another type: the rest of
    // the history survives the write.
    const QVariantMap stored{
        {"all", days({{"2025-06-13", "970 usd"}, {"2025-06-14", qint64(980)}})},
        {"acct_1", QStringLiteral("garbled")},
        {"acct_2", days({{"2025-01-01", "5 usd"}})},
    };
    const std::optional<QVariantMap> out
        = ShareBookkeeping::recorded(stored, "all", QStringLiteral("2025-06-15"), "990 usd");
    ASSERT_TRUE(out);
    // The 14th holds a number instead of text and is dropped when "all" is rewritten, while the
    // 13th stays and the 15th is added.
    EXPECT_EQ(out->value("all").toMap(), days({{"2025-06-13", "970 usd"}, {"2025-06-15", "990 usd"}}));
    // Only the selection being written is cleaned. The garbled value under acct_1 comes back
    // untouched, because this call records for "all".
    EXPECT_EQ(out->value("acct_1"), QVariant(QStringLiteral("garbled")));
    EXPECT_EQ(out->value("acct_2"), stored.value("acct_2"));
}

TEST(ShareHistoryTest, KeepsTheNewest430Days)
{
    // The two sizes sit on either side of the limit: 429 stored days plus the new one make 430 and
    // all stay, while 430 plus one make 431 and 2024-01-01 has to go.
    for (const int stored : {429, 430}) {
        QVariantMap inner;
        QDate day(2024, 1, 1);
        // The loop leaves day one past the last stored date, so it serves as the new day:
        // 2025-03-05 after 429 entries, 2025-03-06 after 430. ISO dates sort as text in date
        // order, so the map's first key is its oldest day.
        for (int i = 0; i < stored; ++i, day = day.addDays(1))
            inner.insert(day.toString(Qt::ISODate), QStringLiteral("1 usd"));
        const QString oldest = QStringLiteral("2024-01-01");
        const std::optional<QVariantMap> out = ShareBookkeeping::recorded(
            QVariantMap{{"all", inner}}, "all", day.toString(Qt::ISODate), "2 usd");
        ASSERT_TRUE(out);
        const QVariantMap kept = out->value("all").toMap();
        EXPECT_EQ(kept.size(), std::min(stored + 1, 430)) << stored;
        EXPECT_EQ(kept.contains(oldest), stored == 429) << stored;
        EXPECT_TRUE(kept.contains(day.toString(Qt::ISODate)));
    }
}

// Tests that use the share member call the bookkeeping directly, at times they choose. Those that
// set Store::Parts::share leave the calls to the store's own recompute.
class ShareBookkeepingTest : public test::StoreTest {
protected:
    std::unique_ptr<Store> store(const QString &id = QStringLiteral("acct_a"))
    {
        AccountEngine::Preview sample = preview(id);
        // The usd amount gives the store an MRR to record. Without one there is no snapshot, as
        // NothingWithoutMRR shows.
        sample.mrr.insert(QStringLiteral("usd"), 10000);
        auto made = sampleStore({sample});
        return made;
    }
    // Reads the settings anew on each call, so it shows the latest write, and is empty as long as
    // no snapshot has been recorded.
    std::optional<QVariantMap> daily() const { return settings->value(SettingKeys::mrrDaily); }

    ShareBookkeeping share;
};

TEST_F(ShareBookkeepingTest, RecordsUnderTheSelectionAndPersists)
{
    auto s = store();
    // The figure is taken from the store instead of being written out, so the test checks the
    // text's form and its key, not how the MRR is computed.
    const QString text = QString::number(*s->data().mrr) + QStringLiteral(" usd");
    share.recordMRRSnapshot(*s);
    EXPECT_EQ(daily(), (QVariantMap{{"all", days({{"2025-06-15", text}})}}));

    // Selecting an account moves later snapshots to a key of its own. The entry under "all" must
    // survive, since both live in the same stored map.
    s->setSelection(QStringLiteral("acct_a"));
    share.recordMRRSnapshot(*s);
    EXPECT_EQ(daily()->value("acct_a").toMap(), days({{"2025-06-15", text}}));
    EXPECT_TRUE(daily()->contains("all"));

    // Read back from the file as a later start reads it.
    Settings reread(settings->filePath());
    // The first Settings object is still alive here, so the history must already have reached the
    // file and can't depend on a write at destruction.
    EXPECT_EQ(reread.value(SettingKeys::mrrDaily), daily());
}

// A missing MRR differs from a zero one: "0 usd" is recorded as a value, but with no accounts
// there is no figure and the key stays unset.
TEST_F(ShareBookkeepingTest, NothingWithoutMRR)
{
    auto s = sampleStore({});
    ASSERT_FALSE(s->data().mrr);
    share.recordMRRSnapshot(*s);
    EXPECT_FALSE(daily());
}

// A moment is due on a month's last day from 18:00 and on the 1st from 10:00. The first kind is
// about the current month, the second about the month just ended, so 1 January 2026 gives December
// 2025.
TEST(ShareReminderMomentTest, TimesAroundTheMonthsEnd)
{
    struct Case {
        const char *name;
        qint64 now;
        // Empty when no moment is due; month is then not compared.
        std::optional<QString> kind;
        qint64 month;
    };
    const Case cases[] = {
        {"last day of a 30-day month at 17:59", utcSecs(2025, 6, 30, 17, 59), std::nullopt, 0},
        {"last day at 18:00", utcSecs(2025, 6, 30, 18), QStringLiteral("last"), utcSecs(2025, 6, 1)},
        {"last day at 23:59", utcSecs(2025, 6, 30, 23, 59), QStringLiteral("last"), utcSecs(2025, 6, 1)},
        {"the 1st at 09:59", utcSecs(2025, 7, 1, 9, 59), std::nullopt, 0},
        {"the 1st at 10:00", utcSecs(2025, 7, 1, 10), QStringLiteral("first"), utcSecs(2025, 6, 1)},
        {"the 1st of January", utcSecs(2026, 1, 1, 10), QStringLiteral("first"), utcSecs(2025, 12, 1)},
        {"28 February, not a leap year", utcSecs(2025, 2, 28, 18), QStringLiteral("last"), utcSecs(2025, 2, 1)},
        {"28 February of a leap year", utcSecs(2024, 2, 28, 18), std::nullopt, 0},
        {"29 February of a leap year", utcSecs(2024, 2, 29, 18), QStringLiteral("last"), utcSecs(2024, 2, 1)},
        {"the 30th of a 31-day month", utcSecs(2025, 3, 30, 20), std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const std::optional<ShareBookkeeping::Moment> moment = ShareBookkeeping::moment(c.now);
        // This has to be an ASSERT: if a moment came back where none is expected, the lines below
        // would dereference an empty kind.
        ASSERT_EQ(moment.has_value(), c.kind.has_value()) << c.name;
        if (!moment)
            continue;
        EXPECT_EQ(moment->kind, *c.kind) << c.name;
        EXPECT_EQ(moment->month, c.month) << c.name;
    }
    // The texts begin with U+200E, the left-to-right mark, which is invisible when printed but
    // counts in the comparison.
    EXPECT_EQ(ShareBookkeeping::moment(utcSecs(2025, 3, 31, 18))->body.text(),
        QStringLiteral("\u200eMarch's almost done. Your March MRR card is ready to share."));
    EXPECT_EQ(ShareBookkeeping::moment(utcSecs(2025, 4, 1, 10))->body.text(),
        QStringLiteral("\u200eYour March MRR card is ready to share."));
}

TEST(ShareReminderMomentTest, LocalHoursInBerlin)
{
    test::TimeZoneScope zone("Europe/Berlin");
    // 16:59 UTC is 17:59 in Berlin in winter; 17:00 UTC is 18:00.
    EXPECT_FALSE(ShareBookkeeping::moment(utcSecs(2025, 1, 31, 16, 59)));
    EXPECT_EQ(ShareBookkeeping::moment(utcSecs(2025, 1, 31, 17))->kind, QStringLiteral("last"));
    // 08:59 UTC on the 1st is 09:59 in Berlin; 09:00 UTC is 10:00.
    EXPECT_FALSE(ShareBookkeeping::moment(utcSecs(2025, 2, 1, 8, 59)).has_value());
    const auto first = ShareBookkeeping::moment(utcSecs(2025, 2, 1, 9));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, QStringLiteral("first"));
    // The month starts at Berlin's midnight, which is 23:00 UTC on 31 December, so utcSecs(2025,
    // 1, 1) would be an hour too late.
    EXPECT_EQ(first->month, test::instant("2025-01-01T00:00+01:00").toSecsSinceEpoch());
}

TEST_F(ShareBookkeepingTest, RemindsOncePerMoment)
{
    now = utcTime(2025, 6, 30, 18);
    auto s = store();
    share.checkMonthlyReminder(*s, now);
    ASSERT_EQ(notes->posts.size(), 1);
    // This reference points into the list of posts and may dangle once another is appended, so it
    // is used only before the next reminder is due.
    const Notification &note = notes->posts.first();
    EXPECT_EQ(note.id, QStringLiteral("reminder.2025-06-30.last"));
    EXPECT_EQ(note.title.text(), QStringLiteral("\u200eYour MRR card is ready"));
    EXPECT_EQ(
        note.body.text(), QStringLiteral("\u200eJune's almost done. Your June MRR card is ready to share."));
    EXPECT_EQ(note.open, QStringLiteral("share"));
    EXPECT_FALSE(note.url);
    // The flag is keyed by the moment's day and kind. It stops the second check at 21:00, yet
    // leaves the moment of 1 July free to fire.
    EXPECT_TRUE(settings->value(SettingKeys::reminder(QStringLiteral("2025-06-30"), QStringLiteral("last"))));
    EXPECT_EQ(settings->value(SettingKeys::shareMonth), utcTime(2025, 6, 1));

    // Later the same evening: already handled.
    share.checkMonthlyReminder(*s, utcTime(2025, 6, 30, 21));
    EXPECT_EQ(notes->posts.size(), 1);

    // The next morning is a moment of its own, about the same month.
    now = utcTime(2025, 7, 1, 10, 30);
    share.checkMonthlyReminder(*s, now);
    ASSERT_EQ(notes->posts.size(), 2);
    // The id carries the day of the reminder, 1 July, while the text below names the month the
    // card is about, June.
    EXPECT_EQ(notes->posts[1].id, QStringLiteral("reminder.2025-07-01.first"));
    EXPECT_EQ(notes->posts[1].body.text(), QStringLiteral("\u200eYour June MRR card is ready to share."));
}

TEST_F(ShareBookkeepingTest, BackgroundModeOnlyMarksTheTab)
{
    now = utcTime(2025, 6, 30, 18);
    auto s = store();
    s->setBackgroundMode(true);
    share.checkMonthlyReminder(*s, now);
    EXPECT_TRUE(notes->posts.isEmpty());
    // In background mode the dot takes the place of the notification. It is checked in the store
    // and in the settings, and the share month is stored just as it is with a posted note.
    EXPECT_TRUE(s->shareDot());
    EXPECT_TRUE(settings->shareDot());
    EXPECT_EQ(settings->value(SettingKeys::shareMonth), utcTime(2025, 6, 1));
}

TEST_F(ShareBookkeepingTest, SwitchedOffOrQuietLeavesNoFlag)
{
    now = utcTime(2025, 6, 30, 18);
    const SettingKey<bool> flag = SettingKeys::reminder(QStringLiteral("2025-06-30"), QStringLiteral("last"));
    auto s = store();
    settings->setMonthlyReminder(false);
    share.checkMonthlyReminder(*s, now);
    // Neither the switch nor quiet mode may spend the moment. If the flag were written before
    // those checks, the last call below would find it set and post nothing.
    EXPECT_FALSE(settings->value(flag));

    settings->setMonthlyReminder(true);
    s->setQuiet(true);
    share.checkMonthlyReminder(*s, now);
    EXPECT_FALSE(settings->value(flag));
    EXPECT_TRUE(notes->posts.isEmpty());

    // Turned on again the same evening: the moment fires.
    s->setQuiet(false);
    share.checkMonthlyReminder(*s, now);
    EXPECT_EQ(notes->posts.size(), 1);
}

TEST_F(ShareBookkeepingTest, NoCardSpendsTheMoment)
{
    // Events only from now on and no history: June has no card.
    now = utcTime(2025, 6, 30, 18);
    AccountEngine::Preview sample = preview("acct_a");
    sample.mrr.insert(QStringLiteral("usd"), 10000);
    // The 0 leaves the sample without past events, unlike store(), which keeps the default. With
    // no daily history either, no card can be made for June.
    auto s = sampleStore({sample}, 0);
    share.checkMonthlyReminder(*s, now);
    EXPECT_TRUE(notes->posts.isEmpty());
    // The moment counts as handled although nothing was posted, but no share month is stored,
    // because there is no card to point to.
    EXPECT_TRUE(settings->value(SettingKeys::reminder(QStringLiteral("2025-06-30"), QStringLiteral("last"))));
    EXPECT_FALSE(settings->value(SettingKeys::shareMonth));

    // By 20:00 the history of every earlier day is there, so a card can be
    // drawn; the moment is still not tried again that evening.
    QVariantMap history;
    // Fills 31 May to 29 June, 30 entries: the day before the month and each of its days before
    // the 30th.
    for (QDate day(2025, 5, 31); day < QDate(2025, 6, 30); day = day.addDays(1))
        history.insert(day.toString(Qt::ISODate), QStringLiteral("9000 usd"));
    settings->setValue(SettingKeys::mrrDaily, std::optional(QVariantMap{{"all", history}}));
    const QDateTime evening = utcTime(2025, 6, 30, 20);
    // Proves that a card can be made by now, so the silence that follows comes from the flag and
    // not from missing data.
    ASSERT_TRUE(ShareStore::shareData(*s, utcSecs(2025, 6, 1), evening.toSecsSinceEpoch()));
    share.checkMonthlyReminder(*s, evening);
    EXPECT_TRUE(notes->posts.isEmpty());
    EXPECT_FALSE(settings->value(SettingKeys::shareMonth));
}

// At launch on a month's last evening one account's figures are in while
// the other's cache is still being read: neither the card nor the reminder
// may go by the one account, and the moment is not spent meanwhile.
TEST_F(ShareBookkeepingTest, WaitsForEveryAccountsCache)
{
    now = utcTime(2025, 6, 30, 18);
    const QString reading = QStringLiteral("bbbb0002");
    settings->setAccounts("[" + test::accountConfig("aaaa0001", "One").toJson() + ","
        + test::accountConfig(reading, "Two").toJson() + "]");
    keys->items = {{"account.aaaa0001", "rk_live_one"}, {"account." + reading, "rk_live_two"}};
    // The second account has a cache, whose reading is held up.
    ASSERT_TRUE(QDir().mkpath(*AccountEngine::directory(reading)));
    QThreadPool &pool = backgroundPool();
    const int threads = pool.maxThreadCount();
    // With a single thread, taken by a task that waits on the semaphore, the cache read queues
    // behind it and stays unfinished until the release below.
    pool.setMaxThreadCount(1);
    QSemaphore held;
    pool.start([&held] { held.acquire(); });

    Store::Parts p = parts();
    p.share = std::make_shared<ShareBookkeeping>();
    // One account gets an engine that reads its cache aside, on the held pool, and the other a
    // preview whose figures are there at once. That gives the half-loaded state under test.
    p.makeEngine = [this, reading](const AccountConfig &config, const QString &key) {
        if (config.id == reading)
            return std::make_unique<AccountEngine>(config,
                std::make_unique<StripeClient>(key, QUrl(QStringLiteral("http://127.0.0.1:9/v1/"))),
                [this] { return now; }, AccountEngine::CacheRead::aside);
        AccountEngine::Preview in = preview(config.id, config.name);
        in.mrr.insert(QStringLiteral("usd"), 10000);
        in.history = 64;
        return std::make_unique<AccountEngine>(in, [this] { return now; });
    };
    {
        Store s(p);
        s.recompute();
        ASSERT_TRUE(s.engine(reading)->readingCache());
        EXPECT_FALSE(s.data().mrr) << "no total while one account of two is out";
        EXPECT_FALSE(ShareStore::shareData(s, utcSecs(2025, 6, 1), now.toSecsSinceEpoch()));
        EXPECT_TRUE(notes->posts.isEmpty());
        // An unset flag means the reminder can still fire once both accounts are in. Setting it
        // here would lose the month's last evening.
        EXPECT_FALSE(
            settings->value(SettingKeys::reminder(QStringLiteral("2025-06-30"), QStringLiteral("last"))));
        // The release must come before the wait, or waitForDone would never return. Both must
        // happen while the semaphore exists, since the blocked task refers to it on this stack.
        held.release();
        pool.waitForDone();
    }
    // The pool outlives this test, so its thread limit is put back for whatever uses it next.
    pool.setMaxThreadCount(threads);
    AccountEngine::removeCache(reading);
}

TEST_F(ShareBookkeepingTest, TheStoreCallsBothAfterARecompute)
{
    // Puts the clock inside a reminder window; on the fixture's usual 15 June no moment would be
    // due and nothing would be posted.
    now = utcTime(2025, 6, 30, 18);
    Store::Parts p = parts();
    p.share = std::make_shared<ShareBookkeeping>();
    AccountEngine::Preview sample = preview("acct_a");
    sample.mrr.insert(QStringLiteral("usd"), 10000);
    Store s({sample}, 64, p);
    // A sample store is quiet: neither history nor reminder.
    EXPECT_FALSE(daily());
    // Leaving quiet mode comes before the recompute, because a quiet store skips both the history
    // and the reminder.
    s.setQuiet(false);
    s.recompute();
    EXPECT_TRUE(daily());
    EXPECT_EQ(notes->posts.size(), 1);
}

} // namespace
} // namespace zephlow
