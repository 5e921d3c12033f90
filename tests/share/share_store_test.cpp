// The card data of a month: the MRR at an instant from its three sources,
// the acceptance of a month by its number of points, the stored day texts,
// calendar months across a clock change, movement and name.
#include "share/share_store.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"
#include "share/card_export.h"
#include "share/mrr_chart.h"
#include "share/share_canvas.h"
#include "share/share_card.h"
#include "support/calendar_support.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

constexpr qint64 kDay = 86400;

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

qint64 secs(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return utc(y, m, d, h, min, s).toSecsSinceEpoch();
}

TEST(MRRAtInstantTest, RulesInOrder)
{
    const qint64 now = secs(2025, 6, 15, 12);
    const qint64 eventsStart = secs(2025, 6, 10);
    MRRAtInstant mrr;
    mrr.now = now;
    mrr.live = 10000;
    mrr.eventsStart = eventsStart;
    // +500 on the events start itself, +300 on the 12th, -200 on the 14th.
    mrr.deltas = {{eventsStart, 500}, {secs(2025, 6, 12), 300}, {secs(2025, 6, 14), -200}};
    QStringList asked;
    mrr.snapshot = [&asked](const QString &day) -> std::optional<qint64> {
        asked << day;
        if (day == u"2025-06-07")
            return 7000;
        if (day == u"2025-06-08")
            return 8000;
        return std::nullopt;
    };

    struct Case {
        const char *name;
        qint64 t;
        bool lenient;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"at now: live", now, false, 10000},
        {"after now: live", now + 60, false, 10000},
        {"inside the window: live less later changes", secs(2025, 6, 13), false, 10000 + 200},
        {"a change exactly at t stays in", secs(2025, 6, 12), false, 10000 + 200},
        {"at the events start", eventsStart, false, 10000 - 300 + 200},
        {"lenient a day before the events start", eventsStart - kDay, true, 10000 - 500 - 300 + 200},
        {"lenient just under two days before", eventsStart - 2 * kDay + 1, true, 10000 - 500 - 300 + 200},
        {"lenient two days before: the day that ends at t", eventsStart - kDay * 2, true, 7000},
        {"not lenient a day before: the day that ends at t", eventsStart - kDay, false, 8000},
        {"history one second later: that day is not stored", secs(2025, 6, 9, 0, 0, 1), false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mrr.at(c.t, c.lenient), c.expected) << c.name;
    // The lookups were for the day that ended at t: t - 1 s.
    EXPECT_EQ(asked, (QStringList{"2025-06-07", "2025-06-08", "2025-06-09"}));
    // Sorted and summed ahead, the same answers.
    std::reverse(mrr.deltas.begin(), mrr.deltas.end());
    mrr.prepare();
    for (const Case &c : cases)
        EXPECT_EQ(mrr.at(c.t, c.lenient), c.expected) << "prepared: " << c.name;
}

