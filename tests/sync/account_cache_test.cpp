/*
 * Checks what an AccountEngine takes from the files in its account's folder: ledger.json,
 * meta.json and events.json. A test writes them by hand, builds an engine and compares what it
 * holds, so the files have to be in place before the engine is made. Engines from makeEngine()
 * hold the cache when it returns; with CacheRead::aside it comes in later, once the event loop
 * turns. The fake server's request count shows that restored values came from disk and not from a
 * sync. Folder naming and removal are checked too, including ids that would lead outside the
 * program's data folder.
 */
#include "core/background_work.h"
#include "core/fact_builder.h"
#include "engine_fixture.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <tuple>

using namespace zephlow;
using namespace zephlow::test;

namespace {

class AccountCacheTest : public EngineTest {
protected:
    // Writes the bytes as given, valid or not, so a test can place a damaged file. It has an
    // effect on engines built afterwards, since the cache is read when one is made.
    void writeCache(const QString &file, const QByteArray &bytes) { writeFile(cachePath(file), bytes); }

    // Keeps the engine's own order, so that one comparison covers sorting and the dropping of
    // repeated ids.
    static QStringList ledgerIds(const AccountEngine &engine)
    {
        QStringList ids;
        for (const LedgerEntry &entry : engine.ledger())
            ids << entry.id;
        return ids;
    }
};

// The two literals join into one JSON object. Its product id is the one in the sample price, so
// facts about that price can say "Pro"; cus_2 has no fields and reads as a default CustomerInfo.
constexpr const char *kMeta = R"({"products":{"prod_QXg1hqf4jFNsqG":"Pro"},)"
                              R"("customers":{"cus_1":{"name":"Jenny"},"cus_2":{}},"missing":["sources"]})";

} // namespace

TEST_F(AccountCacheTest, FolderIsTheDataFolderAndTheAccountId)
{
    // GenericDataLocation carries no organization or application name, so "/Zephlow" has to come
    // from the engine. The second check ties the same folder to XDG_DATA_HOME, which the test
    // program points at a throwaway place.
    EXPECT_EQ(AccountEngine::directory(QStringLiteral("a1b2c3d4")),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Zephlow/a1b2c3d4");
    EXPECT_EQ(AccountEngine::directory(QStringLiteral("a1b2c3d4")),
        qEnvironmentVariable("XDG_DATA_HOME") + "/Zephlow/a1b2c3d4");
}

TEST_F(AccountCacheTest, OnlyIdsOfLettersAndDigitsNameAFolder)
{
    // "A1b2" is refused as well: capital letters do not count. The empty id matters because it
    // would name the folder that holds the accounts' folders.
    for (const char *id : { "", "..", "../a", "a/b", "A1b2", "a.b", "a b", "a\\b", "/tmp" })
        EXPECT_EQ(AccountEngine::directory(QString::fromUtf8(id)), std::nullopt) << id;
}

TEST_F(AccountCacheTest, AnAccountWithAnUnsafeIdGetsNoCacheAndRemovesNothing)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Stands where the id "../keep" would lead: <data>/Zephlow/../keep is <data>/keep. A cache
    // read, written or removed under that id would touch this file.
    writeFile(data + "/keep/ledger.json", "{}");
    config.id = QStringLiteral("../keep");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_EQ(engine->dir(), std::nullopt);
    server.setRows("events", QList<QJsonObject> { subscriptionCreated("evt_1", kNow - 60) });
    // Without a folder the engine still syncs and makes its facts; it just has nowhere to save
    // them.
    syncAndSettle(*engine, true);
    EXPECT_EQ(engine->facts().size(), 1);

    AccountEngine::removeCache(QStringLiteral("../keep"));
    // Followed literally, ".." would be the data folder itself, and removing it would take keep
    // along.
    AccountEngine::removeCache(QStringLiteral(".."));
    EXPECT_EQ(readFile(data + "/keep/ledger.json"), "{}");
    // The refused id must not fall back to a ledger one level up, in the program's folder or in
    // the data folder.
    EXPECT_FALSE(QFile::exists(data + "/Zephlow/ledger.json"));
    EXPECT_FALSE(QFile::exists(data + "/ledger.json"));
    // This folder lies outside the account's own, and the throwaway home lasts for the whole run,
    // so the test clears it itself.
    QDir(data + "/keep").removeRecursively();
}

