// The one way files are written: a failure at any step keeps the old file and
// says why; a success replaces it whole, private, and in place of a link.
#include "core/atomic_file.h"
#include "support/counting_disk.h"
#include "support/failing_disk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

namespace zephlow {
namespace {

using Step = test::FailingDisk::Step;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

TEST(AtomicFile, AFailureAtAnyStepKeepsTheOldFile)
{
    struct Case {
        const char *name;
        Step step;
        qsizetype size;
    };
    const Case cases[] = {
        { "the new file cannot be made", Step::create, 100 },
        { "a short write, then a full disk", Step::shortWrite, 200 * 1024 },
        { "a small file's flush at the commit", Step::write, 100 },
        { "a failed fsync", Step::sync, 100 },
        { "a failed close", Step::close, 100 },
        { "a failed rename", Step::rename, 100 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writePlain(path, "the old file");
        auto disk = std::make_shared<test::FailingDisk>(c.step);
        const AtomicFile::ScopedCalls injected(disk);

        const std::optional<QString> error = AtomicFile::write(path, QByteArray(c.size, 'x'));
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, qt_error_string(ENOSPC));
        EXPECT_GE(disk->failures(), 1);
        EXPECT_EQ(readAll(path), "the old file");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "settings.json" })
            << "nothing left beside it";
    }
}

TEST(AtomicFile, WritesTheWholeFileInPlaceOfALink)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral(".bashrc"));
    writePlain(target, "someone's own file");
    const QString path = dir.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(QFile::link(target, path));

    const QByteArray bytes(300 * 1024, 'p');
    EXPECT_EQ(AtomicFile::write(path, bytes), std::nullopt);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(readAll(target), "someone's own file");
    EXPECT_EQ(modeOf(path), 0600);
}

TEST(AtomicFile, WritesIntoAFolderThatIsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("Downloads"))));
    const QString path = dir.filePath(QStringLiteral("Downloads/card.png"));
    EXPECT_EQ(AtomicFile::write(path, "png", AtomicFile::Access::user), std::nullopt);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("real/card.png"))), "png");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0666 & ~int(mask)) << "as the user's own files";
}

// Seeks back to patch what was written, as the video's muxer does.
TEST(AtomicFile, SeeksBackIntoWhatWasWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.mp4"));
    AtomicFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0000");
    file.write(QByteArray(100 * 1024, 'm'));
    EXPECT_EQ(file.size(), 4 + 100 * 1024);
    ASSERT_TRUE(file.seek(0));
    file.write("moov");
    ASSERT_TRUE(file.seek(file.size()));
    file.write("end");
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing under the name before the commit";
    ASSERT_EQ(file.commit(), std::nullopt);
    const QByteArray written = readAll(path);
    EXPECT_EQ(written.size(), 4 + 100 * 1024 + 3);
    EXPECT_TRUE(written.startsWith("moovmmm"));
    EXPECT_TRUE(written.endsWith("mend"));
}

TEST(AtomicFile, WithoutACommitNothingChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meta.json"));
    writePlain(path, "old");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new");
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "meta.json" });
}

// A real full disk: a tiny memory file system, where the kernel allows
// mounting one.
TEST(AtomicFile, AFullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << qPrintable(qt_error_string(errno))
                     << "); the injected failing disk covers the same steps";
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    writePlain(path, "the old file");
    // Fill the rest to the last few bytes.
    const QString filler = dir.filePath(QStringLiteral("filler"));
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(512, 'f');
        while (file.write(block) == block.size()) { }
    }
    const std::optional<QString> error = AtomicFile::write(path, QByteArray(8192, 's'));
    EXPECT_TRUE(error);
    EXPECT_EQ(readAll(path), "the old file");
    ::umount(mountPoint.constData());
}