// Changes past 64 bits, summed ahead or one by one, are taken from the whole
// live MRR, past 64 bits too: a day's MRR is the whole they truly leave, and
// never below 0, which no subscription makes.
TEST(MRRAtInstantTest, AbsurdChangesLeaveTheWholeNeverBelowZero)
{
    using Saturated::WideSum;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    constexpr qint64 kE17 = kE18 / 10;
    const qint64 now = secs(2025, 6, 15, 12);
    struct Case {
        const char *name;
        WideSum live;
        QList<MRRAtInstant::Delta> deltas;
        qint64 t;
        WideSum expected;
    };
    QList<MRRAtInstant::Delta> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({secs(2025, 6, 2 + i), kE18});
    // Three signups and two cancellations of the largest amount.
    const QList<MRRAtInstant::Delta> threeUpTwoDown = {{secs(2025, 6, 2), kMax}, {secs(2025, 6, 3), kMax},
        {secs(2025, 6, 4), kMax}, {secs(2025, 6, 5), -kMax}, {secs(2025, 6, 6), -kMax}};
    const Case cases[] = {
        {"twelve rises of 1e18 before a live 5e18", 5 * kE18, twelve, secs(2025, 6, 1), 0},
        {"after six of them", 5 * kE18, twelve, secs(2025, 6, 7, 12), 0},
        {"after eight of them", 5 * kE18, twelve, secs(2025, 6, 9, 12), kE18},
        {"a live MRR past 64 bits before a rise of the largest amount", WideSum::of(__int128(kMax) + 5 * kE17),
            {{secs(2025, 6, 14), kMax}}, secs(2025, 6, 1), 5 * kE17},
        {"a live MRR far past 64 bits", WideSum::of(3 * __int128(kMax)),
            {{secs(2025, 6, 14), kMax}}, secs(2025, 6, 1), WideSum::of(2 * __int128(kMax))},
        {"a live MRR past 64 bits before rises past them", kMax,
            twelve + QList<MRRAtInstant::Delta>{{secs(2025, 6, 14), kMax}}, secs(2025, 6, 1), 0},
        {"a fall of the largest amount after a live low", -kMax,
            {{secs(2025, 6, 14), -kMax}, {secs(2025, 6, 13), -kMax}}, secs(2025, 6, 12), kMax},
        {"before a fall of the largest amount", kE18, {{secs(2025, 6, 14), -kMax}}, secs(2025, 6, 13),
            WideSum::of(__int128(kE18) + kMax)},
        {"MRR 0 after three signups and two cancellations of the largest amount", 0, threeUpTwoDown,
            secs(2025, 6, 1), 0},
        {"MRR $99 after them", 9900, threeUpTwoDown, secs(2025, 6, 1), 0},
        {"MRR $99 after the cancellations alone", 9900, threeUpTwoDown, secs(2025, 6, 4, 12),
            WideSum::of(9900 + 2 * __int128(kMax))},
    };
    for (const Case &c : cases) {
        MRRAtInstant mrr;
        mrr.now = now;
        mrr.live = c.live;
        mrr.eventsStart = secs(2025, 6, 1);
        mrr.deltas = c.deltas;
        EXPECT_EQ(mrr.at(c.t, false), c.expected) << c.name;
        mrr.prepare();
        EXPECT_EQ(mrr.at(c.t, false), c.expected) << "prepared: " << c.name;
    }
}

TEST(ShareSnapshotTextTest, ReadsOnlyNumberAndExactCode)
{
    struct Case {
        const char *text;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"990 usd", 990},
        {"990  usd", 990},
        {" 990 usd ", 990},
        {"-45 usd", -45},
        {"+45 usd", 45},
        {"0 usd", 0},
        {"990 USD", std::nullopt},
        {"990 eur", std::nullopt},
        {"990 usd x", std::nullopt},
        {"9.90 usd", std::nullopt},
        {"1e3 usd", std::nullopt},
        {"- usd", std::nullopt},
        {"990", std::nullopt},
        {"", std::nullopt},
        {"990\tusd", std::nullopt},
        {"99999999999999999999 usd", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShareStore::snapshotValue(QString::fromUtf8(c.text), QStringLiteral("usd")), c.expected) << c.text;
}

TEST(ShareDayKeyTest, LocalDateZeroFilled)
{
    EXPECT_EQ(ShareStore::dayKey(secs(2025, 3, 3, 12)), QStringLiteral("2025-03-03"));
    EXPECT_EQ(ShareStore::dayKey(secs(2025, 12, 28, 23, 59, 59)), QStringLiteral("2025-12-28"));
    test::TimeZoneScope zone("Europe/Berlin");
    // 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(ShareStore::dayKey(secs(2025, 12, 28, 23, 30)), QStringLiteral("2025-12-29"));
}

class ShareStoreTest : public test::StoreTest {
protected:
    // An account whose MRR is loaded; its events reach back history days.
    AccountEngine::Preview account(const QString &id, const QString &name, QList<Fact> facts = {})
    {
        AccountEngine::Preview sample = preview(id, name);
        sample.mrr.insert(QStringLiteral("usd"), 10000);
        sample.facts = std::move(facts);
        return sample;
    }

    void storeDays(const QString &selection, const QMap<QString, QString> &days)
    {
        QVariantMap daily = settings->value(SettingKeys::mrrDaily).value_or(QVariantMap());
        QVariantMap inner;
        for (auto it = days.begin(); it != days.end(); ++it)
            inner.insert(it.key(), it.value());
        daily.insert(selection, inner);
        settings->setValue(SettingKeys::mrrDaily, std::optional(daily));
    }

