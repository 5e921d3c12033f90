// The program's folders are the user's alone, and the folders it makes them
// in are not: /tmp or a home's cache keep the modes their owners gave them.
#include "core/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zephlow::test {
namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

TEST(PrivateFiles, ClosesTheFoldersItMakesAndNoOther)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const mode_t previous = ::umask(002);
    const QString made = dir.filePath(QStringLiteral("cache/Zephlow/avatars"));
    const bool ok = PrivateFiles::makeFolder(made);
    ::umask(previous);
    ASSERT_TRUE(ok);

    EXPECT_EQ(modeOf(dir.path()), mode_t(01777)) << "a folder that stood before is left as it was";
    for (const char *folder : { "cache", "cache/Zephlow", "cache/Zephlow/avatars" })
        EXPECT_EQ(modeOf(dir.filePath(QString::fromLatin1(folder))), mode_t(0700)) << folder;

    // Making it again changes nothing, not even a mode the user opened since.
    ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0750), 0);
    EXPECT_TRUE(PrivateFiles::makeFolder(made));
    EXPECT_EQ(modeOf(made), mode_t(0750));
}

TEST(PrivateFiles, AFileInTheWayIsNoFolder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(PrivateFiles::makeFolder(dir.filePath(QStringLiteral("cache/Zephlow"))));
    EXPECT_TRUE(QFileInfo(file.fileName()).isFile());
}

} // namespace
} // namespace zephlow::test
