// Settings the store cannot save: something other than a file in the
// settings file's place is no first start, and every failed write is told
// in unsavedSettings until one succeeds.
#include "store_fixture.h"
#include "core/quitting.h"
#include "support/failing_disk.h"
#include "support/fake_stripe_server.h"
#include "support/settings_obstacles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace zephlow::test {
namespace {

class UnsavedSettingsTest : public StoreTest {
protected:
    // The store's settings at path instead, opened anew.
    void settingsAt(const QString &path) { settings = std::make_shared<Settings>(path); }

    // Counts from now on how often the store tells a change of the notice.
    void watch(Store &store)
    {
        auto changes = std::make_shared<QList<Store::Field>>();
        QObject::connect(&store, &Store::changed, &store, [changes](Store::Field field) { *changes << field; });
        m_changes = changes;
    }
    [[nodiscard]] qsizetype told() const { return m_changes ? m_changes->count(Store::Field::unsavedSettings) : 0; }

private:
    std::shared_ptr<QList<Store::Field>> m_changes;
};

// A folder, a pipe or a link to a folder at the settings path: the store
// starts without accounts but says what stands there and that nothing can
// be saved, and what stands there stays as it was, whatever is changed. The
// diagnostic modes' quiet store says it on one line, and moves nothing.
TEST_F(UnsavedSettingsTest, APathThatIsNoFileIsNoFirstStart)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        // What the notice says stands there.
        const char *what;
    };
    const Case cases[] = {
        {"a folder", placeFolder, "a folder"},
        {"a named pipe", placePipe, "a named pipe"},
        {"a link to a folder", placeLinkToFolder, "a link to a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/settings.json");
        c.make(path);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        settingsAt(path);

        {
            Store::Parts p = parts();
            p.quiet = true;
            Store quiet(p);
            EXPECT_EQ(quiet.unusableSettingsLine(),
                QStringLiteral("the settings file %1 is %2; it was left as it is, and no account or setting was "
                               "read from it")
                    .arg(path, QLatin1StringView(c.what)));
        }

        Store store(parts());
        watch(store);
        EXPECT_TRUE(store.accounts().isEmpty());
        ASSERT_TRUE(store.unsavedSettings());
        EXPECT_EQ(*store.unsavedSettings(),
            QStringLiteral("Zephlow can't use its settings file \u201C") + path
                + QStringLiteral("\u201D: it is ") + QLatin1StringView(c.what)
                + QStringLiteral(". It started without your accounts and settings. Nothing can be saved until that "
                                 "is moved away: your changes and any account you connect are forgotten when Zephlow "
                                 "quits."));
        EXPECT_EQ(store.unreadSettings(), std::nullopt) << "nothing was kept aside";
        const QString atStart = *store.unsavedSettings();

        // Changes are held, and fail to be written, as the accounts would.
        store.setShowPayments(true);
        store.setCurrencySetting(QStringLiteral("eur"));
        EXPECT_FALSE(settings->flush());
        spin();
        EXPECT_EQ(store.unsavedSettings(), atStart) << "still said as at start";
        EXPECT_EQ(told(), 0);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        EXPECT_TRUE(store.showPayments());
    }
    // The folder's own file is as it was.
    QFile notes(dir.filePath(QStringLiteral("a folder/settings.json/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "mine");
}

// A full or read-only disk, the file replaced by a folder while the store
// runs, a file in place of the settings folder: the first failed write
// brings the notice, with the file and the system's reason; it stays while
// writes fail, and goes with the first one that succeeds, which writes
// every change made meanwhile.
TEST_F(UnsavedSettingsTest, AFailedWriteIsToldUntilOneSucceeds)
{
    using Step = FailingDisk::Step;
    struct Case {
        const char *name;
        // Makes the writes fail from now on; the returned undoes it.
        std::function<std::function<void()>(const QString &path)> fail;
        QString reason;
    };
    const auto disk = [](Step step, int error) {
        return [step, error](const QString &) -> std::function<void()> {
            auto scoped = std::make_shared<AtomicFile::ScopedCalls>(
                std::make_shared<FailingDisk>(step, QStringLiteral("settings.json"), error));
            return [scoped]() mutable { scoped.reset(); };
        };
    };
    const Case cases[] = {
        {"a full disk", disk(Step::full, ENOSPC), QStringLiteral("No space left on device")},
        {"a read-only disk", disk(Step::create, EROFS), QStringLiteral("Read-only file system")},
        {"the file replaced by a folder",
            [](const QString &path) -> std::function<void()> {
                EXPECT_TRUE(QFile::remove(path));
                EXPECT_TRUE(QDir().mkpath(path));
                return [path] { EXPECT_TRUE(QDir(path).removeRecursively()); };
            },
            QStringLiteral("Is a directory")},
        {"a file in place of the settings folder",
            [](const QString &path) -> std::function<void()> {
                const QString folder = QFileInfo(path).path();
                EXPECT_TRUE(QDir(folder).removeRecursively());
                QFile file(folder);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                return [folder] { EXPECT_TRUE(QFile::remove(folder)); };
            },
            QStringLiteral("Not a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name)) + QStringLiteral("/Zephlow/settings.json");
        settingsAt(path);
        settings->setCurrency(QStringLiteral("gbp"));
        ASSERT_TRUE(settings->flush());
        Store store(parts());
        watch(store);
        EXPECT_EQ(store.unsavedSettings(), std::nullopt);

        const std::function<void()> undo = c.fail(path);
        store.setShowPayments(true);
        ASSERT_TRUE(waitFor([&] { return store.unsavedSettings().has_value(); }));
        EXPECT_EQ(*store.unsavedSettings(), Store::unsavedSettingsText(path, c.reason));
        EXPECT_TRUE(store.unsavedSettings()->contains(QStringLiteral(": ") + c.reason
            + QStringLiteral(". Until it can, your changes and any account you connect are forgotten")));
        EXPECT_EQ(told(), 1);
        // Every write fails, and the notice stays as it is.
        store.setCurrencySetting(QStringLiteral("eur"));
        EXPECT_FALSE(settings->flush());
        spin();
        EXPECT_EQ(*store.unsavedSettings(), Store::unsavedSettingsText(path, c.reason));
        EXPECT_EQ(told(), 1);

        undo();
        store.setPeriod(Period::last7);
        ASSERT_TRUE(waitFor([&] { return !store.unsavedSettings(); }));
        EXPECT_EQ(told(), 2);
        const QSettings file(path, Settings::format());
        EXPECT_EQ(file.value(QStringLiteral("showPayments")), true);
        EXPECT_EQ(file.value(QStringLiteral("currency")).toString(), "eur");
        EXPECT_EQ(file.value(QStringLiteral("period")).toString(), "last7");
    }
}

// Nothing more changes once the folder in the file's place is gone: the
// store tries the write again by itself, and the notice goes.
TEST_F(UnsavedSettingsTest, TheNoticeGoesByItselfOnceTheFileCanBeWritten)
{
    const QString path = settings->filePath();
    ASSERT_TRUE(QDir().mkpath(path));
    Store store(parts());
    ASSERT_TRUE(store.unsavedSettings());
    store.setShowPayments(true);
    EXPECT_FALSE(settings->flush());
    // The write the change started is over too: no other is under way.
    backgroundPool().waitForDone();
    spin();
    ASSERT_TRUE(store.unsavedSettings());
    ASSERT_TRUE(QDir().rmdir(path));
    // The retries come every SettingsFile::kRetryMs.
    ASSERT_TRUE(waitFor([&] { return !store.unsavedSettings(); }, 4 * SettingsFile::kRetryMs));
    EXPECT_EQ(QSettings(path, Settings::format()).value(QStringLiteral("showPayments")), true);
}

// A Stripe that answers a new key's checks, for accounts connected while
// the settings cannot be saved.
class ConnectingTest : public UnsavedSettingsTest {
protected:
    ConnectingTest()
    {
        server.answerKeyChecks();
    }
    Store::Parts serverParts() { return partsWith(server); }
    static QStringList ids(const QList<AccountConfig> &accounts)
    {
        QStringList list;
        for (const AccountConfig &config : accounts)
            list << config.id;
        return list;
    }
    static QStringList savedIds(const QString &path)
    {
        QStringList list;
        const QByteArray saved = QSettings(path, Settings::format()).value(QStringLiteral("accounts")).toByteArray();
        if (const std::optional<JsonValue> value = Json::parse(saved))
            for (const JsonObject &record : value->objects().value_or(QList<JsonObject>()))
                list << record.text("id").value_or(QString());
        return list;
    }
    FakeStripeServer server;
};

// The user mends a settings file the store could not read at start (mode
// 000, root's after a run with sudo, a folder in its place with a backup
// put back) while the store runs. Nothing was written over it meanwhile;
// then, on the next write or the retry that comes by itself, it is read
// first: its accounts and settings come into the store, what the user
// changed meanwhile goes over them, and an account connected meanwhile
// joins its accounts. With nothing changed, the file stays byte for byte.
TEST_F(ConnectingTest, ASettingsFileMendedWhileTheStoreRunsIsReadBeforeItIsWritten)
{
    struct Case : MendCase {
        // Settings changed and an account connected before the mend; else
        // nothing is, and the retry finds the file mended.
        bool changes;
    };
    const Case cases[] = {
        {{"mode 000, then 600, nothing changed", placeClosedFile, true, false}, false},
        {{"root's, then chown", placeRootsFile, true, true}, true},
        {{"a folder, moved away for a backup", placeFolderOverBackup, false, false}, true},
        {{"a folder, moved away, nothing changed", placeFolderOverBackup, false, false}, false},
    };
    const QByteArray backup = settingsFileOf({
        {"accounts",
            "[" + accountConfig("aaaa0001", "Shop").toJson() + "," + accountConfig("aaaa0002", "Books", 1).toJson()
                + "]"},
        {"currency", "eur"},
        {"period", "last7"},
        {"selection", "aaaa0002"},
    });
    keys->items = {{"account.aaaa0001", "rk_live_shop"}, {"account.aaaa0002", "rk_live_books"}};
    forEachMend(dir.path(), cases, backup, [&](const Case &c, const QString &path, const auto &mend) {
        settingsAt(path);
        Store store(serverParts());
        EXPECT_TRUE(store.accounts().isEmpty());
        ASSERT_TRUE(store.unsavedSettings());
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

        QString added;
        if (c.changes) {
            store.setCurrencySetting(QStringLiteral("gbp"));
            ASSERT_EQ(
                blockOn(store.addAccount(QStringLiteral("rk_live_new0001"), QStringLiteral("New"))), std::nullopt);
            added = store.accounts().value(0).id;
            EXPECT_FALSE(settings->flush());
        }
        waitForBackgroundWork();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "never written while it cannot be read";

        mend();
        if (c.changes) {
            ASSERT_TRUE(settings->flush());
        }
        // The retries come every SettingsFile::kRetryMs.
        ASSERT_TRUE(waitFor([&] { return !store.unsavedSettings(); }, 4 * SettingsFile::kRetryMs));
        const QStringList expected
            = QStringList {"aaaa0001", "aaaa0002"} + (c.changes ? QStringList {added} : QStringList());
        ASSERT_TRUE(waitFor([&] { return ids(store.accounts()) == expected; }))
            << ids(store.accounts()).join(' ').toStdString();
        EXPECT_EQ(savedIds(path), expected);
        const QSettings file(path, Settings::format());
        EXPECT_EQ(file.value(QStringLiteral("period")).toString(), "last7");
        EXPECT_EQ(file.value(QStringLiteral("currency")).toString(), c.changes ? "gbp" : "eur");
        if (!c.changes) {
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), backup) << "nothing to write";
        }
        // The store shows what the file holds, and reads with its accounts.
        EXPECT_EQ(store.period(), Period::last7);
        EXPECT_EQ(store.currencySetting(), c.changes ? "gbp" : "eur");
        EXPECT_EQ(store.selection(), "aaaa0002");
        EXPECT_TRUE(waitFor([&] { return store.engine("aaaa0001") && store.engine("aaaa0002"); }));
        EXPECT_EQ(store.engine("aaaa0002")->config().name, "Books");
    });
}

// An account connected while nothing could be saved is forgotten at the
// quit: its cache folder goes with it. One whose record reached the file
// keeps its folder, and the folder of an account of a file that could not
// be read is never given to a new account, nor removed.
TEST_F(ConnectingTest, AnAccountThatCouldNotBeRememberedLeavesNoCacheBehind)
{
    struct Case {
        const char *name;
        // The folder in the file's place goes before the quit.
        bool mended;
    };
    for (const Case c : {Case {"nothing could be saved", false}, Case {"saved once the folder went", true}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name)) + QStringLiteral("/settings.json");
        placeFolder(path);
        settingsAt(path);
        // The first id offered is that of an account whose folder is there.
        const QString theirs = *AccountEngine::directory(QStringLiteral("aaaa0001"));
        ASSERT_TRUE(QDir().mkpath(theirs));
        QStringList offered {QStringLiteral("aaaa0001"), QStringLiteral("cccc0003")};
        Store::Parts p = serverParts();
        p.newAccountId = [&offered] { return offered.takeFirst(); };
        Store store(p);
        ASSERT_EQ(blockOn(store.addAccount(QStringLiteral("rk_live_new0001"), QStringLiteral("New"))), std::nullopt);
        ASSERT_EQ(ids(store.accounts()), QStringList {"cccc0003"});
        const QString cache = *AccountEngine::directory(QStringLiteral("cccc0003"));
        ASSERT_TRUE(QDir().mkpath(cache));
        writeFile(cache + QStringLiteral("/ledger.json"), "[]");
        EXPECT_FALSE(settings->flush());
        if (c.mended) {
            ASSERT_TRUE(QDir(path).removeRecursively());
        }

        Quitting::begin();
        EXPECT_EQ(QFileInfo::exists(cache), c.mended);
        EXPECT_TRUE(QFileInfo::exists(theirs));
        EXPECT_EQ(savedIds(path), c.mended ? QStringList {"cccc0003"} : QStringList());
        QDir(cache).removeRecursively();
        QDir(theirs).removeRecursively();
    }
}

} // namespace
} // namespace zephlow::test