    // Day texts "<value> usd" for the days of a month, value = base + day.
    QMap<QString, QString> monthDays(int year, int month, const QList<int> &days, qint64 base, const char *code = "usd")
    {
        QMap<QString, QString> out;
        for (const int d : days)
            out.insert(QString::asprintf("%04d-%02d-%02d", year, month, d),
                QString::number(base + d) + u' ' + QString::fromLatin1(code));
        return out;
    }
};

TEST_F(ShareStoreTest, MonthWindowAgainstNow)
{
    now = utc(2025, 6, 15, 12);
    auto store = sampleStore({account("acct_a", "Acme")});
    const qint64 live = *store->data().mrr;
    const qint64 t = now.toSecsSinceEpoch();

    EXPECT_FALSE(ShareStore::shareData(*store, secs(2025, 7, 1), t)) << "a future month";
    EXPECT_FALSE(ShareStore::shareData(*store, secs(2025, 7, 1), secs(2025, 7, 1))) << "a month that begins now";

    const std::optional<ShareData> first = ShareStore::shareData(*store, secs(2025, 7, 1), secs(2025, 7, 1, 0, 0, 1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->points, (QList<ShareData::Point>{{1, live}}));
    EXPECT_TRUE(first->partial);
    EXPECT_EQ(first->end, live);

    const std::optional<ShareData> june = ShareStore::shareData(*store, secs(2025, 6, 20), t);
    ASSERT_TRUE(june);
    EXPECT_EQ(june->monthStart, secs(2025, 6, 1));
    EXPECT_EQ(june->monthEnd, t);
    EXPECT_EQ(june->daysInMonth, 30);
    EXPECT_EQ(june->points.size(), 15);
    EXPECT_EQ(june->currency, QStringLiteral("usd"));
}

TEST_F(ShareStoreTest, NoCardWithoutMRR)
{
    // No account has an MRR figure: there are none.
    auto store = sampleStore({});
    ASSERT_FALSE(store->data().mrr);
    EXPECT_FALSE(ShareStore::shareData(*store, now.toSecsSinceEpoch(), now.toSecsSinceEpoch()));
    EXPECT_TRUE(ShareStore::shareMonths(*store, now.toSecsSinceEpoch()).isEmpty());
}

// A finished 31-day month from the stored history alone: the events window
// begins at now, so every day of July and June reads a stored day.
TEST_F(ShareStoreTest, AcceptanceByPointCount)
{
    now = utc(2025, 8, 1, 12);
    struct Case {
        int julyPoints;
        int junePoints;
        bool card;
        int previousKept;
    };
    const Case cases[] = {
        {21, 20, true, 20},
        {20, 30, false, 0},
        {31, 19, true, 0},
        {31, 30, true, 30},
    };
    for (const Case &c : cases) {
        settings->setValue(SettingKeys::mrrDaily, std::optional<QVariantMap>());
        QList<int> july, june;
        for (int d = 1; d <= c.julyPoints; ++d)
            july << d;
        // June 30 is the start value of July: always stored.
        for (int d = 30; june.size() < c.junePoints; --d)
            june << d;
        QMap<QString, QString> days = monthDays(2025, 7, july, 7000);
        days.insert(monthDays(2025, 6, june, 6000));
        storeDays(QStringLiteral("all"), days);
        auto store = sampleStore({account("acct_a", "Acme")}, 0);
        const std::optional<ShareData> card = ShareStore::shareData(*store, secs(2025, 7, 1), now.toSecsSinceEpoch());
        ASSERT_EQ(card.has_value(), c.card) << c.julyPoints << " July points";
        if (!card)
            continue;
        EXPECT_FALSE(card->partial);
        EXPECT_EQ(card->monthEnd, secs(2025, 8, 1));
        EXPECT_EQ(card->start, 6030);
        EXPECT_EQ(card->end, 7000 + c.julyPoints);
        EXPECT_EQ(card->previous.size(), c.previousKept) << c.junePoints << " June points";
    }
}

TEST_F(ShareStoreTest, UnreadableDaysCostOnlyThemselves)
{
    now = utc(2025, 8, 1, 12);
    QMap<QString, QString> days = monthDays(2025, 7, {1, 2, 3}, 7000);
    days.insert(QStringLiteral("2025-06-30"), QStringLiteral("6999 usd"));
    days.insert(QStringLiteral("2025-07-04"), QStringLiteral("7004 eur"));
    days.insert(QStringLiteral("2025-07-05"), QStringLiteral("70.05 usd"));
    storeDays(QStringLiteral("all"), days);
    // Another selection's history is not read.
    storeDays(QStringLiteral("acct_a"), monthDays(2025, 7, {4, 5}, 8000));
    auto store = sampleStore({account("acct_a", "Acme")}, 0);
    // Six days begun by the 6th at 00:00:01: days 1-3 stored, 4 and 5
    // unreadable, the 6th at the live MRR; 4 points of 6 days are enough.
    const std::optional<ShareData> card
        = ShareStore::shareData(*store, secs(2025, 7, 1), secs(2025, 7, 6, 0, 0, 1));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->points, (QList<ShareData::Point>{{1, 7001}, {2, 7002}, {3, 7003}, {6, *store->data().mrr}}));
    EXPECT_EQ(card->start, 6999);
}