TEST_F(AccountCacheTest, FirstStartReadsNothingAndRemovingItIsQuiet)
{
    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_TRUE(engine->ledger().isEmpty());
    EXPECT_EQ(engine->ledgerFrom(), 0);
    EXPECT_EQ(engine->eventsFrom(), 0);
    EXPECT_TRUE(engine->facts().isEmpty());
    // Making an engine creates no folder, so the removal below meets a path that does not exist
    // and has to take it quietly.
    EXPECT_FALSE(QDir(*engine->dir()).exists());
    AccountEngine::removeCache(config.id);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AccountCacheTest, RestoresEverythingBeforeAnyRequest)
{
    // Entries are out of date order, and txn_b comes twice. The second txn_b has the oldest date,
    // so dropping repeats after sorting would keep the wrong one (amount -1) and put it first. The
    // first in the file, amount 500, has to win.
    writeCache("ledger.json",
        R"({"from":1700000000,"to":1749988000,"entries":[)"
        R"({"id":"txn_b","created":1749000000,"category":"charge","currency":"usd","amount":500,"fee":0,"net":500,"customer":"cus_2","chargeId":"ch_b"},)"
        R"({"id":"txn_a","created":1748000000,"category":"charge","currency":"usd","amount":100,"fee":0,"net":100,"chargeId":"ch_a","customer":"cus_1"},)"
        R"({"id":"txn_b","created":1700000001,"category":"refund","currency":"usd","amount":-1,"fee":0,"net":-1}]})");
    writeCache("meta.json", kMeta);
    QJsonArray events;
    events.append(subscriptionCreated("evt_1", kNow - 600));
    events.append(chargeSucceeded("evt_2", kNow - 500, "cus_2", "", "p@x.io"));
    writeCache("events.json",
        FakeStripeServer::json(
            QJsonObject { { "from", kWindowStart }, { "watermark", kNow - 60 }, { "events", events } }));

    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_b" })) << "sorted, the first of an id kept";
    EXPECT_EQ(engine->ledger().last().amount, 500);
    EXPECT_EQ(engine->chargeCustomers().customer(u"ch_a"), "cus_1");
    EXPECT_EQ(engine->ledgerFrom(), 1700000000);
    EXPECT_EQ(engine->ledgerTo(), 1749988000);
    EXPECT_FALSE(engine->ledgerComplete()) << "a file without complete is incomplete";

    EXPECT_EQ(engine->catalog().products.value("prod_QXg1hqf4jFNsqG"), "Pro");
    EXPECT_EQ(engine->customers().value("cus_1").name, "Jenny");
    EXPECT_EQ(engine->customers().value("cus_2"), CustomerInfo {});
    EXPECT_EQ(engine->missing(), QSet<Permission> { Permission::sources });

    EXPECT_EQ(engine->eventsFrom(), kWindowStart);
    EXPECT_EQ(engine->watermark(), kNow - 60);
    EXPECT_EQ(engine->rawEvents().size(), 2);
    ASSERT_EQ(engine->facts().size(), 2);
    EXPECT_EQ(engine->facts().first().kind, FactKind::signup);
    // The phrase can hold the product's name only if the catalog from meta.json is in place before
    // facts are made from events.json.
    EXPECT_TRUE(engine->facts().first().phrase.contains("Pro"))
        << engine->facts().first().phrase.toStdString();
    EXPECT_EQ(engine->stories().size(), 2);
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_2")), "p@x.io");
    EXPECT_EQ(engine->customerName(QStringLiteral("cus_1")), "Jenny");
    EXPECT_EQ(server.requestCount(), 0);
}

