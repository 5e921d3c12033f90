// The sync report of a store, in process, on sample data with a pinned clock.
#include "devmodes/check.h"

#include "devmodes/preview.h"
#include "devmodes_support.h"
#include "support/coro_wait.h"
#include "support/qt_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

Store::Parts pinned()
{
    Store::Parts parts;
    parts.clock = [] { return pinnedNow(); };
    return parts;
}

TEST(CheckReport, RoundsHalvesAwayFromZero)
{
    struct Row {
        double value;
        qint64 rounded;
    };
    for (const Row &row : QList<Row>{{1234.5, 1235}, {-0.5, -1}, {0.49, 0}, {2.5, 3}, {-2.5, -3}, {-0.49, 0}})
        EXPECT_EQ(Check::rounded(row.value), row.rounded) << row.value;
}

TEST(CheckReport, DatesInUtcToTheSecond)
{
    const QDateTime berlin = QDateTime(QDate(2025, 6, 15), QTime(14, 0, 0, 750), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(Check::date(berlin), "2025-06-15T12:00:00Z");
}

TEST(CheckReport, SampleAccounts)
{
    const std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30, pinned());
    const QByteArray text = Check::report(*store, pinnedNow());
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    ASSERT_FALSE(report.isEmpty()) << text.toStdString();
    EXPECT_EQ(report["timeZone"].toString(), "UTC");
    const QJsonArray accounts = report["accounts"].toArray();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0]["name"].toString(), "Northwind");
    EXPECT_EQ(accounts[1]["name"].toString(), "Lumen");
    EXPECT_EQ(accounts[0]["livemode"], QJsonValue(true));
    EXPECT_EQ(accounts[0]["balanceCurrencies"].toArray(), QJsonArray{"usd"});
    EXPECT_EQ(accounts[0]["error"], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(accounts[0]["activeSubscriptions"].toInteger(), 142);
    // The sample engine's parts of 998100: gross 1.04 times, 3 % and 1 % off.
    EXPECT_EQ(accounts[0]["mrrByCurrency"]["usd"].toObject(),
        (QJsonObject{{"gross", 1038024}, {"foreverOff", 29943}, {"limitedOff", 9981}, {"paused", 0},
            {"canceling", 0}}));

    // Eight stories of six and three customers; "recent" keeps the newest first.
    const QJsonObject total = report["total"].toObject();
    EXPECT_EQ(total["stories"].toInteger(), 9);
    const QJsonArray recent = total["recent"].toArray();
    ASSERT_EQ(recent.size(), 9);
    EXPECT_EQ(recent[0].toObject(),
        (QJsonObject{{"at", "2025-06-15T11:52:00Z"}, {"kind", "signup"},
            {"summary", recent[0]["summary"].toString()}, {"mrrDelta", 13500}, {"currency", "usd"}}));
    EXPECT_EQ(total["periods"].toObject().keys(),
        (QStringList{"allTime", "last12m", "last30", "last7", "thisMonth", "thisYear", "today", "yesterday"}));
    const QJsonObject today = total["periods"]["today"].toObject();
    EXPECT_EQ(today["from"].toString(), "2025-06-15T00:00:00Z");
    EXPECT_EQ(today["series"].toArray().size(), 24);
}

TEST(CheckReport, RecentHoldsTheTwelveNewest)
{
    QList<Preview::SampleStory> stories;
    for (int i = 0; i < 15; ++i)
        stories.append({"cus_" + QString::number(i), "Customer", "c@example.com", double(100 * i),
            {{FactKind::signup, "subscribed to Starter ($39/mo)", 3900, std::nullopt}}});
    const std::unique_ptr<Store> store
        = Preview::store({Preview::make("xx", "Many", 0, 1.0, pinnedNow(), stories)}, 30, pinned());
    const QJsonObject report = QJsonDocument::fromJson(Check::report(*store, pinnedNow())).object();
    const QJsonObject account = report["accounts"][0].toObject();
    EXPECT_EQ(account["stories"].toInteger(), 15);
    ASSERT_EQ(account["recent"].toArray().size(), 12);
    EXPECT_EQ(account["recent"][0]["at"].toString(), "2025-06-15T11:56:00Z");
    EXPECT_EQ(account["recent"][11]["at"].toString(), "2025-06-14T17:36:00Z");
}

TEST(CheckReport, EmptyStoreIsStillOneDocument)
{
    const std::unique_ptr<Store> store = Preview::store({}, 30, pinned());
    const QByteArray text = Check::report(*store, pinnedNow());
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(report["accounts"].toArray(), QJsonArray());
    const QJsonObject total = report["total"].toObject();
    EXPECT_EQ(total.keys(),
        (QStringList{"activeSubscriptions", "coverageFrom", "mrr", "mrrChange30d", "mrrInStripeCurrency",
            "mrrRateDate", "periods", "recent", "stories", "unconverted"}));
    for (const char *key : {"mrr", "mrrChange30d", "mrrInStripeCurrency", "mrrRateDate", "coverageFrom"})
        EXPECT_TRUE(total[key].isNull()) << key;
    EXPECT_TRUE(text.contains("\"mrr\": null"));
}

TEST(CheckRun, SampleStoreIsReportedUnchangedAndQuiet)
{
    const std::unique_ptr<Store> store = Preview::store(Preview::accounts(pinnedNow()), 30, pinned());
    const QByteArray expected = Check::report(*store, pinnedNow());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_TRUE(out);
    Check::run(*store, out, [] { return pinnedNow(); });
    std::fclose(out);
    EXPECT_TRUE(store->quiet());
    EXPECT_EQ(file.readAll(), expected + '\n');
}

} // namespace
} // namespace zephlow::test
