// The settings file on disk: one that cannot be read survives the next write,
// and the file and its folder are the user's alone.
#include "core/background_work.h"
#include "store/settings.h"

#include "support/failing_disk.h"
#include "support/qt_print.h"
#include "support/settings_obstacles.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephlow {
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

TEST(SettingsSafety, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    const Case cases[] = {
        {"cut off", R"({"accounts": {"@type": "data", "value": "W3siaWQiOiJhYmMifV0="}, "period": "la)"},
        {"not an object", R"(["accounts"])"},
        {"invalid UTF-8", "{\"currency\": \"eur\xff\"}"},
        {"binary", QByteArray("\x00\x01\x02 settings", 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeAll(path, c.content);
        Settings settings(path);
        EXPECT_EQ(settings.currency(), "auto");

        settings.setShowPayments(true);
        settings.setCurrency(QStringLiteral("eur"));
        settings.flush();

        EXPECT_EQ(readAll(path + QStringLiteral(".unreadable")), c.content);
        const Settings reread(path);
        EXPECT_TRUE(reread.showPayments());
        EXPECT_EQ(reread.currency(), "eur");
        // Only once: later writes go to the new file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"settings.json", "settings.json.unreadable"}));
    }
}

// Kept aside when asked, before anything is written, and where it went is
// told as a full path; so is a file the first write kept aside. A file that
// reads, or none, stays where it is and tells nothing.
TEST(SettingsSafety, WhereAnUnreadableFileWasKeptIsTold)
{
    struct Case {
        const char *name;
        // Absent: no file.
        std::optional<QByteArray> content;
        // A link in the file's place leads to dotfiles/settings.json.
        bool linked = false;
        // Kept aside by a write rather than when asked.
        bool byWrite = false;
        // The copy's name under the test's folder, or absent.
        const char *kept = nullptr;
    };
    const Case cases[] = {
        {"cut off", R"({"accounts": {"@type": "data", "value": "W3si)", false, false, "config/settings.json.unreadable"},
        {"not an object", R"(["accounts"])", false, false, "config/settings.json.unreadable"},
        {"kept by the first write", "{", false, true, "config/settings.json.unreadable"},
        {"through a link", "{ cut off", true, false, "dotfiles/settings.json.unreadable"},
        {"readable", R"({"currency": "gbp"})"},
        {"blank", "  \n"},
        {"missing", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
        const QString path = dir.filePath(QStringLiteral("config/settings.json"));
        const QString file = c.linked ? dir.filePath(QStringLiteral("dotfiles/settings.json")) : path;
        if (c.linked) {
            ASSERT_TRUE(QFile::link(file, path));
        }
        if (c.content)
            writeAll(file, *c.content);

        Settings settings(path);
        if (c.byWrite) {
            settings.setShowPayments(true);
            ASSERT_TRUE(settings.flush());
        }
        settings.keepAsideIfUnreadable();
        // Asked again, nothing more moves.
        settings.keepAsideIfUnreadable();

        if (!c.kept) {
            EXPECT_EQ(settings.takeKeptAside(), std::nullopt);
            EXPECT_EQ(QFile::exists(path), c.content.has_value());
            EXPECT_FALSE(QFile::exists(path + QStringLiteral(".unreadable")));
            continue;
        }
        const QString kept = dir.filePath(QLatin1StringView(c.kept));
        EXPECT_EQ(settings.takeKeptAside(), QFileInfo(kept).absoluteFilePath());
        EXPECT_EQ(settings.takeKeptAside(), std::nullopt) << "told once";
        EXPECT_EQ(readAll(kept), *c.content);
        // Nothing was written in its place until a value was.
        EXPECT_EQ(QFile::exists(file), c.byWrite);
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.linked);
        EXPECT_EQ(QDir(QFileInfo(kept).path()).entryList({QStringLiteral("*.unreadable*")}, QDir::Files),
            QStringList {QFileInfo(kept).fileName()});
    }
}

TEST(SettingsSafety, AnEarlierKeptFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    writeAll(path + QStringLiteral(".unreadable"), "first");
    writeAll(path, "second {");
    Settings settings(path);
    settings.setSelection(std::nullopt);
    settings.flush();
    EXPECT_EQ(readAll(path + QStringLiteral(".unreadable")), "first");
    EXPECT_EQ(readAll(path + QStringLiteral(".unreadable-2")), "second {");
}

TEST(SettingsSafety, AReadableOrMissingFileIsNotMoved)
{
    for (const QByteArray &content : {QByteArray(), QByteArray("  \n"), QByteArray(R"({"currency": "gbp"})")}) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        if (!content.isNull())
            writeAll(path, content);
        Settings settings(path);
        settings.setShowPayments(true);
        settings.flush();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
        EXPECT_TRUE(Settings(path).showPayments());
    }
}

// An editor saving in place truncates the file and writes it back a moment
// later; a write of ours in between must not take the blank file for every
// key removed.
TEST(SettingsSafety, AFileBlankForAMomentLosesNoSetting)
{
    const QByteArray accounts = R"([{"id":"acct1","name":"Shop"}])";
    struct Case {
        const char *name;
        // The editor's new text goes through the handle it truncated with,
        // or to the path opened again.
        bool reopens;
    };
    for (const Case c : {Case{"same handle", false}, Case{"path opened again", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        auto settings = std::make_unique<Settings>(path);
        settings->setAccounts(accounts);
        settings->setCurrency(QStringLiteral("eur"));
        ASSERT_TRUE(settings->flush());
        const QByteArray saved = readAll(path);

        QFile editor(path);
        ASSERT_TRUE(editor.open(QIODevice::ReadWrite));
        ASSERT_TRUE(editor.resize(0));
        // Another holder made meanwhile still sees what is held.
        EXPECT_EQ(Settings(path).accounts(), accounts);
        settings->setShowPayments(true);
        ASSERT_TRUE(settings->flush());
        QByteArray edited = saved;
        edited.replace("\"eur\"", "\"gbp\"");
        if (c.reopens) {
            editor.close();
            writeAll(path, edited);
        } else {
            editor.write(edited);
            editor.close();
        }
        // Quitting writes what waits.
        settings->setPollSeconds(60);
        settings.reset();

        EXPECT_EQ(QSettings(path, Settings::format()).value(QStringLiteral("accounts")).toByteArray(), accounts);
        const Settings next(path);
        EXPECT_EQ(next.accounts(), accounts);
        EXPECT_EQ(next.pollSeconds(), 60);
        EXPECT_EQ(next.currency(), c.reopens ? "gbp" : "eur");
        // The blank file was kept aside, as an unreadable one is.
        EXPECT_TRUE(QFile::exists(path + QStringLiteral(".unreadable")));
    }
}

TEST(SettingsSafety, TheFileAndItsFolderAreTheUsersAlone)
{
    const mode_t previous = ::umask(002);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Zephlow"));
    const QString path = folder + QStringLiteral("/settings.json");
    Settings settings(path);
    settings.setShowPayments(true);
    settings.flush();
    ::umask(previous);
    EXPECT_EQ(modeOf(folder), "0700");
    EXPECT_EQ(modeOf(path), "0600");

    // A file an older version left open to others is closed at the next write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    settings.setShowPayments(false);
    settings.flush();
    EXPECT_EQ(modeOf(path), "0600");
}

// A settings file the user keeps elsewhere (with their dotfiles) and links
// to stays a link: it is read through the link, and written in the folder of
// the file the links lead to, so their copy is the one that changes.
TEST(SettingsSafety, ALinkedFileStaysALinkAndItsTargetIsWritten)
{
    struct Case {
        const char *name;
        // The links to make, each as (link, target) under the test's folder,
        // a target starting with "/" taken under it too.
        QList<std::pair<const char *, const char *>> links;
        // Where the file is in the end; absent at first unless content is.
        const char *target;
        QByteArray content;
        // Kept aside beside the target, when it cannot be read.
        bool keptAside = false;
    };
    const Case cases[] = {
        {"absolute", {{"config/settings.json", "/dotfiles/settings.json"}}, "dotfiles/settings.json",
            R"({"currency": "gbp"})"},
        {"relative", {{"config/settings.json", "../dotfiles/settings.json"}}, "dotfiles/settings.json",
            R"({"currency": "gbp"})"},
        {"a chain", {{"config/settings.json", "../links/zephlow.json"}, {"links/zephlow.json", "/dotfiles/real.json"}},
            "dotfiles/real.json", R"({"currency": "gbp"})"},
        {"to a file not made yet", {{"config/settings.json", "../dotfiles/settings.json"}}, "dotfiles/settings.json",
            QByteArray()},
        {"to an unreadable file", {{"config/settings.json", "/dotfiles/settings.json"}}, "dotfiles/settings.json",
            "{ cut off", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const char *folder : {"config", "dotfiles", "links"})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QLatin1StringView(folder))));
        const QString target = dir.filePath(QLatin1StringView(c.target));
        if (!c.content.isNull())
            writeAll(target, c.content);
        for (const auto &[link, to] : c.links) {
            const QString linkTarget = to[0] == '/' ? dir.path() + QLatin1StringView(to) : QLatin1StringView(to);
            ASSERT_TRUE(QFile::link(linkTarget, dir.filePath(QLatin1StringView(link))));
        }
        const QString path = dir.filePath(QStringLiteral("config/settings.json"));

        Settings settings(path);
        EXPECT_EQ(settings.currency(), c.content.startsWith('{') && !c.keptAside ? "gbp" : "auto");
        settings.setShowPayments(true);
        ASSERT_TRUE(settings.flush());

        for (const auto &[link, to] : c.links)
            EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1StringView(link))).isSymLink()) << link;
        EXPECT_TRUE(Settings(target).showPayments());
        EXPECT_EQ(modeOf(target), "0600");
        // The new file was made and renamed in the target's folder: nothing
        // is left beside it, nor beside the link.
        QStringList expected { QFileInfo(target).fileName() };
        if (c.keptAside) {
            expected << QFileInfo(target).fileName() + QStringLiteral(".unreadable");
            EXPECT_EQ(readAll(target + QStringLiteral(".unreadable")), c.content);
        }
        expected.sort();
        EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), expected);
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { "settings.json" });
        const Settings reread(path);
        EXPECT_TRUE(reread.showPayments());
    }
}