// A busy window is read and has its facts made in parts side by side; they
// must be the facts of every event, in the events' order, as if made one by
// one.
TEST_F(AccountCacheTest, ABusyWindowGivesTheFactsOfEveryEventInOrder)
{
    writeCache("meta.json", kMeta);
    QJsonArray events;
    QHash<QString, QString> names; // the last charge's name of each customer
    // Of 5000 events, 1667 are subscriptions, 1667 charges and 1666 customer.created, which give
    // no fact: 3334 facts in all. A customer's charges come 111 events apart, so for cus_4 "Name
    // 4999" must replace "Name 4888"; parts joined in the wrong order would leave an older name.
    for (int i = 0; i < 5000; ++i) {
        const QString id = QStringLiteral("evt_%1").arg(i);
        const QString customer = QStringLiteral("cus_%1").arg(i % 37);
        const qint64 created = kWindowStart + 60 + i * 300;
        switch (i % 3) {
        case 0: events.append(subscriptionCreated(id, created, customer)); break;
        case 1:
            events.append(chargeSucceeded(id, created, customer, QStringLiteral("Name %1").arg(i)));
            names.insert(customer, QStringLiteral("Name %1").arg(i));
            break;
        default:
            events.append(EventBuilder("customer.created", QJsonObject { { "id", customer }, { "object", "customer" } })
                              .id(id)
                              .created(created)
                              .json());
        }
    }
    writeCache("events.json",
        FakeStripeServer::json(
            QJsonObject { { "from", kWindowStart }, { "watermark", kNow - 60 }, { "events", events } }));

    std::unique_ptr<AccountEngine> engine = makeEngine();
    ASSERT_EQ(engine->rawEvents().size(), 5000);
    for (qsizetype i = 0; i < engine->rawEvents().size(); ++i)
        ASSERT_EQ(engine->rawEvents()[i].id, QStringLiteral("evt_%1").arg(i)) << i;
    // The reference result: facts made one event after another, with the engine's own catalog and
    // churn setting and the same clock.
    QList<Fact> expected;
    for (const RawEvent &raw : engine->rawEvents()) {
        ASSERT_TRUE(raw.event.has_value());
        expected += FactBuilder::facts(*raw.event, engine->catalog(), engine->churnOnSchedule(), now);
    }
    // Guards the comparison: were the builder to give nothing, two empty lists would match and
    // prove nothing.
    ASSERT_EQ(expected.size(), 3334);
    ASSERT_EQ(engine->facts().size(), expected.size());
    // Fact's fields are compared as a tuple; a field added to Fact goes unchecked until it is
    // named here.
    const auto fields = [](const Fact &f) {
        return std::tuple(f.id, f.kind, f.date, f.eventId, f.customerId, f.subscriptionId, f.phrase, f.mrrDelta,
            f.currency, f.amount, f.url, f.state);
    };
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(fields(engine->facts()[i]) == fields(expected[i])) << i;
    EXPECT_EQ(engine->inlineNames(), names);
    EXPECT_FALSE(engine->productIdsSeen().isEmpty());
}

TEST_F(AccountCacheTest, ARepeatedLedgerIdKeepsItsFirstEntryAndTheEntriesAfterIt)
{
    // Dates already ascend, so sorting changes nothing here. txn_c follows the second txn_a, which
    // shows that a repeat is skipped without ending the read.
    writeCache("ledger.json",
        R"({"from":1,"to":2,"entries":[)"
        R"({"id":"txn_a","created":10,"category":"charge","currency":"usd","amount":1,"fee":0,"net":1},)"
        R"({"id":"txn_b","created":20,"category":"charge","currency":"usd","amount":2,"fee":0,"net":2},)"
        R"({"id":"txn_a","created":30,"category":"charge","currency":"usd","amount":3,"fee":0,"net":3},)"
        R"({"id":"txn_c","created":40,"category":"charge","currency":"usd","amount":4,"fee":0,"net":4},)"
        R"({"id":"txn_b","created":50,"category":"charge","currency":"usd","amount":5,"fee":0,"net":5}]})");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_EQ(ledgerIds(*engine), (QStringList { "txn_a", "txn_b", "txn_c" }));
    // The ids cannot tell which copy was kept; the amounts can: 1 and 2 are the first copies, 3
    // and 5 the repeats.
    QList<qint64> amounts;
    for (const LedgerEntry &entry : engine->ledger())
        amounts.append(entry.amount);
    EXPECT_EQ(amounts, (QList<qint64> { 1, 2, 4 }));
}

