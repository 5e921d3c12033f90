// A change of a setting is seen at once and reaches the file off the calling
// thread: whole, the last change last, and before the program ends, however
// it ends.
#include "core/background_work.h"
#include "store/settings.h"
#include "support/failing_disk.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariant stored(const QString &path, const char *key)
{
    return QSettings(path, Settings::format()).value(QLatin1StringView(key));
}

// Keeps the background pool from starting anything new until released.
class HeldPool {
public:
    HeldPool()
        : m_threads(backgroundPool().maxThreadCount())
    {
        backgroundPool().setMaxThreadCount(1);
        backgroundPool().start([this] { m_held.acquire(); });
    }
    ~HeldPool() { release(); }
    void release()
    {
        if (std::exchange(m_released, true))
            return;
        m_held.release();
        backgroundPool().waitForDone();
        backgroundPool().setMaxThreadCount(m_threads);
    }

private:
    QSemaphore m_held;
    int m_threads;
    bool m_released = false;
};

// Another program holding the file's lock keeps our write waiting, not the
// setter: the value is kept, signalled and seen by every reader at once.
TEST(SettingsWrites, AChangeDoesNotWaitForTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Settings settings(path);
    QStringList signalled;
    QObject::connect(&settings, &Settings::changed, [&](const QString &key) { signalled << key; });
    QLockFile held(path + QStringLiteral(".lock"));
    ASSERT_TRUE(held.lock());

    settings.setCurrency(QStringLiteral("eur"));
    settings.setShowPayments(true);
    EXPECT_EQ(signalled, (QStringList { "currency", "showPayments" }));
    EXPECT_EQ(settings.currency(), "eur");
    EXPECT_TRUE(Settings(path).showPayments()) << "another reader of the same file";
    EXPECT_FALSE(QFile::exists(path));

    held.unlock();
    settings.flush();
    EXPECT_EQ(stored(path, "currency").toString(), "eur");
    EXPECT_EQ(stored(path, "showPayments"), true);
}

// Byte for byte what QSettings writes for the same values, every stored type
// among them.
TEST(SettingsWrites, TheFileIsWhatQSettingsWrites)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours/settings.json"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.json"));
    const QDateTime nine = QDateTime::fromSecsSinceEpoch(1749978000, Qt::UTC);
    QVariantMap daily { { "all", QVariantMap { { "2025-06-14", 1234.5 }, { "2025-06-15", 99 } } } };
    {
        Settings settings(ours);
        settings.setAccounts(QByteArray("[{\"id\":\"a\",\"name\":\"Caf\xc3\xa9\"}]"));
        settings.setPollSeconds(30);
        settings.setShowPayments(true);
        settings.setAwaySince(nine);
        settings.setUnreadEventIds({ "evt_2", "evt_1" });
        settings.setPeriod(Period::last7);
        settings.setValue(SettingKeys::mrrDaily, std::optional<QVariantMap>(daily));
        settings.setAnalyticsAccountDays({ { "acct1", "2025-06-15" } });
        settings.setEnabled(NoticeKind::refund, false);
        settings.setSelection(QStringLiteral("a"));
        settings.setSelection(std::nullopt);
        settings.flush();
    }
    {
        QSettings raw(theirs, Settings::format());
        raw.setValue("accounts", QByteArray("[{\"id\":\"a\",\"name\":\"Caf\xc3\xa9\"}]"));
        raw.setValue("pollSeconds", qint64(30));
        raw.setValue("showPayments", true);
        raw.setValue("awaySince", nine);
        raw.setValue("unreadEventIds", QStringList { "evt_1", "evt_2" });
        raw.setValue("period", "last7");
        raw.setValue("mrrDaily", daily);
        raw.setValue("analyticsAccountDays", QVariantMap { { "acct1", "2025-06-15" } });
        raw.setValue("notify.refund", false);
    }
    const QByteArray written = fileBytes(ours);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(written, fileBytes(theirs));
}

// Another program's change of the file, while nothing of ours waits to be
// written, is read by the next Settings made on it.
TEST(SettingsWrites, AFileChangedElsewhereIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Settings settings(path);
    settings.setCurrency(QStringLiteral("eur"));
    settings.flush();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"currency": "gbp", "showPayments": true})");
    file.close();

    EXPECT_EQ(Settings(path).currency(), "gbp");
    EXPECT_TRUE(settings.showPayments()) << "the one file, for every Settings on it";
}

// Changes come faster than the disk takes them: whatever was written in
// between, the file ends with the last of each.
TEST(SettingsWrites, TheFileEndsWithTheLastChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Settings settings(path);
    for (int n = 1; n <= 400; ++n) {
        settings.setPollSeconds(n);
        settings.setSelection(QString::number(n));
        // Now and then a write gets under way before the next change.
        if (n % 50 == 0)
            QThread::msleep(3);
    }
    settings.setSelection(std::nullopt);
    settings.flush();
    EXPECT_EQ(stored(path, "pollSeconds"), qint64(400));
    EXPECT_FALSE(stored(path, "selection").isValid());
    EXPECT_EQ(Settings(path).pollSeconds(), 15) << "400 is kept but not one of the intervals";
}

// The program quits (also on SIGTERM or at logout) through the event loop's
// end: what waits for the pool is written then, on the spot.
TEST(SettingsWrites, QuittingWritesWhatWaits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Settings settings(path);
    HeldPool pool;
    settings.setCurrency(QStringLiteral("eur"));
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(stored(path, "currency").toString(), "eur") << "written before the pool was free";
    pool.release();
    EXPECT_EQ(stored(path, "currency").toString(), "eur");
}