// What a folder holds, and of what kind each entry is, hidden ones too.
QStringList entriesOf(const QString &folder)
{
    QStringList entries;
    for (const QFileInfo &info :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat mode {};
        ::lstat(QFile::encodeName(info.filePath()).constData(), &mode);
        const char *kind = S_ISLNK(mode.st_mode) ? "link" : S_ISDIR(mode.st_mode) ? "folder"
            : S_ISFIFO(mode.st_mode)                ? "pipe"
            : S_ISSOCK(mode.st_mode)                ? "socket"
                                                    : "file";
        entries << info.fileName() + u' ' + QLatin1StringView(kind);
    }
    return entries;
}

// Something other than a file the program can open in the settings file's
// place: it is not taken for a missing file. It stays as it is (nothing is
// moved, written over, locked or made beside it), and why nothing can be
// saved is known before any write, said once on standard error at the
// first, and kept until one succeeds.
TEST(SettingsSafety, SomethingElseInTheFilesPlaceIsLeftAsItIs)
{
    using Kind = SettingsFile::Obstacle::Kind;
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        SettingsFile::Obstacle obstacle;
    };
    const Case cases[] = {
        {"a folder", test::placeFolder, {Kind::folder, false, QStringLiteral("Is a directory")}},
        {"a named pipe", test::placePipe, {Kind::pipe, false, QStringLiteral("Not a regular file")}},
        {"a socket", test::placeSocket, {Kind::socket, false, QStringLiteral("Not a regular file")}},
        {"a link to a folder", test::placeLinkToFolder, {Kind::folder, true, QStringLiteral("Is a directory")}},
        {"a link in a loop", test::placeLinkLoop,
            {Kind::unknown, true, QStringLiteral("Too many levels of symbolic links")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        c.make(path);
        const QStringList before = entriesOf(dir.path());
        const QStringList inside = entriesOf(path);

        Settings settings(path);
        EXPECT_EQ(settings.obstacle(), c.obstacle);
        EXPECT_EQ(settings.saveFailure(), c.obstacle.reason) << "before any write";
        ::testing::internal::CaptureStderr();
        settings.setShowPayments(true);
        EXPECT_FALSE(settings.flush());
        settings.setCurrency(QStringLiteral("eur"));
        EXPECT_FALSE(settings.flush());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(settings.showPayments()) << "held all the same";
        EXPECT_EQ(settings.saveFailure(), c.obstacle.reason);
        EXPECT_NE(said.find("could not be written: " + c.obstacle.reason.toStdString()), std::string::npos) << said;
        EXPECT_EQ(said.find("could not", said.find("could not") + 1), std::string::npos) << "said once: " << said;

        EXPECT_EQ(entriesOf(dir.path()), before);
        EXPECT_EQ(entriesOf(path), inside);
        if (c.obstacle.kind == Kind::folder) {
            EXPECT_EQ(readAll(path + QStringLiteral("/notes.txt")), "mine");
        }
    }
}

// A file that fills or breaks the disk, a folder put in the file's place, a
// file in place of its folder: each failing write is told (once a reason)
// to every holder on its own thread, and so is the first that succeeds. The
// values held meanwhile are all written then.
TEST(SettingsSafety, AFailingWriteIsToldUntilOneSucceeds)
{
    using Step = test::FailingDisk::Step;
    struct Case {
        const char *name;
        // Where the file is, under the test's folder.
        const char *file;
        // Makes the disk fail; the returned undoes it.
        std::function<std::function<void()>(const QString &path)> fail;
        QString reason;
    };
    const auto disk = [](Step step, int error) {
        return [step, error](const QString &) -> std::function<void()> {
            auto scoped = std::make_shared<AtomicFile::ScopedCalls>(
                std::make_shared<test::FailingDisk>(step, QStringLiteral("settings.json"), error));
            return [scoped]() mutable { scoped.reset(); };
        };
    };
    const Case cases[] = {
        {"a full disk", "settings.json", disk(Step::full, ENOSPC), QStringLiteral("No space left on device")},
        {"a read-only disk", "settings.json", disk(Step::create, EROFS), QStringLiteral("Read-only file system")},
        {"a folder in the file's place", "settings.json",
            [](const QString &path) -> std::function<void()> {
                EXPECT_TRUE(QFile::remove(path));
                EXPECT_TRUE(QDir().mkpath(path));
                return [path] { EXPECT_TRUE(QDir(path).removeRecursively()); };
            },
            QStringLiteral("Is a directory")},
        {"a file in place of its folder", "Zephlow/settings.json",
            [](const QString &path) -> std::function<void()> {
                const QString folder = QFileInfo(path).path();
                EXPECT_TRUE(QDir(folder).removeRecursively());
                writeAll(folder, "not a folder");
                return [folder] { EXPECT_TRUE(QFile::remove(folder)); };
            },
            QStringLiteral("Not a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1StringView(c.file));
        Settings settings(path);
        Settings other(path);
        settings.setCurrency(QStringLiteral("gbp"));
        ASSERT_TRUE(settings.flush());
        QStringList told;
        for (Settings *holder : {&settings, &other})
            QObject::connect(holder, &Settings::saveFailureChanged, holder,
                [&told, holder] { told << holder->saveFailure().value_or(QStringLiteral("saved")); });
        QCoreApplication::processEvents();
        EXPECT_EQ(settings.saveFailure(), std::nullopt);

        std::function<void()> undo = c.fail(path);
        ::testing::internal::CaptureStderr();
        settings.setShowPayments(true);
        EXPECT_FALSE(settings.flush());
        other.setCurrency(QStringLiteral("eur"));
        EXPECT_FALSE(other.flush());
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(told.isEmpty()) << "told on a later turn of the loop";
        QCoreApplication::processEvents();
        EXPECT_EQ(told, QStringList(2, c.reason)) << "once to each holder";
        EXPECT_EQ(other.saveFailure(), c.reason);

        // The writes the changes started aside end first: one still busy as
        // the disk is mended would meet it half mended and fail otherwise.
        waitForBackgroundWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(told, QStringList(2, c.reason));
        undo();
        settings.setPollSeconds(30);
        EXPECT_TRUE(settings.flush());
        QCoreApplication::processEvents();
        EXPECT_EQ(told, QStringList(2, c.reason) + QStringList(2, QStringLiteral("saved")));
        EXPECT_EQ(settings.saveFailure(), std::nullopt);
        const QSettings file(path, Settings::format());
        EXPECT_EQ(file.value(QStringLiteral("showPayments")), true);
        EXPECT_EQ(file.value(QStringLiteral("currency")).toString(), "eur");
        EXPECT_EQ(file.value(QStringLiteral("pollSeconds")).toLongLong(), 30);
    }
}

// Which file stands at path, and how it was last changed.
std::optional<std::tuple<ino_t, off_t, qint64>> identityOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::tuple {info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A settings file that could not be read when it was opened (the user's
// with mode 000, root's after a run with sudo, a folder in its place) is
// never written while it cannot be read. Once the user mends it, it is read
// before the next write: its values stand, what was changed here goes over
// them, and the accounts connected meanwhile join its accounts.
TEST(SettingsSafety, AFileThatCouldNotBeReadIsReadBeforeItIsWritten)
{
    const test::MendCase cases[] = {
        {"mode 000, then 600", test::placeClosedFile, true},
        {"root's, then the user's", test::placeRootsFile, true, true},
        {"a folder, moved away for a backup", test::placeFolderOverBackup},
    };
    const QByteArray shop = R"({"id":"aaaa0001","name":"Shop","keyHint":"rk_live_…1111","livemode":true,"color":0})";
    const QByteArray books
        = R"({"id":"aaaa0002","name":"Books","keyHint":"rk_live_…2222","livemode":true,"color":1})";
    const QByteArray added = R"({"id":"cccc0003","name":"New","keyHint":"rk_live_…3333","livemode":true,"color":0})";
    const QByteArray backup = test::settingsFileOf({{"accounts", "[" + shop + "," + books + "]"}, {"currency", "eur"},
        {"period", "last7"}, {"showEmails", false}});
    QTemporaryDir dir;
    test::forEachMend(dir.path(), cases, backup, [&](const test::MendCase &, const QString &path, const auto &mend) {
        const QString folder = QFileInfo(path).path();
        Settings settings(path);
        int taken = 0;
        QObject::connect(&settings, &Settings::valuesTaken, [&] { ++taken; });
        ASSERT_TRUE(settings.obstacle());
        EXPECT_EQ(settings.currency(), "auto");
        const auto before = identityOf(path);
        const QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        settings.setCurrency(QStringLiteral("gbp"));
        settings.setShowPayments(true);
        settings.setAccounts("[" + added + "]", std::nullopt);
        EXPECT_FALSE(settings.flush());
        waitForBackgroundWork();
        EXPECT_EQ(identityOf(path), before) << "never written while it cannot be read";
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), beside);

        mend();
        EXPECT_EQ(readAll(path), backup);
        ASSERT_TRUE(settings.flush());
        const QSettings file(path, Settings::format());
        EXPECT_EQ(file.value(QStringLiteral("accounts")).toByteArray(), "[" + shop + "," + books + "," + added + "]");
        EXPECT_EQ(file.value(QStringLiteral("period")).toString(), "last7");
        EXPECT_EQ(file.value(QStringLiteral("showEmails")), false);
        EXPECT_EQ(file.value(QStringLiteral("currency")).toString(), "gbp");
        EXPECT_EQ(file.value(QStringLiteral("showPayments")), true);
        // What is held follows the file, and the holders hear of it.
        EXPECT_EQ(settings.period(), Period::last7);
        EXPECT_EQ(settings.currency(), "gbp");
        EXPECT_EQ(settings.saveFailure(), std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_EQ(taken, 1);
    });
}

// Whatever a link leads to, the file is read within a bound: a huge one is
// kept aside as one that cannot be read, never taken into memory.
TEST(SettingsSafety, AHugeFileIsNotReadButKeptAside)
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    // Sparse: no disk is taken.
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"currency": "gbp"})");
        ASSERT_TRUE(file.resize(qint64(1536) << 20));
    }
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(QFile::link(huge, path));

    Settings settings(path);
    EXPECT_EQ(settings.currency(), "auto");
    settings.setCurrency(QStringLiteral("eur"));
    ASSERT_TRUE(settings.flush());

    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(huge + QStringLiteral(".unreadable")).size(), qint64(1536) << 20);
    EXPECT_EQ(Settings(path).currency(), "eur");
    rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    // Kilobytes: far below what reading the file would have taken.
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024);
}

} // namespace
} // namespace zephlow
