#include "core/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ctime>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace zephlow {

namespace {

// Small writes gather here and go to the file in one call.
constexpr qsizetype kBufferSize = 64 * 1024;
constexpr int kNameTries = 64;
// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

struct Calls {
    std::mutex mutex;
    std::shared_ptr<FileSystemCalls> current = std::make_shared<FileSystemCalls>();
};

Calls &calls()
{
    // Never destroyed: files are written while the program exits.
    static Calls *const made = new Calls;
    return *made;
}

std::shared_ptr<FileSystemCalls> currentCalls()
{
    Calls &c = calls();
    const std::lock_guard lock(c.mutex);
    return c.current;
}

// The salt of a new file's name: a 64-bit number in hexadecimal, always of
// this many digits, so that no name a person gives a file (".old~", ".bak~")
// is ever taken for one.
constexpr int kSaltDigits = 16;

// A name beside path no one uses, hidden from file managers.
QString temporaryName(const QString &path, quint64 salt)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + u'.'
        + QString::number(salt, 16).rightJustified(kSaltDigits, u'0') + u'~';
}

// The mount a file lies on. A bind mount from the same disk has the disk's
// device, but a mount of its own, where the kernel tells it (5.8 and later).
struct Mount {
    quint32 major = 0;
    quint32 minor = 0;
    std::optional<quint64> id;
    // The root of a mount: a file or folder mounted here from elsewhere.
    bool root = false;

    [[nodiscard]] bool holds(const Mount &below) const
    {
        if (below.root || below.major != major || below.minor != minor)
            return false;
        return !id || !below.id || *id == *below.id;
    }
};

// An entry of the open folder fd, or the folder itself for an empty name,
// never followed nor mounted on the way.
bool look(int fd, const char *name, struct statx &info)
{
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    return ::statx(fd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &info) == 0;
}

Mount mountOf(const struct statx &info)
{
    Mount mount;
    mount.major = info.stx_dev_major;
    mount.minor = info.stx_dev_minor;
    if (info.stx_mask & STATX_MNT_ID)
        mount.id = info.stx_mnt_id;
    mount.root
        = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return mount;
}