// The store's settings live as long as the program: leaving it without the
// event loop (the command-line modes) writes what waits too.
void leaveWithAChangeWaiting(const QString &path)
{
    static QSemaphore held;
    static QString file;
    file = path;
    backgroundPool().setMaxThreadCount(1);
    backgroundPool().start([] { held.acquire(); });
    // Runs after the settings' own handler, before the pool waits for its
    // tasks on its way out: the change must be in the file by then.
    std::atexit([] {
        const bool written = fileBytes(file).contains("\"currency\": \"eur\"");
        held.release();
        if (!written)
            std::_Exit(3);
    });
    static Settings *const kept = new Settings(path);
    kept->setCurrency(QStringLiteral("eur"));
    std::exit(0);
}

TEST(SettingsWritesDeathTest, LeavingTheProgramWritesWhatWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it takes the parent's
    // folder from the environment.
    const char *const folderVariable = "ZEPHLOW_TEST_SETTINGS_FOLDER";
    std::optional<QTemporaryDir> dir;
    if (!qEnvironmentVariableIsSet(folderVariable)) {
        dir.emplace();
        qputenv(folderVariable, QFile::encodeName(dir->path()));
    }
    const QString path = qEnvironmentVariable(folderVariable) + QStringLiteral("/settings.json");
    EXPECT_EXIT(leaveWithAChangeWaiting(path), ::testing::ExitedWithCode(0), "");
    qunsetenv(folderVariable);
    EXPECT_EQ(stored(path, "currency").toString(), "eur");
}

// A disk that fills, breaks or cannot rename: the file keeps what it held
// (never emptied), the write counts as not done and says why once, and the
// change is written once the disk takes it.
TEST(SettingsWrites, AFailedWriteKeepsTheOldFile)
{
    using Step = test::FailingDisk::Step;
    for (const Step step : { Step::write, Step::sync, Step::rename }) {
        SCOPED_TRACE(int(step));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        Settings settings(path);
        settings.setAccounts(QByteArray("[{\"id\":\"a\"}]"));
        ASSERT_TRUE(settings.flush());
        const QByteArray before = fileBytes(path);
        {
            const AtomicFile::ScopedCalls full(std::make_shared<test::FailingDisk>(step, QStringLiteral("settings.json")));
            ::testing::internal::CaptureStderr();
            settings.setCurrency(QStringLiteral("eur"));
            EXPECT_FALSE(settings.flush());
            settings.setCurrency(QStringLiteral("gbp"));
            EXPECT_FALSE(settings.flush());
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(fileBytes(path), before);
            EXPECT_EQ(settings.currency(), "gbp");
            EXPECT_NE(said.find("could not be written: No space left on device"), std::string::npos) << said;
            EXPECT_EQ(said.find("could not", said.find("could not") + 1), std::string::npos) << "said once: " << said;
        }
        EXPECT_TRUE(settings.flush());
        EXPECT_EQ(stored(path, "currency").toString(), "gbp");
        EXPECT_TRUE(stored(path, "accounts").isValid());
    }
}

// Another program (an editor) changed the file between two of our writes:
// its keys stay, ours win only where we changed them.
TEST(SettingsWrites, ChangesMadeElsewhereAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Settings settings(path);
    settings.setCurrency(QStringLiteral("eur"));
    settings.setShowPayments(true);
    settings.setPollSeconds(30);
    ASSERT_TRUE(settings.flush());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Payments switched off, the interval removed, a key of its own.
        file.write(R"({"currency": "gbp", "showPayments": false, "editorKey": "kept"})");
    }
    settings.setCurrency(QStringLiteral("usd"));
    ASSERT_TRUE(settings.flush());

    EXPECT_EQ(stored(path, "currency").toString(), "usd") << "changed here after the editor";
    EXPECT_EQ(stored(path, "showPayments"), false);
    EXPECT_EQ(stored(path, "editorKey").toString(), "kept");
    EXPECT_FALSE(stored(path, "pollSeconds").isValid());
    EXPECT_FALSE(settings.showPayments()) << "what the holder reads follows the file";
    EXPECT_EQ(settings.pollSeconds(), 15);
}

// A lock no one can take: a link to nowhere, a folder, or one held and never
// let go. The write waits a bounded time, then goes ahead: quitting never
// hangs on it.
TEST(SettingsWrites, ALockThatCannotBeTakenDoesNotStopTheWrite)
{
    struct Case {
        const char *name;
        std::function<void(const QString &lock)> make;
    };
    std::optional<QLockFile> held;
    const Case cases[] = {
        { "a link to nowhere", [](const QString &lock) { ASSERT_TRUE(QFile::link(lock + ".gone", lock)); } },
        { "a folder", [](const QString &lock) { ASSERT_TRUE(QDir().mkpath(lock)); } },
        { "held and never let go",
            [&held](const QString &lock) {
                held.emplace(lock);
                ASSERT_TRUE(held->tryLock(0));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        c.make(path + QStringLiteral(".lock"));
        Settings settings(path);
        settings.setCurrency(QStringLiteral("eur"));
        std::future<bool> flushed = std::async(std::launch::async, [&settings] { return settings.flush(); });
        // Only a guard against hanging the whole run: the wait is bounded
        // at a few seconds.
        ASSERT_EQ(flushed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(flushed.get());
        EXPECT_EQ(stored(path, "currency").toString(), "eur");
        held.reset();
    }
}

} // namespace
} // namespace zephlow