// A write is reported done once its new name is on the disk too: the folder
// is synced after the rename.
TEST(AtomicFile, TheFolderIsSyncedAfterTheRename)
{
    QTemporaryDir dir;
    auto disk = std::make_shared<test::CountingDisk>();
    const AtomicFile::ScopedCalls counted(disk);
    ASSERT_EQ(AtomicFile::write(dir.filePath(QStringLiteral("meta.json")), "{}"), std::nullopt);
    EXPECT_EQ(disk->steps(), (QStringList { "sync", "rename meta.json", "sync folder " + dir.path() }));
}

void makeOld(const QString &path, qint64 secondsAgo)
{
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
}

TEST(AtomicFile, TellsItsOwnNewFilesFromAnyOther)
{
    struct Case {
        const char *name;
        const char *target; // none when not one of the writer's
    };
    const Case cases[] = {
        { ".ledger.json.ffffffffffffffff~", "ledger.json" },
        { ".meta.json.0000000000000000~", "meta.json" },
        { ".zephlow.desktop.00c0ffee12345678~", "zephlow.desktop" },
        { ".Zephlow MRR May 2025 Chart 1x1.mp4.3f9a0c12d4e5b6a7~", "Zephlow MRR May 2025 Chart 1x1.mp4" },
        // A user's own backups, named as people name them.
        { ".settings.json.old~", nullptr },
        { ".settings.json.bak~", nullptr },
        { ".settings.json.backup~", nullptr },
        { ".settings.json.20250615~", nullptr },
        { ".ledger.json.deadbeef~", nullptr },
        // Near misses of the writer's form.
        { ".ledger.json.3f9a0c12d4e5b6a~", nullptr },
        { ".ledger.json.3f9a0c12d4e5b6a70~", nullptr },
        { ".ledger.json.3F9A0C12D4E5B6A7~", nullptr },
        { ".ledger.json.3f9a0c12d4e5b6g7~", nullptr },
        { ".ledger.json.3f9a0c12d4e5b6a7", nullptr },
        { "ledger.json.3f9a0c12d4e5b6a7~", nullptr },
        { ".ledger.json.~", nullptr },
        { "..3f9a0c12d4e5b6a7~", nullptr },
        { ".bashrc~", nullptr },
        { ".notes.txt.swp", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> target = AtomicFile::targetOfTemporary(QString::fromUtf8(c.name));
        if (c.target)
            EXPECT_EQ(target, QString::fromUtf8(c.target));
        else
            EXPECT_EQ(target, std::nullopt);
    }
}

// The new file of a write under way is one the sweep knows, whatever its
// random salt.
TEST(AtomicFile, NamesItsNewFilesAsTheSweepKnowsThem)
{
    QTemporaryDir dir;
    for (int n = 0; n < 32; ++n) {
        AtomicFile file(dir.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(file.open());
        const QStringList names = QDir(dir.path()).entryList(QDir::Hidden | QDir::Files);
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(AtomicFile::targetOfTemporary(names.front()), QStringLiteral("settings.json")) << qPrintable(names.front());
    }
}

// What cut-off writes left behind goes; whatever is not exactly the writer's
// own, or is new enough to be a write under way, stays.
TEST(AtomicFile, SweepsOnlyItsOwnStaleNewFiles)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("acct1/deeper")));
    const QStringList stale = { ".settings.json.00000000005e2a41~", "acct1/.ledger.json.0123456789abcdef~",
        "acct1/.events.json.fedcba9876543210~" };
    const QStringList kept = {
        ".settings.json.0000000000000009~", // a write under way
        "acct1/.notes.txt~", // the user's own
        ".settings.json.old~",
        "acct1/.ledger.json.bak~",
        ".hidden",
        "acct1/deeper/.ledger.json.0123456789abcdef~", // below the depth asked for
        ".other.txt.0123456789abcdef~", // a target not accepted
    };
    for (const QString &name : stale + kept)
        writePlain(dir.filePath(name), "x");
    for (const QString &name : stale + kept.mid(1))
        makeOld(dir.filePath(name), 3600);
    // Links and folders named as the writer names its files.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writePlain(outside, "someone else's");
    makeOld(outside, 3600);
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral(".meta.json.1111111111111111~"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral(".meta.json.2222222222222222~"))));

    const int removed = AtomicFile::sweepStale(
        dir.path(), [](QStringView target) { return target.endsWith(u".json"); }, 1);
    EXPECT_EQ(removed, stale.size());
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".meta.json.1111111111111111~"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".meta.json.2222222222222222~"))).isDir());
    EXPECT_EQ(readAll(outside), "someone else's");
}

