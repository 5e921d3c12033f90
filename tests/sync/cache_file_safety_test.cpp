// What the cache files are on disk: never written through a link, readable by
// the user alone, and never trusted with bounds no engine writes.
#include "core/background_work.h"
#include "core/quitting.h"
#include "engine_fixture.h"
#include "support/counting_disk.h"
#include "support/failing_disk.h"
#include "support/fifo_unsticker.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace zephlow;
using namespace zephlow::test;

namespace {

constexpr const char *kFiles[] = { "ledger.json", "meta.json", "events.json", "watermark.json" };

// The permission bits of path, as "0600".
QString modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

class CacheFileSafetyTest : public EngineTest {
protected:
    void SetUp() override
    {
        server.setRows("balance_transactions", { transaction("txn_1", kNow - 3600) });
        server.setRows("events", { subscriptionCreated("evt_1", kNow - 7200) });
    }
    [[nodiscard]] QString folder() const { return *AccountEngine::directory(config.id); }
};

} // namespace

TEST_F(CacheFileSafetyTest, ALinkInPlaceOfACacheFileIsReplacedNotFollowed)
{
    QTemporaryDir elsewhere;
    QDir().mkpath(folder());
    for (const char *file : { "meta.json", "events.json" }) {
        const QString target = elsewhere.filePath(QString::fromLatin1(file));
        writeFile(target, "someone else's file");
        ASSERT_TRUE(QFile::link(target, cachePath(QString::fromLatin1(file))));
    }
    // A link to nowhere yet is no place to write either.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("gone"), cachePath("ledger.json")));

    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    ASSERT_EQ(engine->error(), std::nullopt);

    for (const char *file : { "meta.json", "events.json" })
        EXPECT_EQ(readFile(elsewhere.filePath(QString::fromLatin1(file))), "someone else's file") << file;
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        const QFileInfo written(cachePath(QString::fromLatin1(file)));
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_TRUE(readFile(written.filePath()).startsWith('{'));
    }
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("gone")));
}

TEST_F(CacheFileSafetyTest, AFolderTheUserLinkedIsWrittenThrough)
{
    // The user keeps the whole cache on another disk.
    QTemporaryDir disk;
    QDir().mkpath(QFileInfo(folder()).path());
    ASSERT_TRUE(QFile::link(disk.path(), folder()));

    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);

    EXPECT_TRUE(QFileInfo(folder()).isSymLink());
    EXPECT_TRUE(readFile(disk.filePath("ledger.json")).contains("txn_1"));
    QFile::remove(folder());
}

