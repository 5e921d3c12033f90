#include "core/regular_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephlow::RegularFile {

int open(const QString &path, Links links)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag is dropped so that
    // nothing reading it later takes a short read for an error.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool open(QFile &file, const QString &path, Links links)
{
    const int fd = open(path, links);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString &path, Links links, qint64 maxBytes)
{
    QFile file;
    if (!open(file, path, links))
        return std::nullopt;
    const qint64 size = file.size();
    if (size < 0 || size > maxBytes)
        return std::nullopt;
    // A file that changes while being read is not taken: one byte more than
    // its size tells one that grew meanwhile.
    QByteArray bytes = file.read(size + 1);
    if (bytes.size() != size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace zephlow::RegularFile