TEST_F(AccountCacheTest, AFileThatDoesNotDecodeIsSkippedWhole)
{
    struct Case {
        const char *name;
        const char *file;
        QByteArray content;
    };
    // Several cases hold good values beside the flaw, such as from 1 or the product "Pro", so a
    // file taken in part would show in the checks below. "Sources" fails on its capital letter,
    // and "[]" is valid JSON but not an object.
    const Case cases[] = {
        { "ledger without to", "ledger.json", R"({"from":1,"entries":[]})" },
        { "ledger with an unreadable entry", "ledger.json",
            R"({"from":1,"to":2,"entries":[{"id":"txn_1","created":"soon","category":"charge","currency":"usd","amount":1,"fee":0,"net":1}]})" },
        { "ledger with complete as text", "ledger.json",
            R"({"from":1,"to":2,"complete":"yes","entries":[]})" },
        { "ledger not JSON", "ledger.json", "{\"from\":1," },
        { "meta without missing", "meta.json", R"({"products":{"p":"Pro"},"customers":{}})" },
        { "meta with an unknown right", "meta.json",
            R"({"products":{"p":"Pro"},"customers":{},"missing":["Sources"]})" },
        { "meta with a product name as number", "meta.json",
            R"({"products":{"p":1},"customers":{},"missing":[]})" },
        { "meta with a customer of the wrong kind", "meta.json",
            R"({"products":{"p":"Pro"},"customers":{"cus_1":{"created":"x"}},"missing":[]})" },
        { "events as a top-level array", "events.json", "[]" },
    };
    for (const Case &c : cases) {
        writeCache(QString::fromLatin1(c.file), c.content);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        EXPECT_EQ(engine->ledgerFrom(), 0) << c.name;
        EXPECT_TRUE(engine->catalog().products.isEmpty()) << c.name;
        EXPECT_TRUE(engine->missing().isEmpty()) << c.name;
        EXPECT_EQ(engine->eventsFrom(), 0) << c.name;
        EXPECT_EQ(readFile(cachePath(QString::fromLatin1(c.file))), c.content) << "loading never rewrites";
        // Leaves the next case alone with its own file; the checks look at values from all three.
        AccountEngine::removeCache(config.id);
    }
}

TEST_F(AccountCacheTest, EventsThatAreNotObjectsStillRestoreTheWindow)
{
    // The 3 makes the event list unusable, evt_1 included, but from and watermark are still taken.
    writeCache("events.json", R"({"from":1749000000,"watermark":1749900000,"events":[{"id":"evt_1"},3]})");
    std::unique_ptr<AccountEngine> engine = makeEngine();
    EXPECT_TRUE(engine->rawEvents().isEmpty());
    EXPECT_EQ(engine->eventsFrom(), 1749000000);
    EXPECT_EQ(engine->watermark(), 1749900000);

    // A fraction is no valid time, so from reads as 0, yet the events stay. With no type or data
    // they are held raw and give no facts.
    writeCache("events.json", R"({"from":1.5,"events":[{"created":5},{"id":"evt_1","created":6}]})");
    engine = makeEngine();
    EXPECT_EQ(engine->eventsFrom(), 0);
    EXPECT_EQ(engine->rawEvents().size(), 2) << "an event without id stays";
    EXPECT_EQ(engine->facts().size(), 0);
}