TEST_F(CacheFileSafetyTest, CacheFoldersAndFilesAreTheUsersAlone)
{
    // A permissive umask, as many desktops have.
    const mode_t previous = ::umask(002);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    syncAndSettle(*engine, true);
    ::umask(previous);

    EXPECT_EQ(modeOf(QFileInfo(folder()).path()), "0700") << "the product folder";
    EXPECT_EQ(modeOf(folder()), "0700");
    for (const char *file : kFiles)
        EXPECT_EQ(modeOf(cachePath(QString::fromLatin1(file))), "0600") << file;

    // Files an older version left open to everyone are closed at their next write.
    for (const char *file : kFiles)
        QFile::setPermissions(cachePath(QString::fromLatin1(file)),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    advance(3600);
    // Something new, so that each file is written again.
    server.setRows("events", { subscriptionCreated("evt_1", kNow - 7200), subscriptionCreated("evt_2", kNow + 3000) });
    syncAndSettle(*engine, true);
    for (const char *file : kFiles)
        EXPECT_EQ(modeOf(cachePath(QString::fromLatin1(file))), "0600") << file;
}

TEST_F(CacheFileSafetyTest, BoundsNoEngineWritesMakeTheFileUnreadable)
{
    const qint64 smallest = std::numeric_limits<qint64>::min();
    const qint64 largest = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        const char *file;
        QByteArray content;
    };
    const auto ledger = [](qint64 from, qint64 to) {
        return QStringLiteral(R"({"from":%1,"to":%2,"complete":false,"entries":[]})").arg(from).arg(to).toUtf8();
    };
    const auto events = [](qint64 from, qint64 watermark) {
        return QStringLiteral(R"({"from":%1,"watermark":%2,"events":[]})").arg(from).arg(watermark).toUtf8();
    };
    const Case cases[] = {
        { "ledger to at the smallest integer", "ledger.json", ledger(kLedgerStart, smallest) },
        { "ledger from at the smallest integer", "ledger.json", ledger(smallest, kNow) },
        { "ledger from negative", "ledger.json", ledger(-1, kNow) },
        { "ledger to at the largest integer", "ledger.json", ledger(kLedgerStart, largest) },
        { "events watermark at the smallest integer", "events.json", events(kWindowStart, smallest) },
        { "events from at the largest integer", "events.json", events(largest, kNow) },
        { "events watermark negative", "events.json", events(kWindowStart, -300) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountEngine::removeCache(config.id);
        writeFile(cachePath(QString::fromLatin1(c.file)), c.content);
        std::unique_ptr<AccountEngine> engine = makeEngine();
        EXPECT_EQ(engine->ledgerFrom(), 0);
        EXPECT_EQ(engine->ledgerTo(), 0);
        EXPECT_EQ(engine->eventsFrom(), 0);
        EXPECT_EQ(engine->watermark(), 0);

        // Read as a first start: the whole windows are fetched again.
        syncAndSettle(*engine, false);
        EXPECT_EQ(engine->error(), std::nullopt);
        EXPECT_EQ(engine->ledger().size(), 1);
        EXPECT_EQ(engine->rawEvents().size(), 1);
        EXPECT_EQ(engine->watermark(), kNow);
    }
}

// A disk that fills while a cache file is written: the file keeps what it
// held, and the data reach it at the next write once the disk takes them.
TEST_F(CacheFileSafetyTest, AFullDiskKeepsTheOldCacheFile)
{
    struct Case {
        const char *file;
        const char *newRow; // what the second sync brings to this file
    };
    const Case cases[] = { { "ledger.json", "txn_2" }, { "events.json", "evt_2" }, { "meta.json", nullptr } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        AccountEngine::removeCache(config.id);
        server.setRows("balance_transactions", { transaction("txn_1", kNow - 3600) });
        server.setRows("events", { subscriptionCreated("evt_1", kNow - 7200) });
        std::unique_ptr<AccountEngine> engine = makeEngine();
        syncAndSettle(*engine, true);
        const QString path = cachePath(QString::fromLatin1(c.file));
        const QByteArray before = readFile(path);
        ASSERT_TRUE(before.startsWith('{'));

        advance(600);
        const qint64 newer = now.toSecsSinceEpoch() - 60;
        server.setRows("balance_transactions",
            { transaction("txn_1", kNow - 3600), transaction("txn_2", newer, 3000, "cus_1", "ch_2") });
        server.setRows("events", { subscriptionCreated("evt_1", kNow - 7200), subscriptionCreated("evt_2", newer) });
        auto disk = std::make_shared<FailingDisk>(FailingDisk::Step::full, QString::fromLatin1(c.file));
        {
            const AtomicFile::ScopedCalls full(disk);
            syncAndSettle(*engine, true);
        }
        EXPECT_EQ(readFile(path), before);
        if (!c.newRow)
            continue;
        EXPECT_GE(disk->failures(), 1);
        // What failed to be written is still held, and written next time.
        advance(600);
        syncAndSettle(*engine, true);
        EXPECT_TRUE(readFile(path).contains(c.newRow));
    }
}

// A FIFO in place of a cache file reads as a missing file, at once: the
// engine is made, syncs, and writes a file of its own in the FIFO's place.
TEST_F(CacheFileSafetyTest, AFifoInPlaceOfACacheFileReadsAsMissing)
{
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        AccountEngine::removeCache(config.id);
        now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        // A whole cache first, so that each file is read (the watermark's
        // only beside a window).
        {
            std::unique_ptr<AccountEngine> first = makeEngine();
            syncAndSettle(*first, true);
        }
        const QString path = cachePath(QString::fromLatin1(file));
        ASSERT_TRUE(QFile::remove(path));
        std::unique_ptr<AccountEngine> engine;
        {
            FifoUnsticker fifo({ path });
            ASSERT_TRUE(fifo.made());
            engine = makeEngine();
            EXPECT_EQ(fifo.unstuck(), 0) << "the engine waited for a writer";
        }
        if (QByteArray(file) == "watermark.json") {
            EXPECT_EQ(engine->watermark(), kNow);
        }
        advance(600);
        syncAndSettle(*engine, true);
        EXPECT_EQ(engine->error(), std::nullopt);
        EXPECT_EQ(engine->rawEvents().size(), 1);
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
}

namespace {

// A disk that holds the ledger's rewrite once its new file has taken some
// bytes, until the work writing it is told to stop (as the quit tells it),
// and counts what the file takes from then on.
class HeldLedgerWrite : public CountingDisk {
public:
    static constexpr qint64 kHoldAt = 2 << 20;

    ssize_t write(int fd, const char *data, size_t size) override
    {
        const qint64 before = of(QStringLiteral("ledger.json")).bytes;
        const ssize_t written = CountingDisk::write(fd, data, size);
        const qint64 after = of(QStringLiteral("ledger.json")).bytes;
        if (after > before && after >= kHoldAt && !held.exchange(true)) {
            // Bounded, should the quit never come.
            for (int waited = 0; waited < 60000 && !WorkStop::stopped(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bytesAtStop = after;
        }
        return written;
    }

    std::atomic<bool> held = false;
    std::atomic<qint64> bytesAtStop = -1;
};

} // namespace

// The quit stops the ledger's rewrite after a sync: the chunk under way ends,
// the new file is thrown away, and the old one stays as it was.
TEST_F(CacheFileSafetyTest, AQuitDuringTheLedgerRewriteKeepsTheOldFile)
{
    // Some megabytes, as an earlier run saved them.
    QByteArray stored = QStringLiteral(R"({"from":%1,"to":%2,"complete":true,"entries":[)")
                            .arg(kLedgerStart)
                            .arg(kNow - 7200)
                            .toUtf8();
    for (int i = 0; i < 40000; ++i) {
        stored += QStringLiteral(R"(%1{"id":"txn_old%2","created":%3,"category":"charge","currency":"usd",)"
                                 R"("amount":2000,"fee":88,"net":1912,"customer":"cus_%4","chargeId":"ch_old%2"})")
                      .arg(i ? "," : "")
                      .arg(i)
                      .arg(kLedgerStart + i * 100)
                      .arg(i % 700)
                      .toUtf8();
    }
    stored += "]}";
    writeFile(cachePath("ledger.json"), stored);
    std::unique_ptr<AccountEngine> engine = makeEngine();
    ASSERT_EQ(engine->ledger().size(), 40000);

    const auto disk = std::make_shared<HeldLedgerWrite>();
    const AtomicFile::ScopedCalls calls(disk);
    QCoro::Task<void> syncing = engine->sync(true);
    ASSERT_TRUE(waitFor([&] { return disk->held.load(); }, 30000)) << "the ledger was never rewritten";
    Quitting::begin();

    EXPECT_EQ(readFile(cachePath("ledger.json")), stored);
    EXPECT_EQ(disk->of(QStringLiteral("ledger.json")).commits, 0);
    // The chunk under way when the stop came, and no other.
    EXPECT_LE(disk->of(QStringLiteral("ledger.json")).bytes - disk->bytesAtStop, 1 << 20);
    for (const QString &name : QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_FALSE(AtomicFile::targetOfTemporary(name).has_value()) << qPrintable(name) << " left behind";
}