TEST_F(ShareStoreTest, StartNeedsHistoryTwoDaysBeforeTheEventsStart)
{
    // Events from the 2nd of June (one day after the month's start) or the
    // 3rd (two days after).
    now = utc(2025, 6, 20);
    for (const qint64 history : {18, 17}) {
        settings->setValue(SettingKeys::mrrDaily, std::optional<QVariantMap>());
        storeDays(QStringLiteral("all"), monthDays(2025, 6, {1}, 5000));
        auto store = sampleStore({account("acct_a", "Acme")}, history);
        const qint64 start = store->engine("acct_a")->eventsFrom();
        const std::optional<ShareData> card = ShareStore::shareData(*store, secs(2025, 6, 1), now.toSecsSinceEpoch());
        if (start - secs(2025, 6, 1) < 2 * kDay) {
            ASSERT_TRUE(card) << "lenient start";
            EXPECT_EQ(card->start, *store->data().mrr);
        } else {
            // The start needs May 31, which is not stored.
            EXPECT_FALSE(card) << "start from history";
            storeDays(QStringLiteral("all"), {{"2025-05-31", "4999 eur"}, {"2025-06-01", "5001 usd"}});
            EXPECT_FALSE(ShareStore::shareData(*store, secs(2025, 6, 1), now.toSecsSinceEpoch()))
                << "history in another currency";
            storeDays(QStringLiteral("all"), {{"2025-05-31", "4999 usd"}, {"2025-06-01", "5001 usd"}});
            const std::optional<ShareData> stored
                = ShareStore::shareData(*store, secs(2025, 6, 1), now.toSecsSinceEpoch());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->start, 4999);
            EXPECT_EQ(stored->points.first(), (ShareData::Point{1, 5001}));
        }
    }
}

// March 2025 in Berlin: the 30th lasts 23 hours. Each day reads the stored
// text of its own local date, so no day is read twice or skipped.
TEST_F(ShareStoreTest, BerlinMonthAcrossTheClockChange)
{
    test::TimeZoneScope zone("Europe/Berlin");
    now = test::instant("2025-04-10T12:00+02:00");
    QList<int> all;
    for (int d = 1; d <= 31; ++d)
        all << d;
    QMap<QString, QString> days = monthDays(2025, 3, all, 3000);
    days.insert(QStringLiteral("2025-02-28"), QStringLiteral("2999 usd"));
    storeDays(QStringLiteral("all"), days);
    auto store = sampleStore({account("acct_a", "Acme")}, 0);
    const std::optional<ShareData> card
        = ShareStore::shareData(*store, test::instant("2025-03-15T12:00+01:00").toSecsSinceEpoch(), now.toSecsSinceEpoch());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->monthStart, test::instant("2025-03-01T00:00+01:00").toSecsSinceEpoch());
    EXPECT_EQ(card->monthEnd, test::instant("2025-04-01T00:00+02:00").toSecsSinceEpoch());
    EXPECT_EQ(card->daysInMonth, 31);
    EXPECT_EQ(card->start, 2999);
    ASSERT_EQ(card->points.size(), 31);
    for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(card->points[d - 1], (ShareData::Point{d, 3000 + d}));
    EXPECT_EQ(ShareStore::monthStart(now.toSecsSinceEpoch()), test::instant("2025-04-01T00:00+02:00").toSecsSinceEpoch());
}