TEST_F(AccountCacheTest, RemovingTheCacheDeletesTheFolder)
{
    writeCache("meta.json", kMeta);
    writeCache("ledger.json", "{}");
    AccountEngine::removeCache(config.id);
    EXPECT_FALSE(QDir(*AccountEngine::directory(config.id)).exists());
}

// Read aside, the cache comes in on a later turn; until then the engine is
// busy, and a sync asked for meanwhile waits for it and goes on from where
// the cache left off.
TEST_F(AccountCacheTest, ACacheReadAsideComesInBeforeASyncAskedMeanwhile)
{
    writeCache("meta.json", kMeta);
    QJsonArray events;
    events.append(subscriptionCreated("evt_1", kNow - 600));
    writeCache("events.json",
        FakeStripeServer::json(
            QJsonObject { { "from", kWindowStart }, { "watermark", kNow - 60 }, { "events", events } }));
    // Built by hand to pass CacheRead::aside, so the change callback has to be set here as well.
    auto engine = std::make_unique<AccountEngine>(
        config, std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base()),
        [this] { return now; }, AccountEngine::CacheRead::aside);
    engine->setOnChange([this] { ++changes; });
    // These checks do not race with the reading thread: what it read is handed over on a turn of
    // the event loop, and none runs before syncAndSettle().
    EXPECT_TRUE(engine->readingCache());
    EXPECT_TRUE(engine->busy());
    EXPECT_TRUE(engine->rawEvents().isEmpty());

    syncAndSettle(*engine, true);
    EXPECT_FALSE(engine->readingCache());
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(engine->customers().value("cus_1").name, "Jenny");
    ASSERT_FALSE(server.requests("events").isEmpty());
    // The request starts 300 seconds before the watermark, at kNow - 360, so the sync overlaps
    // what the cache already covers.
    EXPECT_EQ(server.requests("events").first().queryValue("created[gte]"), QString::number(kNow - 60 - 300))
        << "the sync went on from the cached watermark";
    EXPECT_EQ(engine->rawEvents().size(), 1);
    EXPECT_EQ(engine->facts().size(), 1);
}

TEST_F(AccountCacheTest, ARetiredEngineTakesNoCacheReadAside)
{
    writeCache("meta.json", kMeta);
    auto engine = std::make_unique<AccountEngine>(
        config, std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base()),
        [this] { return now; }, AccountEngine::CacheRead::aside);
    engine->retire();
    // The order matters: the read has to finish first, so that its result is posted by the time
    // events are sent. The other way round, the engine would be empty merely because nothing had
    // arrived.
    backgroundPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(engine->customers().isEmpty());
    // Still true, because a retired engine never takes the result that would end the reading.
    EXPECT_TRUE(engine->readingCache());
    engine.reset();
    // The cache read for an engine that is gone is dropped quietly.
    writeCache("meta.json", kMeta);
    engine = std::make_unique<AccountEngine>(
        config, std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base()),
        [this] { return now; }, AccountEngine::CacheRead::aside);
    // Destroyed while its read may still be running; the result then arrives for an engine that no
    // longer exists.
    engine.reset();
    backgroundPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