// A folder the user moved elsewhere and linked to is swept as it was in its
// place; below it no link is followed, to a folder (a user's documents, their
// home) or to a file.
TEST(AtomicFile, SweepsThroughARootLinkButNoLinkBelowIt)
{
    QTemporaryDir dir;
    const QString moved = dir.filePath(QStringLiteral("other-disk/Zephlow"));
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    QDir().mkpath(moved + QStringLiteral("/acct1"));
    QDir().mkpath(documents);
    const QString place = dir.filePath(QStringLiteral("Zephlow"));
    ASSERT_TRUE(QFile::link(moved, place));
    ASSERT_TRUE(QFile::link(documents, moved + QStringLiteral("/docs-link")));
    // A relative link, and one to the folder above the root.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../Documents"), moved + QStringLiteral("/acct1/relative-link")));
    ASSERT_TRUE(QFile::link(dir.path(), moved + QStringLiteral("/home-link")));
    const QString stale[] = { moved + QStringLiteral("/.settings.json.00000000005e2a41~"),
        moved + QStringLiteral("/acct1/.ledger.json.0123456789abcdef~") };
    const QString beyond[] = { documents + QStringLiteral("/.report.json.0123456789abcdef~"),
        dir.filePath(QStringLiteral(".notes.json.0123456789abcdef~")) };
    const QString file = dir.filePath(QStringLiteral("elsewhere/.meta.json.0123456789abcdef~"));
    QDir().mkpath(QFileInfo(file).path());
    for (const QString &path : { stale[0], stale[1], beyond[0], beyond[1], file }) {
        writePlain(path, "x");
        makeOld(path, 3600);
    }
    ASSERT_TRUE(QFile::link(file, moved + QStringLiteral("/.meta.json.0123456789abcdef~")));

    EXPECT_EQ(AtomicFile::sweepStale(place, {}, 4), 2);
    for (const QString &path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    for (const QString &path : beyond)
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/.meta.json.0123456789abcdef~")).isSymLink());
    for (const char *link : { "/docs-link", "/home-link", "/acct1/relative-link" })
        EXPECT_TRUE(QFileInfo(moved + QLatin1StringView(link)).isSymLink()) << link;
}

// A folder mounted inside the swept one (a bind mount of the user's
// documents from the same disk, or another file system) is never entered:
// what lies there is not the program's, however it is named. Mounting needs
// the right to, which the tests may not have.
TEST(AtomicFile, TheSweepStaysOnItsOwnMount)
{
    struct Case {
        const char *name;
        // Mounts something at point; the documents folder is the user's.
        std::function<int(const QByteArray &documents, const QByteArray &point)> mount;
    };
    const Case cases[] = {
        { "a bind mount from the same disk",
            [](const QByteArray &documents, const QByteArray &point) {
                return ::mount(documents.constData(), point.constData(), nullptr, MS_BIND, nullptr);
            } },
        { "another file system",
            [](const QByteArray &, const QByteArray &point) {
                return ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k");
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Zephlow"));
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        const QString point = data + QStringLiteral("/docs");
        QDir().mkpath(data + QStringLiteral("/acct1"));
        QDir().mkpath(documents);
        QDir().mkpath(point);
        if (c.mount(QFile::encodeName(documents), QFile::encodeName(point)) != 0)
            GTEST_SKIP() << "cannot mount here (" << qPrintable(qt_error_string(errno)) << ")";
        struct Unmount {
            QByteArray point;
            ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
        } unmount { QFile::encodeName(point) };

        const QString stale = data + QStringLiteral("/acct1/.ledger.json.0123456789abcdef~");
        const QString mounted[] = { point + QStringLiteral("/.report.json.0123456789abcdef~"),
            point + QStringLiteral("/acct1/.ledger.json.fedcba9876543210~") };
        QDir().mkpath(point + QStringLiteral("/acct1"));
        for (const QString &path : { stale, mounted[0], mounted[1] }) {
            writePlain(path, "x");
            makeOld(path, 3600);
        }
        EXPECT_EQ(AtomicFile::sweepStale(data, {}, 4), 1);
        EXPECT_FALSE(QFileInfo::exists(stale));
        for (const QString &path : mounted)
            EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
    }
}

// A file the user keeps elsewhere and links to is written where the links
// lead, in that folder, and every link stays; a link that leads round in a
// loop or to anything but a file is not written through.
TEST(AtomicFile, WritesThroughTheUsersLinks)
{
    struct Case {
        const char *name;
        // (link, target) pairs, made in order under the test's folder.
        QList<std::pair<const char *, const char *>> links;
        // The file written in the end; none when the write is refused.
        const char *written;
    };
    const Case cases[] = {
        { "relative", { { "config/file.json", "../dotfiles/file.json" } }, "dotfiles/file.json" },
        { "through a linked folder, then up",
            { { "config/shelf", "../dotfiles/deep" }, { "config/file.json", "shelf/../file.json" } },
            "dotfiles/file.json" },
        { "a chain", { { "config/file.json", "../links/one" }, { "links/one", "two" }, { "links/two", "../dotfiles/file.json" } },
            "dotfiles/file.json" },
        { "to a file not made yet", { { "config/file.json", "../dotfiles/new.json" } }, "dotfiles/new.json" },
        { "a loop", { { "config/file.json", "../links/one" }, { "links/one", "../config/file.json" } }, nullptr },
        { "to a folder", { { "config/file.json", "../dotfiles" } }, nullptr },
        { "to a FIFO", { { "config/file.json", "../dotfiles/fifo" } }, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const char *folder : { "config", "dotfiles/deep", "links" })
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QLatin1StringView(folder))));
        writePlain(dir.filePath(QStringLiteral("dotfiles/file.json")), "old");
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("dotfiles/fifo"))).constData(), 0600), 0);
        for (const auto &[link, target] : c.links)
            ASSERT_TRUE(QFile::link(QLatin1StringView(target), dir.filePath(QLatin1StringView(link))));
        const QString path = dir.filePath(QStringLiteral("config/file.json"));

        const std::optional<QString> failure = AtomicFile::writeThrough(path, "new");
        EXPECT_EQ(failure.has_value(), c.written == nullptr) << qPrintable(failure.value_or(QString()));
        for (const auto &[link, target] : c.links)
            EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1StringView(link))).isSymLink()) << link;
        if (c.written) {
            EXPECT_EQ(readAll(dir.filePath(QLatin1StringView(c.written))), "new");
        }
        if (!c.written || QLatin1StringView(c.written) != QLatin1StringView("dotfiles/file.json")) {
            EXPECT_EQ(readAll(dir.filePath(QStringLiteral("dotfiles/file.json"))), "old");
        }
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dotfiles/fifo"))).exists());
        // No new file is left anywhere.
        for (const char *folder : { "config", "dotfiles", "links" })
            for (const QString &name : QDir(dir.filePath(QLatin1StringView(folder))).entryList(QDir::Hidden | QDir::Files))
                EXPECT_FALSE(AtomicFile::targetOfTemporary(name)) << folder << "/" << qPrintable(name);
    }
}

} // namespace
} // namespace zephlow