TEST_F(ShareStoreTest, MovementOfTheSelectedAccountsInTheMonth)
{
    now = utc(2025, 6, 15, 12);
    const qint64 june = secs(2025, 6, 1);
    const QList<Fact> mine = {
        test::fact("evt_1", FactKind::signup, june, "cus_1", 900),
        test::fact("evt_2", FactKind::upgrade, secs(2025, 6, 3), "cus_2", 400),
        test::fact("evt_3", FactKind::planSwitch, secs(2025, 6, 4), "cus_3", -150),
        test::fact("evt_4", FactKind::canceled, secs(2025, 6, 5), "cus_4", -700),
        test::fact("evt_5", FactKind::signup, june - 1, "cus_5", 300),
        test::fact("evt_6", FactKind::signup, now.toSecsSinceEpoch(), "cus_6", 300),
        test::fact("evt_7", FactKind::payment, secs(2025, 6, 6), "cus_7", 0),
    };
    const QList<Fact> theirs = {test::fact("evt_9", FactKind::signup, secs(2025, 6, 7), "cus_9", 5000)};
    auto store = sampleStore({account("acct_a", "Acme", mine), account("acct_b", "Bolt", theirs)});

    store->setSelection(QStringLiteral("acct_a"));
    std::optional<ShareData> card = ShareStore::shareData(*store, june, now.toSecsSinceEpoch());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->movement.new_, 900);
    EXPECT_EQ(card->movement.newCount, 1);
    EXPECT_EQ(card->movement.expansion, 400);
    EXPECT_EQ(card->movement.contraction, -150);
    EXPECT_EQ(card->movement.churn, -700);
    EXPECT_EQ(card->name, QStringLiteral("Acme"));
    // The start is the live MRR less every change after the month's first
    // instant; the one at that instant is already in.
    EXPECT_EQ(card->start, qint64(*store->data().mrr) - (400 - 150 - 700 + 300));

    store->setSelection(std::nullopt);
    card = ShareStore::shareData(*store, june, now.toSecsSinceEpoch());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->movement.new_, 900 + 5000);
    EXPECT_EQ(card->movement.newCount, 2);
    EXPECT_EQ(card->name, QStringLiteral("Acme + Bolt"));
}