// A large events file is read event by event; it must read as a whole
// document would: all of it, or, when any part of it is not JSON, nothing.
TEST_F(AccountCacheTest, ALargeEventsFileIsReadWholeOrNotAtAll)
{
    constexpr int kCount = 3000;
    QByteArrayList texts;
    for (int i = 0; i < kCount; ++i) {
        texts << FakeStripeServer::json(subscriptionCreated(
            QStringLiteral("evt_%1").arg(i), kWindowStart + 60 + i * 300, QStringLiteral("cus_%1").arg(i % 40)));
    }
    // Elements are parted by a comma, a line break and a space, so the reader has to step over
    // white space between events.
    const QByteArray list = "[" + texts.join(",\n ") + "]";
    // 1 << 20 is 1,048,576 bytes, about 350 for each of the 3000 events. With smaller events the
    // cases below could pass without reaching the event-by-event reading.
    ASSERT_GE(list.size(), 1 << 20) << "large enough to be read event by event";
    const QByteArray from = QByteArray::number(kWindowStart);
    const QByteArray watermark = QByteArray::number(kNow - 60);
    const QByteArray saved = R"({"from":)" + from + R"(,"watermark":)" + watermark + R"(,"events":)" + list + "}";
    // The file as saved with one more element before the event at.
    const auto withElement = [&](int at, const QByteArray &element) {
        // Edits a copy, so the cases do not affect each other. With at equal to kCount the element
        // goes after the last event.
        QByteArrayList edited = texts;
        edited.insert(at, element);
        return R"({"from":)" + from + R"(,"watermark":)" + watermark + R"(,"events":[)" + edited.join(',') + "]}";
    };
    struct Case {
        const char *name;
        QByteArray content;
        int events; // -1: nothing taken, not even the window
    };
    // A flaw deep in the list, such as the one at 2500, must also undo the good events read before
    // it. The "events" nested in v is not the list, and the later "events":5 does not replace it.
    // A bare 3 is valid JSON, so that case expects 0 and keeps the window, where broken JSON
    // expects -1.
    const Case cases[] = {
        { "as saved", saved, kCount },
        { "the list first", R"({"events":)" + list + R"(,"watermark":)" + watermark + R"(,"from":)" + from + "}",
            kCount },
        { "other keys around", R"({"v":[1,{"events":[]}],"from":)" + from + R"(,"watermark":)" + watermark
                + R"(,"events":)" + list + R"(,"events":5,"x":null})",
            kCount },
        { "an event that is not JSON", withElement(2500, R"({"id":"evt_x","x":tru})"), -1 },
        { "an event with a bad escape", withElement(10, R"({"id":"evt_\q"})"), -1 },
        { "an event cut short", withElement(kCount, R"({"id":"evt_x","data":{"object":)"), -1 },
        { "a bad value after the list", R"({"from":)" + from + R"(,"events":)" + list + R"(,"x":[1,]})", -1 },
        { "text after the end", saved + " x", -1 },
        { "an event that is not an object", withElement(1500, "3"), 0 },
    };
    for (const Case &c : cases) {
        writeCache("events.json", c.content);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        if (c.events < 0) {
            EXPECT_TRUE(engine->rawEvents().isEmpty()) << c.name;
            EXPECT_EQ(engine->eventsFrom(), 0) << c.name;
            EXPECT_EQ(engine->watermark(), 0) << c.name;
            EXPECT_TRUE(engine->facts().isEmpty()) << c.name;
            EXPECT_TRUE(engine->stories().isEmpty()) << c.name;
        } else {
            ASSERT_EQ(engine->rawEvents().size(), c.events) << c.name;
            EXPECT_EQ(engine->eventsFrom(), kWindowStart) << c.name;
            EXPECT_EQ(engine->watermark(), kNow - 60) << c.name;
            // A created subscription gives one fact, so the two counts agree.
            EXPECT_EQ(engine->facts().size(), c.events) << c.name;
            // The case that expects 0 has no last event to look at.
            if (c.events > 0) {
                EXPECT_EQ(engine->rawEvents().last().id, QStringLiteral("evt_%1").arg(kCount - 1)) << c.name;
                // The event's text is kept byte for byte, without the white space around it in the
                // list. The last one has i = 2999, so its customer is cus_39.
                EXPECT_EQ(engine->rawEvents().last().text.bytes(),
                    FakeStripeServer::json(subscriptionCreated(QStringLiteral("evt_%1").arg(kCount - 1),
                        kWindowStart + 60 + (kCount - 1) * 300, QStringLiteral("cus_%1").arg((kCount - 1) % 40))))
                    << c.name;
            }
        }
        AccountEngine::removeCache(config.id);
    }
}
