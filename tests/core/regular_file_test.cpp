// Only a regular file is read: a FIFO, a device or a folder in a file's
// place reads as missing, at once, and a link only where links are followed.
#include "core/regular_file.h"
#include "support/fifo_unsticker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

using RegularFile::Links;

// Returns void because ASSERT_TRUE can only leave a void function; a failure ends this helper, not
// the test that called it. The file is flushed and closed as it goes out of scope, so the bytes
// are on disk once this returns.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(RegularFile, ReadsOnlyARegularFile)
{
    QTemporaryDir dir;
    const auto at = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    writePlain(at("file"), "content");
    writePlain(at("empty"), "");
    QDir().mkpath(at("folder"));
    ASSERT_TRUE(QFile::link(at("file"), at("link")));
    // A symbolic link can be made before its target, so this one dangles until the FIFO is there.
    ASSERT_TRUE(QFile::link(at("fifo"), at("link-to-fifo")));
    // Reading /dev/zero never reaches an end by itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("link-to-device")));
    FifoUnsticker fifo({ at("fifo") });
    ASSERT_TRUE(fifo.made());

    struct Case {
        const char *name;
        Links links;
        // nullopt stands for a path that reads as missing. The empty file gives an empty array
        // instead, and the two don't compare equal.
        std::optional<QByteArray> read;
    };
    const Case cases[] = {
        { "file", Links::refuse, QByteArray("content") },
        { "file", Links::follow, QByteArray("content") },
        { "empty", Links::refuse, QByteArray("") },
        { "missing", Links::follow, std::nullopt },
        { "folder", Links::follow, std::nullopt },
        { "fifo", Links::refuse, std::nullopt },
        { "fifo", Links::follow, std::nullopt },
        { "link", Links::refuse, std::nullopt },
        { "link", Links::follow, QByteArray("content") },
        { "link-to-fifo", Links::follow, std::nullopt },
        { "link-to-device", Links::follow, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == Links::follow ? ", following links" : ""));
        EXPECT_EQ(RegularFile::read(at(c.name), c.links, 1 << 20), c.read);
        QFile file;
        // open() has to agree with read() on every row, and leave the file at its start so that
        // readAll() gives the whole content.
        EXPECT_EQ(RegularFile::open(file, at(c.name), c.links), c.read.has_value());
        if (c.read) {
            EXPECT_EQ(file.readAll(), *c.read);
        }
    }
    // A read that waited would have been set free by a writer: no clock needed.
    EXPECT_EQ(fifo.unstuck(), 0) << "a read waited for a writer";
}

TEST(RegularFile, AFileLargerThanAskedReadsAsNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    writePlain(path, QByteArray(100, 'x'));
    // The limit is inclusive: 100 bytes pass a limit of 100, while 99 gives nothing rather than
    // the first 99 bytes.
    EXPECT_EQ(RegularFile::read(path, Links::refuse, 100), QByteArray(100, 'x'));
    EXPECT_EQ(RegularFile::read(path, Links::refuse, 99), std::nullopt);
}

} // namespace
} // namespace zephlow::test