// Accounts whose MRR or whose month's changes lie past 64 bits: the card's
// days are the whole live MRR less the changes since, saturated only as
// shown and never below 0, so the month's start, its days, the previous
// month, the chart's axis and the headline's change read what the figures
// truly make. The cards are written under the build folder for people to
// look at.
TEST_F(ShareStoreTest, AbsurdMrrCardsReadTheWholeAndStayAtOrAboveZero)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kE18 = 1'000'000'000'000'000'000;
    now = utc(2025, 6, 15, 12);
    struct Row {
        const char *name;
        // The sample account's figure: its gross is 1.04 times it, its
        // forever discount 0.03 times, its MRR 1.01 times.
        double figure;
        // A signup's gain or a cancellation's loss each, in the month.
        QList<qint64> deltas;
        // The month's start, give or take: a figure past 64 bits is a
        // double's, whole only to some thousands.
        qint64 start;
        qint64 within;
        QString headline;
    };
    QList<qint64> thirteen(12, kE18);
    thirteen << kE18 / 2;
    const QList<qint64> threeUpTwoDown = {kMax, kMax, kMax, -kMax, -kMax};
    const Row rows[] = {
        {"no-subscription-three-signups-two-cancellations", 0, threeUpTwoDown, 0, 0, "MRR up $0"},
        {"mrr-99-three-signups-two-cancellations", 9900 / 1.01, threeUpTwoDown, 0, 0, "MRR up $99"},
        {"mrr-past-64-bits-a-month-of-the-largest-amount", (double(kMax) + 5e17) / 1.01, {kMax},
            500'000'000'000'000'000, 100'000, "MRR up $92,233,720,369M"},
        {"gross-and-discount-past-64-bits", 4e20, {kMax, kMax, kMax}, kMax, 0, "MRR up $92,233,720,369M"},
        {"twelve-prices-of-1e18-and-one-at-half", 1.25e19 / 1.01, thirteen, 0, 100'000,
            "MRR up $92,233,720,369M"},
        {"ordinary", 10000, {900, 400, -300}, 10100 - 1000, 0, "MRR up $10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AccountEngine::Preview sample = preview(QStringLiteral("acct_a"), QStringLiteral("Acme"));
        sample.mrr.insert(QStringLiteral("usd"), row.figure);
        sample.history = 60;
        for (qsizetype i = 0; i < row.deltas.size(); ++i)
            sample.facts << test::fact(QStringLiteral("evt_%1").arg(i),
                row.deltas[i] > 0 ? FactKind::signup : FactKind::canceled, secs(2025, 6, 2 + int(i % 10), int(i)),
                QStringLiteral("cus_%1").arg(i), row.deltas[i]);
        auto store = sampleStore({sample});
        ASSERT_TRUE(store->data().mrr);
        EXPECT_GE(*store->data().mrr, 0);
        const std::optional<ShareData> card = ShareStore::shareData(*store, secs(2025, 6, 1), now.toSecsSinceEpoch());
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->start);
        EXPECT_LE(Saturated::magnitude(Saturated::difference(*card->start, row.start)), row.within)
            << *card->start;
        QList<qint64> values{*card->start};
        for (const QList<ShareData::Point> &line : {card->points, card->previous})
            for (const ShareData::Point &point : line) {
                EXPECT_GE(point.value, 0) << "day " << point.day;
                values << point.value;
            }
        EXPECT_FALSE(card->previous.isEmpty());
        EXPECT_GE(MRRChart::ticks(values).first(), 0);
        for (const QString &text : {ShareCard::previousLine(*card), ShareCanvas::headlineChange(*card)})
            EXPECT_FALSE(text.contains(QChar(0x2212)) || text.contains(u'-')) << text.toStdString();
        EXPECT_EQ(ShareCanvas::headlineChange(*card), row.headline);
        for (const ShareDesign design : ShareDesigns::allCases())
            test::save(CardExport::stillImage(design, ShareSize::landscape, *card),
                QStringLiteral("absurd-card-%1-%2").arg(QLatin1String(row.name), ShareDesigns::rawValue(design)),
                ShareCanvas::scheme(design));
    }
}

TEST_F(ShareStoreTest, NameRule)
{
    struct Case {
        const char *custom;
        std::optional<QString> selection;
        int accounts;
        const char *expected;
    };
    const Case cases[] = {
        {"  Indie Co\t", std::nullopt, 2, "Indie Co"},
        {"   ", QStringLiteral("acct_b"), 2, "Bolt"},
        {"", std::nullopt, 1, "Acme"},
        {"", std::nullopt, 2, "Acme + Bolt"},
        {"Two\nlines ", std::nullopt, 2, "Two\nlines"},
    };
    for (const Case &c : cases) {
        QList<AccountEngine::Preview> sample{account("acct_a", "Acme")};
        if (c.accounts == 2)
            sample << account("acct_b", "Bolt");
        auto store = sampleStore(sample);
        store->setSelection(c.selection);
        settings->setValue(SettingKeys::shareName, QString::fromUtf8(c.custom));
        const std::optional<ShareData> card
            = ShareStore::shareData(*store, now.toSecsSinceEpoch() - kDay, now.toSecsSinceEpoch());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->name, QString::fromUtf8(c.expected)) << c.custom;
    }
}

TEST_F(ShareStoreTest, OfferedAndDefaultMonths)
{
    EXPECT_EQ(ShareStore::defaultShareMonth(secs(2025, 6, 7, 23, 59)), secs(2025, 5, 1));
    EXPECT_EQ(ShareStore::defaultShareMonth(secs(2025, 6, 8)), secs(2025, 6, 1));
    EXPECT_EQ(ShareStore::defaultShareMonth(secs(2025, 1, 3)), secs(2024, 12, 1));

    now = utc(2025, 6, 15, 12);
    auto store = sampleStore({account("acct_a", "Acme")});
    EXPECT_EQ(ShareStore::shareMonths(*store, now.toSecsSinceEpoch()), (QList<qint64>{secs(2025, 5, 1), secs(2025, 6, 1)}));
}

} // namespace
} // namespace zephlow