// Removes the left-over new files in the open folder fd, and below, on the
// mount of the folder the sweep began in.
int sweepFolder(
    int fd, const std::function<bool(QStringView)> &accepts, int depth, time_t before, const Mount &home)
{
    DIR *const dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct statx info { };
        if (!look(fd, entry->d_name, info) || info.stx_uid != user)
            continue;
        // Another disk, or a folder the user mounted in here (their
        // documents, say), is none of the program's.
        if (!home.holds(mountOf(info)))
            continue;
        // Below the folder asked for, a link is never followed: one to the
        // user's documents or home would take the sweep there.
        if (S_ISDIR(info.stx_mode)) {
            if (depth <= 0)
                continue;
            const int inner = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            // Mounted on between the look and the open: not gone into.
            struct statx opened { };
            if (!look(inner, "", opened) || !home.holds(mountOf(opened))) {
                ::close(inner);
                continue;
            }
            removed += sweepFolder(inner, accepts, depth - 1, before, home);
            continue;
        }
        if (!S_ISREG(info.stx_mode) || info.stx_mtime.tv_sec >= before)
            continue;
        const std::optional<QString> target = AtomicFile::targetOfTemporary(QFile::decodeName(entry->d_name));
        if (!target || (accepts && !accepts(*target)))
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

std::optional<QString> AtomicFile::targetOfTemporary(QStringView name)
{
    // ".", at least one character of the target, ".", the salt, "~".
    if (name.size() < 5 || !name.startsWith(u'.') || !name.endsWith(u'~'))
        return std::nullopt;
    const QStringView inner = name.mid(1, name.size() - 2);
    const qsizetype dot = inner.lastIndexOf(u'.');
    if (dot < 1)
        return std::nullopt;
    const QStringView salt = inner.mid(dot + 1);
    if (salt.size() != kSaltDigits)
        return std::nullopt;
    for (const QChar c : salt)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    return inner.first(dot).toString();
}

int AtomicFile::sweepStale(const QString &folder, const std::function<bool(QStringView)> &accepts, int depth,
    std::chrono::seconds olderThan)
{
    if (folder.isEmpty())
        return 0;
    // Through a link: the user may have moved the folder (a data folder to
    // another disk, Downloads elsewhere). Only a folder of the user's is
    // looked into, and nothing below it is reached through a link.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct statx info { };
    if (!look(fd, "", info) || info.stx_uid != ::geteuid()) {
        ::close(fd);
        return 0;
    }
    // The folder may be a mount of its own; below it, no other is entered.
    return sweepFolder(fd, accepts, depth, ::time(nullptr) - time_t(olderThan.count()), mountOf(info));
}

int FileSystemCalls::create(const QByteArray &path, mode_t mode)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

std::shared_ptr<FileSystemCalls> FileSystemCalls::current()
{
    return currentCalls();
}

ssize_t FileSystemCalls::write(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t FileSystemCalls::read(int fd, char *data, size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset);
}

off_t FileSystemCalls::seek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

int FileSystemCalls::sync(int fd)
{
    return ::fsync(fd);
}

int FileSystemCalls::close(int fd)
{
    return ::close(fd);
}

int FileSystemCalls::rename(const QByteArray &from, const QByteArray &to)
{
    return ::rename(from.constData(), to.constData());
}

int FileSystemCalls::remove(const QByteArray &path)
{
    return ::unlink(path.constData());
}

int FileSystemCalls::syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

AtomicFile::ScopedCalls::ScopedCalls(std::shared_ptr<FileSystemCalls> replacement)
{
    Calls &c = calls();
    const std::lock_guard lock(c.mutex);
    m_previous = std::exchange(c.current, std::move(replacement));
}

AtomicFile::ScopedCalls::~ScopedCalls()
{
    Calls &c = calls();
    const std::lock_guard lock(c.mutex);
    c.current = std::move(m_previous);
}

AtomicFile::AtomicFile(QString path, Access access)
    : m_path(std::move(path))
    , m_access(access)
    , m_calls(currentCalls())
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open(OpenMode mode)
{
    if (isOpen() || !(mode & WriteOnly) || (mode & (ReadOnly | Append))) {
        setErrorString(QStringLiteral("a new file is only written"));
        return false;
    }
    if (m_path.isEmpty()) {
        setErrorString(QStringLiteral("no file name"));
        return false;
    }
    const mode_t permissions = m_access == Access::owner ? 0600 : 0666;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString name = temporaryName(m_path, QRandomGenerator::global()->generate64());
        const int fd = m_calls->create(QFile::encodeName(name), permissions);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
            // The umask may have left the owner less than both.
            if (m_access == Access::owner)
                ::fchmod(fd, 0600);
            m_buffer.reserve(kBufferSize);
            m_bufferAt = m_size = 0;
            m_failed = false;
            return QIODevice::open(WriteOnly | Unbuffered);
        }
        if (errno != EEXIST)
            return fail(errno, nullptr);
    }
    return fail(EEXIST, nullptr);
}

bool AtomicFile::fail(int error, const char *step)
{
    m_failed = true;
    QString text = qt_error_string(error);
    if (step)
        text = QString::fromLatin1(step) + QStringLiteral(": ") + text;
    setErrorString(text);
    return false;
}

qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    if (m_buffer.size() + size > kBufferSize && !drain())
        return -1;
    if (size < kBufferSize) {
        if (m_buffer.isEmpty())
            m_bufferAt = pos();
        m_buffer.append(data, size);
        return size;
    }
    // A large write goes straight through, as the buffer would.
    const QByteArray whole = QByteArray::fromRawData(data, size);
    m_bufferAt = pos();
    m_buffer = whole;
    const bool written = drain();
    m_buffer = QByteArray();
    m_buffer.reserve(kBufferSize);
    return written ? size : -1;
}

