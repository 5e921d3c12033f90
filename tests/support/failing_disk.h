// A disk that fails one step of the atomic writes of chosen files, as a
// full or broken disk does: put in with AtomicFile::ScopedCalls.
#pragma once

#include "core/atomic_file.h"

#include <QMutex>
#include <QSet>

#include <atomic>
#include <cerrno>

namespace zephlow::test {

class FailingDisk : public FileSystemCalls {
public:
    enum class Step {
        // Nothing fails.
        none,
        // The new file cannot be made.
        create,
        // A write takes part of its bytes, the next none (the disk fills).
        shortWrite,
        // Every write fails: for a small file, the flush at the commit.
        write,
        // Writes take bytes until the room given is used up (the disk fills
        // in the file's last bytes), then none.
        full,
        sync,
        close,
        rename,
    };

    // Fails step with error for every file whose name holds part (every
    // file when part is empty).
    explicit FailingDisk(Step step, QString part = QString(), int error = ENOSPC)
        : m_step(step)
        , m_part(std::move(part))
        , m_error(error)
    {
    }

    // How many writes failed.
    [[nodiscard]] int failures() const { return m_failures; }
    // The bytes Step::full lets the chosen files take, all together.
    void setRoom(qint64 bytes) { m_room = bytes; }

    int create(const QByteArray &path, mode_t mode) override
    {
        const bool chosen = m_part.isEmpty() || QString::fromLocal8Bit(path).contains(m_part);
        if (chosen && m_step == Step::create)
            return failWith(-1);
        const int fd = FileSystemCalls::create(path, mode);
        if (chosen && fd >= 0) {
            const QMutexLocker lock(&m_mutex);
            m_chosen.insert(fd);
        }
        return fd;
    }
    ssize_t write(int fd, const char *data, size_t size) override
    {
        if (isChosen(fd, Step::write))
            return failWith(-1);
        if (isChosen(fd, Step::full)) {
            const qint64 room = m_room.load();
            if (room <= 0)
                return failWith(-1);
            const ssize_t written = FileSystemCalls::write(fd, data, size_t(std::min<qint64>(room, qint64(size))));
            if (written > 0)
                m_room -= written;
            return written;
        }
        if (isChosen(fd, Step::shortWrite)) {
            bool first = false;
            {
                const QMutexLocker lock(&m_mutex);
                first = !m_shortened.contains(fd);
                m_shortened.insert(fd);
            }
            if (!first || size < 2)
                return failWith(-1);
            return FileSystemCalls::write(fd, data, size / 2);
        }
        return FileSystemCalls::write(fd, data, size);
    }
    int sync(int fd) override { return isChosen(fd, Step::sync) ? failWith(-1) : FileSystemCalls::sync(fd); }
    int close(int fd) override
    {
        const bool fails = isChosen(fd, Step::close);
        {
            const QMutexLocker lock(&m_mutex);
            m_chosen.remove(fd);
            m_shortened.remove(fd);
        }
        const int closed = FileSystemCalls::close(fd);
        return fails ? failWith(-1) : closed;
    }
    int rename(const QByteArray &from, const QByteArray &to) override
    {
        if (m_step == Step::rename && (m_part.isEmpty() || QString::fromLocal8Bit(to).contains(m_part)))
            return failWith(-1);
        return FileSystemCalls::rename(from, to);
    }

private:
    bool isChosen(int fd, Step step)
    {
        const QMutexLocker lock(&m_mutex);
        return m_step == step && m_chosen.contains(fd);
    }
    int failWith(int result)
    {
        ++m_failures;
        errno = m_error;
        return result;
    }

    const Step m_step;
    const QString m_part;
    const int m_error;
    QMutex m_mutex;
    QSet<int> m_chosen;
    QSet<int> m_shortened;
    std::atomic<int> m_failures = 0;
    std::atomic<qint64> m_room = 0;
};

} // namespace zephlow::test
