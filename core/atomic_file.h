// Every file the program writes goes through here: the bytes go to a new
// file beside the target, are flushed and checked, made durable with fsync,
// and only then renamed over the target. Any failure on the way leaves the
// old file as it was and says why. (Qt 6.4's QSaveFile hides a full disk:
// small writes sit in its buffer, the error comes when it is flushed, and the
// short file is renamed in all the same.) A link in the target's place is
// replaced, never followed, but by writeThrough. The fsync waits for the disk: call commit() off
// the UI thread.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace zephlow {

// The calls an atomic write makes on the file system, and the reads of a
// big file read in parts (the ledger), each as its system call: -1 (or a
// short count) with errno set on failure. Tests and benchmarks put in their
// own to make the disk fail or slow, or to count what is read.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    // Those in use now (see AtomicFile::ScopedCalls).
    [[nodiscard]] static std::shared_ptr<FileSystemCalls> current();
    // Makes a new file (O_EXCL) for writing; a file descriptor.
    virtual int create(const QByteArray &path, mode_t mode);
    virtual ssize_t write(int fd, const char *data, size_t size);
    // Reads up to size bytes from offset on (pread).
    virtual ssize_t read(int fd, char *data, size_t size, off_t offset);
    virtual off_t seek(int fd, off_t offset, int whence);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const QByteArray &from, const QByteArray &to);
    virtual int remove(const QByteArray &path);
    // Makes a rename in folder durable.
    virtual int syncFolder(const QByteArray &folder);
};

class AtomicFile : public QIODevice {
public:
    enum class Access {
        // Readable and writable by the user alone (0600): the program's own
        // data, which hold the user's business.
        owner,
        // As the user's umask leaves a new file: what the user exports.
        user,
    };

    explicit AtomicFile(QString path, Access access = Access::owner);
    // Without a commit, the new file is thrown away and the old one stays.
    ~AtomicFile() override;

    [[nodiscard]] const QString &fileName() const { return m_path; }

    // Opens the new file beside the target; only WriteOnly is taken.
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override;
    // Closing without a commit is a cancel.
    void close() override { cancel(); }

    // Flushes, checks, syncs and renames the new file over the target.
    // Nothing on success, else the reason; the old file then stays, and the
    // new one is gone.
    [[nodiscard]] std::optional<QString> commit();
    // Throws the new file away; the old one stays.
    void cancel();

    using QIODevice::write;
    // Writes the bytes as the whole new content of path, in one go.
    [[nodiscard]] static std::optional<QString> write(
        const QString &path, const QByteArray &bytes, Access access = Access::owner);

    // As write, for a file the user may keep elsewhere and link to: a link
    // (or a chain of them) at path stays, and the file it leads to is
    // replaced in its own folder. A link that leads to something other than
    // a file, or round in a loop, is not written through.
    [[nodiscard]] static std::optional<QString> writeThrough(
        const QString &path, const QByteArray &bytes, Access access = Access::owner);
    // The path the links at path lead to, each relative one read from its
    // link's folder: path itself when it is no link, the last link's target
    // when that is missing. Absent for a loop or too long a chain.
    [[nodiscard]] static std::optional<QString> linkedTarget(const QString &path);

    // A write cut off (a kill, a crash, an out-of-memory kill, a power loss)
    // leaves its new file beside the target. How old such a file must be
    // before it counts as left over: no write under way goes that long
    // without a byte.
    static constexpr std::chrono::seconds kStaleAfter { 600 };
    // The target a new file of this writer's stands for, when name is
    // exactly of the form the writer gives one (".<target>.<salt>~", the
    // salt 16 lower-case hexadecimal digits).
    [[nodiscard]] static std::optional<QString> targetOfTemporary(QStringView name);
    // Removes the writer's left-over new files in folder, and in its folders
    // down to depth more levels: only regular files of this user older than
    // olderThan, named as the writer names them, for a target that accepts
    // takes (every target when none is given). folder itself may be a link
    // to a folder of the user's; below it no link is ever followed, no
    // other mount entered (another disk, a bind mount of the user's
    // documents), and every other file is left alone. Returns how many were
    // removed. Reads the disk: call it off the UI thread.
    static int sweepStale(const QString &folder, const std::function<bool(QStringView target)> &accepts = {},
        int depth = 0, std::chrono::seconds olderThan = kStaleAfter);

    // The calls every atomic write (and big read) makes, for as long as
    // this lives: tests and benchmarks replace the disk with one of their
    // own.
    class ScopedCalls {
    public:
        explicit ScopedCalls(std::shared_ptr<FileSystemCalls> calls);
        ~ScopedCalls();
        ScopedCalls(const ScopedCalls &) = delete;
        ScopedCalls &operator=(const ScopedCalls &) = delete;

    private:
        std::shared_ptr<FileSystemCalls> m_previous;
    };

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool drain();
    bool fail(int error, const char *step);
    void discard();

    const QString m_path;
    const Access m_access;
    const std::shared_ptr<FileSystemCalls> m_calls;
    QString m_temporary;
    int m_fd = -1;
    QByteArray m_buffer;
    // Where the next byte of the buffer goes in the file, and the file's end.
    qint64 m_bufferAt = 0;
    qint64 m_size = 0;
    bool m_failed = false;
};

} // namespace zephlow