bool AtomicFile::drain()
{
    qint64 done = 0;
    while (done < m_buffer.size()) {
        const ssize_t written = m_calls->write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(errno, nullptr);
        // A write that takes nothing would take nothing again.
        if (written == 0)
            return fail(ENOSPC, nullptr);
        done += written;
    }
    m_size = std::max(m_size, m_bufferAt + m_buffer.size());
    m_bufferAt += m_buffer.size();
    m_buffer.resize(0);
    return true;
}

bool AtomicFile::seek(qint64 position)
{
    if (m_fd < 0 || m_failed || position < 0 || !drain())
        return false;
    if (m_calls->seek(m_fd, off_t(position), SEEK_SET) < 0)
        return fail(errno, nullptr);
    m_bufferAt = position;
    return QIODevice::seek(position);
}

qint64 AtomicFile::size() const
{
    return std::max(m_size, m_bufferAt + m_buffer.size());
}

std::optional<QString> AtomicFile::commit()
{
    if (m_fd < 0) {
        if (errorString().isEmpty() || errorString() == QStringLiteral("Unknown error"))
            setErrorString(QStringLiteral("the file was not opened"));
        return errorString();
    }
    const auto failed = [this] {
        const QString why = errorString();
        discard();
        return why;
    };
    if (m_failed || !drain())
        return failed();
    if (m_calls->sync(m_fd) != 0) {
        fail(errno, nullptr);
        return failed();
    }
    const int fd = std::exchange(m_fd, -1);
    if (m_calls->close(fd) != 0) {
        fail(errno, nullptr);
        return failed();
    }
    if (m_calls->rename(QFile::encodeName(m_temporary), QFile::encodeName(m_path)) != 0) {
        fail(errno, nullptr);
        return failed();
    }
    m_temporary.clear();
    QIODevice::close();
    // The new name reaches the disk too: a power loss now cannot bring the
    // old file back after the write was reported done. The file itself is
    // in place whatever this gives (some file systems cannot sync a folder).
    (void)m_calls->syncFolder(QFile::encodeName(QFileInfo(m_path).path()));
    return std::nullopt;
}

void AtomicFile::cancel()
{
    discard();
}

void AtomicFile::discard()
{
    if (m_fd >= 0)
        m_calls->close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty())
        m_calls->remove(QFile::encodeName(std::exchange(m_temporary, QString())));
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

std::optional<QString> AtomicFile::write(const QString &path, const QByteArray &bytes, Access access)
{
    AtomicFile file(path, access);
    if (!file.open(WriteOnly))
        return file.errorString();
    if (file.QIODevice::write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancel();
        return why;
    }
    return file.commit();
}

std::optional<QString> AtomicFile::linkedTarget(const QString &path)
{
    QByteArray at = QFile::encodeName(path);
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat info { };
        if (at.isEmpty() || ::lstat(at.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return QFile::decodeName(at);
        if (hop == kMostLinks)
            break;
        QByteArray target(qsizetype(std::max<off_t>(info.st_size, 255)) + 1, '\0');
        const ssize_t size = ::readlink(at.constData(), target.data(), size_t(target.size()));
        // Gone or changed meanwhile: looked at again.
        if (size < 0 || size >= target.size())
            continue;
        target.truncate(size);
        // The kernel reads a relative target from the link's own folder.
        if (!target.startsWith('/')) {
            const qsizetype slash = at.lastIndexOf('/');
            target.prepend(at.first(slash + 1));
        }
        at = std::move(target);
    }
    return std::nullopt;
}

std::optional<QString> AtomicFile::writeThrough(const QString &path, const QByteArray &bytes, Access access)
{
    const std::optional<QString> target = linkedTarget(path);
    if (!target)
        return qt_error_string(ELOOP);
    if (*target != path) {
        // Through a link only a file is replaced: a folder, a FIFO or a
        // device it leads to stays as it is.
        struct stat info { };
        if (::stat(QFile::encodeName(*target).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return QStringLiteral("the link at %1 leads to no file").arg(path);
    }
    return write(*target, bytes, access);
}

} // namespace zephlow
