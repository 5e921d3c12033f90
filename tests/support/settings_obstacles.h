// What can stand where the settings file belongs instead of a regular file,
// each made at path, whose folder exists.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zephlow::test {

// A folder holding a file of the user's, notes.txt, that reads "mine".
inline void placeFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
    QFile notes(path + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
}

// Never opened by a test: it would hold the opener for ever.
inline void placePipe(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

inline void placeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::copy(name.begin(), name.end(), address.sun_path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
}

// A link to a folder beside it, path + ".d", made as placeFolder makes one.
inline void placeLinkToFolder(const QString &path)
{
    placeFolder(path + QStringLiteral(".d"));
    ASSERT_TRUE(QFile::link(path + QStringLiteral(".d"), path));
}

inline void placeLinkLoop(const QString &path)
{
    ASSERT_TRUE(QFile::link(path, path));
}

} // namespace zephlow::test
